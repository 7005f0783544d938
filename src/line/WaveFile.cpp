#include "line/WaveFile.h"

#include "common/PlainCause.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <sndfile.h>

namespace {

// libsndfile reads and writes through a QIODevice, so a written file can be committed
// atomically by QSaveFile.
sf_count_t ioLength(void *device) {
    return static_cast<QIODevice *>(device)->size();
}

// Turns a libsndfile seek into the absolute position that QIODevice::seek() wants. SEEK_SET needs
// no branch, as its offset is already absolute; in a file of 1000 bytes, SEEK_END with -100 gives
// 900.
sf_count_t ioSeek(sf_count_t offset, int whence, void *userData) {
    auto *device = static_cast<QIODevice *>(userData);
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += device->pos();
    else if (whence == SEEK_END)
        target += device->size();
    if (target < 0 || !device->seek(target))
        return -1;
    return device->pos();
}

sf_count_t ioRead(void *buffer, sf_count_t count, void *device) {
    return static_cast<QIODevice *>(device)->read(static_cast<char *>(buffer), count);
}

sf_count_t ioWrite(const void *buffer, sf_count_t count, void *device) {
    return static_cast<QIODevice *>(device)->write(static_cast<const char *>(buffer), count);
}

sf_count_t ioTell(void *device) {
    return static_cast<QIODevice *>(device)->pos();
}

// The initialiser is positional and must keep the field order of SF_VIRTUAL_IO.
SF_VIRTUAL_IO virtualIo() {
    return {ioLength, ioSeek, ioRead, ioWrite, ioTell};
}

// Why a write failed: the system's cause when it gave one (a full disk, a read-only one),
// read before anything else can change it; the file's own text otherwise.
QString writeCause(const QFileDevice &file, const QString &fallback = {}) {
    const int error = errno;
    if (error != 0)
        return PlainCause::fromErrno(error);
    return fallback.isEmpty() ? file.errorString() : fallback;
}

class ReadHandle {
public:
    explicit ReadHandle(const QString &path)
        : m_file(path) {
        if (!m_file.open(QIODevice::ReadOnly))
            throw WaveFileError(QObject::tr("Cannot open wave file %1: %2")
                                    .arg(QDir::toNativeSeparators(path), m_file.errorString()));
        SF_VIRTUAL_IO io = virtualIo();
        m_sf = sf_open_virtual(&io, SFM_READ, &m_info, &m_file);
        // libsndfile opens many other formats, so the container type is checked as well; the
        // encoding inside the WAV is left open.
        if (!m_sf || (m_info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) {
            const QString reason =
                m_sf ? QObject::tr("not a WAV file") : QString::fromUtf8(sf_strerror(nullptr));
            // The destructor does not run when the constructor throws, so the handle is closed
            // here.
            if (m_sf)
                sf_close(m_sf);
            m_sf = nullptr;
            throw WaveFileError(QObject::tr("Cannot read wave file %1: %2")
                                    .arg(QDir::toNativeSeparators(path), reason));
        }
    }
    ~ReadHandle() {
        // Runs before m_file is destroyed, so the callbacks still have a device while libsndfile
        // closes.
        if (m_sf)
            sf_close(m_sf);
    }
    ReadHandle(const ReadHandle &) = delete;
    ReadHandle &operator=(const ReadHandle &) = delete;

    SNDFILE *sf() const { return m_sf; }
    const SF_INFO &info() const { return m_info; }

private:
    QFile m_file;
    SF_INFO m_info{};
    SNDFILE *m_sf = nullptr;
};

} // namespace

qint64 WaveFile::Info::durationMs() const {
    if (sampleRate <= 0)
        return 0;
    // Adding sampleRate - 1 makes the integer division round up: at 8000 Hz, 8001 frames last
    // 1000.125 ms and give 1001, while 8000 frames give exactly 1000.
    return (frames * 1000 + sampleRate - 1) / sampleRate;
}

WaveFile::Info WaveFile::info(const QString &path) {
    ReadHandle handle(path);
    const SF_INFO &sf = handle.info();
    Info info;
    info.sampleRate = sf.samplerate;
    info.channels = sf.channels;
    info.frames = sf.frames;
    switch (sf.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        info.bitsPerSample = 8;
        break;
    case SF_FORMAT_PCM_16:
        info.bitsPerSample = 16;
        break;
    case SF_FORMAT_PCM_24:
        info.bitsPerSample = 24;
        break;
    case SF_FORMAT_PCM_32:
        info.bitsPerSample = 32;
        break;
    default:
        info.bitsPerSample = 0;
    }
    return info;
}

WaveFile::Samples WaveFile::readMono(const QString &path) {
    ReadHandle handle(path);
    const SF_INFO &sf = handle.info();
    const int channels = qMax(1, sf.channels);
    std::vector<short> interleaved(size_t(sf.frames) * size_t(channels));
    const sf_count_t got = sf_readf_short(handle.sf(), interleaved.data(), sf.frames);
    Samples result;
    result.sampleRate = sf.samplerate;
    // Cut to the frames really read, so a file that ends early yields no trailing zeros.
    result.samples.resize(size_t(qMax<sf_count_t>(0, got)));
    for (size_t frame = 0; frame < result.samples.size(); ++frame) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += interleaved[frame * size_t(channels) + size_t(c)];
        // Summed as int so that two full-scale samples do not overflow; the division drops the
        // fraction toward zero, so 100 and -301 give -100.
        result.samples[frame] = qint16(sum / channels);
    }
    return result;
}

