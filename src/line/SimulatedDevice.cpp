#include "line/SimulatedDevice.h"

#include "common/Clock.h"
#include "fax/FaxDocument.h"
#include "line/FaxFileWriter.h"
#include "line/FaxPageWriter.h"
#include "line/WaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The simulated receiver's fax writer, living as long as its device.
class FaxWriterOwner final : public QObject {
public:
    // As a child of the device, this object and its writer are deleted by the device's QObject
    // base, so the address handed to setFaxPageWriter() stays good for the device's lifetime.
    explicit FaxWriterOwner(QObject *device)
        : QObject(device) {}
    FaxFileWriter writer;
};

} // namespace

std::unique_ptr<SimulatedDevice> SimulatedDevice::withFaxFiles(Clock &clock) {
    auto device = std::make_unique<SimulatedDevice>(clock);
    device->setFaxPageWriter(&(new FaxWriterOwner(device.get()))->writer);
    return device;
}

SimulatedDevice::SimulatedDevice(Clock &clock, QObject *parent)
    : TelephonyDevice(parent)
    , m_clock(clock)
    , m_caller(new SimulatedCaller(*this))
    , m_ringTimer(clock, [this] { ringTick(); })
    , m_callerIdTimer(clock, [this] { sendCallerId(); })
    , m_setupTimer(clock, [this] { reportConnect(); })
    , m_promptTimer(clock, [this] { promptEnded(); })
    , m_captureTimer(clock, [this] { captureTick(); })
    , m_faxTimer(clock, [this] { faxEnded(); })
    , m_dialTimer(clock, [this] { dialStep(); }) {}

SimulatedDevice::~SimulatedDevice() = default;

// --- Line side -------------------------------------------------------------------------------

// Arming and dialling both need a line no call is using; what still runs of the last call (a
// prompt or recording into a call the caller has ended, a setup or dial wait) stops.
void SimulatedDevice::takeLineForNewUse() {
    switch (m_line) {
    case Line::Offered:
    case Line::Connected:
    case Line::Dialling:
    case Line::Data:
        throw TelephonyError(tr("The line is in use."));
    default:
        break;
    }
    // A line waiting to redial passes the switch above, so the dial timer must stop here, or the
    // next attempt would start on a line armed meanwhile.
    m_setupTimer.stop();
    m_dialTimer.stop();
    stopPlaying(true);
    finishCapture();
}

void SimulatedDevice::ArmAnswer() {
    takeLineForNewUse();
    setCancelled(false);
    // Arming an armed line again only clears the cancelled flag; the far telephone is not told
    // twice.
    if (m_line != Line::Armed) {
        setLine(Line::Armed);
        heard(tr("The line waits for a call"));
    }
    // A telephone already ringing is offered at its next ring.
}

void SimulatedDevice::DropCall() {
    setCancelled(true);
    stopPlaying();
    finishCapture();
    // Kept because the last test below needs the old state after setLine() has closed the line.
    const Line was = m_line;
    stopCallTimers();
    switch (was) {
    case Line::Offered:
        m_farRinging = false;
        heard(tr("The line rejected the call"));
        reportState(Tapi::StateIdle, false, true);
        break;
    case Line::Connected:
    case Line::Data:
        heard(tr("The line hung up"));
        reportState(Tapi::StateIdle, false, true);
        break;
    case Line::Dialling:
        if (m_farBeingCalled)
            heard(tr("The line stopped calling"));
        reportState(Tapi::StateIdle, false, true);
        break;
    default:
        break;
    }
    m_farBeingCalled = false;
    m_faxRunning = false;
    m_faxCaller = false;
    setLine(Line::Closed);
    // An answered call that is dropped has not failed. Any other state gets the failure report,
    // even when no call was under way.
    if (was != Line::Connected && was != Line::Data)
        reportFail();
}

