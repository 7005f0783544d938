/*
 * Builds the paths of the per-user files by joining fixed names to one directory; nothing here
 * creates the directory or checks that it exists.
 */
#include "config/ProfilePaths.h"

#include <QStandardPaths>

ProfilePaths ProfilePaths::defaults() {
    return inDirectory(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                       QStringLiteral("/Telvoran"));
}

ProfilePaths ProfilePaths::inDirectory(const QString &directory) {
    return ProfilePaths{directory, directory + QStringLiteral("/registry.reg"),
                        directory + QStringLiteral("/aliases.ini"),
                        directory + QStringLiteral("/seal.key")};
}
