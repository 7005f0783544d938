#pragma once

#include "common/OneShotTimer.h"
#include "line/DeviceRecording.h"
#include "line/FaxToneWatch.h"
#include "line/TelephonyDevice.h"
#include "sip/SipAccount.h"

#include <QStringList>
#include <QTemporaryFile>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AudioInput;
class AudioOutput;
class CaptureBuffer;
class SipHeadset;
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
// A fax tone (CNG) on the answered call is reported once WatchMedia asks for fax; the fax
// receiver takes the call over G.711 with T.30 and ECM, and what it received becomes a fax
// file in faxDirectory() through the program's fax writer.
//
// The operator's pick-up transfers the call to the account's operator address, or without one
// puts the caller on the main terminal's headset (pickUpOnHeadset).
class SipDevice final : public TelephonyDevice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SipDevice)
public:
    static constexpr qint64 RingIntervalMs = 6000;
    static constexpr qint64 CaptureBlockMs = DeviceRecording::BlockMs;
    // How long a packet may take to arrive before its place in a recording counts as silence.
    static constexpr qint64 ArrivalMarginMs = 60;
    // After T.30 has ended the sender hangs up itself; the reception's end is told when it has,
    // or after this time, so the line's own hang-up never cuts the sender's last frames.
    static constexpr qint64 FaxHangUpWaitMs = 3000;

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
        Data,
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

    // The headset's sound devices, made at each pick-up; the sound card's by default.
    struct HeadsetDevices {
        std::unique_ptr<AudioInput> input;
        std::unique_ptr<AudioOutput> output;
    };
    void setHeadsetDevices(std::function<HeadsetDevices()> make) {
        m_makeHeadset = std::move(make);
    }
    // The operator takes the connected call on the headset: the caller is heard in its output
    // and hears its input, until the call ends or the line plays a prompt or takes a fax.
    // Throws TelephonyError without a connected call or when the sound devices do not open.
    void pickUpOnHeadset();
    bool onHeadset() const { return m_headset != nullptr; }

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
    ReceivedFaxFile receivedFax() const override { return m_receivedFax; }
    QString StatusText(quint32 message, quint32 param1, quint32 reason = 0) const override;

    // --- From libre's thread, each delivered queued on this object's thread.
    static void queue(SipDevice *device, std::function<void(SipDevice &)> event);
    void stackOffered(quint32 callId, const QString &callerId, const QString &callerName);
    void stackEstablished(quint32 callId);
    // The far end ended the call, or the call ended for `why` (a note for the line's status).
    void stackEnded(quint32 callId, const QString &why = QString());
    void stackKey(quint32 callId, QChar digit, quint64 stoppedPrompt);
    void stackPromptDone(quint32 callId, quint64 promptId);
    void stackFaxTone(quint32 callId);
    // `pages` complete pages are in the receiver's file; `why` is empty when T.30 ended well.
    void stackFaxDone(quint32 callId, int pages, const QString &why);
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
    void reportFaxTone();
    void faxReceptionEnded();
    void resetFax();
    void releaseHeadset();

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
    // The capture's position up to which the recording's spool file has it.
    int64_t m_spooledTo = 0;
    DeviceRecording m_recording{*this};

    FaxToneWatch m_faxWatch;
    bool m_faxToneHeard = false;
    bool m_faxRunning = false;
    // The T.30 receiver's own TIFF file, made into the fax file when the reception ends.
    std::unique_ptr<QTemporaryFile> m_faxPages;
    OneShotTimer m_faxEndTimer;
    ReceivedFaxFile m_receivedFax;
    QString m_faxError;

    std::function<HeadsetDevices()> m_makeHeadset;
    std::unique_ptr<SipHeadset> m_headset;
};
