/*
 * Holds what line devices share: checking the recording format, putting status events into words
 * and delivering events later from the event loop. Each report method wraps its signal in a
 * closure for queue(), which stores it in m_pending and posts one deliverNext() call. m_callState
 * and m_lastDisconnectMode change only when such a closure runs, so handlers and StatusText() see
 * values that fit the event being delivered.
 */
#include "line/TelephonyDevice.h"

#include <QMetaObject>

TelephonyDevice::TelephonyDevice(QObject *parent)
    : QObject(parent) {}

TelephonyDevice::~TelephonyDevice() = default;

void TelephonyDevice::SetCaptureFormat(int channels, int samplesPerSecond, int bitsPerSample) {
    if (channels < 1 || channels > 2)
        throw TelephonyError(tr("Recording with %1 channels is not supported.").arg(channels));
    if (samplesPerSecond < 1000 || samplesPerSecond > 192000)
        throw TelephonyError(
            tr("Recording at %1 samples per second is not supported.").arg(samplesPerSecond));
    if (bitsPerSample != 8 && bitsPerSample != 16)
        throw TelephonyError(
            tr("Recording with %1 bits per sample is not supported.").arg(bitsPerSample));
    // Assigned only after all three checks, so a rejected call leaves no half-changed format.
    m_captureFormat = {channels, samplesPerSecond, bitsPerSample};
}

QString TelephonyDevice::StatusText(quint32 message, quint32 param1, quint32 reason) const {
    switch (message) {
    case Tapi::LineCallState: {
        // Indexed by bit number, so the order must follow Tapi::CallStateBit, from 0 for idle to
        // 15 for unknown.
        static const char *const texts[] = {
            "Line is idle",
            "Offering line...",
            "Accepting call...",
            "Dialtone detected",
            "Dialing...",
            "Ringback detected",
            "Called number is busy",
            "Special info",
            "Connected!",
            "Proceeding...",
            "On hold...",
            "Call conferenced",
            "On hold pending conference...",
            "On hold pending transfer...",
            "Call disconnected (%s)",
            "Unknown state",
        };
        for (int bit = 0; bit < 16; ++bit) {
            // Needs an exact match with one flag: 0x100 is bit 8 and gives "Connected!", while 0
            // or two flags together match nothing and end at the unknown text.
            if (param1 != Tapi::callStateFlag(bit))
                continue;
            QString text = QString::fromLatin1(texts[bit]);
            // reportStatus() stores the mode before it emits, so a handler that passes no reason
            // gets the one of its own event.
            if (bit == Tapi::StateDisconnected)
                text.replace(QLatin1String("%s"),
                             disconnectReasonText(reason ? reason : m_lastDisconnectMode));
            return text;
        }
        return QString::fromLatin1(texts[Tapi::StateUnknown]);
    }
    case Tapi::LineDevState:
        return param1 == Tapi::DevStateRinging ? QStringLiteral("Ringing") : QString();
    case Tapi::DeviceRetryWait:
        return QStringLiteral("Waiting for retry in %1 seconds").arg(param1);
    default:
        return {};
    }
}

QString TelephonyDevice::disconnectReasonText(quint32 mode) {
    switch (mode) {
    case Tapi::DisconnectNormal:
        return QStringLiteral("normal");
    case Tapi::DisconnectReject:
        return QStringLiteral("rejected");
    case Tapi::DisconnectBusy:
        return QStringLiteral("busy");
    case Tapi::DisconnectNoAnswer:
        return QStringLiteral("no answer");
    case Tapi::DisconnectUnreachable:
        return QStringLiteral("unreachable");
    case Tapi::DisconnectNoDialTone:
        return QStringLiteral("no dial tone");
    // DisconnectNone ends here too, so asking before any disconnect gives "Call disconnected
    // (unknown)".
    default:
        return QStringLiteral("unknown");
    }
}

void TelephonyDevice::queue(std::function<void()> deliver) {
    m_pending.push_back(std::move(deliver));
    // One delivery per queued event: a handler that waits inside (processing events) still
    // gets the next events in order.
    QMetaObject::invokeMethod(this, &TelephonyDevice::deliverNext, Qt::QueuedConnection);
}

void TelephonyDevice::deliverNext() {
    if (m_pending.empty())
        return;
    // Taken off the queue before it runs: a handler may process events and re-enter here, and must
    // then find the next event, not this one again.
    auto deliver = std::move(m_pending.front());
    m_pending.pop_front();
    deliver();
}

// The arguments are copied into the closure because it runs after the caller has returned.
// callState is applied for every message, not just call-state ones, so a ring report must pass the
// state that CallState() should go on showing.
void TelephonyDevice::reportStatus(bool first, bool last, quint32 device, quint32 message,
                                   quint32 param1, quint32 param2, quint32 param3, int callState) {
    queue([=, this] {
        m_callState = callState;
        if (message == Tapi::LineCallState && callState == Tapi::StateDisconnected)
            m_lastDisconnectMode = param2;
        emit OnTapiStatus(first, last, device, message, param1, param2, param3);
    });
}

void TelephonyDevice::reportCallState(int callState, quint32 device, bool first, bool last,
                                      quint32 disconnectMode) {
    reportStatus(first, last, device, Tapi::LineCallState, Tapi::callStateFlag(callState),
                 disconnectMode, 0, callState);
}

// Leaves m_callState alone, so a handler reads the state set by status events queued earlier.
void TelephonyDevice::reportConnect() {
    queue([this] { emit OnTapiConnect(); });
}

void TelephonyDevice::reportFail() {
    queue([this] { emit OnTapiFail(); });
}

void TelephonyDevice::reportDTMF(QChar digit) {
    queue([this, digit] { emit OnTapiDTMF(digit, 0); });
}

void TelephonyDevice::reportCallerID(const QString &id, const QString &idName) {
    queue([this, id, idName] { emit OnTapiCallerID(id, idName); });
}

void TelephonyDevice::reportWaveNotify(int msg) {
    queue([this, msg] { emit OnTapiWaveNotify(msg); });
}

void TelephonyDevice::reportFaxStatus(bool first, bool last) {
    queue([this, first, last] { emit OnFaxStatus(first, last); });
}
