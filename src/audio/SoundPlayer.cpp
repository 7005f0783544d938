/*
 * Runs playback as a small state machine over an output, a file and a stream between them. Playing
 * or restarting goes through startOutput, which opens the device, places the file and lets the
 * output pull; the output's signals come back to onDrained and onFailed. The position is m_startMs
 * plus what the output has played since, so m_startMs must be brought up to date whenever a run
 * ends. Results are told through notified, with fail() used for errors and notify() for the rest.
 */
#include "audio/SoundPlayer.h"

#include "audio/AudioOutput.h"
#include "audio/PcmStream.h"
#include "audio/SoundFile.h"

#include <algorithm>
#include <exception>

SoundPlayer::SoundPlayer(std::unique_ptr<AudioOutput> output, QObject *parent)
    : WavePlayer(parent)
    , m_output(std::move(output)) {
    connect(m_output.get(), &AudioOutput::drained, this, &SoundPlayer::onDrained);
    connect(m_output.get(), &AudioOutput::failed, this, &SoundPlayer::onFailed);
}

SoundPlayer::~SoundPlayer() {
    // The output pulls from the stream: it goes first.
    closeOutput();
}

bool SoundPlayer::open(const QString &path) {
    close();
    // A successful open also clears m_error; a failed one leaves the mode NotReady from close().
    m_file = SoundFile::open(path, m_error);
    if (!m_file)
        return false;
    m_path = path;
    notify(Mode::Stopped);
    emit positionChanged(0);
    return true;
}

void SoundPlayer::close() {
    closeOutput();
    m_file.reset();
    m_path.clear();
    m_mode = Mode::NotReady;
    m_startMs = 0;
}

void SoundPlayer::play() {
    if (!m_file)
        return;
    if (m_mode == Mode::Paused) {
        // While paused the device and stream are still there, so nothing is reopened and m_startMs
        // stays valid.
        m_output->resume();
    } else if (m_mode != Mode::Playing) {
        // Played to the end: play again from the start.
        if (m_startMs >= duration())
            m_startMs = 0;
        // The failure has already been told by fail(), so no Playing notice may follow.
        if (!startOutput())
            return;
    }
    notify(Mode::Playing);
}

void SoundPlayer::pause() {
    if (!m_file)
        return;
    if (m_mode == Mode::Playing) {
        m_output->suspend();
        notify(Mode::Paused);
        return;
    }
    // Nothing to pause, but the mode is told again so that a listener can correct a status it set
    // beforehand.
    notify(m_mode);
}

void SoundPlayer::stop() {
    if (!m_file)
        return;
    if (m_mode == Mode::Playing || m_mode == Mode::Paused) {
        // Read before the output closes, because its played time is lost with it. The next play()
        // resumes from here.
        m_startMs = position();
        closeOutput();
        emit positionChanged(m_startMs);
    }
    notify(Mode::Stopped);
}

void SoundPlayer::toStart() {
    if (!m_file)
        return;
    // Remembered now, since the restart below depends on whether sound was running; from Paused
    // the player ends up Stopped.
    const bool playing = m_mode == Mode::Playing;
    closeOutput();
    m_startMs = 0;
    emit positionChanged(0);
    if (playing && !startOutput())
        return;
    notify(playing ? Mode::Playing : Mode::Stopped);
}

qint64 SoundPlayer::position() const {
    if (!m_file)
        return 0;
    if (m_mode != Mode::Playing && m_mode != Mode::Paused)
        return m_startMs;
    // With m_startMs at 1500 and 250000 microseconds played, this gives 1750 ms. The limit keeps
    // rounding and converted tails from showing a time past the end.
    return std::min(duration(), m_startMs + m_output->playedUs() / 1000);
}

qint64 SoundPlayer::duration() const {
    return m_file ? m_file->durationMs() : 0;
}

bool SoundPlayer::startOutput() {
    closeOutput();
    if (QString why = m_output->open({m_file->sampleRate(), m_file->channels()}); !why.isEmpty()) {
        fail(why);
        return false;
    }
    // Set as soon as the device is open, so that fail() in the steps below closes it again.
    m_outputOpen = true;
    // The file is placed before the stream is built on it, so that reading begins at m_startMs.
    if (!m_file->seek(m_file->frameAt(m_startMs))) {
        fail("Cannot play " + m_path + ": the file cannot be read from there.");
        return false;
    }
    try {
        m_stream = std::make_unique<PcmStream>(*m_file, m_output->format());
    } catch (const std::exception &e) {
        fail("Cannot play " + m_path + ": " + QString::fromUtf8(e.what()));
        return false;
    }
    // Unbuffered keeps QIODevice from reading ahead into a buffer of its own.
    m_stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    connect(m_stream.get(), &PcmStream::pulled, this, [this] { emit positionChanged(position()); });
    if (QString why = m_output->start(*m_stream); !why.isEmpty()) {
        fail(why);
        return false;
    }
    return true;
}

void SoundPlayer::closeOutput() {
    if (m_outputOpen)
        m_output->close();
    m_outputOpen = false;
    m_stream.reset();
}

void SoundPlayer::onDrained() {
    // A drained signal in another mode does not belong to a running playback and must not move the
    // position.
    if (m_mode != Mode::Playing)
        return;
    // The output stays open until the next operation, so the device plays out its last buffer.
    m_startMs = duration();
    m_mode = Mode::Stopped;
    emit positionChanged(m_startMs);
    emit notified(m_mode, false);
}

void SoundPlayer::onFailed(const QString &why) {
    // Saves the place before fail() closes the output, so a later play() continues where the sound
    // broke off.
    if (m_mode == Mode::Playing || m_mode == Mode::Paused)
        m_startMs = position();
    fail(why);
}

void SoundPlayer::fail(const QString &why) {
    closeOutput();
    m_error = why;
    // The file stays open after a playback error, so the user can try again without reopening it.
    m_mode = m_file ? Mode::Stopped : Mode::NotReady;
    emit notified(m_mode, true);
}

void SoundPlayer::notify(Mode mode) {
    m_mode = mode;
    emit notified(mode, false);
}
