#pragma once

#include "line/Tapi.h"
#include "line/TelephonyError.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>

// A fax the receiver wrote: its file, and how many pages it has.
struct ReceivedFaxFile {
    QString file;
    int pages = 0;
};

// The telephone line as a line controller sees it: values set on the device, operations, and
// events. Every device of the program (simulated, SIP) implements it; the controller talks to
// nothing else.
//
// Events are signals. A device never emits them from inside an operation: it queues them and
// they are delivered one by one from the event loop of the user-interface thread, in the order
// the device queued them, also inside a nested wait that processes events. CallState() is the
// state of the last call-state event delivered, so a handler reads the state its event is about.
//
// Operations that cannot be done throw TelephonyError.
class TelephonyDevice : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TelephonyDevice)
public:
    struct CaptureFormat {
        int channels = 1;
        int samplesPerSecond = 8000;
        int bitsPerSample = 16;
        friend bool operator==(const CaptureFormat &, const CaptureFormat &) = default;
    };

    explicit TelephonyDevice(QObject *parent = nullptr);
    ~TelephonyDevice() override;

    // --- Values set on the device.
    QString SelectedDevice() const { return m_selectedDevice; }
    void setSelectedDevice(const QString &name) { m_selectedDevice = name; }
    // The ring on which ArmAnswer answers; values below 1 count as 1.
    int AnswerOnRing() const { return m_answerOnRing; }
    void setAnswerOnRing(int rings) { m_answerOnRing = rings; }
    // Dial attempts when the number is busy; values below 1 count as 1.
    int MaxAttempts() const { return m_maxAttempts; }
    void setMaxAttempts(int attempts) { m_maxAttempts = attempts; }
    // Seconds between dial attempts.
    int RetryWait() const { return m_retryWait; }
    void setRetryWait(int seconds) { m_retryWait = seconds; }
    bool EnableFax() const { return m_enableFax; }
    void setEnableFax(bool on) { m_enableFax = on; }
    // Recording limits: seconds (0: no limit), mean absolute sample on the 16-bit scale, and
    // seconds of silence that end the recording (0: silence never ends it).
    int MaxMsgLength() const { return m_maxMsgLength; }
    void setMaxMsgLength(int seconds) { m_maxMsgLength = seconds; }
    int SilenceThreshold() const { return m_silenceThreshold; }
    void setSilenceThreshold(int level) { m_silenceThreshold = level; }
    int TrimSeconds() const { return m_trimSeconds; }
    void setTrimSeconds(int seconds) { m_trimSeconds = seconds; }
    // Format of recordings: 1 or 2 channels, 1000 to 192000 samples per second, 8 or 16 bits
    // per sample (PCM). Anything else throws TelephonyError and keeps the old format.
    void SetCaptureFormat(int channels, int samplesPerSecond, int bitsPerSample);
    CaptureFormat captureFormat() const { return m_captureFormat; }
    // Where the next recording is written as it is made (a name ending in WaveSpool::Suffix in
    // its final folder) and the note the file carries; empty: kept in memory only. Taken by
    // StartCapture.
    void setCaptureSpool(const QString &file, const QByteArray &note) {
        m_captureSpool = file;
        m_captureNote = note;
    }
    const QString &captureSpool() const { return m_captureSpool; }
    const QByteArray &captureNote() const { return m_captureNote; }
    // The fax receiver's destination directory; received faxes are named by their date.
    QString faxDirectory() const { return m_faxDirectory; }
    void setFaxDirectory(const QString &directory) { m_faxDirectory = directory; }

    // --- Values read.
    // True when the device supports voice (prompts and recording).
    virtual bool EnableVoice() const = 0;
    // Tapi::CallStateBit of the last call-state event delivered; 0 without a call.
    int CallState() const { return m_callState; }
    virtual Tapi::WaveState WaveState() const = 0;
    // The current or last call was placed by DialNumber.
    bool IsOutgoing() const { return m_isOutgoing; }
    // Set by DropCall, cleared by ArmAnswer and DialNumber: a failure event that follows the
    // line's own DropCall is no failure of the line.
    bool Cancelled() const { return m_cancelled; }
    // The number being dialled or last dialled, exactly as given to DialNumber.
    QString CurrentNumber() const { return m_currentNumber; }

    // --- Operations.
    // Open the line and answer the next call on ring AnswerOnRing.
    virtual void ArmAnswer() = 0;
    // Stop playback and recording, end any call, close the line. OnTapiFail follows when no
    // call was connected.
    virtual void DropCall() = 0;
    // Play a wave file into the call, stopping a playing prompt first: notifications 0, then 1
    // and 2 when it has played or been stopped.
    virtual void PlayPrompt(const QString &file) = 0;
    virtual void StopPrompt() = 0;
    // Record the call: notification 3, then 4 (ready to save) and 5 when it ends.
    virtual void StartCapture() = 0;
    virtual void StopCapture() = 0;
    // Store the finished recording as a PCM wave file in the capture format, replacing a file
    // of that name.
    virtual void SaveCapture(const QString &file) = 0;
    // Open the line without a call; OnTapiConnect reports it ready.
    virtual void OpenForSetup() = 0;
    // Media modes to report on the call (Tapi::MediaG3Fax | Tapi::MediaAutomatedVoice).
    virtual void WatchMedia(quint32 modes) = 0;
    // Hand the answered call from voice to the fax receiver.
    virtual void SwitchToData() = 0;
    // Start the fax receiver on the call handed over by SwitchToData: OnFaxStatus(true, false),
    // and OnFaxStatus(false, true) when the reception ends, received or not.
    virtual void StartFaxReceive() = 0;
    // The fax of the last reception, valid after OnFaxStatus(false, true); an empty file when
    // nothing was received.
    virtual ReceivedFaxFile receivedFax() const { return {}; }
    // Place a call to the number exactly as given; up to MaxAttempts attempts RetryWait
    // seconds apart while the number is busy.
    virtual void DialNumber(const QString &number) = 0;

    // The text of a status event: call states, "Ringing", "Waiting for retry in %d seconds";
    // empty for events without a text. A disconnect without a reason given names the reason
    // of the last disconnect delivered.
    virtual QString StatusText(quint32 message, quint32 param1, quint32 reason = 0) const;

    // Text of a disconnect mode, as put into "Call disconnected (%s)".
    static QString disconnectReasonText(quint32 mode);

