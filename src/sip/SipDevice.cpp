#include "sip/SipDevice.h"

#include "audio/QtAudioInput.h"
#include "audio/QtAudioOutput.h"
#include "audio/RateConverter.h"
#include "audio/SoundFile.h"
#include "common/Clock.h"
#include "line/FaxFileWriter.h"
#include "line/FaxRecovery.h"
#include "line/WaveFile.h"
#include "sip/CaptureBuffer.h"
#include "sip/SipCall.h"
#include "sip/SipEndpoint.h"
#include "sip/SipHeadset.h"
#include "sip/SipStack.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// A wave file of any rate and channels as 8 kHz mono, the rate of the call.
std::vector<int16_t> telephoneSamples(const QString &path) {
    QString why;
    std::unique_ptr<SoundFile> file = SoundFile::open(path, why);
    if (!file)
        throw TelephonyError(why);
    // The buffer holds one float per frame and channel. A negative frame count is taken as zero,
    // since cast to size_t it would ask for an enormous buffer.
    std::vector<float> in(size_t(std::max<qint64>(0, file->frames())) * size_t(file->channels()));
    const qint64 frames = file->read(in.data(), file->frames());
    std::vector<float> out;
    RateConverter converter(file->sampleRate(), file->channels(),
                            PcmFormat{CaptureBuffer::SampleRate, 1});
    converter.convert(in.data(), frames, true, out);
    std::vector<int16_t> samples(out.size());
    // Clamping comes before the cast so that a sample beyond full scale cannot wrap round: 1.2
    // becomes 1.0 and then 32767, while 0.5 gives 16383.5, rounded to 16384.
    for (size_t i = 0; i < out.size(); ++i)
        samples[i] = int16_t(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
    return samples;
}

// Brings a finished recording from the call's rate to the rate of its file format. At the same
// rate, or with nothing recorded, the samples are copied unchanged and no converter is made.
std::vector<qint16> resampled(const std::vector<int16_t> &in, int rate) {
    if (rate == CaptureBuffer::SampleRate || in.empty())
        return {in.begin(), in.end()};
    std::vector<float> floats(in.size());
    // Dividing by 32768 maps the lowest sample, -32768, to exactly -1.0. The way back multiplies
    // by 32767, so that sample comes out as -32767 and 1.0 still fits.
    for (size_t i = 0; i < in.size(); ++i)
        floats[i] = float(in[i]) / 32768.0f;
    std::vector<float> out;
    RateConverter converter(CaptureBuffer::SampleRate, 1, PcmFormat{rate, 1});
    converter.convert(floats.data(), qint64(floats.size()), true, out);
    std::vector<qint16> samples(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        samples[i] = qint16(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
    return samples;
}

} // namespace

// Does not throw when the account or the stack is unusable: the reason stays in m_openError and
// m_endpoint stays null. ArmAnswer, DialNumber and OpenForSetup then throw that reason when they
// are called.
SipDevice::SipDevice(Clock &clock, const SipAccount &account, QObject *parent)
    : TelephonyDevice(parent)
    , m_clock(clock)
    , m_account(account)
    , m_noAnswerTimer(clock, [this] { noAnswer(); })
    , m_retryTimer(clock, [this] { startAttempt(); })
    , m_ringTimer(clock, [this] { ringTick(); })
    , m_setupTimer(clock, [this] { reportConnect(); })
    , m_promptTimer(clock, [this] { promptEnded(); })
    , m_captureTimer(clock, [this] { captureTick(); })
    , m_faxEndTimer(clock, [this] { faxReceptionEnded(); })
    , m_makeHeadset([] {
        // The audio devices are made by each pickUpOnHeadset, not here, so a device that never
        // uses the headset opens no sound hardware.
        return HeadsetDevices{std::make_unique<QtAudioInput>(), std::make_unique<QtAudioOutput>()};
    }) {
    if (!m_account.loadError.isEmpty()) {
        m_openError = m_account.loadError;
        return;
    }
    SipStack &stack = SipStack::instance();
    if (!stack.error().isEmpty()) {
        m_openError = stack.error();
        return;
    }
    // The endpoint is made on libre's thread, where it is also used and destroyed. run waits for
    // the job, so m_endpoint and m_openError are settled when the constructor returns.
    stack.run([this] {
        m_endpoint = SipEndpoint::open(m_account, m_openError);
        if (m_endpoint)
            m_endpoint->attach(this, m_lineNumber);
    });
}

// The number is kept even without an endpoint; with one, attaching again hands it the new number.
void SipDevice::setLineNumber(int number) {
    m_lineNumber = number;
    onStack([this, number](SipEndpoint &e) { e.attach(this, number); });
}

SipDevice::~SipDevice() {
    // Once detached, libre's thread queues nothing more for this object; what it queued
    // before goes with the object.
    if (m_endpoint) {
        // The order matters: the call is dropped while the device is still attached, and the
        // endpoint goes last, on its own thread. m_callId is not cleared when a call ends, so it
        // may name one that is already gone; zero means there has been none.
        SipStack::instance().run([this] {
            if (m_callId)
                m_endpoint->drop(this, m_callId);
            m_endpoint->detach(this);
            m_endpoint.reset();
        });
    }
}

// The event runs from the event loop of the device's thread, never inside this call, and events
// posted from one thread arrive in the order they were posted.
void SipDevice::queue(SipDevice *device, std::function<void(SipDevice &)> event) {
    QMetaObject::invokeMethod(
        device, [device, event = std::move(event)] { event(*device); }, Qt::QueuedConnection);
}

// Returns at once, before the job has run, so a job must carry copies of values that may change
// meanwhile, such as the call id. Without an endpoint the job is silently dropped; operations that
// depend on it check m_endpoint first.
void SipDevice::onStack(std::function<void(SipEndpoint &)> job) {
    if (!m_endpoint)
        return;
    // The endpoint is only dereferenced on libre's thread; this object outlives the job
    // because its destructor waits for the stack.
    SipStack::instance().post(
        [endpoint = m_endpoint.get(), job = std::move(job)] { job(*endpoint); });
}

// --- Operations ------------------------------------------------------------------------------

void SipDevice::ArmAnswer() {
    if (!m_endpoint)
        throw TelephonyError(m_openError);
    if (inCall())
        throw TelephonyError(tr("The line is in use."));
    // What the last call or dial left behind is ended first. A retry timer left running would dial
    // out of an armed line.
    m_retryTimer.stop();
    m_setupTimer.stop();
    resetFax();
    releaseHeadset();
    stopPlaying(true);
    finishCapture();
    setCancelled(false);
    setOutgoing(false);
    // The line is Armed before the endpoint is told, because stackOffered turns away a call that
    // finds the line in another state.
    setLine(Line::Armed);
    onStack([this](SipEndpoint &e) { e.setArmed(this, true); });
}

// Disarms the endpoint as well as ending the call, so no new call is taken. The id is copied now
// because m_callId may belong to the next attempt by the time the job runs.
void SipDevice::dropOnStack() {
    const quint32 callId = m_callId;
    onStack([this, callId](SipEndpoint &e) {
        e.setArmed(this, false);
        if (callId)
            e.drop(this, callId);
    });
}

void SipDevice::DropCall() {
    setCancelled(true);
    stopPlaying();
    finishCapture();
    // Kept because setLine overwrites it: a call dropped while ringing or dialling also reports a
    // failure, one dropped in Connected or Data does not.
    const Line was = m_line;
    m_ringTimer.stop();
    m_setupTimer.stop();
    // A reception cut short by the line ends without its end being told.
    resetFax();
    releaseHeadset();
    m_noAnswerTimer.stop();
    m_retryTimer.stop();
    // 486 to a call still ringing here, CANCEL to a number still ringing there, BYE otherwise.
    dropOnStack();
    // inCall reads m_line, so this test has to come before the line is set to Closed.
    if (inCall())
        reportState(Tapi::StateIdle, false, true);
    setLine(Line::Closed);
    if (was != Line::Connected && was != Line::Data)
        reportFail();
}

// Also accepted after the caller has hung up. No call plays the prompt then, but it still reports
// its opening and, after its full length, its end, so a program waiting for that end goes on.
void SipDevice::PlayPrompt(const QString &file) {
    if (m_line != Line::Connected && m_line != Line::Disconnected)
        throw TelephonyError(
            tr("There is no call to play %1 into.").arg(QDir::toNativeSeparators(file)));
    // The file is found and converted before anything is stopped, so one that cannot be read
    // throws and leaves a running prompt, recording or headset as it was.
    const QString path = WaveFile::findCaseInsensitive(file);
    auto samples = std::make_shared<const std::vector<int16_t>>(telephoneSamples(path));
    // A prompt (hold music) takes the caller off the headset.
    releaseHeadset();
    stopPlaying(true);
    finishCapture();
    m_wave = Tapi::WaveState::Playing;
    // A new number for each prompt lets stackPromptDone and stackKey tell this prompt from an
    // earlier one whose end is still in the queue.
    const quint64 promptId = ++m_promptId;
    reportWaveNotify(Tapi::WavePlayOpened);
    if (m_line == Line::Connected) {
        // The call is looked up on libre's thread, where it may have ended since. In that case the
        // job queues the prompt's end itself, as no call is left to report it.
        onStack([this, callId = m_callId, promptId, samples](SipEndpoint &e) {
            if (SipCall *call = e.call(this, callId))
                call->play(promptId, samples);
            else
                queue(this,
                      [callId, promptId](SipDevice &d) { d.stackPromptDone(callId, promptId); });
        });
    } else {
        // Samples to milliseconds at the call's rate: 12000 samples at 8 kHz give 1500 ms.
        m_promptTimer.start(qint64(samples->size()) * 1000 / CaptureBuffer::SampleRate);
    }
}

void SipDevice::StopPrompt() {
    stopPlaying();
}

// The end is reported here, before the call has stopped sending. If the call still reports its own
// end, stackPromptDone finds m_wave no longer Playing and ignores it, so the end is told once.
void SipDevice::stopPlaying(bool) {
    if (m_wave != Tapi::WaveState::Playing)
        return;
    m_promptTimer.stop();
    m_wave = Tapi::WaveState::Idle;
    reportWaveNotify(Tapi::WavePlayDone);
    reportWaveNotify(Tapi::WavePlayClosed);
    onStack([this, callId = m_callId](SipEndpoint &e) {
        if (SipCall *call = e.call(this, callId))
            call->stopPlaying();
    });
}

// For a prompt that is over by itself or has lost its call. Unlike stopPlaying it posts nothing to
// the stack, as there is no sending left to stop.
void SipDevice::promptEnded() {
    m_promptTimer.stop();
    m_wave = Tapi::WaveState::Idle;
    reportWaveNotify(Tapi::WavePlayDone);
    reportWaveNotify(Tapi::WavePlayClosed);
}

void SipDevice::StartCapture() {
    if (m_line != Line::Connected && m_line != Line::Disconnected)
        throw TelephonyError(tr("There is no call to record."));
    stopPlaying(true);
    finishCapture();
    m_recording.start(m_clock.nowMs());
    m_capture = std::make_shared<CaptureBuffer>();
    m_spooledTo = 0;
    m_wave = Tapi::WaveState::Recording;
    reportWaveNotify(Tapi::WaveRecordOpened);
    onStack([this, callId = m_callId, buffer = m_capture](SipEndpoint &e) {
        if (SipCall *call = e.call(this, callId))
            call->setCapture(buffer);
    });
    m_captureTimer.start(CaptureBlockMs);
}

void SipDevice::StopCapture() {
    finishCapture();
}

void SipDevice::captureTick() {
    const qint64 now = m_clock.nowMs();
    const int64_t end = m_capture->positionAt(std::chrono::steady_clock::now()) -
                        ArrivalMarginMs * CaptureBuffer::SampleRate / 1000;
    const double mean =
        m_capture->meanAbs(end - CaptureBlockMs * CaptureBuffer::SampleRate / 1000, end);
    // Written as it goes, so a crash keeps the message; the final save is made from the whole
    // recording.
    if (end > m_spooledTo) {
        m_recording.append(
            resampled(m_capture->mix(m_spooledTo, end), m_recording.format().samplesPerSecond),
            now);
        m_spooledTo = end;
    }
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
            releaseHeadset();
            dropOnStack();
            reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectNormal);
            reportState(Tapi::StateIdle, false, true);
            setLine(Line::Disconnected);
        }
        return;
    }
}