void SimulatedDevice::PlayPrompt(const QString &file) {
    if (!m_voice)
        throw TelephonyError(tr("The Selected device does not support Voice Extensions."));
    // A disconnected line still takes prompts, since the program may go on playing after the
    // caller has hung up.
    if (m_line != Line::Connected && m_line != Line::Disconnected)
        throw TelephonyError(
            tr("There is no call to play %1 into.").arg(QDir::toNativeSeparators(file)));
    // The file is found and measured before anything stops, so a prompt that cannot be read throws
    // and leaves the running prompt or recording as it was.
    const QString path = WaveFile::findCaseInsensitive(file);
    qint64 durationMs = 0;
    try {
        durationMs = WaveFile::info(path).durationMs();
    } catch (const WaveFileError &error) {
        throw TelephonyError(error.text());
    }
    stopPlaying(true);
    finishCapture();
    m_wave = Tapi::WaveState::Playing;
    m_prompt = path;
    reportWaveNotify(Tapi::WavePlayOpened);
    m_promptTimer.start(durationMs);
    heard(tr("You hear %1").arg(QFileInfo(path).fileName()));
    changed();
}

void SimulatedDevice::StopPrompt() {
    stopPlaying();
}

// Does nothing unless a prompt plays, so callers need not check. `quiet` leaves out only the far
// telephone's log line; the two wave reports are sent either way, after the state is cleared, so
// that a listener finds the device idle.
void SimulatedDevice::stopPlaying(bool quiet) {
    if (m_wave != Tapi::WaveState::Playing)
        return;
    m_promptTimer.stop();
    m_wave = Tapi::WaveState::Idle;
    m_prompt.clear();
    reportWaveNotify(Tapi::WavePlayDone);
    reportWaveNotify(Tapi::WavePlayClosed);
    if (!quiet)
        heard(tr("The prompt stopped"));
    changed();
}

// The natural end of a prompt: its timer has run out, so there is nothing to stop, and no log line
// is written.
void SimulatedDevice::promptEnded() {
    m_wave = Tapi::WaveState::Idle;
    m_prompt.clear();
    reportWaveNotify(Tapi::WavePlayDone);
    reportWaveNotify(Tapi::WavePlayClosed);
    changed();
}

void SimulatedDevice::StartCapture() {
    if (!m_voice)
        throw TelephonyError(tr("The Selected device does not support Voice Extensions."));
    if (m_line != Line::Connected && m_line != Line::Disconnected)
        throw TelephonyError(tr("There is no call to record."));
    stopPlaying(true);
    finishCapture();
    m_recording.start(m_clock.nowMs());
    m_wave = Tapi::WaveState::Recording;
    reportWaveNotify(Tapi::WaveRecordOpened);
    m_captureTimer.start(CaptureBlockMs);
    heard(tr("The line records you"));
    if (m_queuedSpeech) {
        Utterance queued = std::move(*m_queuedSpeech);
        m_queuedSpeech.reset();
        startUtterance(std::move(queued));
    }
    changed();
}

void SimulatedDevice::StopCapture() {
    finishCapture();
}

void SimulatedDevice::captureTick() {
    const qint64 now = m_clock.nowMs();
    const std::vector<qint16> block =
        render(now - CaptureBlockMs, now, m_recording.format().samplesPerSecond);
    m_recording.append(block, now);
    double sum = 0;
    for (qint16 s : block)
        sum += std::abs(int(s));
    const double mean = block.empty() ? 0.0 : sum / double(block.size());
    switch (m_recording.judgeBlock(now, mean)) {
    case DeviceRecording::Verdict::Continue:
        m_captureTimer.start(CaptureBlockMs);
        return;
    case DeviceRecording::Verdict::LengthReached:
        finishCapture();
        return;
    case DeviceRecording::Verdict::SilenceReached:
        finishCapture();
        // Silence ends the call as well as the recording.
        if (m_line == Line::Connected) {
            heard(tr("The line hung up"));
            m_farBeingCalled = false;
            reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectNormal);
            reportState(Tapi::StateIdle, false, true);
            setLine(Line::Disconnected);
        }
        return;
    }
}

