#include "line/FaxRecovery.h"

#include "fax/FaxDocument.h"
#include "line/FaxFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

namespace FaxRecovery {

QString incomingDirectory(const QString &faxDirectory) {
    return QDir(faxDirectory).filePath(QStringLiteral(".incoming"));
}

QList<Recovered> recover(const QString &faxDirectory, QStringList &problems) {
    QList<Recovered> found;
    const QFileInfoList spooled =
        QDir(incomingDirectory(faxDirectory))
            .entryInfoList({QStringLiteral("*.tif")}, QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo &spool : spooled) {
        int pages = 0;
        try {
            pages = FaxDocument(spool.absoluteFilePath()).pageCount();
        } catch (const std::exception &) {
            // Not even the first page ended: nothing was received.
        }
        if (pages == 0) {
            QFile::remove(spool.absoluteFilePath());
            continue;
        }
        try {
            Recovered r;
            r.receivedAt = spool.lastModified();
            r.file = FaxFileWriter().writeFax(faxDirectory, r.receivedAt.date(),
                                              {spool.absoluteFilePath()});
            r.pages = pages;
            r.status = QStringLiteral("incomplete: interrupted after page %1").arg(pages);
            QFile::remove(spool.absoluteFilePath());
            found.append(r);
        } catch (const std::exception &e) {
            problems.append(QDir::toNativeSeparators(spool.absoluteFilePath()) +
                            QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    return found;
}

} // namespace FaxRecovery