void WaveFile::write(const QString &path, const std::vector<qint16> &samples, int sampleRate,
                     int bitsPerSample, int channels) {
    const QString shown = QDir::toNativeSeparators(path);
    if (bitsPerSample != 8 && bitsPerSample != 16)
        throw WaveFileError(QObject::tr("Cannot write wave file %1: %2 bits per sample")
                                .arg(shown)
                                .arg(bitsPerSample));
    if (channels < 1 || channels > 2 || sampleRate <= 0)
        throw WaveFileError(
            QObject::tr("Cannot write wave file %1: unsupported format").arg(shown));

    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throw WaveFileError(
            QObject::tr("Cannot write wave file %1: %2").arg(shown, writeCause(file)));
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    SF_VIRTUAL_IO io = virtualIo();
    SNDFILE *sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sf)
        throw WaveFileError(
            QObject::tr("Cannot write wave file %1: %2")
                .arg(shown, writeCause(file, QString::fromUtf8(sf_strerror(nullptr)))));

    std::vector<short> interleaved;
    interleaved.reserve(samples.size() * size_t(channels));
    for (qint16 s : samples)
        for (int c = 0; c < channels; ++c)
            interleaved.push_back(s);
    const sf_count_t frames = sf_count_t(samples.size());
    errno = 0;
    const bool written = sf_writef_short(sf, interleaved.data(), frames) == frames;
    const int writeError = errno;
    const QString sfError = QString::fromUtf8(sf_strerror(sf));
    const bool closed = sf_close(sf) == 0;
    if (!written || !closed) {
        errno = writeError ? writeError : errno;
        throw WaveFileError(
            QObject::tr("Cannot write wave file %1: %2").arg(shown, writeCause(file, sfError)));
    }
    // The data reaches the disk here: a full disk shows now, before the name is taken.
    errno = 0;
    if (!file.flush() || !file.commit())
        throw WaveFileError(
            QObject::tr("Cannot write wave file %1: %2").arg(shown, writeCause(file)));
}

QString WaveFile::findCaseInsensitive(const QString &path) {
    const QFileInfo wanted(path);
    if (wanted.exists())
        return path;
    const QDir dir = wanted.dir();
    // Only the file name is compared loosely; the directory part must exist as written, otherwise
    // the list is empty and the path comes back unchanged. With several matches the first in the
    // listing wins.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.compare(wanted.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return path;
}
