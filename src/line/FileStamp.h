#pragma once

#include <QString>
#include <QtGlobal>

// What shows whether a file or directory changed since it was read: its modification time,
// size and inode. The file system's clock moves in coarse ticks, so a change made within the
// tick of a read can leave the stamp as it was; what was read is therefore kept only once the
// file had been still for a while when it was read (`settledAt`).
struct FileStamp {
    qint64 modifiedNs = -1;
    qint64 size = -1;
    quint64 inode = 0;

    // The stamp of `path` now; the default (no file) when it cannot be examined.
    static FileStamp of(const QString &path);
    // The system clock in nanoseconds, as the file system stamps files.
    static qint64 nowNs();

    bool exists() const { return modifiedNs >= 0; }
    // True when the file, as stamped, had not changed for long enough before `readNs` that
    // any later change must show in its stamp.
    bool settledAt(qint64 readNs) const;
    bool operator==(const FileStamp &) const = default;
};

// A read of a file (or a listing of a directory) as it was stamped when the read began. It
// stays current while the file's stamp is the same and the file had been still for a while
// when it was read; never before it was taken.
class FileRead final {
public:
    FileRead() = default;
    // Taken just before reading `path`: a change during the read shows later.
    static FileRead of(const QString &path) { return FileRead(FileStamp::of(path)); }
    bool isCurrent(const QString &path) const {
        return m_stamp.settledAt(m_atNs) && FileStamp::of(path) == m_stamp;
    }

private:
    explicit FileRead(const FileStamp &stamp)
        : m_stamp(stamp)
        , m_atNs(FileStamp::nowNs()) {}
    FileStamp m_stamp;
    qint64 m_atNs = 0;
};
