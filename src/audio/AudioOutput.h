#pragma once

#include "audio/PcmFormat.h"

#include <QObject>
#include <QString>

class QIODevice;

// Where a player's sound goes: the sound device, or in tests a sink that takes what it is given.
// Nothing is opened until open(), so a machine without sound starts as well as one with it.
class AudioOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioOutput() override = default;

    // Opens the sound output for sound of `wanted`, in that format or the nearest one it takes.
    // Empty when it opened; otherwise why not ("No sound output: <reason>").
    virtual QString open(const PcmFormat &wanted) = 0;
    // The format opened: what the source given to start() must deliver.
    virtual PcmFormat format() const = 0;
    // Plays what `source` gives until it ends; `source` lives until close(). Empty or why not.
    virtual QString start(QIODevice &source) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Stops at once and lets go of the sound device.
    virtual void close() = 0;
    // Microseconds of sound played since start().
    virtual qint64 playedUs() const = 0;

signals:
    // The source ended and what it gave has been played.
    void drained();
    // The output stopped working while it played.
    void failed(const QString &why);
};
