#include "line/Dialling.h"

#include "common/UserPrompts.h"
#include "line/LineCall.h"
#include "line/TelephonyDevice.h"

QString Dialling::dialText(const QString &dialPrefix, const QString &tel) {
    return dialPrefix + u' ' + tel;
}

std::optional<QString> Dialling::request(UserPrompts &prompts, const QString &dialPrefix,
                                         const QString &tel) {
    return prompts.inputBox(QStringLiteral("Dial"), QStringLiteral("Number"),
                            dialText(dialPrefix, tel));
}

const QString Dialling::RefusedText = QStringLiteral("Dial refused - not a telephone number");

bool Dialling::isTelephoneNumber(const QString &number) {
    static const QString dialCharacters = QStringLiteral(" +*#,.()-");
    bool anyDigit = false;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            anyDigit = true;
        else if (!dialCharacters.contains(c))
            return false;
    }
    return anyDigit;
}

bool Dialling::readyToDial(const CallState &call) {
    return (!call.answerArmed && call.lastTapiState == Tapi::StateIdle) ||
           call.lastTapiState == Tapi::StateUnknown;
}

bool Dialling::dial(const QString &number) {
    // The number comes from the network: anything but a number stays away from the device,
    // and the line's call goes on undisturbed.
    if (!isTelephoneNumber(number)) {
        m_call.report(RefusedText);
        return false;
    }
    const LineCall::DiallingMark dialling(m_call);
    TelephonyDevice &device = m_call.device();
    // With Dialling set, the hang-up does not start the re-arm timer.
    if (m_call.state().answerArmed || device.CallState() != Tapi::StateIdle)
        m_call.post(LM_HANG_UP);
    m_call.waitWithValve(
        [this] { return readyToDial(m_call.state()); },
        // A device that has gone idle without reporting it cannot hold the dial for ever.
        [this, &device] {
            return !m_call.state().answerArmed && device.CallState() == Tapi::StateIdle;
        });
    if (m_call.state().lastTapiState == Tapi::StateUnknown) {
        m_call.prompts().error(LineTexts::StateUnknown);
        return false;
    }
    device.DialNumber(number);
    m_call.set(&CallState::dialAttempting, true);
    m_call.countDialledCall();
    return true;
}
