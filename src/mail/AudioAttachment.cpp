/*
 * Encodes a wave file as FLAC or Ogg/Opus without touching the disk, and falls back to the wave
 * file's bytes when that fails. make() calls encode(), which pulls blocks of float samples from
 * SoundFile and pushes them into libsndfile, whose output goes through the mem callbacks into a
 * MemoryFile.
 */
#include "mail/AudioAttachment.h"

#include "audio/SoundFile.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <sndfile.h>
#include <vector>

namespace {

// libsndfile's virtual file over a growing byte array.
struct MemoryFile {
    QByteArray data;
    sf_count_t position = 0;
};

sf_count_t memLength(void *user) {
    return static_cast<MemoryFile *>(user)->data.size();
}

sf_count_t memSeek(sf_count_t offset, int whence, void *user) {
    auto *m = static_cast<MemoryFile *>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = m->position;
    else if (whence == SEEK_END)
        base = m->data.size();
    // A seek past the end is allowed; one before the start is refused with -1 and leaves the
    // position alone.
    const sf_count_t target = base + offset;
    if (target < 0)
        return -1;
    m->position = target;
    return m->position;
}

sf_count_t memRead(void *out, sf_count_t count, void *user) {
    auto *m = static_cast<MemoryFile *>(user);
    const sf_count_t left = sf_count_t(m->data.size()) - m->position;
    // At or past the end `left` is zero or negative, which becomes a read of 0 bytes; with 10
    // bytes left and 64 asked for, 10 are copied.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(left, count));
    memcpy(out, m->data.constData() + m->position, size_t(n));
    m->position += n;
    return n;
}

sf_count_t memWrite(const void *in, sf_count_t count, void *user) {
    auto *m = static_cast<MemoryFile *>(user);
    // The array grows only when the write passes its end, so writing after a seek back replaces
    // bytes in place and keeps what follows.
    const sf_count_t end = m->position + count;
    if (end > m->data.size())
        m->data.resize(qsizetype(end));
    memcpy(m->data.data() + m->position, in, size_t(count));
    m->position = end;
    return count;
}

sf_count_t memTell(void *user) {
    return static_cast<MemoryFile *>(user)->position;
}

bool opusRate(int rate) {
    return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

std::optional<QByteArray> encode(const QString &wavePath, MailSettings::Audio format) {
    // Stays local: a failed encoding is no error to make(), which sends the wave file instead.
    QString why;
    const auto sound = SoundFile::open(wavePath, why);
    if (!sound)
        return std::nullopt;
    if (format == MailSettings::Audio::Opus && !opusRate(sound->sampleRate()))
        return std::nullopt;
    SF_INFO info{};
    info.samplerate = sound->sampleRate();
    info.channels = sound->channels();
    info.format = format == MailSettings::Audio::Flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                                                      : (SF_FORMAT_OGG | SF_FORMAT_OPUS);
    if (!sf_format_check(&info))
        return std::nullopt;
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    MemoryFile memory;
    SNDFILE *out = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!out)
        return std::nullopt;
    // The buffer is sized in samples while reading and writing count frames: stereo needs 8192
    // floats for 4096 frames.
    std::vector<float> buffer(size_t(4096) * size_t(info.channels));
    bool ok = true;
    for (;;) {
        const qint64 frames = sound->read(buffer.data(), 4096);
        if (frames <= 0)
            break;
        if (sf_writef_float(out, buffer.data(), frames) != frames) {
            ok = false;
            break;
        }
    }
    // sf_close stands first so that it runs after a failed write too; it also finishes the encoded
    // stream, so memory.data is complete only from here.
    ok = sf_close(out) == 0 && ok;
    if (!ok)
        return std::nullopt;
    return memory.data;
}

} // namespace

std::optional<MailMessage::Attachment>
AudioAttachment::make(const QString &wavePath, MailSettings::Audio format, QString &why) {
    const QFileInfo info(wavePath);
    if (format != MailSettings::Audio::Wav) {
        if (const auto encoded = encode(wavePath, format)) {
            const QString suffix = format == MailSettings::Audio::Flac ? ".flac" : ".opus";
            const QString name = info.completeBaseName() + suffix;
            return MailMessage::Attachment{name, MailMessage::mimeTypeFor(name), *encoded};
        }
    }
    QFile file(wavePath);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("Cannot read %1: %2").arg(wavePath, file.errorString());
        return std::nullopt;
    }
    return MailMessage::Attachment{info.fileName(), MailMessage::mimeTypeFor(info.fileName()),
                                   file.readAll()};
}