// Renders the whole recording afresh from its start to now and hands it to m_recording. Does
// nothing unless a recording runs, so it can be called before any new use of the wave device.
void SimulatedDevice::finishCapture() {
    if (m_wave != Tapi::WaveState::Recording)
        return;
    m_captureTimer.stop();
    m_recording.finish(
        render(m_recording.startMs(), m_clock.nowMs(), m_recording.format().samplesPerSecond));
    // Must change before pruneSpeech(), which keeps speech back to the start of the recording for
    // as long as the state is Recording.
    m_wave = Tapi::WaveState::Recorded;
    pruneSpeech();
    reportWaveNotify(Tapi::WaveRecordReady);
    reportWaveNotify(Tapi::WaveRecordClosed);
    heard(tr("The recording ended"));
    changed();
}

void SimulatedDevice::SaveCapture(const QString &file) {
    m_recording.save(file);
}

void SimulatedDevice::OpenForSetup() {
    switch (m_line) {
    case Line::Closed:
    case Line::Armed:
    case Line::Setup:
    case Line::Disconnected:
        break;
    default:
        throw TelephonyError(tr("The line is in use."));
    }
    setLine(Line::Setup);
    // Without a modem reply the line stays in Setup and no connect report follows.
    if (m_modemReplies)
        m_setupTimer.start(SetupReplyMs);
}

void SimulatedDevice::WatchMedia(quint32 modes) {
    if (m_line != Line::Connected)
        return;
    m_faxWatch.watch(modes);
    // The caller may have begun the fax tone before the program started to watch, so the watch is
    // asked at once and not only when a tone begins.
    if (m_faxWatch.due(m_faxCaller))
        reportFaxTone();
}

void SimulatedDevice::reportFaxTone() {
    reportStatus(false, false, m_callId, Tapi::LineMonitorMedia, Tapi::MediaG3Fax, 0, 0, m_state);
}

void SimulatedDevice::SwitchToData() {
    if (m_line != Line::Connected)
        throw TelephonyError(tr("There is no answered call to hand to the fax receiver."));
    stopPlaying(true);
    finishCapture();
    setLine(Line::Data);
}

void SimulatedDevice::StartFaxReceive() {
    if (m_line != Line::Data)
        throw TelephonyError(tr("There is no call for the fax receiver."));
    // A second start during a fax is ignored, so the running timer and the results so far are
    // kept.
    if (m_faxRunning)
        return;
    if (faxDirectory().isEmpty() || !QFileInfo(faxDirectory()).isDir())
        throw TelephonyError(tr("The fax directory %1 does not exist.")
                                 .arg(QDir::toNativeSeparators(faxDirectory())));
    m_faxRunning = true;
    m_lastFaxFile.clear();
    m_lastFaxPages = 0;
    m_lastFaxError.clear();
    reportFaxStatus(true, false);
    // Three pages take 3 * FaxPageMs, and a fax machine that gave no pages still takes the time of
    // one. A caller who is no fax machine is waited for during FaxNoAnswerMs.
    m_faxTimer.start(m_faxCaller ? qMax<qint64>(1, m_faxPages.size()) * FaxPageMs : FaxNoAnswerMs);
    heard(m_faxCaller ? tr("The line receives your fax") : tr("The line waits for a fax"));
    changed();
}

