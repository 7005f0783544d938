#pragma once

#include "config/ProfilePaths.h"

#include <QString>

// Where one profile keeps what a backup takes: the settings directory, the base directory
// (prompts, messages, recordings, faxes, call logs), the database (a directory, or the
// address of the office's server) and, with a server, the directory of the lookup lists and
// filters. Read from the profile's alias file.
struct ProfileLocations {
    QString home;
    QString config;
    QString base;
    QString data;  // a directory, or a postgresql:// address
    QString local; // with a server database: where the lookup lists and filters are

    bool dataOnServer() const;

    // Throws std::runtime_error when the profile has no alias file or no base directory.
    static ProfileLocations read(const ProfilePaths &profile, const QString &home);
};
