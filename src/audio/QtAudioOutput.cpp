/*
 * Plays sound that Qt's sink pulls from a QIODevice the caller owns. open() settles the format,
 * start() begins the pulling, and onStateChanged turns the sink's states into failed or drained.
 * The source must stay alive until close(), since both the sink and the drained check use it.
 */
#include "audio/QtAudioOutput.h"

#include "audio/QtAudioFormat.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

namespace {
const QString NoOutput = QStringLiteral("No sound output: ");
} // namespace

QtAudioOutput::QtAudioOutput(QObject *parent)
    : AudioOutput(parent) {}

QtAudioOutput::~QtAudioOutput() {
    close();
}

QString QtAudioOutput::open(const PcmFormat &wanted) {
    close();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return NoOutput + "no sound device or sound server was found.";
    // The file's own format when the device takes it; otherwise the device's, and the player
    // converts to it.
    const auto format = QtAudioFormat::choose(device, wanted);
    if (!format)
        return NoOutput + "the sound device " + device.description() + " takes no 16-bit sound.";
    m_sink = std::make_unique<QAudioSink>(device, *format);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &QtAudioOutput::onStateChanged);
    m_format = QtAudioFormat::pcmOf(*format);
    return {};
}

QString QtAudioOutput::start(QIODevice &source) {
    if (!m_sink)
        return NoOutput + "the sound device is not open.";
    // Stored before the sink starts, so that a state change during start() already finds the
    // source to ask about its end.
    m_source = &source;
    m_sink->start(&source);
    // An underrun means the source was late with data, not that the device refused, so playing
    // goes on.
    if (m_sink->error() != QAudio::NoError && m_sink->error() != QAudio::UnderrunError) {
        const QString why = NoOutput + QtAudioFormat::errorReason(m_sink->error());
        close();
        return why;
    }
    return {};
}

void QtAudioOutput::suspend() {
    if (m_sink)
        m_sink->suspend();
}

void QtAudioOutput::resume() {
    if (m_sink)
        m_sink->resume();
}

void QtAudioOutput::close() {
    if (!m_sink)
        return;
    // Cut off first, so stopping the sink here cannot come back as failed or drained.
    m_sink->disconnect(this);
    m_sink->stop();
    m_sink.reset();
    m_source = nullptr;
}

qint64 QtAudioOutput::playedUs() const {
    // Counts from the sink's start, not from the start of the file, and falls to 0 once closed. A
    // caller that needs the place must read it before close().
    return m_sink ? m_sink->processedUSecs() : 0;
}

void QtAudioOutput::onStateChanged(QAudio::State state) {
    if (!m_sink)
        return;
    const QAudio::Error error = m_sink->error();
    // Stopped with an error is a failure; stopped without one falls through and says nothing.
    if (state == QAudio::StoppedState && error != QAudio::NoError) {
        emit failed(NoOutput + QtAudioFormat::errorReason(error));
        return;
    }
    // Idle with the source at its end: the last of the sound has gone to the device.
    if (state == QAudio::IdleState && m_source && m_source->atEnd())
        emit drained();
}
