#include "backup/BackupWriter.h"

#include "prospects/Database.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// What a file was when looked at; a read between two equal looks is whole.
struct Look {
    bool ok = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    int permissions = 0;
    bool operator==(const Look &) const = default;
};

Look look(const QString &path) {
    struct stat st {};
    Look l;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return l;
    l.ok = true;
    l.device = st.st_dev;
    l.inode = st.st_ino;
    l.size = st.st_size;
    l.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    l.permissions = int(st.st_mode & 07777);
    return l;
}

// The live database's own files: taken through the online backup instead.
bool isDatabaseFile(const QString &name) {
    const QString db = QLatin1String(Database::FileName);
    return name == db || name == db + QLatin1String("-wal") || name == db + QLatin1String("-shm") ||
           name == db + QLatin1String("-journal");
}

bool isInside(const QString &path, const QString &directory) {
    return path == directory || path.startsWith(directory + u'/');
}

// Every attempt to catch a file between two writes waits this long before the next.
constexpr int RetryMs = 250;
constexpr int Attempts = 8;

} // namespace

BackupWriter::BackupWriter(ProfileLocations where)
    : m_where(std::move(where)) {}

void BackupWriter::fail(const QString &what) const {
    throw std::runtime_error(what.toStdString());
}

BackupWriter::Result BackupWriter::write(const QString &archivePath) {
    m_archivePath = QFileInfo(archivePath).absoluteFilePath();
    m_result = {};
    m_manifest = {};
    m_manifest.created = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    m_manifest.home = m_where.home;

    QSaveFile file(m_archivePath);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("%1 cannot be written: %2").arg(m_archivePath, file.errorString()));
    // Only its owner reads a backup: it holds the settings and the sealing key.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(),
                                                              archive_write_free);
    m_archive = a.get();
    if (archive_write_add_filter_zstd(m_archive) != ARCHIVE_OK ||
        archive_write_set_format_pax_restricted(m_archive) != ARCHIVE_OK ||
        archive_write_open_fd(m_archive, file.handle()) != ARCHIVE_OK)
        fail(QStringLiteral("%1 cannot be written: %2")
                 .arg(m_archivePath, QString::fromUtf8(archive_error_string(m_archive))));

    // The roots, each once: a part inside another (the database inside the base directory)
    // goes with that one.
    QList<std::pair<QString, QString>> roots{{QStringLiteral("config"), m_where.config},
                                             {QStringLiteral("base"), m_where.base}};
    if (!m_where.dataOnServer() && !m_where.data.isEmpty() && !isInside(m_where.data, m_where.base))
        roots.append({QStringLiteral("data"), m_where.data});
    if (m_where.dataOnServer() && !isInside(m_where.local, m_where.base))
        roots.append({QStringLiteral("local"), m_where.local});
    QStringList rootPaths;
    for (const auto &[name, path] : roots) {
        m_manifest.roots.insert(name, path);
        rootPaths << path;
    }
    if (m_where.dataOnServer()) {
        m_manifest.server = m_where.data;
        m_manifest.roots.insert(QStringLiteral("data"), m_where.data);
    } else if (isInside(m_where.data, m_where.base)) {
        m_manifest.roots.insert(QStringLiteral("data"), m_where.data);
    }

    for (const auto &[name, path] : roots) {
        QStringList skipped;
        for (const QString &other : std::as_const(rootPaths))
            if (other != path && isInside(other, path))
                skipped << other;
        addTree(name, path, skipped);
    }
    if (m_where.dataOnServer()) {
        addServerDump();
    } else if (!m_where.data.isEmpty()) {
        const QString databaseFile = m_where.data + u'/' + QLatin1String(Database::FileName);
        if (QFileInfo::exists(databaseFile)) {
            const QString member =
                isInside(m_where.data, m_where.base)
                    ? QStringLiteral("base/") + QDir(m_where.base).relativeFilePath(databaseFile)
                    : QStringLiteral("data/") + QLatin1String(Database::FileName);
            addDatabaseFile(member, databaseFile);
        }
    }

    const QByteArray manifest = m_manifest.text();
    addBytes(QLatin1String(BackupManifest::MemberName), manifest, 0600,
             QDateTime::currentSecsSinceEpoch());
    // The manifest lists the others; it is not counted among them.
    --m_result.members;
    m_result.bytes -= manifest.size();
    if (archive_write_close(m_archive) != ARCHIVE_OK)
        fail(QStringLiteral("%1 cannot be written: %2")
                 .arg(m_archivePath, QString::fromUtf8(archive_error_string(m_archive))));
    if (!file.commit())
        fail(QStringLiteral("%1 cannot be written: %2").arg(m_archivePath, file.errorString()));
    return m_result;
}

void BackupWriter::addTree(const QString &root, const QString &directory,
                           const QStringList &skipped) {
    const QFileInfo top(directory);
    if (!top.isDir())
        return;
    addDirectory(root, int(top.permissions() & 0777) | 0700, top.lastModified().toSecsSinceEpoch());
    const bool databaseHere = !m_where.dataOnServer() && !m_where.data.isEmpty();
    QDirIterator it(directory,
                    QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList skippedDirs = skipped;
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        bool under = false;
        for (const QString &skip : std::as_const(skippedDirs))
            under = under || isInside(path, skip);
        if (under || path == m_archivePath)
            continue;
        const QString member = root + u'/' + QDir(directory).relativeFilePath(path);
        if (member.contains(u'\n') || member.contains(u'\r')) {
            m_result.left << path + QStringLiteral(" (a line break in its name)");
            continue;
        }
        if (info.isSymLink()) {
            m_result.left << path + QStringLiteral(" (a link: not followed)");
            if (info.isDir())
                skippedDirs << path;
            continue;
        }
        if (info.isDir()) {
            addDirectory(member, int(info.permissions() & 0777) | 0700,
                         info.lastModified().toSecsSinceEpoch());
        } else if (info.isFile()) {
            if (databaseHere && info.absolutePath() == m_where.data &&
                isDatabaseFile(info.fileName()))
                continue;
            addFile(member, path);
        }
    }
}

