/*
 * Every operation is logged before its checks, so calls() also shows those that had no effect.
 * Changes of mode on an open player go through finish(), which emits notified() before the
 * operation returns; close() and a failed open() set the mode without a signal.
 */
#include "support/FakeWavePlayer.h"

#include <QFileInfo>

bool FakeWavePlayer::open(const QString &path) {
    m_calls.append("open " + path);
    if (!QFileInfo(path).isFile()) {
        m_open = false;
        m_mode = Mode::NotReady;
        m_error = "Cannot open " + path + ": the file does not exist.";
        return false;
    }
    m_file = path;
    m_open = true;
    m_error.clear();
    finish(Mode::Stopped);
    return true;
}

void FakeWavePlayer::close() {
    m_calls.append("close");
    m_open = false;
    m_mode = Mode::NotReady;
}

void FakeWavePlayer::play() {
    m_calls.append("play");
    if (!m_open)
        return;
    if (m_failPlay) {
        // Cleared before notifying, so a slot that calls play() again from the signal succeeds.
        m_failPlay = false;
        finish(Mode::Stopped, true);
        return;
    }
    finish(Mode::Playing);
}

void FakeWavePlayer::pause() {
    m_calls.append("pause");
    if (m_open)
        finish(Mode::Paused);
}

void FakeWavePlayer::stop() {
    m_calls.append("stop");
    if (m_open)
        finish(Mode::Stopped);
}

void FakeWavePlayer::toStart() {
    m_calls.append("toStart");
    // The mode stays as it was, but listeners are still notified.
    if (m_open)
        finish(m_mode);
}

void FakeWavePlayer::finish(Mode mode, bool failed) {
    m_mode = mode;
    emit notified(mode, failed);
}