void SimulatedDevice::faxEnded() {
    m_faxRunning = false;
    if (m_faxCaller) {
        // Failures become text in m_lastFaxError rather than leaving the timer callback, so the
        // closing fax status below is still reported.
        try {
            if (m_faxWriter) {
                m_lastFaxFile = m_faxWriter->writeFax(faxDirectory(),
                                                      m_clock.currentDateTime().date(), m_faxPages);
                // A page image may hold several pages: the file says how many it took.
                m_lastFaxPages = FaxDocument(m_lastFaxFile).pageCount();
            } else {
                m_lastFaxError = tr("No fax writer is installed.");
            }
        } catch (const TelephonyError &error) {
            m_lastFaxError = error.text();
        } catch (const std::exception &error) {
            m_lastFaxError = QString::fromUtf8(error.what());
        }
        heard(tr("Your fax has been sent"));
    } else {
        m_lastFaxError = tr("No fax machine answered.");
    }
    reportFaxStatus(false, true);
    changed();
}

void SimulatedDevice::DialNumber(const QString &number) {
    takeLineForNewUse();
    m_faxCaller = false;
    setCancelled(false);
    setOutgoing(true);
    setCurrentNumber(number);
    // startAttempt() counts up first, so the first attempt is number 1, the one whose dial tone is
    // marked as the start of the call.
    m_attempt = 0;
    startAttempt();
}

// Runs once per attempt, from DialNumber() and again after each retry wait. Each attempt gets a
// call ID of its own through resetCall().
void SimulatedDevice::startAttempt() {
    ++m_attempt;
    resetCall();
    setLine(Line::Dialling);
    // m_line is already Dialling, so the far telephone is engaged here only if it is itself
    // ringing or being rung. The attempt is then busy without using up a scripted outcome.
    m_attemptOutcome = farEngaged() ? SimulatedCaller::DialOutcome::Busy : m_caller->takeOutcome();
    reportState(Tapi::StateDialTone, m_attempt == 1);
    m_dialStep = DialStep::Dialing;
    m_dialTimer.start(DialingAfterMs);
}

// m_dialStep names the step due when the timer fires; each step makes its reports, sets the next
// step and starts the timer again. The chain ends when the call connects, fails or is stopped.
void SimulatedDevice::dialStep() {
    switch (m_dialStep) {
    case DialStep::Dialing:
        reportState(Tapi::StateDialing);
        m_dialStep = DialStep::Proceeding;
        // The ...AfterMs times count from the start of the attempt, so each wait is the difference
        // between two of them.
        m_dialTimer.start(ProceedingAfterMs - DialingAfterMs);
        break;
    case DialStep::Proceeding:
        reportState(Tapi::StateProceeding);
        m_dialStep = DialStep::Outcome;
        m_dialTimer.start(AnswerOrBusyAfterMs - ProceedingAfterMs);
        break;
    case DialStep::Outcome:
        if (m_attemptOutcome == SimulatedCaller::DialOutcome::Busy) {
            // With MaxAttempts() at 3, busy attempts 1 and 2 lead to a retry wait and the third
            // closes the line. A setting of 0 or less still allows one attempt.
            const bool lastAttempt = m_attempt >= qMax(1, MaxAttempts());
            reportState(Tapi::StateBusy);
            reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectBusy);
            reportState(Tapi::StateIdle, false, lastAttempt);
            if (lastAttempt) {
                setLine(Line::Closed);
                reportFail();
            } else {
                setLine(Line::RetryWaiting);
                reportStatus(false, false, m_callId, Tapi::DeviceRetryWait,
                             quint32(qMax(0, RetryWait())), 0, 0, m_state);
                m_dialStep = DialStep::Retry;
                // Widened before the multiplication: a wait above 2147483 seconds would overflow
                // an int once turned into milliseconds.
                m_dialTimer.start(qint64(qMax(0, RetryWait())) * 1000);
            }
            break;
        }
        reportState(Tapi::StateRingback);
        m_farBeingCalled = true;
        m_ringbacks = 0;
        heard(tr("Your telephone rings: the line calls %1").arg(CurrentNumber()));
        m_dialStep = DialStep::Ringback;
        m_dialTimer.start(RingIntervalMs);
        changed();
        break;
    case DialStep::Ringback:
        // Counts a ring once its interval is over. With answerAfterRings() at 2, the first pass
        // makes this 1 and rings on, and the second connects. The answer is tested before the
        // limit, so a telephone set to answer on ring NoAnswerRings still does.
        ++m_ringbacks;
        if (m_attemptOutcome == SimulatedCaller::DialOutcome::Answer &&
            m_ringbacks >= m_caller->answerAfterRings()) {
            connectOutgoing();
        } else if (m_ringbacks >= NoAnswerRings) {
            m_farBeingCalled = false;
            heard(tr("Your telephone stopped ringing"));
            reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectNoAnswer);
            reportState(Tapi::StateIdle, false, true);
            setLine(Line::Closed);
            reportFail();
        } else {
            m_dialTimer.start(RingIntervalMs);
            changed();
        }
        break;
    case DialStep::Retry:
        startAttempt();
        break;
    }
}

