#include "line/FileStamp.h"

#include <QFile>
#include <sys/stat.h>
#include <time.h>

namespace {
// Far longer than a file system's tick, also on a share whose clock runs a little apart.
constexpr qint64 SettleNs = 2'000'000'000;
constexpr qint64 NsPerSecond = 1'000'000'000;
} // namespace

FileStamp FileStamp::of(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {qint64(info.st_mtim.tv_sec) * NsPerSecond + info.st_mtim.tv_nsec, qint64(info.st_size),
            quint64(info.st_ino)};
}

qint64 FileStamp::nowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * NsPerSecond + now.tv_nsec;
}

bool FileStamp::settledAt(qint64 readNs) const {
    return exists() && readNs - modifiedNs >= SettleNs;
}
