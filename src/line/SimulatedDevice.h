#pragma once

#include "common/OneShotTimer.h"
#include "line/DeviceRecording.h"
#include "line/FaxToneWatch.h"
#include "line/FileStamp.h"
#include "line/SimulatedCaller.h"
#include "line/TelephonyDevice.h"

#include <memory>
#include <optional>
#include <vector>

class Clock;
class FaxPageWriter;

// A telephone line of our own that behaves like a voice modem on a real line, on the
// program's clock: calls are offered and ring every 6 seconds, prompts last as long as their
// wave files, recordings capture what the simulated caller speaks and end on length, silence
// or StopCapture, outgoing calls ring back, are busy or go unanswered.
class SimulatedDevice final : public TelephonyDevice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedDevice)
public:
    static constexpr qint64 RingIntervalMs = 6000;
    // Caller ID comes between the first and second ring, as on most lines; a line that
    // answers on the first ring misses it.
    static constexpr qint64 CallerIdDelayMs = 2000;
    static constexpr qint64 SetupReplyMs = 500;
    // Silence is judged block by block.
    static constexpr qint64 CaptureBlockMs = DeviceRecording::BlockMs;
    // An outgoing attempt: dial tone, then dialing after 500 ms, proceeding at 2 s, and ringback
    // or busy at 3 s; an unanswered call gives up after 10 rings.
    static constexpr qint64 DialingAfterMs = 500;
    static constexpr qint64 ProceedingAfterMs = 2000;
    static constexpr qint64 AnswerOrBusyAfterMs = 3000;
    static constexpr int NoAnswerRings = 10;
    // Fax reception: 10 s per page (at least one); a caller that is no fax machine is given
    // up after 35 s.
    static constexpr qint64 FaxPageMs = 10000;
    static constexpr qint64 FaxNoAnswerMs = 35000;

    // What the line is doing, as the simulator knows it.
    enum class Line {
        Closed,       // not open
        Armed,        // waiting to answer
        Setup,        // opened by OpenForSetup
        Offered,      // a call rings
        Connected,    // in a call
        Disconnected, // the far end hung up; the call has not been dropped yet
        Dialling,     // an outgoing attempt before it connects
        RetryWaiting, // waiting for the next dial attempt
        Data,         // the call belongs to the fax receiver
    };

    explicit SimulatedDevice(Clock &clock, QObject *parent = nullptr);
    // The device as the program registers it: received faxes are written as fax files.
    static std::unique_ptr<SimulatedDevice> withFaxFiles(Clock &clock);
    ~SimulatedDevice() override;

    SimulatedCaller &caller() { return *m_caller; }
    Line line() const { return m_line; }
    // Path of the prompt playing now; empty when none.
    QString playingPrompt() const { return m_prompt; }

    // For trying a line controller against devices that are not so good.
    void setVoiceSupported(bool supported) { m_voice = supported; }
    void setModemReplies(bool replies) { m_modemReplies = replies; }
    // A call-state event with the unknown state (15), as confused drivers send.
    void reportUnknownState();

    // The writer of received faxes (not owned); without one a received fax writes no file.
    void setFaxPageWriter(FaxPageWriter *writer) { m_faxWriter = writer; }
    // The file name the last received fax was given; empty when none was written.
    QString lastFaxFile() const { return m_lastFaxFile; }
    QString lastFaxError() const { return m_lastFaxError; }

    bool EnableVoice() const override { return m_voice; }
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
    ReceivedFaxFile receivedFax() const override { return {m_lastFaxFile, m_lastFaxPages}; }

private:
    void takeLineForNewUse();
    friend class SimulatedCaller;
    struct Utterance {
        qint64 startMs = 0;
        qint64 endMs = 0;
        std::shared_ptr<const std::vector<qint16>> samples;
        int sampleRate = 8000;
        QString name;
    };
    enum class DialStep { Dialing, Proceeding, Outcome, Ringback, Retry };

    // Far end.
    bool farRing(const QString &callerId, const QString &callerName);
    bool farKey(QChar key);
    bool farSpeak(const QString &wavPath);
    bool farSpeakIntoRecording(const QString &wavPath);
    bool farToneIntoRecording(int ms);
    void farSilence();
    bool farFaxTone(const QStringList &pages);
    void farHangUp();
    bool farAnswer();
    bool farEngaged() const;

    void setLine(Line line);
    void changed();
    void heard(const QString &text);
    void ringTick();
    void offerCall();
    void answerCall();
    void sendCallerId();
    void reportState(int state, bool first = false, bool last = false,
                     quint32 mode = Tapi::DisconnectNone);
    void stopPlaying(bool quiet = false);
    void promptEnded();
    void captureTick();
    void finishCapture();
    void reportFaxTone();
    void faxEnded();
    void startAttempt();
    void dialStep();
    void connectOutgoing();
    void stopCallTimers();
    void resetCall();

    qint16 sampleAt(double ms) const;
    std::vector<qint16> render(qint64 fromMs, qint64 toMs, int sampleRate) const;
    void pruneSpeech();

    Clock &m_clock;
    std::unique_ptr<SimulatedCaller> m_caller;
    bool m_voice = true;
    bool m_modemReplies = true;
    FaxPageWriter *m_faxWriter = nullptr;

    Line m_line = Line::Closed;
    int m_state = Tapi::StateIdle;
    quint32 m_callId = 0;

    // An incoming call.
    bool m_farRinging = false;
    int m_farRings = 0;
    int m_ringCount = 0;
    QString m_callerId;
    QString m_callerName;
    OneShotTimer m_ringTimer;
    OneShotTimer m_callerIdTimer;
    OneShotTimer m_setupTimer;

    // Wave.
    Tapi::WaveState m_wave = Tapi::WaveState::Idle;
    QString m_prompt;
    OneShotTimer m_promptTimer;
    OneShotTimer m_captureTimer;
    DeviceRecording m_recording{*this};
    std::vector<Utterance> m_speech;
    // Spoken when the line next starts recording (a message after its beep); its times are
    // set then. Gone when the call ends.
    std::optional<Utterance> m_queuedSpeech;
    bool queueForRecording(Utterance utterance);
    void startUtterance(Utterance utterance);
    // The wave files spoken so far, read once each and read again when the file changes;
    // the same few files are spoken into call after call.
    struct SpeechFile {
        QString path;
        FileRead read;
        std::shared_ptr<const std::vector<qint16>> samples;
        int sampleRate = 0;
    };
    static constexpr size_t KeptSpeechFiles = 8;
    std::vector<SpeechFile> m_speechFiles;
    const SpeechFile &speechFile(const QString &wavPath);

    // Media and fax.
    FaxToneWatch m_faxWatch;
    bool m_faxCaller = false;
    QStringList m_faxPages;
    OneShotTimer m_faxTimer;
    bool m_faxRunning = false;
    QString m_lastFaxFile;
    int m_lastFaxPages = 0;
    QString m_lastFaxError;

    // An outgoing call.
    int m_attempt = 0;
    DialStep m_dialStep = DialStep::Dialing;
    SimulatedCaller::DialOutcome m_attemptOutcome = SimulatedCaller::DialOutcome::Answer;
    bool m_farBeingCalled = false;
    int m_ringbacks = 0;
    OneShotTimer m_dialTimer;
};
