#include "config/LockedFile.h"

#include "config/SettingsError.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace LockedFile {

namespace {

// Long enough for any honest writer; a holder that is still alive after this is stuck.
constexpr int LockWaitMs = 10000;
// Older than this, a lock file without its owner's details is left from a crash.
constexpr qint64 EmptyLockAgeMs = 2000;

void makeParent(const QString &path) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw SettingsError(QStringLiteral("The folder %1 cannot be created").arg(dir));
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
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsError(
            QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString()));
    return file.readAll();
}

void replace(const QString &path, const QByteArray &bytes,
             QFileDevice::Permissions newFilePermissions) {
    makeParent(path);
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SettingsError(
            QStringLiteral("The file %1 cannot be written: %2").arg(path, file.errorString()));
    if (!existed)
        file.setPermissions(newFilePermissions);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw SettingsError(
            QStringLiteral("The file %1 cannot be written: %2").arg(path, file.errorString()));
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
        if (lock.error() != QLockFile::LockFailedError)
            throw SettingsError(
                QStringLiteral("The file %1 cannot be written: its lock file cannot be made")
                    .arg(path));
        removeAbandonedLock(lockPath);
        if (waited.elapsed() > LockWaitMs)
            throw SettingsError(
                QStringLiteral("The file %1 is locked by another program; try again").arg(path));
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
        throw SettingsError(
            QStringLiteral("The file %1 cannot be created: %2").arg(path, temp.errorString()));
    temp.setPermissions(permissions);
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fsync(temp.handle()) != 0)
        throw SettingsError(
            QStringLiteral("The file %1 cannot be created: %2").arg(path, temp.errorString()));
    // link() fails when the name exists, so a file made meanwhile by another process wins and
    // is never overwritten.
    const QByteArray from = QFile::encodeName(temp.fileName());
    const QByteArray to = QFile::encodeName(path);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    const int err = errno;
    if (err == EEXIST)
        return false;
    throw SettingsError(QStringLiteral("The file %1 cannot be created: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

} // namespace LockedFile
