#pragma once

#include "audio/WavePlayer.h"

#include <memory>

class AudioOutput;
class PcmStream;
class SoundFile;

// The desk's wave player: libsndfile reads the file, the sound goes to an AudioOutput in the
// format that output takes. The output is opened at play and let go at stop, so opening a file
// never touches a sound device and a machine without sound says so only when asked to play.
class SoundPlayer final : public WavePlayer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoundPlayer)
public:
    explicit SoundPlayer(std::unique_ptr<AudioOutput> output, QObject *parent = nullptr);
    ~SoundPlayer() override;

    bool open(const QString &path) override;
    void close() override;
    bool isOpen() const override { return m_file != nullptr; }
    QString fileName() const override { return m_file ? m_path : QString(); }

    void play() override;
    void pause() override;
    void stop() override;
    void toStart() override;

    Mode mode() const override { return m_mode; }
    QString errorText() const override { return m_error; }
    qint64 position() const override;
    qint64 duration() const override;

private:
    // Plays from m_startMs on; false (with the error told) when the output will not.
    bool startOutput();
    void closeOutput();
    void onDrained();
    void onFailed(const QString &why);
    void fail(const QString &why);
    void notify(Mode mode);

    std::unique_ptr<AudioOutput> m_output;
    std::unique_ptr<SoundFile> m_file;
    std::unique_ptr<PcmStream> m_stream;
    QString m_path;
    QString m_error;
    Mode m_mode = Mode::NotReady;
    // Where the present run of the output began in the file; the position while stopped.
    qint64 m_startMs = 0;
    bool m_outputOpen = false;
};
