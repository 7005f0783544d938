/*
 * Plays one wave file through QMediaPlayer and reports each change of state as a mode. m_open
 * gates everything: while it is false the commands do nothing, mode() is NotReady and signals from
 * the media player are dropped. The order in which open() and close() set it therefore decides
 * what listeners hear.
 */
#include "browsers/QtWavePlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

QtWavePlayer::QtWavePlayer(QObject *parent)
    : WavePlayer(parent) {
    m_player.setAudioOutput(&m_output);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, &QtWavePlayer::onStateChanged);
    connect(&m_player, &QMediaPlayer::errorOccurred, this, &QtWavePlayer::onError);
}

QtWavePlayer::~QtWavePlayer() {
    // No notifications from a player that is going away.
    m_player.disconnect(this);
    m_player.stop();
}

QString QtWavePlayer::checkWaveFile(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return "Cannot open " + path + ": the file does not exist.";
    if (!info.isFile())
        return "Cannot open " + path + ": it is not a file.";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "Cannot open " + path + ": " + file.errorString();
    // A wave file starts with "RIFF", four bytes of size and then "WAVE", so bytes 8 to 11 are
    // compared and the size is ignored.
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return "Cannot open " + path + ": it is not a wave file.";
    return {};
}

bool QtWavePlayer::open(const QString &path) {
    close();
    // Success gives an empty text, which also clears the error of an earlier file.
    m_error = checkWaveFile(path);
    if (!m_error.isEmpty())
        return false;
    m_file = path;
    // Set before the source, so that an error raised while loading gets through onError().
    m_open = true;
    m_player.setSource(QUrl::fromLocalFile(path));
    emit notified(mode(), false);
    return true;
}

void QtWavePlayer::close() {
    if (!m_open)
        return;
    // Cleared before stop(), so closing sends no "Stopped" notification.
    m_open = false;
    m_player.stop();
    m_player.setSource(QUrl());
}

void QtWavePlayer::play() {
    if (m_open)
        m_player.play();
}

void QtWavePlayer::pause() {
    if (m_open)
        m_player.pause();
}

void QtWavePlayer::stop() {
    if (m_open)
        m_player.stop();
}

void QtWavePlayer::toStart() {
    if (!m_open)
        return;
    m_player.setPosition(0);
    // Moving the position does not change the playback state, so the notification is sent by hand.
    emit notified(mode(), false);
}

WavePlayer::Mode QtWavePlayer::mode() const {
    if (!m_open)
        return Mode::NotReady;
    switch (m_player.playbackState()) {
    case QMediaPlayer::PlayingState:
        return Mode::Playing;
    case QMediaPlayer::PausedState:
        return Mode::Paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return Mode::Stopped;
}

void QtWavePlayer::onStateChanged() {
    if (m_open)
        emit notified(mode(), false);
}

void QtWavePlayer::onError(QMediaPlayer::Error error, const QString &text) {
    if (error == QMediaPlayer::NoError || !m_open)
        return;
    m_error = text.isEmpty() ? "Cannot play " + m_file : text;
    emit notified(mode(), true);
}
