#include "line/LineCall.h"

#include "common/Clock.h"
#include "line/TelephonyDevice.h"

bool LineCall::playAndWait(const QString &file, const QString &statusText) const {
    // Cleared before the play as well: a stopped prompt's own "done" must not end this wait.
    m_line.m_playDone = false;
    m_line.m_device->PlayPrompt(file);
    m_line.m_playDone = false;
    if (!statusText.isEmpty())
        report(statusText);
    clock().waitUntil([this] { return m_line.m_playDone || callEnding(); });
    return !callEnding();
}
