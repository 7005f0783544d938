#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>
#include <optional>

// File access shared by the settings file, the paging list, the alias file and the seal key:
// whole-file reads, atomic replacement (temporary file + rename, so a crash never leaves a torn
// file) and read-modify-write under a lock file next to the file, so that two processes
// updating at once lose neither update. A lock left by a crashed process is taken over.
namespace LockedFile {

// The file's bytes, or nullopt when it does not exist. Throws SettingsError when it exists but
// cannot be read.
std::optional<QByteArray> read(const QString &path);

// Replaces the file atomically. A new file gets newFilePermissions; an existing file keeps its
// own. Throws SettingsError on failure, leaving the old file as it was.
void replace(const QString &path, const QByteArray &bytes,
             QFileDevice::Permissions newFilePermissions);

// Under the lock "<path>.lock": reads the file, calls change with its bytes (nullopt when
// absent) and, when change returns bytes, replaces the file with them. An exception from
// change leaves the file untouched and is passed on.
void update(
    const QString &path,
    const std::function<std::optional<QByteArray>(const std::optional<QByteArray> &)> &change,
    QFileDevice::Permissions newFilePermissions);

// Creates the file with the bytes only if it does not exist yet (never overwrites, also when
// two processes race). True when this call created it.
bool createExclusive(const QString &path, const QByteArray &bytes,
                     QFileDevice::Permissions permissions);

// Owner read and write only.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// What a plain text file of the user gets.
constexpr QFileDevice::Permissions UserText = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;

} // namespace LockedFile
