/*
 * Brings sound from the default input device into a QIODevice that the caller supplies. open()
 * picks the device and format, start() lets Qt's source push into the sink, and later trouble
 * arrives through onStateChanged as a failed signal. Errors at open and start are returned as
 * text, with an empty string for success. The existence of m_source is what marks the input as
 * open.
 */
#include "audio/QtAudioInput.h"

#include "audio/QtAudioFormat.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

namespace {
const QString NoInput = QStringLiteral("No sound input: ");
} // namespace

QtAudioInput::QtAudioInput(QObject *parent)
    : AudioInput(parent) {}

QtAudioInput::~QtAudioInput() {
    close();
}

QString QtAudioInput::open(const PcmFormat &wanted) {
    close();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return NoInput + "no sound device or sound server was found.";
    const auto format = QtAudioFormat::choose(device, wanted);
    if (!format)
        return NoInput + "the sound device " + device.description() + " gives no 16-bit sound.";
    m_source = std::make_unique<QAudioSource>(device, *format);
    connect(m_source.get(), &QAudioSource::stateChanged, this, &QtAudioInput::onStateChanged);
    m_format = QtAudioFormat::pcmOf(*format);
    return {};
}

QString QtAudioInput::start(QIODevice &sink) {
    if (!m_source)
        return NoInput + "the sound device is not open.";
    m_source->start(&sink);
    if (m_source->error() != QAudio::NoError) {
        // The reason is built before close(), which destroys the source that holds the error.
        const QString why = NoInput + QtAudioFormat::errorReason(m_source->error());
        close();
        return why;
    }
    return {};
}

void QtAudioInput::suspend() {
    if (m_source)
        m_source->suspend();
}

void QtAudioInput::resume() {
    if (m_source)
        m_source->resume();
}

void QtAudioInput::close() {
    if (!m_source)
        return;
    // Disconnected before stop(), so a stop asked for here never reaches onStateChanged as a state
    // change.
    m_source->disconnect(this);
    m_source->stop();
    m_source.reset();
}

void QtAudioInput::onStateChanged(QAudio::State state) {
    // A stop without an error is an ordinary one and is not reported.
    if (m_source && state == QAudio::StoppedState && m_source->error() != QAudio::NoError)
        emit failed(NoInput + QtAudioFormat::errorReason(m_source->error()));
}