void BackupWriter::addFile(const QString &member, const QString &path) {
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(RetryMs);
        const Look before = look(path);
        if (!before.ok)
            return; // gone meanwhile (a message renamed or deleted): nothing to take
        const qint64 age = QDateTime::currentMSecsSinceEpoch() - before.modifiedNs / 1000000;
        if (age < SettledMs)
            continue; // still being written, perhaps: looked at again
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_result.left << path + QStringLiteral(" (%1)").arg(file.errorString());
            return;
        }
        const QByteArray bytes = file.readAll();
        if (look(path) != before || bytes.size() != before.size)
            continue;
        addBytes(member, bytes, before.permissions & 0777, before.modifiedNs / 1000000000);
        return;
    }
    m_result.left << path + QStringLiteral(" (it was being written)");
}

void BackupWriter::addBytes(const QString &member, const QByteArray &bytes, int permissions,
                            qint64 modified) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), member.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), mode_t(permissions));
    archive_entry_set_size(entry.get(), bytes.size());
    archive_entry_set_mtime(entry.get(), time_t(modified), 0);
    if (archive_write_header(m_archive, entry.get()) != ARCHIVE_OK ||
        archive_write_data(m_archive, bytes.constData(), size_t(bytes.size())) != bytes.size())
        fail(QStringLiteral("%1 cannot be written: %2")
                 .arg(m_archivePath, QString::fromUtf8(archive_error_string(m_archive))));
    m_manifest.entries.append(
        {member, false, bytes.size(),
         QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()});
    ++m_result.members;
    m_result.bytes += bytes.size();
}

void BackupWriter::addDirectory(const QString &member, int permissions, qint64 modified) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), member.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFDIR);
    archive_entry_set_perm(entry.get(), mode_t(permissions));
    archive_entry_set_mtime(entry.get(), time_t(modified), 0);
    if (archive_write_header(m_archive, entry.get()) != ARCHIVE_OK)
        fail(QStringLiteral("%1 cannot be written: %2")
                 .arg(m_archivePath, QString::fromUtf8(archive_error_string(m_archive))));
    m_manifest.entries.append({member, true, 0, {}});
    ++m_result.members;
}

void BackupWriter::addDatabaseFile(const QString &member, const QString &databaseFile) {
    QTemporaryDir scratch;
    if (!scratch.isValid())
        fail(QStringLiteral("No scratch directory for the database's copy"));
    const QString copyPath = scratch.filePath(QStringLiteral("copy.sqlite"));
    sqlite3 *source = nullptr;
    sqlite3 *copy = nullptr;
    auto closeBoth = [&] {
        sqlite3_close(source);
        sqlite3_close(copy);
    };
    int rc = sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &source,
                             SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(QFile::encodeName(copyPath).constData(), &copy,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(source ? source : copy));
        closeBoth();
        fail(QStringLiteral("The database %1 cannot be read: %2").arg(databaseFile, why));
    }
    // A writer holds its lock only for a statement; the backup waits that out.
    sqlite3_busy_timeout(source, 10000);
    // All pages in one step: one read transaction, so every table is as of one moment.
    sqlite3_backup *backup = sqlite3_backup_init(copy, "main", source, "main");
    rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(copy);
    if (backup)
        sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        // One self-contained file; the program puts it back into its own log mode.
        rc =
            sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK
                ? SQLITE_DONE
                : sqlite3_errcode(copy);
    const QString why = QString::fromUtf8(sqlite3_errstr(rc));
    closeBoth();
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("The database %1 cannot be copied: %2").arg(databaseFile, why));
    QFile file(copyPath);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The database's copy cannot be read: %1").arg(file.errorString()));
    addBytes(member, file.readAll(), 0600, QDateTime::currentSecsSinceEpoch());
}

void BackupWriter::addServerDump() {
    // pg_dump finds the password where the program does, in ~/.pgpass (or PGPASSFILE).
    QProcess dump;
    dump.start(QStringLiteral("pg_dump"),
               {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                QStringLiteral("--dbname=") + m_where.data});
    if (!dump.waitForStarted(10000))
        fail(QStringLiteral("pg_dump cannot be started (Debian package postgresql-client): %1")
                 .arg(dump.errorString()));
    dump.closeWriteChannel();
    if (!dump.waitForFinished(-1) || dump.exitStatus() != QProcess::NormalExit ||
        dump.exitCode() != 0)
        fail(QStringLiteral("pg_dump of %1 failed: %2")
                 .arg(m_where.data, QString::fromUtf8(dump.readAllStandardError()).trimmed()));
    addBytes(QStringLiteral("database.pgdump"), dump.readAllStandardOutput(), 0600,
             QDateTime::currentSecsSinceEpoch());
}
