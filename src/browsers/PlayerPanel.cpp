/*
 * Drives a WavePlayer and keeps the status line for it. The buttons set the status at once, and
 * the player's notifications then correct it.
 */
#include "browsers/PlayerPanel.h"

PlayerPanel::PlayerPanel(WavePlayer &player, UserPrompts &prompts, const QString &initialStatus,
                         QObject *parent)
    : QObject(parent)
    , m_player(player)
    , m_prompts(prompts)
    , m_status(initialStatus) {
    connect(&m_player, &WavePlayer::notified, this, &PlayerPanel::onNotified);
}

void PlayerPanel::setStatus(const QString &status) {
    // The signal goes out on real changes only, so a notification that confirms a button's text
    // causes no second one.
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(m_status);
}

bool PlayerPanel::openFile(const QString &path) {
    if (m_player.isOpen())
        m_player.close();
    if (m_player.open(path))
        return true;
    m_prompts.error(m_player.errorText());
    return false;
}

void PlayerPanel::close() {
    if (m_player.isOpen())
        m_player.close();
}

void PlayerPanel::play() {
    // Set before the call, so that an error reported during play() replaces this text and is not
    // overwritten by it.
    setStatus("Status : Playing");
    m_player.play();
}

void PlayerPanel::pause() {
    setStatus("Status : Paused");
    m_player.pause();
}

void PlayerPanel::stop() {
    setStatus("Status : Stopped");
    m_player.stop();
}

void PlayerPanel::toStart() {
    setStatus("Status : Start");
    m_player.toStart();
}

void PlayerPanel::onNotified(WavePlayer::Mode mode, bool failed) {
    if (failed) {
        setStatus("Status : Error");
        return;
    }
    const QString name = waveModeName(mode);
    // A mode without a name leaves the status as it was.
    if (!name.isEmpty())
        setStatus("Status : " + name);
}
