#include "config/LockedFile.h"

#include "common/FileModes.h"
#include "common/PlainCause.h"
#include "config/SettingsError.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LockedFile {

namespace {

// Long enough for any honest writer; a holder that is still alive after this is stuck.
constexpr int LockWaitMs = 10000;
// Older than this, a lock file without its owner's details is left from a crash.
constexpr qint64 EmptyLockAgeMs = 2000;

const QString NothingSaved =
    QStringLiteral("It keeps what it held before; this change was not saved.");

QString writeFailure(const QString &path, const QString &cause, bool existed) {
    return QStringLiteral("The file %1 cannot be written: %2. %3")
        .arg(path, cause,
             existed ? NothingSaved : QStringLiteral("It was not made; nothing was saved."));
}

void makeParent(const QString &path) {
    const QString dir = QFileInfo(path).absolutePath();
    if (QFileInfo(dir).isDir() || QDir().mkpath(dir))
        return;
    // Learn why: make the missing folders one by one, from the last one that exists.
    QStringList missing;
    QString existing = dir;
    while (!QFileInfo::exists(existing)) {
        missing.prepend(existing);
        existing = QFileInfo(existing).absolutePath();
    }
    int error = QFileInfo(existing).isDir() ? 0 : ENOTDIR;
    for (const QString &folder : missing) {
        if (error != 0)
            break;
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            error = errno;
    }
    throw SettingsError(QStringLiteral("The folder %1 cannot be created: %2. Nothing was saved.")
                            .arg(dir, PlainCause::fromErrno(error != 0 ? error : EIO)));
}

// Why a small file like a lock file cannot be made next to `path`: errno of the first step
// that fails, 0 when a file can be made after all.
int whyNoFileCanBeMade(const QString &path) {
    QByteArray name = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return errno;
    // As much as a lock file holds: process id, program and host name.
    const QByteArray probe(128, 'x');
    int error = 0;
    const ssize_t written = ::write(fd, probe.constData(), size_t(probe.size()));
    if (written < 0)
        error = errno;
    else if (written != probe.size())
        error = ENOSPC;
    ::close(fd);
    ::unlink(name.constData());
    return error;
}

// A writer that dies between creating its lock file and writing its process id into it leaves
// an empty lock that QLockFile cannot check and would honour for its whole stale time. The id is
// written straight after the file is made, so an empty lock that has aged is abandoned.
void removeAbandonedLock(const QString &lockPath) {
    auto abandoned = [&] {
        QLockFile probe(lockPath);
        qint64 pid = 0;
        QString host, app;
        if (probe.getLockInfo(&pid, &host, &app))
            return false;
        const QDateTime modified = QFileInfo(lockPath).lastModified();
        return modified.isValid() &&
               modified.msecsTo(QDateTime::currentDateTime()) > EmptyLockAgeMs;
    };
    if (!abandoned())
        return;
    // The same guard QLockFile takes when it removes a stale lock, so that two processes never
    // remove each other's fresh locks; under it, look again.
    QLockFile guard(lockPath + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0))
        return;
    if (abandoned())
        QFile::remove(lockPath);
}

} // namespace

std::optional<QByteArray> read(const QString &path) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw SettingsError(QStringLiteral("The file %1 cannot be read: %2. It is left as it is.")
                                .arg(path, PlainCause::fromErrno(errno)));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw SettingsError(QStringLiteral("The file %1 cannot be read: %2. It is left as it is.")
                                .arg(path, file.errorString()));
    }
    return file.readAll();
}

void replace(const QString &path, const QByteArray &bytes,
             QFileDevice::Permissions newFilePermissions) {
    makeParent(path);
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    const bool existed = ::stat(target.constData(), &existing) == 0;
    mode_t mode = existed ? existing.st_mode & 07777 : 0;
    if (!existed) {
        newFilePermissions = FileModes::restrict(newFilePermissions);
        if (newFilePermissions & QFileDevice::ReadOwner)
            mode |= S_IRUSR;
        if (newFilePermissions & QFileDevice::WriteOwner)
            mode |= S_IWUSR;
        if (newFilePermissions & QFileDevice::ReadGroup)
            mode |= S_IRGRP;
        if (newFilePermissions & QFileDevice::WriteGroup)
            mode |= S_IWGRP;
        if (newFilePermissions & QFileDevice::ReadOther)
            mode |= S_IROTH;
    }
    // Written whole to a temporary file and renamed over the old one, so the old file stays
    // until the new one is complete. Plain system calls, so the cause of a failure is known.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw SettingsError(writeFailure(path, PlainCause::fromErrno(errno), existed));
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        throw SettingsError(writeFailure(path, PlainCause::fromErrno(error), existed));
    };
    if (::fchmod(fd, mode) != 0)
        fail(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        throw SettingsError(writeFailure(path, PlainCause::fromErrno(error), existed));
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        throw SettingsError(writeFailure(path, PlainCause::fromErrno(error), existed));
    }
}

void update(
    const QString &path,
    const std::function<std::optional<QByteArray>(const std::optional<QByteArray> &)> &change,
    QFileDevice::Permissions newFilePermissions) {
    makeParent(path);
    const QString lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    // A lock whose process has died is removed at once by QLockFile; the age limit only covers
    // a holder that cannot be checked (another host on a shared folder).
    lock.setStaleLockTime(30000);
    QElapsedTimer waited;
    waited.start();
    while (!lock.tryLock(100)) {
        if (lock.error() != QLockFile::LockFailedError) {
            // QLockFile does not say why; making a file of the same size next to it does.
            const int error = whyNoFileCanBeMade(lockPath);
            const QString cause = error == 0
                                      ? QStringLiteral("for a reason the system did not give")
                                      : PlainCause::fromErrno(error);
            throw SettingsError(QStringLiteral("The file %1 cannot be written: its lock file %2 "
                                               "cannot be made: %3. %4")
                                    .arg(path, lockPath, cause, NothingSaved));
        }
        removeAbandonedLock(lockPath);
        if (waited.elapsed() > LockWaitMs)
            throw SettingsError(QStringLiteral("The file %1 is locked by another program; try "
                                               "again. %2")
                                    .arg(path, NothingSaved));
    }
    const std::optional<QByteArray> current = read(path);
    if (const std::optional<QByteArray> next = change(current))
        replace(path, *next, newFilePermissions);
}

bool createExclusive(const QString &path, const QByteArray &bytes,
                     QFileDevice::Permissions permissions) {
    makeParent(path);
    if (QFileInfo::exists(path))
        return false;
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw SettingsError(QStringLiteral("The file %1 cannot be created: %2. Nothing was saved.")
                                .arg(path, PlainCause::fromErrno(errno)));
    temp.setPermissions(FileModes::restrict(permissions));
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fsync(temp.handle()) != 0) {
        const int error = whyNoFileCanBeMade(path);
        throw SettingsError(
            QStringLiteral("The file %1 cannot be created: %2. Nothing was saved.")
                .arg(path, error == 0 ? temp.errorString() : PlainCause::fromErrno(error)));
    }
    // link() fails when the name exists, so a file made meanwhile by another process wins and
    // is never overwritten.
    const QByteArray from = QFile::encodeName(temp.fileName());
    const QByteArray to = QFile::encodeName(path);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    const int err = errno;
    if (err == EEXIST)
        return false;
    throw SettingsError(QStringLiteral("The file %1 cannot be created: %2. Nothing was saved.")
                            .arg(path, PlainCause::fromErrno(err)));
}

} // namespace LockedFile
