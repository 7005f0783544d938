#pragma once

#include <QDateTime>
#include <QList>

class Clock;
class SettingsStore;

// Wrong remote PINs on this terminal, on any line: ten within an hour lock PIN entry for
// fifteen minutes, so that guessing over many calls learns nothing. The wrong PINs of the last
// hour and the end of a lock are kept in the settings store, so a restart does not reset them.
class PinGuard final {
public:
    static constexpr int WrongPinsToLock = 10;
    static constexpr qint64 CountWindowSecs = 3600;
    static constexpr qint64 LockSecs = 900;

    // Reads what an earlier run left.
    PinGuard(const SettingsStore &store, const Clock &clock);

    bool isLocked() const;
    // The end of the running lock; invalid when none runs.
    QDateTime lockedUntil() const;
    // A wrong PIN typed now. True when it is the one that locks PIN entry.
    bool wrongPin();

private:
    void forgetOld(const QDateTime &now);
    void store() const;

    const SettingsStore &m_store;
    const Clock &m_clock;
    QList<QDateTime> m_wrong;
    QDateTime m_lockedUntil;
};