// Does nothing unless a recording runs, so operations call it without asking. It leaves m_wave at
// Recorded, which makes a second call harmless.
void SipDevice::finishCapture() {
    if (m_wave != Tapi::WaveState::Recording)
        return;
    m_captureTimer.stop();
    // The call lets go of the buffer only when this job runs. Until then its own shared pointer
    // keeps the buffer alive, even though m_capture is reset below.
    onStack([this, callId = m_callId](SipEndpoint &e) {
        if (SipCall *call = e.call(this, callId))
            call->setCapture(nullptr);
    });
    m_recording.finish(resampled(m_capture->take(), m_recording.format().samplesPerSecond));
    m_capture.reset();
    m_wave = Tapi::WaveState::Recorded;
    reportWaveNotify(Tapi::WaveRecordReady);
    reportWaveNotify(Tapi::WaveRecordClosed);
}

void SipDevice::SaveCapture(const QString &file) {
    m_recording.save(file);
}

void SipDevice::OpenForSetup() {
    // There is no modem to set up: the line is ready as soon as the account listens.
    if (!m_endpoint)
        throw TelephonyError(m_openError);
    // A line waiting to redial is refused here along with the calls, although inCall does not
    // count it as in use.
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
    // The connect is reported from the timer, not from within this operation; ArmAnswer,
    // DialNumber and DropCall stop the timer and so cancel the report.
    m_setupTimer.start(0);
}

