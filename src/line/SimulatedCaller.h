#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class SimulatedDevice;

// The far end of a simulated line: the person (or fax machine) who rings the line, presses
// keys, speaks and hangs up, and who answers when the line dials out. Tests and the
// "Simulated Telephone" window drive a line through it. Owned by its SimulatedDevice.
class SimulatedCaller final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedCaller)
public:
    // What happens to a call the line dials, one attempt at a time.
    enum class DialOutcome { Answer, Busy, NoAnswer };
    enum class Call {
        Idle,        // no call
        RingingLine, // ringing the line, not answered yet
        Talking,     // in a call with the line (either direction)
        BeingCalled, // the line dials this telephone and it rings
    };

    // Rings the line with a caller ID and name (either may be empty: then no caller ID is
    // sent). False when this telephone is already in a call or the line is busy dialling.
    bool ring(const QString &callerId, const QString &callerName = {});
    // A keypad key: 0-9, *, #, A-D. False when not in a call or not a key.
    bool pressKey(QChar key);
    // Speaks a wave file into the call from now on (the line records it if it is recording).
    // False when not in a call; throws WaveFileError when the file cannot be read.
    bool speak(const QString &wavPath);
    // Speaks a wave file into the line's recording: at once when the line records now, else
    // when it next starts recording (a message after its beep), however long that takes.
    // False when neither ringing the line nor in a call; throws WaveFileError when the file
    // cannot be read.
    bool speakIntoRecording(const QString &wavPath);
    // The same with a test tone of `ms` milliseconds.
    bool toneIntoRecording(int ms);
    // What waits for the line to record; empty when nothing does.
    QString queuedSpeech() const;
    // Stops speaking, and forgets what waits for a recording.
    void silence();
    // Makes this a fax machine calling: the line hears the fax tone once it watches for it.
    // The pages are handed to the fax receiver's writer when the line receives the fax.
    bool sendFaxTone(const QStringList &pageImages = {});
    // Hangs up, or stops ringing, or rejects the line's call.
    void hangUp();
    // Answers a call from the line that rings here now. False when none rings.
    bool answer();

    // Outgoing calls: the standing outcome of every attempt; an answering telephone picks up
    // after `answerAfterRings` rings.
    void setDialOutcome(DialOutcome outcome);
    DialOutcome dialOutcome() const { return m_outcome; }
    // Outcomes for the next attempts, one each; after them the standing outcome applies.
    void scriptDialOutcomes(const QList<DialOutcome> &outcomes) { m_script = outcomes; }
    void setAnswerAfterRings(int rings) { m_answerAfterRings = qMax(1, rings); }
    int answerAfterRings() const { return m_answerAfterRings; }

    Call call() const;
    // Rings this call has rung so far (ringing the line, or the line ringing here).
    int rings() const;
    // A one-line description of the line as the telephone sees it: "Idle", "Ringing (ring 2)",
    // "Connected - playing Greeting.wav", "Recording", "Dialling 9 0161 496 0000", ...
    QString lineText() const;
    // File name of the wave file being spoken now; empty when silent.
    QString speaking() const;

signals:
    void changed();
    // What this telephone hears or does, one line each, for the window's log.
    void heard(const QString &text);

private:
    friend class SimulatedDevice;
    explicit SimulatedCaller(SimulatedDevice &device);
    DialOutcome takeOutcome();

    SimulatedDevice &m_device;
    DialOutcome m_outcome = DialOutcome::Answer;
    QList<DialOutcome> m_script;
    int m_answerAfterRings = 2;
};
