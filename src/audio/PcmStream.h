#pragma once

#include "audio/PcmFormat.h"
#include "audio/RateConverter.h"

#include <QByteArray>
#include <QIODevice>
#include <vector>

class SoundFile;

// A sound file from its current read position on, as 16-bit PCM in an output's format: what a
// sound output pulls while it plays. Each read says so through `pulled`.
class PcmStream final : public QIODevice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PcmStream)
public:
    // Throws std::runtime_error when the file cannot be converted to `format`.
    PcmStream(SoundFile &file, PcmFormat format, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;
    // Bytes handed out so far.
    qint64 bytesRead() const { return m_bytesRead; }

signals:
    void pulled();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Decodes and converts the next block of the file into m_pending.
    void fill();

    SoundFile &m_file;
    PcmFormat m_format;
    RateConverter m_converter;
    std::vector<float> m_decoded;
    std::vector<float> m_converted;
    QByteArray m_pending;
    qint64 m_pendingAt = 0;
    qint64 m_bytesRead = 0;
    bool m_fileEnded = false;
};