void SipDevice::WatchMedia(quint32 modes) {
    if (m_line != Line::Connected)
        return;
    m_faxWatch.watch(modes);
    // The tone may have been heard before anyone asked for it. m_faxToneHeard remembers it for the
    // call, so a late watch can still report it.
    if (m_faxWatch.due(m_faxToneHeard))
        reportFaxTone();
}

void SipDevice::reportFaxTone() {
    reportStatus(false, false, m_callId, Tapi::LineMonitorMedia, Tapi::MediaG3Fax, 0, 0, m_state);
}

void SipDevice::SwitchToData() {
    if (m_line != Line::Connected)
        throw TelephonyError(tr("There is no answered call to hand to the fax receiver."));
    releaseHeadset();
    stopPlaying(true);
    finishCapture();
    // In Data the call still counts as in use and its hang-up is still handled, but keys, fax
    // tones and transfer results are ignored, and PlayPrompt and StartCapture refuse.
    setLine(Line::Data);
}

void SipDevice::StartFaxReceive() {
    if (m_line != Line::Data)
        throw TelephonyError(tr("There is no call for the fax receiver."));
    if (m_faxRunning)
        return;
    if (faxDirectory().isEmpty() || !QFileInfo(faxDirectory()).isDir())
        throw TelephonyError(tr("The fax directory %1 does not exist.")
                                 .arg(QDir::toNativeSeparators(faxDirectory())));
    // The pages are spooled beside the faxes, each written whole when it ends, so a crash
    // keeps every page received before it (FaxRecovery).
    const QString incoming = FaxRecovery::incomingDirectory(faxDirectory());
    QDir().mkpath(incoming);
    auto pages = std::make_unique<QTemporaryFile>(incoming + QStringLiteral("/fax-XXXXXX.tif"));
    if (!pages->open())
        throw TelephonyError(
            tr("The fax receiver has no room for its pages: %1").arg(pages->errorString()));
    pages->close();
    m_faxPages = std::move(pages);
    m_receivedFax = {};
    m_faxError.clear();
    m_faxRunning = true;
    reportFaxStatus(true, false);
    onStack([this, callId = m_callId, path = m_faxPages->fileName().toStdString()](SipEndpoint &e) {
        if (SipCall *call = e.call(this, callId))
            call->receiveFax(path);
        else
            queue(this, [callId](SipDevice &d) {
                d.stackFaxDone(callId, 0, tr("The caller hung up before the fax."));
            });
    });
}

