#pragma once

#include "line/CallState.h"
#include "line/ProspectsAccess.h"

#include <QString>
#include <optional>

class LineCall;
class LineShared;
class SettingsStore;

// Caller identification: the caller's number looked up in the prospects table through the
// index TelNx (or, with the international lookup, TelE164Nx first), the caller's company and
// queue mark kept for the call, and a call record line per automatic lookup.
class CallerIdentification final {
public:
    explicit CallerIdentification(const LineCall &call)
        : m_call(call) {}

    // LM_LOOKUP_CALLER: the automatic lookup. The table's index is restored and the
    // lookup-done flag set also when a step fails; the failure is shown.
    void automaticLookup();
    // "&Find Caller ID": the same search, and when the number is not stored the nearest
    // records either side of it. Shown in this terminal's list only; no call record line.
    void manualLookup();

    // The digits of a text, in their order; every other character is dropped.
    static QString digitsOf(const QString &text);

    // "Pop &Up on Ring" of a line window whose command was `checked`: the opposite becomes the
    // one flag of all lines and is stored. Returns it, the command's new check mark. The
    // command's own mark decides, since the other windows' marks are not changed.
    static bool togglePopUpOnRing(bool checked, LineShared &shared, const SettingsStore &store);
    // NewCallNotice with this direction: whether the line's window comes to the front.
    static bool popsUpOnNewCall(const QString &direction, const LineShared &shared);

    // The call with the caller as a lookup found it.
    static CallState withCaller(CallState call, const QString &callerId, const QString &company,
                                bool queCaller, qint64 callerRow);

private:
    enum class Kind { Automatic, Manual };
    // The record of the caller: with the terminal's international lookup, the number as
    // received in its international form first; then (and otherwise only) its digits exactly.
    std::optional<ProspectsAccess::Caller> find(ProspectsAccess &prospects, const QString &received,
                                                const QString &digits) const;
    void lookup(Kind kind);

    const LineCall &m_call;
};
