#include "line/SimulatedCaller.h"

#include "line/SimulatedDevice.h"

#include <QFileInfo>

SimulatedCaller::SimulatedCaller(SimulatedDevice &device)
    : m_device(device) {}

bool SimulatedCaller::ring(const QString &callerId, const QString &callerName) {
    return m_device.farRing(callerId, callerName);
}

bool SimulatedCaller::pressKey(QChar key) {
    return m_device.farKey(key);
}

bool SimulatedCaller::speak(const QString &wavPath) {
    return m_device.farSpeak(wavPath);
}

bool SimulatedCaller::speakIntoRecording(const QString &wavPath) {
    return m_device.farSpeakIntoRecording(wavPath);
}

bool SimulatedCaller::toneIntoRecording(int ms) {
    return m_device.farToneIntoRecording(ms);
}

QString SimulatedCaller::queuedSpeech() const {
    return m_device.m_queuedSpeech ? m_device.m_queuedSpeech->name : QString();
}

void SimulatedCaller::silence() {
    if (m_device.m_queuedSpeech) {
        m_device.m_queuedSpeech.reset();
        m_device.changed();
    }
    m_device.farSilence();
}

bool SimulatedCaller::sendFaxTone(const QStringList &pageImages) {
    return m_device.farFaxTone(pageImages);
}

void SimulatedCaller::hangUp() {
    m_device.farHangUp();
}

bool SimulatedCaller::answer() {
    return m_device.farAnswer();
}

void SimulatedCaller::setDialOutcome(DialOutcome outcome) {
    m_outcome = outcome;
    // Scripted outcomes left over would otherwise go ahead of the new standing one.
    m_script.clear();
    emit changed();
}

// Uses up the script: with Busy, Answer scripted and NoAnswer standing, three attempts get Busy,
// Answer, NoAnswer.
SimulatedCaller::DialOutcome SimulatedCaller::takeOutcome() {
    return m_script.isEmpty() ? m_outcome : m_script.takeFirst();
}

SimulatedCaller::Call SimulatedCaller::call() const {
    using Line = SimulatedDevice::Line;
    if (m_device.m_farBeingCalled)
        return Call::BeingCalled;
    if (m_device.m_farRinging)
        return Call::RingingLine;
    if (m_device.m_line == Line::Connected || m_device.m_line == Line::Data)
        return Call::Talking;
    return Call::Idle;
}

int SimulatedCaller::rings() const {
    // m_ringbacks is 0 while the first ring sounds and grows as each interval ends, so the ring
    // heard now is one more.
    if (m_device.m_farBeingCalled)
        return m_device.m_ringbacks + 1;
    if (m_device.m_farRinging)
        return m_device.m_farRings;
    return 0;
}

QString SimulatedCaller::speaking() const {
    // Only the newest utterance can still be sounding, because farSpeak() cuts the one before it.
    const auto &speech = m_device.m_speech;
    if (speech.empty() || speech.back().endMs <= m_device.m_clock.nowMs())
        return {};
    return speech.back().name;
}

QString SimulatedCaller::lineText() const {
    using Line = SimulatedDevice::Line;
    const SimulatedDevice &d = m_device;
    switch (d.m_line) {
    case Line::Offered:
        return tr("Ringing (ring %1)").arg(d.m_ringCount);
    case Line::Connected:
        if (d.m_wave == Tapi::WaveState::Playing)
            return tr("Connected - playing %1").arg(QFileInfo(d.m_prompt).fileName());
        if (d.m_wave == Tapi::WaveState::Recording)
            return tr("Connected - recording");
        return tr("Connected");
    case Line::Data:
        return d.m_faxRunning ? tr("Receiving fax") : tr("Connected - fax");
    case Line::Dialling:
        return d.m_farBeingCalled ? tr("Dialling %1 - ringing").arg(d.CurrentNumber())
                                  : tr("Dialling %1").arg(d.CurrentNumber());
    case Line::RetryWaiting:
        return tr("Waiting to dial %1 again").arg(d.CurrentNumber());
    case Line::Armed:
        return d.m_farRinging ? tr("Ringing") : tr("Waiting for a call");
    case Line::Setup:
        return tr("Open for setup");
    case Line::Disconnected:
        if (d.m_wave == Tapi::WaveState::Playing)
            return tr("Call ended - playing %1").arg(QFileInfo(d.m_prompt).fileName());
        if (d.m_wave == Tapi::WaveState::Recording)
            return tr("Call ended - recording");
        return tr("Call ended");
    case Line::Closed:
        break;
    }
    // Reached only with the line closed, where a telephone may ring on unanswered.
    return d.m_farRinging ? tr("Ringing (the line does not answer)") : tr("Idle");
}