// Shared by the automatic answer in dialStep() and by farAnswer(), which can pick up during any
// ring, whatever outcome was set for the attempt.
void SimulatedDevice::connectOutgoing() {
    // After farAnswer() the next ringback step is still pending and would otherwise fire into the
    // connected call.
    m_dialTimer.stop();
    m_farBeingCalled = false;
    // Set before the reports, because a listener that reacts by playing a prompt or recording is
    // refused unless the line is Connected.
    setLine(Line::Connected);
    reportState(Tapi::StateConnected);
    reportConnect();
    heard(tr("You answered the line's call"));
}

// Sends the report only: reportState() keeps m_state as it was for this one value.
void SimulatedDevice::reportUnknownState() {
    reportState(Tapi::StateUnknown);
}

// --- Far end ---------------------------------------------------------------------------------

bool SimulatedDevice::farEngaged() const {
    return m_farRinging || m_farBeingCalled || m_line == Line::Connected || m_line == Line::Data;
}

bool SimulatedDevice::farRing(const QString &callerId, const QString &callerName) {
    // A closed, setup or disconnected line can be rung too. The telephone then rings on unanswered
    // until the line is armed or the caller gives up.
    if (farEngaged() || m_line == Line::Dialling || m_line == Line::RetryWaiting)
        return false;
    m_farRinging = true;
    m_farRings = 0;
    m_callerId = callerId;
    m_callerName = callerName;
    // Each new ring starts as an ordinary caller, so a fax machine has to send its tone after
    // ringing, not before.
    m_faxCaller = false;
    m_faxPages.clear();
    ringTick();
    return true;
}

// m_farRings counts every ring the caller makes, m_ringCount only those since the line was offered
// the call. If the line is armed after two rings, the third offers the call: m_farRings is 3,
// m_ringCount is 1 and the ring reported is 0.
void SimulatedDevice::ringTick() {
    ++m_farRings;
    if (m_line == Line::Armed)
        offerCall();
    if (m_line == Line::Offered) {
        ++m_ringCount;
        heard(tr("Ring %1").arg(m_ringCount));
        // TAPI counts rings from zero.
        reportStatus(false, false, m_callId, Tapi::LineDevState, Tapi::DevStateRinging, 1,
                     quint32(m_ringCount - 1), m_state);
        if (m_ringCount == 1 && !(m_callerId.isEmpty() && m_callerName.isEmpty()))
            m_callerIdTimer.start(CallerIdDelayMs);
        // At 1 or less the first ring is answered within this same tick. Returning here leaves the
        // ring timer stopped, as answerCall() set it.
        if (m_ringCount >= qMax(1, AnswerOnRing())) {
            answerCall();
            return;
        }
    } else {
        heard(tr("Ring %1 (the line does not answer)").arg(m_farRings));
    }
    m_ringTimer.start(RingIntervalMs);
    changed();
}

// Leaves m_ringCount at 0, since ringTick() goes on to count the ring that brought the offer.
void SimulatedDevice::offerCall() {
    resetCall();
    setOutgoing(false);
    m_ringCount = 0;
    setLine(Line::Offered);
    reportState(Tapi::StateOffering, true);
}

