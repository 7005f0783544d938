/*
 * Keeps the wrong PINs as a list of times and turns the tenth within the window into a timed lock.
 * The constructor loads the list and the lock's end, and wrongPin() updates them and writes them
 * back. isLocked() compares the end with the clock on each call, so a lock runs out without a
 * timer.
 */
#include "line/PinGuard.h"

#include "common/Clock.h"
#include "config/SettingsError.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"

namespace {

const QString WrongPins = QStringLiteral("WrongPinTimes");
const QString LockedUntil = QStringLiteral("PinLockedUntil");

QDateTime fromText(const QString &text) {
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

PinGuard::PinGuard(const SettingsStore &store, const Clock &clock)
    : m_store(store)
    , m_clock(clock) {
    try {
        const QString key = QString(SettingsNames::TapiKey);
        for (const QString &text :
             m_store.readText(TopKey::SoftwareQuillmere, key, WrongPins, {}).split(u',')) {
            // An empty setting splits into one empty string, which is no valid time and is skipped
            // here.
            if (const QDateTime at = fromText(text); at.isValid())
                m_wrong.append(at);
        }
        m_lockedUntil = fromText(m_store.readText(TopKey::SoftwareQuillmere, key, LockedUntil, {}));
    } catch (const SettingsError &) {
        // Unreadable values count as none; the next wrong PIN writes them afresh.
    }
}

bool PinGuard::isLocked() const {
    return m_lockedUntil.isValid() && m_clock.currentDateTime() < m_lockedUntil;
}

QDateTime PinGuard::lockedUntil() const {
    return isLocked() ? m_lockedUntil : QDateTime();
}

void PinGuard::forgetOld(const QDateTime &now) {
    const QDateTime since = now.addSecs(-CountWindowSecs);
    // A time exactly one hour old no longer counts: at 11:00:00 an entry of 10:00:00 goes. Times
    // after now, as left when the clock is set back, go too, or they would count for longer than
    // the window.
    m_wrong.removeIf([&](const QDateTime &at) { return at <= since || at > now; });
}

bool PinGuard::wrongPin() {
    const QDateTime now = m_clock.currentDateTime();
    // A PIN typed during a lock is not counted and does not lengthen it.
    if (isLocked())
        return false;
    forgetOld(now);
    m_wrong.append(now);
    bool locks = false;
    if (m_wrong.size() >= WrongPinsToLock) {
        m_lockedUntil = now.addSecs(LockSecs);
        // The count starts from zero once the lock ends.
        m_wrong.clear();
        locks = true;
    }
    store();
    return locks;
}

void PinGuard::store() const {
    QStringList times;
    for (const QDateTime &at : m_wrong)
        times << at.toString(Qt::ISODate);
    const QString key = QString(SettingsNames::TapiKey);
    // Both values in one update of the file: a crash between them cannot leave half a lock.
    SettingsChanges changes;
    changes.writeText(TopKey::SoftwareQuillmere, key, WrongPins, times.join(u','));
    changes.writeText(TopKey::SoftwareQuillmere, key, LockedUntil,
                      m_lockedUntil.isValid() ? m_lockedUntil.toString(Qt::ISODate) : QString());
    try {
        m_store.commit(changes);
    } catch (const SettingsError &) {
        // The count goes on in memory; the lock holds for this run.
    }
}
