#pragma once

#include "config/ProfilePaths.h"

#include <QString>
#include <QStringList>

// Puts a profile back from a backup archive. The archive is read through and checked first;
// the profile must be in use by no desk and no attendant (its single-instance lock is taken
// for the whole restore). Each part the archive holds (settings, base directory, database
// directory) is moved aside, the archive's copy written in its place, and the part moved aside
// is removed only once everything was written; on a failure the parts written are removed and
// those moved aside put back. Paths under the archive's home go under this user's home.
class ProfileRestore final {
public:
    ProfileRestore(ProfilePaths profile, QString home, QString guardDirectory);

    // What was restored, one line per part. Throws std::runtime_error with the reason (the
    // damaged member, the profile in use, what could not be written); nothing is changed then.
    QStringList restore(const QString &archive);

private:
    ProfilePaths m_profile;
    QString m_home;
    QString m_guardDirectory;
};
