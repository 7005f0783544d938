#include "config/LineSettings.h"

#include "config/SettingsNames.h"
#include "config/SettingsText.h"

namespace N = SettingsNames;
using SettingsText::flagText;

LineSettings LineSettings::loadFrom(const SettingsView &view, const QString &key) {
    const LineSettings d;
    // The default is turned into its stored text first, so an absent value and a stored one pass
    // through the same conversion.
    auto flag = [&](const QString &name, bool def) {
        return SettingsText::isFlagSet(view.readText(key, name, flagText(def)));
    };
    auto number = [&](const QString &name, int def) {
        // Reads text and converts it here, so a stored value that is no number raises an error and
        // does not quietly become the default.
        return SettingsText::toIntStrict(view.readText(key, name, SettingsText::numberText(def)));
    };
    LineSettings s;
    s.ring = number(N::Ring, d.ring);
    s.autoAnswer = flag(N::AutoAnswer, d.autoAnswer);
    s.dialPrefix = view.readText(key, N::DialPrefix);
    s.autoCID = flag(N::AutoCID, d.autoCID);
    s.cidFix = flag(N::CIDFix, d.cidFix);
    s.usePin = flag(N::UsePin, d.usePin);
    s.excludeCanvassCalls = flag(N::ExcludeCanvassCalls, d.excludeCanvassCalls);
    s.configModem = flag(N::ConfigModem, d.configModem);
    s.acceptMsg = flag(N::AcceptMsg, d.acceptMsg);
    s.acceptCallOutofHrs = flag(N::AcceptCallOutofHrs, d.acceptCallOutofHrs);
    s.acceptMsgBeforeMusic = flag(N::AcceptMsgBeforeMusic, d.acceptMsgBeforeMusic);
    s.acceptFaxes = flag(N::AcceptFaxes, d.acceptFaxes);
    s.timeOut = number(N::TimeOut, d.timeOut);
    s.msgPaging = flag(N::MsgPaging, d.msgPaging);
    s.pageNumber = view.readText(key, N::PageNumber);
    s.playPagingWave = flag(N::PlayPagingWave, d.playPagingWave);
    return s;
}

// Takes an open view, so a caller can read several lines without opening the store for each.
LineSettings LineSettings::load(const SettingsView &view, int lineNumber) {
    return loadFrom(view, N::lineKey(lineNumber));
}

LineSettings LineSettings::load(const SettingsStore &store, int lineNumber) {
    return load(store.open(TelephonyTop), lineNumber);
}

LineSettings LineSettings::loadTemplate(const SettingsStore &store) {
    return loadFrom(store.open(TelephonyTop), N::TapiKey);
}

void LineSettings::addTo(SettingsChanges &c, const QString &key) const {
    c.writeNumber(TelephonyTop, key, N::Ring, ring);
    c.writeText(TelephonyTop, key, N::AutoAnswer, flagText(autoAnswer));
    c.writeText(TelephonyTop, key, N::DialPrefix, dialPrefix);
    c.writeText(TelephonyTop, key, N::AutoCID, flagText(autoCID));
    c.writeText(TelephonyTop, key, N::CIDFix, flagText(cidFix));
    c.writeText(TelephonyTop, key, N::UsePin, flagText(usePin));
    c.writeText(TelephonyTop, key, N::ExcludeCanvassCalls, flagText(excludeCanvassCalls));
    c.writeText(TelephonyTop, key, N::ConfigModem, flagText(configModem));
    c.writeText(TelephonyTop, key, N::AcceptMsg, flagText(acceptMsg));
    c.writeText(TelephonyTop, key, N::AcceptCallOutofHrs, flagText(acceptCallOutofHrs));
    c.writeText(TelephonyTop, key, N::AcceptMsgBeforeMusic, flagText(acceptMsgBeforeMusic));
    c.writeText(TelephonyTop, key, N::AcceptFaxes, flagText(acceptFaxes));
    c.writeNumber(TelephonyTop, key, N::TimeOut, timeOut);
    c.writeText(TelephonyTop, key, N::MsgPaging, flagText(msgPaging));
    c.writeText(TelephonyTop, key, N::PageNumber, pageNumber);
    c.writeText(TelephonyTop, key, N::PlayPagingWave, flagText(playPagingWave));
}

void LineSettings::addAllLines(SettingsChanges &changes, int lineCount) const {
    addTo(changes, N::TapiKey);
    for (int n = 1; n <= lineCount; ++n)
        addTo(changes, N::lineKey(n));
}

void LineSettings::store(const SettingsStore &store, int lineNumber) const {
    SettingsChanges changes;
    // Touches this line's key only; the template and the other lines keep their values.
    addTo(changes, N::lineKey(lineNumber));
    store.commit(changes);
}

void LineSettings::storeAllLines(const SettingsStore &store, int lineCount) const {
    SettingsChanges changes;
    addAllLines(changes, lineCount);
    store.commit(changes);
}

void LineSettings::storeDialPrefix(const SettingsStore &store, int lineNumber,
                                   const QString &dialPrefix) {
    store.writeText(TelephonyTop, N::lineKey(lineNumber), N::DialPrefix, dialPrefix);
}
