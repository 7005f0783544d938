#pragma once

#include "common/OneShotTimer.h"
#include "line/TelephonyDevice.h"
#include "sip/SipAccount.h"

#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CaptureBuffer;
class Clock;
class SipEndpoint;

// A telephone line on a SIP account, behaving through TelephonyDevice event by event as the
// simulated device does: a call is offered and rings every RingIntervalMs, is answered on ring
// AnswerOnRing, prompts go out as G.711 and keys come back by RFC 4733 or in-band tones.
// Calls, SIP and RTP live on libre's thread (SipStack); this object lives on the user-interface
// thread and keeps the line's state as the controller sees it.
//
// Dialling sends an INVITE through the account and retries a busy number; an account with a
// registrar tells its lines how its registration stands through the device's own status events
// (DeviceNote), whose StatusText is the text to show.
//
// Not built yet: fax; those operations throw TelephonyError.
class SipDevice final : public TelephonyDevice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SipDevice)
public:
    static constexpr qint64 RingIntervalMs = 6000;
    static constexpr qint64 CaptureBlockMs = 100;
    // How long a packet may take to arrive before its place in a recording counts as silence.
    static constexpr qint64 ArrivalMarginMs = 60;

    // How long a dialled number may ring before the call counts as not answered.
    static constexpr qint64 NoAnswerMs = 60000;
    // The device's own status event: Param1 names a text StatusText gives.
    static constexpr quint32 DeviceNote = 0x7F01;

    enum class Line {
        Closed,
        Armed,
        Setup,
        Offered,
        Answering,
        Connected,
        Disconnected,
        Dialling,
        RetryWaiting
    };

    SipDevice(Clock &clock, const SipAccount &account, QObject *parent = nullptr);
    ~SipDevice() override;

    Line line() const { return m_line; }
    // Why the account's port could not be opened; empty when it listens.
    QString openError() const { return m_openError; }
    // Rings come this far apart; tests shorten it.
    void setRingIntervalMs(qint64 ms) { m_ringIntervalMs = ms; }
    void setNoAnswerMs(qint64 ms) { m_noAnswerMs = ms; }
    // The line's number on its account: the lowest-numbered free line takes a call.
    void setLineNumber(int number);
    const SipAccount &account() const { return m_account; }
    // The last registration text told to this line ("Registered to sip:…"); empty in direct mode.
    QString registrationText() const { return m_registrationText; }
    // The operator's pick-up on a connected call: transfers it to the account's operator address
    // (REFER). False when the account names none or no call is connected.
    bool transferToOperator();

    bool EnableVoice() const override { return true; }
    Tapi::WaveState WaveState() const override { return m_wave; }
    void ArmAnswer() override;
    void DropCall() override;
    void PlayPrompt(const QString &file) override;
    void StopPrompt() override;
    void StartCapture() override;
    void StopCapture() override;
    void SaveCapture(const QString &file) override;
    void OpenForSetup() override;
    void WatchMedia(quint32 modes) override;
    void SwitchToData() override;
    void StartFaxReceive() override;
    void DialNumber(const QString &number) override;
    QString StatusText(quint32 message, quint32 param1, quint32 reason = 0) const override;

    // --- From libre's thread, each delivered queued on this object's thread.
    static void queue(SipDevice *device, std::function<void(SipDevice &)> event);
    void stackOffered(quint32 callId, const QString &callerId, const QString &callerName);
    void stackEstablished(quint32 callId);
    void stackEnded(quint32 callId);
    void stackKey(quint32 callId, QChar digit, quint64 stoppedPrompt);
    void stackPromptDone(quint32 callId, quint64 promptId);
    void stackRingback(quint32 callId);
    // A dialled call that ended unanswered: the final response's code (0: none came).
    void stackDialFailed(quint32 callId, int code, const QString &reason);
    void stackTransfer(quint32 callId, bool done, const QString &text);
    void stackNote(const QString &text);

private:
    void onStack(std::function<void(SipEndpoint &)> job);
    void setLine(Line line);
    void reportState(int state, bool first = false, bool last = false,
                     quint32 mode = Tapi::DisconnectNone);
    void ringTick();
    void stopPlaying(bool quiet = false);
    void promptEnded();
    void captureTick();
    void finishCapture();
    void dropOnStack();
    void startAttempt();
    void noAnswer();
    void endDialling(quint32 mode, bool retry);
    void note(const QString &text);
    void flushNotes();
    bool inCall() const;

    Clock &m_clock;
    SipAccount m_account;
    std::shared_ptr<SipEndpoint> m_endpoint;
    QString m_openError;
    qint64 m_ringIntervalMs = RingIntervalMs;
    qint64 m_noAnswerMs = NoAnswerMs;
    int m_lineNumber = 0;

    // Dialling: the attempt, and the waits for an answer and for the next attempt.
    int m_attempt = 0;
    quint32 m_dialCount = 0;
    QString m_dialUri;
    OneShotTimer m_noAnswerTimer;
    OneShotTimer m_retryTimer;

    // Texts of the device's own status events by their number; those that arrive during a call
    // wait until the line is free.
    QString m_registrationText;
    std::map<quint32, QString> m_notes;
    quint32 m_noteCount = 0;
    QStringList m_pendingNotes;

    Line m_line = Line::Closed;
    int m_state = Tapi::StateIdle;
    quint32 m_callId = 0;
    int m_ringCount = 0;
    QString m_callerId;
    QString m_callerName;
    OneShotTimer m_ringTimer;
    OneShotTimer m_setupTimer;

    Tapi::WaveState m_wave = Tapi::WaveState::Idle;
    quint64 m_promptId = 0;
    // A prompt into a call the caller has ended lasts as long as its file, sent nowhere.
    OneShotTimer m_promptTimer;

    OneShotTimer m_captureTimer;
    std::shared_ptr<CaptureBuffer> m_capture;
    qint64 m_captureStartMs = 0;
    qint64 m_silentMs = 0;
    CaptureFormat m_recordFormat;
    std::vector<qint16> m_recording;
    bool m_haveRecording = false;
};
