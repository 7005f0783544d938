#pragma once

#include "audio/PcmFormat.h"
#include "audio/RateConverter.h"
#include "audio/SoundWriter.h"

#include <QIODevice>
#include <memory>
#include <vector>

// What a sound input writes to while it records: 16-bit PCM in the input's format, converted
// to the file's format and written to the file as it comes.
class RecordingSink final : public QIODevice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingSink)
public:
    // Throws std::runtime_error when the input's format cannot be converted to the file's.
    RecordingSink(std::unique_ptr<SoundWriter> writer, PcmFormat inputFormat,
                  QObject *parent = nullptr);
    ~RecordingSink() override;

    bool isSequential() const override { return true; }
    const SoundWriter &writer() const { return *m_writer; }
    // The converter's last samples go to the file; nothing more is taken.
    void finish();

signals:
    void written();
    // The file took less than it was given: the disk is full.
    void fileFull();

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    void writeConverted();

    std::unique_ptr<SoundWriter> m_writer;
    PcmFormat m_inputFormat;
    RateConverter m_converter;
    QByteArray m_partialFrame;
    std::vector<float> m_samples;
    std::vector<float> m_converted;
    bool m_full = false;
    bool m_finished = false;
};