// Ignores a result for another call, after resetFax, or after a first result: the first one resets
// m_faxPages, so a second finds it null.
void SipDevice::stackFaxDone(quint32 callId, int pages, const QString &why) {
    if (callId != m_callId || !m_faxRunning || !m_faxPages)
        return;
    if (pages > 0) {
        // The pages T.30 completed are kept even when the call broke off later.
        try {
            m_receivedFax.file = FaxFileWriter().writeFax(
                faxDirectory(), m_clock.currentDateTime().date(), {m_faxPages->fileName()});
            m_receivedFax.pages = pages;
        } catch (const std::exception &error) {
            m_faxError = QString::fromUtf8(error.what());
        }
    }
    // A failure to write the fax file outranks the reason given by the call; that reason is used
    // only when no error is set.
    if (m_faxError.isEmpty())
        m_faxError = why;
    // From here until the end is told, m_faxRunning is true and m_faxPages is null. stackEnded
    // reads this pair as a fax that is finished but not yet reported.
    m_faxPages.reset();
    // With the caller still on the line the end is held back for a while to let the hang-up come
    // first; stackEnded then tells it at once. If the line has already left Data, there is nothing
    // to wait for.
    if (m_line == Line::Data)
        m_faxEndTimer.start(FaxHangUpWaitMs);
    else
        faxReceptionEnded();
}

