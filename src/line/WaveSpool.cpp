#include "line/WaveSpool.h"

#include "common/PlainCause.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void putLe(QByteArray &out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

quint32 getLe(const QByteArray &in, qint64 at, int bytes) {
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(in.at(at + i));
    return value;
}

// RIFF, the format, the note as an INFO comment, and the data chunk's head; both lengths 0
// until the first update.
QByteArray header(int rate, int bits, int channels, const QByteArray &note) {
    QByteArray comment = note + '\0';
    if (comment.size() % 2)
        comment.append('\0');
    QByteArray h;
    h.append("RIFF");
    putLe(h, 0, 4);
    h.append("WAVE");
    h.append("fmt ");
    putLe(h, 16, 4);
    putLe(h, 1, 2); // PCM
    putLe(h, quint32(channels), 2);
    putLe(h, quint32(rate), 4);
    const int blockAlign = channels * bits / 8;
    putLe(h, quint32(rate * blockAlign), 4);
    putLe(h, quint32(blockAlign), 2);
    putLe(h, quint32(bits), 2);
    h.append("LIST");
    putLe(h, quint32(4 + 8 + comment.size()), 4);
    h.append("INFO");
    h.append("ICMT");
    putLe(h, quint32(note.size() + 1), 4);
    h.append(comment);
    h.append("data");
    putLe(h, 0, 4);
    return h;
}

bool pwriteLe(int fd, quint32 value, qint64 at) {
    QByteArray bytes;
    putLe(bytes, value, 4);
    return ::pwrite(fd, bytes.constData(), 4, off_t(at)) == 4;
}

QString causeOf(const QString &path) {
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + PlainCause::fromErrno(errno);
}

} // namespace

WaveSpool::~WaveSpool() {
    if (m_fd >= 0) {
        updateHeader();
        ::close(m_fd);
    }
}

bool WaveSpool::open(const QString &path, int samplesPerSecond, int bitsPerSample, int channels,
                     const QByteArray &note, qint64 nowMs) {
    discard();
    m_error.clear();
    m_path = path;
    m_bitsPerSample = bitsPerSample;
    m_channels = channels;
    m_frames = 0;
    m_lastHeaderMs = m_lastSyncMs = nowMs;
    m_fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_error = causeOf(path);
        return false;
    }
    const QByteArray head = header(samplesPerSecond, bitsPerSample, channels, note);
    m_dataOffset = head.size();
    if (!writeAll(head.constData(), head.size()) || !updateHeader()) {
        fail(path);
        discard();
        return false;
    }
    return true;
}

bool WaveSpool::writeAll(const char *data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool WaveSpool::updateHeader() {
    const qint64 dataBytes = m_frames * m_channels * (m_bitsPerSample / 8);
    return pwriteLe(m_fd, quint32(m_dataOffset - 8 + dataBytes), 4) &&
           pwriteLe(m_fd, quint32(dataBytes), m_dataOffset - 4);
}

void WaveSpool::fail(const QString &what) {
    if (m_error.isEmpty())
        m_error = causeOf(what);
}

void WaveSpool::append(const std::vector<qint16> &samples, qint64 nowMs) {
    if (m_fd < 0 || !m_error.isEmpty() || samples.empty())
        return;
    QByteArray bytes;
    bytes.reserve(qsizetype(samples.size()) * m_channels * 2);
    for (const qint16 s : samples)
        for (int c = 0; c < m_channels; ++c) {
            if (m_bitsPerSample == 8)
                bytes.append(char(quint8((s >> 8) + 128)));
            else
                putLe(bytes, quint16(s), 2);
        }
    const off_t before = ::lseek(m_fd, 0, SEEK_END);
    if (!writeAll(bytes.constData(), bytes.size())) {
        // A part of the block may be on disk: cut back to whole frames before it, so the file
        // stays what the header will say.
        fail(m_path);
        if (before >= 0 && ::ftruncate(m_fd, before) == 0)
            updateHeader();
        return;
    }
    m_frames += qint64(samples.size());
    if (nowMs - m_lastHeaderMs >= HeaderEveryMs) {
        m_lastHeaderMs = nowMs;
        if (!updateHeader())
            fail(m_path);
    }
    if (nowMs - m_lastSyncMs >= SyncEveryMs) {
        m_lastSyncMs = nowMs;
        if (::fdatasync(m_fd) != 0)
            fail(m_path);
    }
}

void WaveSpool::discard() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    QFile::remove(m_path);
}

