/*
 * Joins an input to a RecordingSink for the length of one recording. start() sets up the input,
 * the file and the sink in that order and undoes the earlier steps when one fails; stop() takes
 * them down. m_sink exists just while a recording is under way and so serves as the recording
 * flag. Once it is gone, m_lastMs keeps the final length.
 */
#include "audio/SoundRecorder.h"

#include "audio/AudioInput.h"
#include "audio/RecordingSink.h"
#include "audio/SoundWriter.h"

#include <exception>

SoundRecorder::SoundRecorder(std::unique_ptr<AudioInput> input, QObject *parent)
    : QObject(parent)
    , m_input(std::move(input)) {
    connect(m_input.get(), &AudioInput::failed, this, [this](const QString &why) {
        if (!m_sink)
            return;
        // Stopped first, so listeners of failed find the file closed and the length final.
        stop();
        fail(why);
    });
}

SoundRecorder::~SoundRecorder() {
    stop();
}

QString SoundRecorder::start(const QString &path, PcmFormat fileFormat) {
    stop();
    m_error.clear();
    m_lastMs = 0;
    // The input opens before the file is created, so a missing device does not cost an existing
    // recording at that path.
    if (QString why = m_input->open(fileFormat); !why.isEmpty())
        return m_error = why;
    auto writer = SoundWriter::create(path, fileFormat, m_error);
    if (!writer) {
        m_input->close();
        return m_error;
    }
    try {
        // The sink gets the format the input really gives, which may differ from the file's; its
        // converter bridges the two.
        m_sink = std::make_unique<RecordingSink>(std::move(writer), m_input->format());
    } catch (const std::exception &e) {
        m_input->close();
        return m_error = "Cannot record " + path + ": " + QString::fromUtf8(e.what());
    }
    m_sink->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    connect(m_sink.get(), &RecordingSink::written, this, [this] {
        // Small writes may not add a whole millisecond: 4 frames at 8000 Hz are half of one, and
        // the signal is skipped if the number stays the same.
        if (const qint64 ms = recordedMs(); ms != m_lastMs)
            emit recorded(m_lastMs = ms);
    });
    // The sink tells from inside the input's write: the recording stops once that returns.
    connect(m_sink.get(), &RecordingSink::fileFull, this, [this, path] {
        QMetaObject::invokeMethod(this, &SoundRecorder::stop, Qt::QueuedConnection);
        // Told at once, while the queued stop has yet to run, so isRecording() is still true for
        // direct listeners.
        fail("Recording stopped: " + path + " cannot grow, the disk is full.");
    });
    if (QString why = m_input->start(*m_sink); !why.isEmpty()) {
        m_input->close();
        m_sink.reset();
        return m_error = why;
    }
    m_paused = false;
    return {};
}

void SoundRecorder::pause() {
    if (m_sink && !m_paused) {
        m_input->suspend();
        m_paused = true;
    }
}

void SoundRecorder::resume() {
    if (m_sink && m_paused) {
        m_input->resume();
        m_paused = false;
    }
}

void SoundRecorder::stop() {
    if (!m_sink)
        return;
    // The input writes to the sink: it stops first, then the sink closes the file.
    m_input->close();
    m_sink->finish();
    // Taken after finish(), which may add the converter's last frames, and before the sink goes,
    // as the count comes from its writer.
    m_lastMs = recordedMs();
    m_sink.reset();
    m_paused = false;
}

qint64 SoundRecorder::recordedMs() const {
    if (!m_sink)
        return m_lastMs;
    const SoundWriter &writer = m_sink->writer();
    // Counts frames in the file's format, not the input's: 12000 frames at 8000 Hz are 1500 ms.
    return writer.frames() * 1000 / writer.format().sampleRate;
}

void SoundRecorder::fail(const QString &why) {
    m_error = why;
    emit failed(why);
}