// Reached from the timer, from stackFaxDone and from stackEnded; m_faxRunning lets only the first
// of them report the end.
void SipDevice::faxReceptionEnded() {
    m_faxEndTimer.stop();
    if (!m_faxRunning)
        return;
    m_faxRunning = false;
    reportFaxStatus(false, true);
}

// Forgets a reception without reporting it. With m_faxRunning false, a result still in the queue
// is ignored by stackFaxDone.
void SipDevice::resetFax() {
    m_faxEndTimer.stop();
    m_faxRunning = false;
    m_faxPages.reset();
}

void SipDevice::pickUpOnHeadset() {
    if (m_line != Line::Connected)
        throw TelephonyError(tr("There is no answered call to pick up."));
    if (m_headset)
        return;
    stopPlaying();
    HeadsetDevices devices = m_makeHeadset();
    // Held locally until it has started, so a failed start leaves m_headset null and the next
    // pick-up tries again. The prompt has been stopped by then and does not resume.
    auto headset =
        std::make_unique<SipHeadset>(std::move(devices.input), std::move(devices.output));
    if (const QString why = headset->start(); !why.isEmpty())
        throw TelephonyError(why);
    m_headset = std::move(headset);
    onStack([this, callId = m_callId, to = m_headset->toHeadset(),
             from = m_headset->fromHeadset()](SipEndpoint &e) {
        if (SipCall *call = e.call(this, callId))
            call->setHeadset(to, from);
    });
}

void SipDevice::releaseHeadset() {
    if (!m_headset)
        return;
    m_headset.reset();
    onStack([this, callId = m_callId](SipEndpoint &e) {
        if (SipCall *call = e.call(this, callId))
            call->setHeadset(nullptr, nullptr);
    });
}

void SipDevice::stackFaxTone(quint32 callId) {
    if (callId != m_callId || m_line != Line::Connected)
        return;
    m_faxToneHeard = true;
    if (m_faxWatch.due(true))
        reportFaxTone();
}

void SipDevice::DialNumber(const QString &number) {
    if (!m_endpoint)
        throw TelephonyError(m_openError);
    if (inCall())
        throw TelephonyError(tr("The line is in use."));
    // Worked out before the line is touched, so a text without a number throws and leaves a
    // running prompt, recording or armed line as it was.
    const QString uri = m_account.uriForNumber(number);
    if (uri.isEmpty())
        throw TelephonyError(tr("There is no number to dial in \"%1\".").arg(number));
    m_setupTimer.stop();
    m_retryTimer.stop();
    stopPlaying(true);
    finishCapture();
    // No call should come in while this line dials. One already queued meets a line that is not
    // Armed, and stackOffered drops it.
    onStack([this](SipEndpoint &e) { e.setArmed(this, false); });
    setCancelled(false);
    setOutgoing(true);
    setCurrentNumber(number);
    m_dialUri = uri;
    // startAttempt counts up first, so the first attempt is number 1. It reuses m_dialUri for
    // every retry.
    m_attempt = 0;
    startAttempt();
}

