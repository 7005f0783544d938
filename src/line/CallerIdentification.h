#pragma once

#include <QString>

class LineCall;
class LineShared;
class SettingsStore;

// Caller identification: the caller's number looked up in the prospects table through the
// index TelNx, the caller's company and queue mark kept for the call, and a call record line
// per automatic lookup.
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

    // "&Pop Up on Ring": switches the one flag of all lines and stores it. Returns the new
    // state, which is the command's check mark.
    static bool togglePopUpOnRing(LineShared &shared, const SettingsStore &store);
    // NewCallNotice with this direction: whether the line's window comes to the front.
    static bool popsUpOnNewCall(const QString &direction, const LineShared &shared);

private:
    enum class Kind { Automatic, Manual };
    void lookup(Kind kind);

    const LineCall &m_call;
};
