/*
 * Turns a player mode and a time in milliseconds into display text, with no state kept.
 */
#include "audio/WavePlayer.h"

#include <algorithm>
#include <array>

QString waveModeName(WavePlayer::Mode mode) {
    static const std::array<const char *, 7> names = {
        "Not ready", "Stopped", "Playing", "Recording", "Seeking", "Paused", "Open"};
    // The names stand in the order of the enum's values. A negative value becomes a huge unsigned
    // index, so it too gives an empty string.
    const auto index = static_cast<std::size_t>(mode);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

QString wavePlayerTime(qint64 ms) {
    // Part seconds are dropped and negative times count as 0: 65999 gives "1:05", 3725000 gives
    // "1:02:05".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg(hours > 0 ? seconds / 60 % 60 : seconds / 60,
                                            hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + u':' + minutesSeconds : minutesSeconds;
}
