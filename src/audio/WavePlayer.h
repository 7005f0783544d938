#pragma once

#include <QObject>
#include <QString>

// The desk's wave-audio player: one file at a time, played on the local sound device. Each
// operation that ends reports the player's mode and whether it failed.
class WavePlayer : public QObject {
    Q_OBJECT
public:
    // Indexes of the mode names shown in the status lines.
    enum class Mode { NotReady = 0, Stopped, Playing, Recording, Seeking, Paused, Open };
    Q_ENUM(Mode)

    using QObject::QObject;
    ~WavePlayer() override = default;

    // False when the file cannot be opened; errorText() then says why and the player is closed.
    virtual bool open(const QString &path) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString fileName() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void toStart() = 0;

    virtual Mode mode() const = 0;
    virtual QString errorText() const = 0;

    // Where the player stands in the open file and how long the file is, in milliseconds.
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;

signals:
    void notified(WavePlayer::Mode mode, bool failed);
    // The position moved: while playing, and at each open, stop and return to the start.
    void positionChanged(qint64 ms);
};

// "Not ready", "Stopped", ... for a mode.
QString waveModeName(WavePlayer::Mode mode);
// "m:ss" of a time in milliseconds, "h:mm:ss" from an hour on.
QString wavePlayerTime(qint64 ms);