// Runs for the first dial and again from the retry timer. Each attempt takes a new id, for example
// 0x80000001 and then 0x80000002, so a late failure of the first cannot end the second.
void SipDevice::startAttempt() {
    ++m_attempt;
    // Ids of dialled calls never meet those of calls that come in.
    m_callId = 0x80000000u | ++m_dialCount;
    setLine(Line::Dialling);
    // Only the first attempt is marked as the start of the call; endDialling marks the last one in
    // the same way, so the retries between them read as one call.
    reportState(Tapi::StateDialTone, m_attempt == 1);
    reportState(Tapi::StateDialing);
    reportState(Tapi::StateProceeding);
    onStack(
        [this, callId = m_callId, uri = m_dialUri](SipEndpoint &e) { e.dial(this, callId, uri); });
    m_noAnswerTimer.start(m_noAnswerMs);
}

void SipDevice::stackRingback(quint32 callId) {
    if (callId != m_callId || m_line != Line::Dialling)
        return;
    reportState(Tapi::StateRingback);
}

// Not tried again, unlike a busy number. Once the line is Closed, the failure caused by the
// cancelled INVITE is ignored by stackDialFailed.
void SipDevice::noAnswer() {
    if (m_line != Line::Dialling)
        return;
    // Ends the INVITE with CANCEL.
    dropOnStack();
    endDialling(Tapi::DisconnectNoAnswer, false);
}

void SipDevice::stackDialFailed(quint32 callId, int code, const QString &reason) {
    if (callId != m_callId || m_line != Line::Dialling)
        return;
    m_noAnswerTimer.stop();
    // SIP's 486 is Busy Here and 600 Busy Everywhere. Both report the busy state before the
    // disconnect and allow a retry.
    if (code == 486 || code == 600) {
        reportState(Tapi::StateBusy);
        endDialling(Tapi::DisconnectBusy, true);
        return;
    }
    note(tr("Call failed: %1").arg(reason));
    // The reason told and the retry are chosen separately: 404 is unreachable and final, 0 is
    // unreachable but tried again, 480 is no answer and final, and 503 stays unknown but is tried
    // again.
    quint32 mode = Tapi::DisconnectUnknown;
    if (code == 403 || code == 603)
        mode = Tapi::DisconnectReject;
    else if (code == 404 || code == 410 || code == 484 || code == 0)
        mode = Tapi::DisconnectUnreachable;
    else if (code == 408 || code == 480)
        mode = Tapi::DisconnectNoAnswer;
    // A dial that failed for want of an answer from the network is tried again, as a busy one.
    endDialling(mode, code == 0 || code == 408 || code == 503);
}

void SipDevice::endDialling(quint32 mode, bool retry) {
    m_noAnswerTimer.stop();
    // With MaxAttempts at 3, attempts 1 and 2 are followed by a wait and the third is the last.
    // Zero or less counts as one attempt.
    const bool lastAttempt = !retry || m_attempt >= qMax(1, MaxAttempts());
    reportState(Tapi::StateDisconnected, false, false, mode);
    reportState(Tapi::StateIdle, false, lastAttempt);
    if (lastAttempt) {
        setLine(Line::Closed);
        reportFail();
        return;
    }
    setLine(Line::RetryWaiting);
    reportStatus(false, false, m_callId, Tapi::DeviceRetryWait, quint32(qMax(0, RetryWait())), 0, 0,
                 m_state);
    // RetryWait is in seconds, and a negative one means no wait. Widening before the
    // multiplication keeps a long wait from overflowing an int.
    m_retryTimer.start(qint64(qMax(0, RetryWait())) * 1000);
}

