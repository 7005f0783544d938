#include "common/InstalledData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString InstalledData::directory(const QString &programDirectory) {
    for (const char *relative : {"../share/telvoran", "share/telvoran"}) {
        const QString candidate =
            QDir::cleanPath(programDirectory + u'/' + QLatin1String(relative));
        if (QFileInfo(candidate + QStringLiteral("/MsgOut")).isDir())
            return candidate;
    }
    return {};
}

QString InstalledData::directory() {
    return directory(QCoreApplication::applicationDirPath());
}