void SimulatedDevice::sendCallerId() {
    // Caller ID comes some time after the first ring, when the call may no longer be on offer.
    if (m_line != Line::Offered)
        return;
    reportStatus(false, false, m_callId, Tapi::LineCallInfo, Tapi::CallInfoCallerId, 0, 0, m_state);
    reportCallerID(m_callerId, m_callerName);
}

void SimulatedDevice::answerCall() {
    m_ringTimer.stop();
    m_callerIdTimer.stop();
    m_farRinging = false;
    setLine(Line::Connected);
    reportState(Tapi::StateConnected);
    reportConnect();
    heard(tr("The line answered"));
    // A tone sent while the telephone was still ringing could not be heard then, so it is reported
    // now if the program watches for it.
    if (m_faxCaller && m_faxWatch.watchesForFax()) {
        m_faxWatch.told();
        reportFaxTone();
    }
}

bool SimulatedDevice::farKey(QChar key) {
    // Lets a to d count as A to D; the program receives the upper-case key.
    const QChar upper = key.toUpper();
    if (!QStringLiteral("0123456789*#ABCD").contains(upper) || m_line != Line::Connected)
        return false;
    // stopPlaying() would report the end of the prompt before the key, so its work is split in two
    // around reportDTMF(). A running recording is not stopped by a key.
    const bool wasPlaying = m_wave == Tapi::WaveState::Playing;
    if (wasPlaying) {
        m_promptTimer.stop();
        m_wave = Tapi::WaveState::Idle;
        m_prompt.clear();
    }
    // The key comes first; the prompt it stopped reports its end after it.
    reportDTMF(upper);
    if (wasPlaying) {
        reportWaveNotify(Tapi::WavePlayDone);
        reportWaveNotify(Tapi::WavePlayClosed);
    }
    heard(tr("You pressed %1").arg(upper));
    changed();
    return true;
}

bool SimulatedDevice::farSpeak(const QString &wavPath) {
    if (m_line != Line::Connected)
        return false;
    const SpeechFile &file = speechFile(wavPath);
    Utterance utterance;
    utterance.sampleRate = qMax(1, file.sampleRate);
    utterance.samples = file.samples;
    utterance.name = QFileInfo(wavPath).fileName();
    startUtterance(std::move(utterance));
    return true;
}

void SimulatedDevice::startUtterance(Utterance utterance) {
    farSilence();
    utterance.startMs = m_clock.nowMs();
    utterance.endMs =
        utterance.startMs + (qint64(utterance.samples->size()) * 1000 + utterance.sampleRate - 1) /
                                utterance.sampleRate;
    m_speech.push_back(std::move(utterance));
    pruneSpeech();
    heard(tr("You speak %1").arg(m_speech.back().name));
    changed();
}

bool SimulatedDevice::queueForRecording(Utterance utterance) {
    if (m_line != Line::Connected && !m_farRinging)
        return false;
    if (m_wave == Tapi::WaveState::Recording) {
        startUtterance(std::move(utterance));
        return true;
    }
    heard(tr("You will speak %1 when the line records").arg(utterance.name));
    m_queuedSpeech = std::move(utterance);
    changed();
    return true;
}

bool SimulatedDevice::farSpeakIntoRecording(const QString &wavPath) {
    if (m_line != Line::Connected && !m_farRinging)
        return false;
    const SpeechFile &file = speechFile(wavPath);
    Utterance utterance;
    utterance.sampleRate = qMax(1, file.sampleRate);
    utterance.samples = file.samples;
    utterance.name = QFileInfo(wavPath).fileName();
    return queueForRecording(std::move(utterance));
}