// True means only that the request was posted; whether the transfer worked arrives later in
// stackTransfer, and until then the call stays Connected.
bool SipDevice::transferToOperator() {
    if (m_account.operatorAddress.isEmpty() || m_line != Line::Connected)
        return false;
    onStack([this, callId = m_callId, uri = m_account.operatorAddress](SipEndpoint &e) {
        if (SipCall *call = e.call(this, callId))
            call->transfer(uri);
    });
    return true;
}

void SipDevice::stackTransfer(quint32 callId, bool done, const QString &text) {
    if (callId != m_callId || m_line != Line::Connected)
        return;
    // A failed transfer leaves the call as it was, so the caller can still be served here.
    if (!done) {
        note(tr("Transfer failed: %1").arg(text));
        return;
    }
    // The caller talks to the operator now: this end leaves the call.
    note(tr("Transferred to %1").arg(m_account.operatorAddress));
    stopPlaying();
    finishCapture();
    dropOnStack();
    reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectNormal);
    reportState(Tapi::StateIdle, false, true);
    // Leaving Connected makes setLine send the note held back above, so it follows the call's last
    // report.
    setLine(Line::Disconnected);
}

void SipDevice::stackNote(const QString &text) {
    // Kept apart from the notes, which may be held back during a call and later discarded.
    if (text.startsWith(QLatin1String("Registered")) ||
        text.startsWith(QLatin1String("Registration")))
        m_registrationText = text;
    note(text);
}

void SipDevice::note(const QString &text) {
    // A status event in a call would be read against the call's state (a page's connect, for
    // one): it waits for the call's end.
    if (inCall()) {
        m_pendingNotes << text;
        return;
    }
    // The event carries only this number; StatusText uses it to find the text.
    const quint32 number = ++m_noteCount;
    m_notes[number] = text;
    // Sixteen texts are kept. Asking StatusText for one that has been discarded gives an empty
    // string.
    while (m_notes.size() > 16)
        m_notes.erase(m_notes.begin());
    reportStatus(false, false, m_callId, DeviceNote, number, 0, 0, m_state);
}

void SipDevice::flushNotes() {
    // The list is emptied before the loop, because note may append to m_pendingNotes while the
    // copy is being walked.
    const QStringList pending = std::exchange(m_pendingNotes, {});
    for (const QString &text : pending)
        note(text);
}

QString SipDevice::StatusText(quint32 message, quint32 param1, quint32 reason) const {
    if (message == DeviceNote) {
        const auto it = m_notes.find(param1);
        return it == m_notes.end() ? QString() : it->second;
    }
    return TelephonyDevice::StatusText(message, param1, reason);
}

// Waiting to redial is not a call, so ArmAnswer or DialNumber may take the line over between two
// attempts.
bool SipDevice::inCall() const {
    switch (m_line) {
    case Line::Offered:
    case Line::Answering:
    case Line::Connected:
    case Line::Data:
    case Line::Dialling:
        return true;
    default:
        return false;
    }
}

// --- Events from libre's thread ----------------------------------------------------------------

void SipDevice::stackOffered(quint32 callId, const QString &callerId, const QString &callerName) {
    if (m_line != Line::Armed) {
        // Dropped or disarmed while the call came in: libre's side ends it.
        onStack([this, callId](SipEndpoint &e) { e.drop(this, callId); });
        return;
    }
    // Set only once the call is accepted, so a refused one cannot replace the id the line is
    // using.
    m_callId = callId;
    m_callerId = callerId;
    m_callerName = callerName;
    m_ringCount = 0;
    m_faxWatch.reset();
    m_faxToneHeard = false;
    setOutgoing(false);
    setLine(Line::Offered);
    reportState(Tapi::StateOffering, true);
    // The first ring is counted at once, without waiting for the timer.
    ringTick();
}

