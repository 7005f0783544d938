#include "backup/ProfileLocations.h"

#include "config/AliasFile.h"
#include "prospects/Database.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace {

QString aliasPath(const AliasFile &aliases, const char *name) {
    const QStringList parameters = aliases.parameters(QString::fromLatin1(name));
    if (parameters.isEmpty() || parameters.first().size() <= 5)
        return {};
    return parameters.first().mid(5);
}

} // namespace

bool ProfileLocations::dataOnServer() const {
    return Database::isServerAddress(data);
}

ProfileLocations ProfileLocations::read(const ProfilePaths &profile, const QString &home) {
    if (!QFileInfo::exists(profile.aliasFile))
        throw std::runtime_error(
            QStringLiteral("%1 is no profile: it has no %2")
                .arg(profile.directory, QFileInfo(profile.aliasFile).fileName())
                .toStdString());
    const AliasFile aliases(profile.aliasFile);
    ProfileLocations where;
    where.home = QDir::cleanPath(home);
    where.config = QDir::cleanPath(profile.directory);
    where.base = aliasPath(aliases, AliasFile::Parlumen);
    where.data = aliasPath(aliases, AliasFile::ParlumenData);
    if (where.base.isEmpty())
        throw std::runtime_error(QStringLiteral("The profile %1 names no base directory (Parlumen)")
                                     .arg(profile.directory)
                                     .toStdString());
    where.base = QDir::cleanPath(where.base);
    if (!where.dataOnServer() && !where.data.isEmpty())
        where.data = QDir::cleanPath(where.data);
    if (where.dataOnServer()) {
        where.local = aliasPath(aliases, AliasFile::ParlumenLocal);
        where.local = where.local.isEmpty() ? where.base : QDir::cleanPath(where.local);
    }
    return where;
}
