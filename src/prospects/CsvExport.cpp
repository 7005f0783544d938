#include "prospects/CsvExport.h"

#include "common/UserPrompts.h"
#include "prospects/Table.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

namespace CsvExport {

QString lineFor(Table &company) {
    static const char *const fields[] = {"Title", "FirstName", "Contact",    "Company", "Address1",
                                         "City",  "County",    "PostalCode", "Country"};
    QStringList parts;
    for (const char *f : fields)
        parts.append(company.field(QLatin1String(f)).asString());
    return parts.join(u',');
}

bool appendCurrent(const QString &fileName, Table &company, UserPrompts &prompts) {
    QFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        // The line end is spelled out because the file isn't opened in text mode, and flush()
        // brings out a failure that buffering would hide until close().
        const QByteArray bytes = (lineFor(company) + QStringLiteral("\r\n")).toUtf8();
        ok = file.write(bytes) == bytes.size() && file.flush();
    }
    if (!ok)
        prompts.error(QStringLiteral("Cannot write to %1: %2").arg(fileName, file.errorString()));
    file.close();
    // Event handlers run before this returns, so the file is closed first.
    QCoreApplication::processEvents();
    return ok;
}

int lineCount(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int lines = 0;
    bool open = false; // a last line without its line end counts too
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 16);
        lines += int(block.count('\n'));
        open = !block.isEmpty() && !block.endsWith('\n');
    }
    return lines + (open ? 1 : 0);
}

bool emptyFile(const QString &fileName, UserPrompts &prompts) {
    QFile file(fileName);
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!ok)
        prompts.error(QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString()));
    file.close();
    QCoreApplication::processEvents();
    return ok;
}

} // namespace CsvExport
