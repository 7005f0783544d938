#pragma once

#include "audio/PcmFormat.h"

#include <QObject>
#include <QString>
#include <memory>

class AudioInput;
class RecordingSink;

// Records what a sound input hears into a 16-bit PCM wave file of a chosen format (8 kHz mono
// for a line's messages), converting from whatever the input gives. The input is opened at
// start and let go at stop; what was recorded before a failure stays in the file.
class SoundRecorder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoundRecorder)
public:
    explicit SoundRecorder(std::unique_ptr<AudioInput> input, QObject *parent = nullptr);
    ~SoundRecorder() override;

    // Starts recording into `path`, which is created or replaced. Empty, or why not.
    QString start(const QString &path, PcmFormat fileFormat);
    void pause();
    void resume();
    // Ends the recording and closes the file.
    void stop();

    bool isRecording() const { return m_sink != nullptr; }
    bool isPaused() const { return m_paused; }
    // Milliseconds in the file so far.
    qint64 recordedMs() const;
    QString errorText() const { return m_error; }

signals:
    // More sound reached the file.
    void recorded(qint64 ms);
    // The recording stopped on its own: the input broke or the disk is full. The file holds
    // what was recorded before.
    void failed(const QString &why);

private:
    void fail(const QString &why);

    std::unique_ptr<AudioInput> m_input;
    std::unique_ptr<RecordingSink> m_sink;
    QString m_error;
    qint64 m_lastMs = 0;
    bool m_paused = false;
};
