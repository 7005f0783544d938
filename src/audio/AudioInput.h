#pragma once

#include "audio/PcmFormat.h"

#include <QObject>
#include <QString>

class QIODevice;

// Where a recorder's sound comes from: the sound device's microphone or headset, or in tests a
// source the test feeds. Nothing is opened until open().
class AudioInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioInput() override = default;

    // Opens the sound input for sound of `wanted`, in that format or the nearest one it gives.
    // Empty when it opened; otherwise why not ("No sound input: <reason>").
    virtual QString open(const PcmFormat &wanted) = 0;
    // The format opened: what the input writes to the sink given to start().
    virtual PcmFormat format() const = 0;
    // Writes the sound it hears to `sink` until close(); `sink` lives until then. Empty or why not.
    virtual QString start(QIODevice &sink) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Stops at once and lets go of the sound device.
    virtual void close() = 0;

signals:
    // The input stopped working while it recorded.
    void failed(const QString &why);
};
