#include "config/LockedFile.h"

#include "config/SettingsError.h"

#include <QDir>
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

void makeParent(const QString &path) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw SettingsError(QStringLiteral("The folder %1 cannot be created").arg(dir));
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
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock whose process has died is removed at once by QLockFile; the age limit only covers
    // a holder that cannot be checked (another host on a shared folder).
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(LockWaitMs)) {
        if (lock.error() != QLockFile::LockFailedError)
            throw SettingsError(
                QStringLiteral("The file %1 cannot be written: its lock file cannot be made")
                    .arg(path));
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
