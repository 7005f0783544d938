/*
 * Turns button presses and player notifications into a status text and a time text. A button
 * method sets its text and then calls the player, whose answer comes back through onNotified and
 * may replace that text. The player and prompts are held by reference, so both must outlive the
 * panel.
 */
#include "audio/PlayerPanel.h"

PlayerPanel::PlayerPanel(WavePlayer &player, UserPrompts &prompts, const QString &initialStatus,
                         QObject *parent)
    : QObject(parent)
    , m_player(player)
    , m_prompts(prompts)
    , m_status(initialStatus) {
    connect(&m_player, &WavePlayer::notified, this, &PlayerPanel::onNotified);
    connect(&m_player, &WavePlayer::positionChanged, this,
            [this] { emit timeChanged(timeText()); });
}

QString PlayerPanel::timeText() const {
    return wavePlayerTime(m_player.position()) + QStringLiteral(" / ") +
           wavePlayerTime(m_player.duration());
}

void PlayerPanel::setStatus(const QString &status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(m_status);
}

bool PlayerPanel::openFile(const QString &path) {
    if (m_player.isOpen())
        m_player.close();
    const bool opened = m_player.open(path);
    // Sent after a failed open too: the earlier file is already closed, so the old time would be
    // wrong.
    emit timeChanged(timeText());
    if (opened)
        return true;
    m_prompts.error(m_player.errorText());
    return false;
}

void PlayerPanel::close() {
    if (m_player.isOpen())
        m_player.close();
    emit timeChanged(timeText());
}

void PlayerPanel::play() {
    // Set before the player acts, because SoundPlayer notifies from inside play(): in the other
    // order this text would cover "Status : Error".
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
        if (!m_player.errorText().isEmpty())
            m_prompts.error(m_player.errorText());
        return;
    }
    // A mode without a name leaves the button's text standing.
    const QString name = waveModeName(mode);
    if (!name.isEmpty())
        setStatus("Status : " + name);
}
