#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Faxes a crash interrupted. A fax being received is spooled page by page into a hidden
// ".incoming" folder of the fax folder (the same file system, never the system's temporary
// folder); each page is complete in that file once it has ended. At the next start each file
// left there becomes a fax in the fax folder with the pages it holds.
namespace FaxRecovery {

QString incomingDirectory(const QString &faxDirectory);

struct Recovered {
    QString file;
    int pages = 0;
    QDateTime receivedAt;
    // "incomplete: interrupted after page N"
    QString status;
};

// Every spool file left in `faxDirectory`'s incoming folder, made a fax or, when it holds no
// complete page, removed; what could not be done is told in `problems`.
QList<Recovered> recover(const QString &faxDirectory, QStringList &problems);

} // namespace FaxRecovery