void SipDevice::ringTick() {
    if (m_line != Line::Offered)
        return;
    // The rings are made by this timer, not by the network. With AnswerOnRing at 2 the first comes
    // with the offer and the second, one interval later, answers.
    ++m_ringCount;
    // TAPI counts rings from zero.
    reportStatus(false, false, m_callId, Tapi::LineDevState, Tapi::DevStateRinging, 1,
                 quint32(m_ringCount - 1), m_state);
    // SIP brings the caller ID with the call; it is told after the first ring, as a line with
    // caller ID between the rings would.
    if (m_ringCount == 1 && !(m_callerId.isEmpty() && m_callerName.isEmpty())) {
        reportStatus(false, false, m_callId, Tapi::LineCallInfo, Tapi::CallInfoCallerId, 0, 0,
                     m_state);
        reportCallerID(m_callerId, m_callerName);
    }
    if (m_ringCount >= qMax(1, AnswerOnRing())) {
        // Answering only asks for the call; stackEstablished makes it Connected. Until then a
        // CANCEL still ends it as unanswered.
        setLine(Line::Answering);
        onStack([this, callId = m_callId](SipEndpoint &e) {
            if (SipCall *call = e.call(this, callId))
                call->answer();
        });
        return;
    }
    m_ringTimer.start(m_ringIntervalMs);
}

void SipDevice::stackEstablished(quint32 callId) {
    // Serves both directions. A repeated event finds the line already Connected and does not
    // report the connect again.
    if (callId != m_callId || (m_line != Line::Answering && m_line != Line::Dialling))
        return;
    m_noAnswerTimer.stop();
    setLine(Line::Connected);
    reportState(Tapi::StateConnected);
    reportConnect();
}

void SipDevice::stackEnded(quint32 callId, const QString &why) {
    if (callId != m_callId)
        return;
    // Told once the line is free, as the line's own notes are.
    if (!why.isEmpty() && inCall())
        note(why);
    switch (m_line) {
    case Line::Offered:
    case Line::Answering:
        // CANCEL before the answer.
        m_ringTimer.stop();
        reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectNormal);
        reportState(Tapi::StateIdle, false, true);
        setLine(Line::Closed);
        reportFail();
        break;
    case Line::Connected:
    case Line::Data:
        // The caller's BYE. A prompt has nowhere left to play; a finished fax is told first.
        releaseHeadset();
        if (m_faxRunning && !m_faxPages)
            faxReceptionEnded();
        reportState(Tapi::StateDisconnected, false, false, Tapi::DisconnectNormal);
        reportState(Tapi::StateIdle, false, true);
        setLine(Line::Disconnected);
        if (m_wave == Tapi::WaveState::Playing)
            promptEnded();
        break;
    default:
        break;
    }
}

void SipDevice::stackKey(quint32 callId, QChar digit, quint64 stoppedPrompt) {
    if (callId != m_callId || m_line != Line::Connected)
        return;
    // The key may have stopped an earlier prompt while a new one has since begun; comparing
    // numbers keeps the new one playing.
    const bool stopped = m_wave == Tapi::WaveState::Playing && stoppedPrompt == m_promptId;
    // Set before the key is told, so a stop requested in response to the key does not report the
    // prompt's end as well.
    if (stopped)
        m_wave = Tapi::WaveState::Idle;
    // The key comes first; the prompt it stopped reports its end after it.
    reportDTMF(digit.toUpper());
    if (stopped) {
        reportWaveNotify(Tapi::WavePlayDone);
        reportWaveNotify(Tapi::WavePlayClosed);
    }
}

void SipDevice::stackPromptDone(quint32 callId, quint64 promptId) {
    if (callId != m_callId || promptId != m_promptId || m_wave != Tapi::WaveState::Playing)
        return;
    promptEnded();
}

// --- Helpers ---------------------------------------------------------------------------------

void SipDevice::reportState(int state, bool first, bool last, quint32 mode) {
    // Kept because later status events, such as rings and notes, carry the call's current state.
    m_state = state;
    reportCallState(state, m_callId, first, last, mode);
}

void SipDevice::setLine(Line line) {
    m_line = line;
    // In these states there is no call, so status events must carry Idle even where no call state
    // was reported on the way.
    if (line == Line::Closed || line == Line::Armed || line == Line::Setup ||
        line == Line::Disconnected || line == Line::RetryWaiting)
        m_state = Tapi::StateIdle;
    // Notes held during a call go out when it is over. Between two dial attempts they wait on,
    // since the dialling is not finished.
    if (!m_pendingNotes.isEmpty() && line != Line::RetryWaiting && !inCall())
        flushNotes();
}