bool SimulatedDevice::farToneIntoRecording(int ms) {
    // A 440 Hz tone well above any silence threshold, at the telephone's own rate.
    constexpr int Rate = 8000;
    constexpr double Amplitude = 8000;
    std::vector<qint16> samples(size_t(qMax(0, ms)) * Rate / 1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(Amplitude * std::sin(2 * std::numbers::pi * 440.0 * double(i) / Rate));
    Utterance utterance;
    utterance.sampleRate = Rate;
    utterance.samples = std::make_shared<const std::vector<qint16>>(std::move(samples));
    utterance.name = tr("a test tone (%1 s)").arg(double(ms) / 1000.0);
    return queueForRecording(std::move(utterance));
}

// Keeps the samples of recently read files so that repeated speech is not read again. The
// reference returned holds only until the next call, which may remove entries.
const SimulatedDevice::SpeechFile &SimulatedDevice::speechFile(const QString &wavPath) {
    const auto kept = std::find_if(m_speechFiles.begin(), m_speechFiles.end(),
                                   [&](const SpeechFile &f) { return f.path == wavPath; });
    if (kept != m_speechFiles.end() && kept->read.isCurrent(wavPath))
        return *kept;
    // Throws for a file that cannot be read; what was kept of it goes.
    if (kept != m_speechFiles.end())
        m_speechFiles.erase(kept);
    // Taken before reading: if the file changes meanwhile, the stamp is the older one and the next
    // use reads the file again.
    const FileRead stamped = FileRead::of(wavPath);
    WaveFile::Samples read = WaveFile::readMono(wavPath);
    // The entry read longest ago goes, even if it has been used since.
    if (m_speechFiles.size() >= KeptSpeechFiles)
        m_speechFiles.erase(m_speechFiles.begin());
    m_speechFiles.push_back(SpeechFile{
        wavPath, stamped, std::make_shared<const std::vector<qint16>>(std::move(read.samples)),
        read.sampleRate});
    return m_speechFiles.back();
}

// Shortens the utterance instead of removing it, so a recording keeps what was already said:
// speech begun at 1000 ms and cut at 3000 still gives 2 seconds.
void SimulatedDevice::farSilence() {
    const qint64 now = m_clock.nowMs();
    if (!m_speech.empty() && m_speech.back().endMs > now) {
        m_speech.back().endMs = now;
        changed();
    }
}

bool SimulatedDevice::farFaxTone(const QStringList &pages) {
    if (!m_farRinging && m_line != Line::Connected)
        return false;
    m_faxCaller = true;
    m_faxPages = pages;
    heard(tr("You send the fax tone"));
    // While the telephone only rings, the tone is just remembered in m_faxCaller, and answerCall()
    // looks at it again.
    if (m_faxWatch.due(m_line == Line::Connected))
        reportFaxTone();
    changed();
    return true;
}

void SimulatedDevice::farHangUp() {
    farSilence();
    switch (m_line) {
    case Line::Offered:
        stopCallTimers();
        m_farRinging = false;
        heard(tr("You hung up"));
        reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectNormal);
        reportState(Tapi::StateIdle, false, true);
        setLine(Line::Closed);
        reportFail();
        return;
    case Line::Connected:
    case Line::Data:
        heard(tr("You hung up"));
        // A fax cut short is closed with its own status before the call reports its end. Its timer
        // must stop, or faxEnded() would later finish a fax that was broken off.
        if (m_faxRunning) {
            m_faxTimer.stop();
            m_faxRunning = false;
            m_lastFaxError = tr("The caller hung up during the fax.");
            reportFaxStatus(false, true);
        }
        reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectNormal);
        reportState(Tapi::StateIdle, false, true);
        // Unlike DropCall(), this leaves a prompt or recording running; it ends by its own timer,
        // by a stop or with the next use of the line.
        setLine(Line::Disconnected);
        return;
    case Line::Dialling:
        // Before the telephone rings there is no call here to reject, and the line dials on.
        if (m_farBeingCalled) {
            m_dialTimer.stop();
            m_farBeingCalled = false;
            heard(tr("You rejected the line's call"));
            reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectReject);
            reportState(Tapi::StateIdle, false, true);
            setLine(Line::Closed);
            reportFail();
        }
        return;
    default:
        // The line is not part of this call, so only the ringing ends and nothing is reported to
        // the program.
        if (m_farRinging) {
            m_ringTimer.stop();
            m_farRinging = false;
            heard(tr("You stopped ringing"));
            changed();
        }
        return;
    }
}

