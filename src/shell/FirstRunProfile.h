#pragma once

#include "config/ProfilePaths.h"

#include <QString>
#include <QStringList>

// Sets up a working profile for a new user: the two aliases, the base directory with its
// prompts and help, the database with office hours and a few sample prospects, the lookup
// lists and preset filters, and settings for two lines on the simulated telephone with
// answering on. Every piece is created only when it is missing: nothing that exists is changed.
class FirstRunProfile final {
public:
    // `deliveredData` is the folder with the delivered MsgOut, Help and Data files.
    FirstRunProfile(ProfilePaths profile, QString homeDirectory, QString deliveredData);

    // A new profile's settings make it the main terminal (the attendant's service needs that);
    // existing settings are left as they are.
    void setMainTerminal(bool mainTerminal) { m_mainTerminal = mainTerminal; }
    // A new database gets a few generated prospects to try the program on (the default), or
    // starts empty, as an office's real one does.
    void setSampleProspects(bool samples) { m_samples = samples; }

    QString baseDirectory() const { return m_home + QStringLiteral("/Telvoran"); }
    QString databaseDirectory() const { return baseDirectory() + QStringLiteral("/Data"); }

    // Returns what was created, one line per piece; empty when everything existed. Throws
    // std::runtime_error (with the path) when a piece cannot be created.
    QStringList provision();

private:
    void copyMissing(const QString &fromDir, const QString &toDir, QStringList &created);
    void makeDirectory(const QString &path, QStringList &created);

    ProfilePaths m_profile;
    QString m_home;
    QString m_data;
    bool m_mainTerminal = false;
    bool m_samples = true;
};
