/*
 * Holds the parts of a line's call that reach into the shared counters, mark dialling or wait for
 * a prompt.
 */
#include "line/LineCall.h"

#include "common/Clock.h"
#include "line/LineShared.h"
#include "line/TelephonyDevice.h"

QString LineCall::callRecordFile() const {
    return m_line.m_context.shared.callRecordFile();
}

void LineCall::countDialledCall() const {
    m_line.m_context.shared.countDialledCall();
}

LineCall::DiallingMark::DiallingMark(const LineCall &call)
    : m_call(call) {
    m_call.set(&CallState::dialling, true);
}

// Clears the flag whatever it was before, so marks must not be nested: an inner one would end the
// outer one's effect.
LineCall::DiallingMark::~DiallingMark() {
    m_call.set(&CallState::dialling, false);
}

bool LineCall::playAndWait(const QString &file, const QString &statusText) const {
    // Cleared before the play as well: a stopped prompt's own "done" must not end this wait.
    set(&CallState::playDone, false);
    m_line.m_device->PlayPrompt(file);
    set(&CallState::playDone, false);
    if (!statusText.isEmpty())
        report(statusText);
    clock().waitUntil([this] { return state().playDone || callEnding(); });
    // The call's end decides, even if the prompt finished as well.
    return !callEnding();
}