bool SimulatedDevice::farAnswer() {
    if (m_line != Line::Dialling || !m_farBeingCalled)
        return false;
    connectOutgoing();
    return true;
}

// --- Helpers ---------------------------------------------------------------------------------

void SimulatedDevice::reportState(int state, bool first, bool last, quint32 mode) {
    // m_state goes along with later status reports, so an unknown state must not replace the last
    // real one.
    m_state = state == Tapi::StateUnknown ? m_state : state;
    reportCallState(state, m_callId, first, last, mode);
}

void SimulatedDevice::setLine(Line line) {
    m_line = line;
    if (line == Line::Closed || line == Line::Armed || line == Line::Setup ||
        line == Line::Disconnected || line == Line::RetryWaiting) {
        m_state = Tapi::StateIdle;
        m_queuedSpeech.reset(); // the call it waited for has ended
    }
    changed();
}

void SimulatedDevice::changed() {
    emit m_caller->changed();
}

void SimulatedDevice::heard(const QString &text) {
    emit m_caller->heard(text);
}

void SimulatedDevice::stopCallTimers() {
    m_ringTimer.stop();
    m_callerIdTimer.stop();
    m_setupTimer.stop();
    m_dialTimer.stop();
    m_faxTimer.stop();
}

// m_faxCaller is left alone on purpose of order: a tone sent while an unarmed line was ringing
// must survive until the call is offered and answered.
void SimulatedDevice::resetCall() {
    ++m_callId;
    m_faxWatch.reset();
    m_faxRunning = false;
}

qint16 SimulatedDevice::sampleAt(double ms) const {
    // Searched from the newest back. An utterance covers its start but not its end, so one that
    // begins where another was cut does not share a moment with it.
    for (auto it = m_speech.rbegin(); it != m_speech.rend(); ++it) {
        if (ms < double(it->startMs) || ms >= double(it->endMs))
            continue;
        // At 8000 samples per second, 0.5 ms after the start is sample 4.
        const auto index = size_t((ms - double(it->startMs)) * it->sampleRate / 1000.0);
        return index < it->samples->size() ? (*it->samples)[index] : qint16(0);
    }
    return 0;
}

// Converts between rates by taking, for each output sample, the speech sample sounding at that
// moment, without interpolation. 250 ms at 8000 per second give 2000 samples, and moments without
// speech are 0.
std::vector<qint16> SimulatedDevice::render(qint64 fromMs, qint64 toMs, int sampleRate) const {
    std::vector<qint16> out;
    if (toMs <= fromMs || sampleRate <= 0)
        return out;
    const auto count = size_t((toMs - fromMs) * sampleRate / 1000);
    out.resize(count);
    if (m_speech.empty())
        return out;
    for (size_t i = 0; i < count; ++i)
        out[i] = sampleAt(double(fromMs) + double(i) * 1000.0 / sampleRate);
    return out;
}

void SimulatedDevice::pruneSpeech() {
    // Keep only what a running or future recording can still hear.
    const qint64 keepFrom =
        m_wave == Tapi::WaveState::Recording ? m_recording.startMs() : m_clock.nowMs();
    // Speech ending exactly at keepFrom can go too, since its end is not part of it. For a
    // recording begun at 10000 ms, speech that ended at 9000 goes and speech that ended at 12000
    // stays.
    std::erase_if(m_speech, [keepFrom](const Utterance &u) { return u.endMs <= keepFrom; });
}