signals:
    void OnTapiStatus(bool first, bool last, quint32 device, quint32 message, quint32 param1,
                      quint32 param2, quint32 param3);
    void OnTapiConnect();
    void OnTapiFail();
    void OnTapiDTMF(QChar digit, int errorCode);
    void OnTapiCallerID(const QString &id, const QString &idName);
    void OnTapiWaveNotify(int msg);
    void OnFaxStatus(bool first, bool last);

protected:
    // Queue events for delivery (see the class comment).
    void reportStatus(bool first, bool last, quint32 device, quint32 message, quint32 param1,
                      quint32 param2, quint32 param3, int callState);
    // A LINE_CALLSTATE event; callState also becomes CallState() when it is delivered.
    void reportCallState(int callState, quint32 device, bool first = false, bool last = false,
                         quint32 disconnectMode = Tapi::DisconnectNone);
    void reportConnect();
    void reportFail();
    void reportDTMF(QChar digit);
    void reportCallerID(const QString &id, const QString &idName);
    void reportWaveNotify(int msg);
    void reportFaxStatus(bool first, bool last);

    void setCancelled(bool cancelled) { m_cancelled = cancelled; }
    void setOutgoing(bool outgoing) { m_isOutgoing = outgoing; }
    void setCurrentNumber(const QString &number) { m_currentNumber = number; }

private:
    void queue(std::function<void()> deliver);
    void deliverNext();

    QString m_selectedDevice;
    int m_answerOnRing = 2;
    int m_maxAttempts = 3;
    int m_retryWait = 60;
    bool m_enableFax = false;
    int m_maxMsgLength = 60;
    int m_silenceThreshold = 50;
    int m_trimSeconds = 2;
    CaptureFormat m_captureFormat;
    QString m_faxDirectory;
    QString m_captureSpool;
    QByteArray m_captureNote;

    int m_callState = Tapi::StateIdle;
    quint32 m_lastDisconnectMode = Tapi::DisconnectNone;
    bool m_isOutgoing = false;
    bool m_cancelled = false;
    QString m_currentNumber;

    std::deque<std::function<void()>> m_pending;
};
