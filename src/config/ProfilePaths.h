#pragma once

#include <QString>

// Where the per-user files live: the XDG config directory + "/Telvoran". Only start-up asks for
// the defaults; everything else is given its paths.
struct ProfilePaths {
    QString directory;
    QString settingsFile; // registry.reg
    QString aliasFile;    // aliases.ini
    QString sealKeyFile;  // seal.key

    // QStandardPaths::GenericConfigLocation + "/Telvoran".
    static ProfilePaths defaults();
    static ProfilePaths inDirectory(const QString &directory);
};
