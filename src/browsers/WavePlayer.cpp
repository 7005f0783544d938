/*
 * Turns a player mode into its display name by array position; a value beyond the seven names
 * gives an empty string.
 */
#include "browsers/WavePlayer.h"

#include <array>

QString waveModeName(WavePlayer::Mode mode) {
    static const std::array<const char *, 7> names = {
        "Not ready", "Stopped", "Playing", "Recording", "Seeking", "Paused", "Open"};
    const auto index = static_cast<std::size_t>(mode);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}
