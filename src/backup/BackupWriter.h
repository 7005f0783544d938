#pragma once

#include "backup/BackupManifest.h"
#include "backup/ProfileLocations.h"

#include <QString>
#include <QStringList>

struct archive;

// Writes one backup archive of a profile (tar, zstd) while its desk or attendant may run:
// the prospects database through SQLite's online backup (one read transaction: every table
// as of one moment) or, on a server, pg_dump; every other file read whole and taken only when
// it did not change while it was read and is not still being written, else left for the next
// backup and said so. The archive is written beside its name and renamed into place at the
// end, so a failed backup never leaves an archive that looks whole.
class BackupWriter final {
public:
    struct Result {
        int members = 0;
        qint64 bytes = 0;
        QStringList left; // files left for the next backup, with the reason
    };

    explicit BackupWriter(ProfileLocations where);

    // Throws std::runtime_error with the reason when no archive could be written.
    Result write(const QString &archivePath);

    // A file is taken once it is this much older than the backup's look at it.
    static constexpr qint64 SettledMs = 1000;

private:
    void addTree(const QString &root, const QString &directory, const QStringList &skipped);
    void addFile(const QString &member, const QString &path);
    void addBytes(const QString &member, const QByteArray &bytes, int permissions, qint64 modified);
    void addDirectory(const QString &member, int permissions, qint64 modified);
    void addDatabaseFile(const QString &member, const QString &databaseFile);
    void addServerDump();
    void fail(const QString &what) const;

    ProfileLocations m_where;
    QString m_archivePath;
    archive *m_archive = nullptr;
    BackupManifest m_manifest;
    Result m_result;
};
