/*
 * Finds a fax file name by probing the directory for the lowest unused number; nothing is created,
 * so the returned path is not reserved.
 */
#include "line/FaxFileNames.h"

#include "line/TelephonyError.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

QString FaxFileNames::next(const QString &directory, Tapi::FaxNaming naming, const QDate &date) {
    const QDir dir(directory);
    const QString stem = naming == Tapi::FaxNaming::ByDate ? date.toString(QStringLiteral("MMdd"))
                                                           : QStringLiteral("Fax");
    for (int number = 1; number <= 9999; ++number) {
        // The number is padded to four digits: on 5 March the first name by date is 03050001.fax,
        // otherwise Fax0001.fax.
        const QString name = stem + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')) +
                             QStringLiteral(".fax");
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path))
            return path;
    }
    throw TelephonyError(QObject::tr("No free fax file name is left in %1.")
                             .arg(QDir::toNativeSeparators(directory)));
}
