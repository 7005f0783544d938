/*
 * Turns text files into lists of strings and back: read decodes a file as UTF-8 and leaves the
 * splitting to entriesOf, and write joins entries again. A failure is shown through the prompts
 * and also returned to the caller.
 */
#include "prospects/LookupLists.h"

#include "common/UserPrompts.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace LookupLists {

QStringList sampleSalesPersons() {
    return {"John", "Mary", "Peter", "Susan", "Other"};
}

QString pathIn(const QString &databaseDirectory, const char *fileName) {
    return QDir(databaseDirectory).filePath(QLatin1String(fileName));
}

QStringList entriesOf(const QString &text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Splitting an empty string would give one empty entry instead of none.
    if (t.isEmpty())
        return {};
    // Only one line end goes: "a\r\nb\r\n" gives a and b, while "a\n\n" gives a and an empty
    // entry.
    if (t.endsWith(u'\n'))
        t.chop(1);
    return t.split(u'\n');
}

std::optional<QStringList> read(const QString &fileName, UserPrompts &prompts) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts.error(QStringLiteral("Cannot open file %1: %2").arg(fileName, file.errorString()));
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        prompts.error(QStringLiteral("Cannot read file %1: %2").arg(fileName, file.errorString()));
        return std::nullopt;
    }
    return entriesOf(QString::fromUtf8(data));
}

bool write(const QString &fileName, const QStringList &entries, UserPrompts &prompts) {
    QSaveFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        QByteArray bytes;
        for (const QString &e : entries)
            bytes += e.toUtf8() + "\r\n";
        // Only commit replaces the old file; after a short write it is skipped and the old entries
        // stay.
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok)
        prompts.error(QStringLiteral("Cannot write file %1: %2").arg(fileName, file.errorString()));
    return ok;
}

} // namespace LookupLists
