#include "line/FaxReception.h"

#include "common/UserPrompts.h"
#include "line/LineCall.h"
#include "line/TelephonyDevice.h"

#include <QDir>

namespace {
const QString IncomingFax = QStringLiteral("Incomming Fax");
} // namespace

void FaxReception::prepareDevice() {
    TelephonyDevice &device = m_call.device();
    device.setEnableFax(m_call.settingsOfLine().acceptFaxes);
    device.setFaxDirectory(m_call.terminal().faxPath);
}

void FaxReception::watchMedia() {
    m_call.device().WatchMedia(Tapi::MediaAutomatedVoice | Tapi::MediaG3Fax);
}

void FaxReception::receiveFax() {
    m_call.set(&CallState::phase, CallPhase::phFax);
    m_call.startTimeoutKeepRunning();
    m_call.stopKeypadTimers();
    m_call.stopAndWait();
    TelephonyDevice &device = m_call.device();
    try {
        // The default fax directory lies under the base directory and may not be made yet.
        if (!device.faxDirectory().isEmpty())
            QDir().mkpath(device.faxDirectory());
        device.SwitchToData();
        device.StartFaxReceive();
    } catch (const std::exception &error) {
        // The call stays in phFax; the time-out or the caller's hang-up ends it.
        m_call.prompts().error(QString::fromUtf8(error.what()));
        return;
    }
    m_call.report(IncomingFax);
}

void FaxReception::faxStatus(bool, bool last) {
    if (!last)
        return;
    m_call.set(&CallState::phase, CallPhase::phEnding);
    m_call.post(LM_HANG_UP);
}
