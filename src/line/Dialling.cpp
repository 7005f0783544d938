#include "line/Dialling.h"

#include "common/UserPrompts.h"
#include "line/LineCall.h"
#include "line/LineShared.h"
#include "line/TelephonyDevice.h"

QString Dialling::dialText(const QString &dialPrefix, const QString &tel) {
    return dialPrefix + u' ' + tel;
}

std::optional<QString> Dialling::request(UserPrompts &prompts, const QString &dialPrefix,
                                         const QString &tel) {
    return prompts.inputBox(QStringLiteral("Dial"), QStringLiteral("Number"),
                            dialText(dialPrefix, tel));
}

bool Dialling::dial(const QString &number) {
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_call.dialling()};
    m_call.dialling() = true;
    TelephonyDevice &device = m_call.device();
    // With Dialling set, the hang-up does not start the re-arm timer.
    if (m_call.answerArmed() || device.CallState() != Tapi::StateIdle)
        m_call.post(LM_HANG_UP);
    m_call.waitWithValve(
        [this] {
            return (!m_call.answerArmed() && m_call.lastTapiState() == Tapi::StateIdle) ||
                   m_call.lastTapiState() == Tapi::StateUnknown;
        },
        // A device that has gone idle without reporting it cannot hold the dial for ever.
        [this, &device] { return !m_call.answerArmed() && device.CallState() == Tapi::StateIdle; });
    if (m_call.lastTapiState() == Tapi::StateUnknown) {
        m_call.prompts().error(LineTexts::StateUnknown);
        return false;
    }
    device.DialNumber(number);
    ++m_call.shared().callsDialled;
    return true;
}