bool WaveSpool::keepAs(const QString &finalPath, QString &why) {
    if (m_fd < 0) {
        why = QDir::toNativeSeparators(m_path) + QStringLiteral(": the recording is not open");
        return false;
    }
    errno = 0;
    const bool whole = updateHeader() && ::fsync(m_fd) == 0;
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    if (!whole) {
        errno = error;
        why = causeOf(m_path);
        return false;
    }
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(finalPath).constData()) !=
        0) {
        why = causeOf(finalPath);
        return false;
    }
    return true;
}

std::optional<WaveSpool::Recovered> WaveSpool::recover(const QString &partPath, QString &why) {
    const QByteArray name = QFile::encodeName(partPath);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        why = causeOf(partPath);
        return std::nullopt;
    }
    struct stat st {};
    QByteArray head(4096, '\0');
    const ssize_t got =
        ::fstat(fd, &st) == 0 ? ::pread(fd, head.data(), size_t(head.size()), 0) : -1;
    const auto give = [&](const QString &text) {
        ::close(fd);
        why = QDir::toNativeSeparators(partPath) + QStringLiteral(": ") + text;
        return std::nullopt;
    };
    if (got < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return give(QStringLiteral("not a recording"));
    head.truncate(qsizetype(got));
    Recovered r;
    int blockAlign = 0;
    qint64 dataOffset = 0;
    for (qint64 at = 12; at + 8 <= head.size();) {
        const QByteArray id = head.mid(at, 4);
        const qint64 size = getLe(head, at + 4, 4);
        if (id == "data") {
            dataOffset = at + 8;
            break;
        }
        if (at + 8 + size > head.size())
            break;
        if (id == "fmt " && size >= 16) {
            r.samplesPerSecond = int(getLe(head, at + 12, 4));
            blockAlign = int(getLe(head, at + 20, 2));
        } else if (id == "LIST" && head.mid(at + 8, 4) == "INFO" &&
                   head.mid(at + 12, 4) == "ICMT") {
            const qint64 length = getLe(head, at + 16, 4);
            r.note = head.mid(at + 20, qMin(length, size - 12));
            while (r.note.endsWith('\0'))
                r.note.chop(1);
        }
        at += 8 + size + (size % 2);
    }
    if (dataOffset == 0 || blockAlign <= 0)
        return give(QStringLiteral("not a recording"));
    // Whole frames only: a write cut off in the middle of one loses that frame.
    const qint64 dataBytes = (qint64(st.st_size) - dataOffset) / blockAlign * blockAlign;
    r.frames = dataBytes / blockAlign;
    if (::ftruncate(fd, off_t(dataOffset + dataBytes)) != 0 ||
        !pwriteLe(fd, quint32(dataOffset - 8 + dataBytes), 4) ||
        !pwriteLe(fd, quint32(dataBytes), dataOffset - 4) || ::fsync(fd) != 0) {
        const QString cause = PlainCause::fromErrno(errno);
        return give(cause);
    }
    ::close(fd);
    QString target = partPath.chopped(int(std::strlen(Suffix)));
    if (QFileInfo::exists(target)) {
        const QFileInfo info(target);
        target = info.dir().filePath(info.completeBaseName() + QStringLiteral(" (recovered).") +
                                     info.suffix());
    }
    if (::rename(name.constData(), QFile::encodeName(target).constData()) != 0) {
        why = causeOf(target);
        return std::nullopt;
    }
    r.file = target;
    return r;
}
