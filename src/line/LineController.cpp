#include "line/LineController.h"

#include "common/Clock.h"
#include "common/UserPrompts.h"
#include "config/SettingsError.h"
#include "config/SettingsStore.h"
#include "line/CallerIdentification.h"
#include "line/Dialling.h"
#include "line/FaxReception.h"
#include "line/LineCall.h"
#include "line/LineOutput.h"
#include "line/LineShared.h"
#include "line/MessageFileNames.h"
#include "line/OfficeHours.h"
#include "line/Paging.h"
#include "line/ProspectsAccess.h"
#include "line/RecordingRecovery.h"
#include "line/RemoteVoiceMail.h"
#include "line/TelephonyDevice.h"
#include "line/WaveSpool.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

namespace {

// The pause after a prompt in which the caller may still press a key; fiveSecondsPassed() decides
// what follows it.
constexpr qint64 MenuPauseMs = 5000;
// Delay of m_timerCancelCall, which ends in a hang-up message, not directly in arming.
constexpr qint64 ReArmMs = 1500;
constexpr qint64 PinEntryMs = 12000;
constexpr qint64 ModemReplyMs = 10000;
// How long the valve condition of waitWithValve() must hold without a break before the wait is
// given up.
constexpr qint64 ValveMs = 5000;
// These two replace the terminal's own trim and length settings while a conversation is recorded;
// recordMessage() puts the terminal's values back.
constexpr int CallRecordingTrimSeconds = 240;
constexpr int CallRecordingMaxSeconds = 3600;

// A line message as a posted event: the message number and its two arguments.
class LineMessageEvent final : public QEvent {
public:
    // The type number is registered once, on first use, and shared by all lines. A second
    // registration would give a number that event() no longer recognises.
    static QEvent::Type eventType() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    LineMessageEvent(int message, qint64 argument, qint64 argument2)
        : QEvent(eventType())
        , message(message)
        , argument(argument)
        , argument2(argument2) {}
    const int message;
    const qint64 argument;
    const qint64 argument2;
};

// Accepts ASCII digits alone. QChar's own test also takes digits of other scripts, which no keypad
// sends.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

// The timers take their clock from m_context, so m_context must be declared ahead of them in the
// class: members are initialised in declaration order, not in the order written here.
LineController::LineController(int lineNumber, std::unique_ptr<TelephonyDevice> device,
                               LineContext context, QObject *parent)
    : QObject(parent)
    , m_lineNumber(lineNumber)
    , m_device(std::move(device))
    , m_context(std::move(context))
    , m_timer(m_context.clock, [this] { fiveSecondsPassed(); })
    , m_timerCancelCall(m_context.clock,
                        [this] {
                            // The phase is looked at when the timer fires, not when it starts: a
                            // conversation being saved or a page under way by then must not be cut
                            // off.
                            if (m_call.phase != CallPhase::phSavingCall &&
                                m_call.phase != CallPhase::phPaging)
                                post(LM_HANG_UP);
                        })
    , m_timerSupportPin(m_context.clock, [this] { post(LM_INVALID_PIN); })
    , m_timerTimeout(m_context.clock, [this] {
        // Marked as ending before the message is posted, so that device signals arriving ahead of
        // the hang-up are already treated as those of a finished call.
        m_call.phase = CallPhase::phEnding;
        post(LM_HANG_UP);
    }) {
    // The call time-out gets no interval here because it depends on the line's settings, which
    // create() loads.
    m_timer.setInterval(MenuPauseMs);
    m_timerCancelCall.setInterval(ReArmMs);
    m_timerSupportPin.setInterval(PinEntryMs);
}

LineController::~LineController() {
    releaseDevice();
}

QString LineController::caption() const {
    return QStringLiteral("Line ") + QString::number(m_lineNumber) + u' ' +
           m_device->SelectedDevice();
}

// Loads the settings and hands them to the device, on the main terminal and elsewhere alike; only
// the main terminal goes on to connect the device's signals. A settings or device error ends the
// method early, so the line is then never connected and takes no calls.
void LineController::create() {
    const bool main = m_context.shared.isMainTerminal();
    const QString &base = m_context.baseDirectory;
    m_terminal = TerminalSettings::defaults(base);
    try {
        const SettingsView view = m_context.settings.open(TopKey::SoftwareQuillmere);
        if (main && m_lineNumber >= 1 && m_lineNumber <= TerminalSettings::MaxLines) {
            m_terminal.loadLineDevices(view);
            m_device->setSelectedDevice(m_terminal.lineDevices[size_t(m_lineNumber - 1)]);
        }
        m_terminal.loadDialAndRecording(view);
        m_terminal.loadFaxPath(view, base);
        m_terminal.loadCallerLookup(view);
        m_line = LineSettings::load(view, m_lineNumber);
        m_device->setMaxAttempts(m_terminal.dialAttempts);
        m_device->setRetryWait(m_terminal.retryWait);
        m_device->setMaxMsgLength(m_terminal.maxMsgLength);
        m_device->setSilenceThreshold(m_terminal.silenceThreshold);
        m_device->setTrimSeconds(m_terminal.trimSeconds);
        m_device->setAnswerOnRing(m_line.ring);
        // Comes after the rates are loaded, since it tries those first. If even the default format
        // is refused, the error leaves setCaptureFormat() and ends up in the handler below.
        setCaptureFormat();
        m_terminal.loadMailboxes(view, base);
        m_terminal.loadOptionMessages(view);
    } catch (const SettingsError &error) {
        // The window still opens; the remaining creation steps are skipped.
        m_context.prompts.error(error.text());
        return;
    } catch (const TelephonyError &error) {
        m_context.prompts.error(error.text());
        return;
    }
    m_promptDirectory = QDir::cleanPath(base + QStringLiteral("/MsgOut"));
    m_promptFiles = PromptDirectory(m_promptDirectory);
    m_recCallDirectory = QDir::cleanPath(base + QStringLiteral("/RecCall"));
    // Minutes to milliseconds: 3 gives 180000. The cast makes the multiplication 64-bit, so a
    // large setting cannot overflow an int. A 0 stays 0, which startCallTimeout() takes as
    // switched off.
    m_timerTimeout.setInterval(qint64(m_line.timeOut) * 60000);
    if (main)
        prepareDevice();
}

void LineController::setCaptureFormat() {
    // A format the device cannot record must not cost the line its calls: the user hears of
    // it once and the line records in the format every device takes.
    const TerminalSettings defaults;
    // Up to three attempts: the chosen rates, then the default bit rate with the chosen sample
    // rate, then both defaults. Only the first refusal is shown. m_terminal is changed along the
    // way, so it holds the rates last asked for.
    try {
        m_device->SetCaptureFormat(1, m_terminal.sampleRate, m_terminal.bitRate);
        return;
    } catch (const TelephonyError &error) {
        m_context.prompts.error(error.text());
    }
    m_terminal.bitRate = defaults.bitRate;
    try {
        m_device->SetCaptureFormat(1, m_terminal.sampleRate, m_terminal.bitRate);
    } catch (const TelephonyError &) {
        m_terminal.sampleRate = defaults.sampleRate;
        // Not caught here: a refusal of the last format goes to the caller.
        m_device->SetCaptureFormat(1, m_terminal.sampleRate, m_terminal.bitRate);
    }
}

// Connects the signals before the device is opened, or the modem's reply could arrive with nobody
// listening. The fax, voice and paging steps follow in that order, and an exception in one skips
// the rest.
void LineController::prepareDevice() {
    connect(m_device.get(), &TelephonyDevice::OnTapiStatus, this, &LineController::onTapiStatus);
    connect(m_device.get(), &TelephonyDevice::OnTapiConnect, this, &LineController::onTapiConnect);
    connect(m_device.get(), &TelephonyDevice::OnTapiFail, this, &LineController::onTapiFail);
    connect(m_device.get(), &TelephonyDevice::OnTapiDTMF, this, &LineController::onTapiDTMF);
    connect(m_device.get(), &TelephonyDevice::OnTapiCallerID, this,
            &LineController::onTapiCallerID);
    connect(m_device.get(), &TelephonyDevice::OnTapiWaveNotify, this,
            &LineController::onTapiWaveNotify);
    connect(m_device.get(), &TelephonyDevice::OnFaxStatus, this, [this](bool first, bool last) {
        // FaxReception deals with the signal first; the finished file is announced after that, on
        // the last signal alone.
        FaxReception(LineCall(*this)).faxStatus(first, last);
        if (last)
            faxReceptionEnded();
    });
    // Set before the steps that may throw, so that releaseDevice() still disconnects a device
    // whose preparation failed halfway.
    m_deviceConnected = true;
    try {
        if (m_line.configModem) {
            m_device->OpenForSetup();
            // The limit is a clock timer of its own, so a test clock has something to jump to.
            bool expired = false;
            OneShotTimer limit(m_context.clock, [&expired] { expired = true; });
            limit.start(ModemReplyMs);
            // m_modemReady is set when LM_MODEM_READY is handled, which onTapiConnect() posts. The
            // wait therefore ends with the modem's first connect or after ten seconds, whichever
            // comes first.
            m_context.clock.waitUntil([&] { return m_modemReady || expired; });
            limit.stop();
            // A missing reply is reported but does not stop the preparation; the set-up connection
            // is dropped in both cases.
            if (!m_modemReady)
                m_context.prompts.error(LineTexts::NoModemReply);
            m_device->DropCall();
        }
        FaxReception(LineCall(*this)).prepareDevice();
        if (m_line.autoAnswer && m_device->EnableVoice())
            requestAutoAnswer();
        // Stays empty if an earlier step threw, which is why saveMessage() tests it before adding
        // a message.
        m_pagingList.emplace(QDir(m_context.baseDirectory).filePath(PagingList::FileName));
    } catch (const std::exception &) {
        m_context.prompts.information(LineTexts::NotTapiCompliant);
    }
}

// Can be called more than once: the flag is cleared before the device is touched, so a second call
// returns at once. The signals are disconnected even when stopping or dropping failed.
void LineController::releaseDevice() {
    if (!m_deviceConnected)
        return;
    m_deviceConnected = false;
    try {
        if (m_device->WaveState() == Tapi::WaveState::Playing)
            m_device->StopPrompt();
        if (m_device->CallState() != Tapi::StateIdle)
            m_device->DropCall();
    } catch (const std::exception &) {
        // The program is closing; a device that cannot stop has nothing left to tell.
    }
    disconnect(m_device.get(), nullptr, this, nullptr);
}

// --- Posting and handling

void LineController::post(int message, qint64 argument, qint64 argument2) {
    // Qt takes ownership of the event and deletes it after delivery, so it must be created with
    // new. Messages are delivered in the order posted, and the poster finishes its own work before
    // they are handled, unless it runs the event loop itself.
    QCoreApplication::postEvent(this, new LineMessageEvent(message, argument, argument2));
}

// Exceptions are caught here because Qt does not allow them to leave an event handler. A message
// that fails is not repeated, and whatever it had already changed in m_call stays changed.
bool LineController::event(QEvent *event) {
    if (event->type() != LineMessageEvent::eventType())
        return QObject::event(event);
    const auto *line = static_cast<LineMessageEvent *>(event);
    // Sent before the handling, so listeners get the phase the message found, not the one it
    // leaves.
    emit messageHandling(line->message, m_call.phase);
    try {
        handle(line->message, line->argument, line->argument2);
    } catch (const TelephonyError &error) {
        m_context.prompts.error(error.text());
    } catch (const std::exception &error) {
        m_context.prompts.error(QString::fromStdString(error.what()));
    }
    return true;
}

// Maps a message to its action. The fax, paging and mailbox helpers are built for one message and
// destroyed after it, so anything that must last until the next message belongs in the line.
void LineController::handle(int message, qint64 argument, qint64 argument2) {
    switch (message) {
    case LM_ARM_ANSWER:
        armAnswer();
        break;
    case LM_HANG_UP:
        hangUp();
        break;
    case LM_LOOKUP_CALLER:
        lookupCaller();
        break;
    case LM_SHOW_STATUS:
        showStatusCode(int(argument));
        break;
    case LM_TAPI_STATUS:
        tapiStatusText(quint32(argument), quint32(argument2));
        break;
    case LM_OPTION:
        // The digit travels as an offset: OptionMessageBase + 3 becomes option(3).
        option(int(argument) - OptionMessageBase);
        break;
    case LM_CONNECTED:
        connected();
        break;
    case LM_PLAY_OPTIONS:
        reach(EndedCall::Reached::Menu);
        // Starts the two silent pauses afresh: 0 means the next pause leads to the no-selection or
        // hold prompt, 1 that it leads to music, 2 that no pause is wanted.
        m_call.menuRound = 0;
        play(CallPhase::phMenu, false, PromptNames::Options, LineTexts::PlayingOptions);
        break;
    case LM_NO_SELECTION:
        reach(EndedCall::Reached::Menu);
        // Always follows a finished prompt, so there is nothing to stop.
        play(CallPhase::phMenu, false, PromptNames::NoSelection, LineTexts::PlayingNoSelection,
             false);
        break;
    case LM_PLAY_HOLD:
        reach(EndedCall::Reached::Holding);
        if (m_line.acceptMsgBeforeMusic)
            play(CallPhase::phHolding, false, PromptNames::Busy, LineTexts::PlayingBusy);
        else
            play(CallPhase::phHolding, false, PromptNames::Hold, LineTexts::PlayingHold);
        break;
    case LM_BUSY_MESSAGE:
        play(CallPhase::phHolding, false, PromptNames::Busy, LineTexts::PlayingBusy);
        break;
    case LM_VERY_BUSY:
        play(CallPhase::phHolding, false, PromptNames::VeryBusy, LineTexts::PlayingVeryBusy);
        break;
    case LM_PLAY_MUSIC:
        reach(EndedCall::Reached::Holding);
        // The old prompt must have ended before the beep is asked for, so the stop is made here
        // and play() is told not to repeat it.
        stopAndWait();
        emit beepRequested();
        play(CallPhase::phHolding, true, PromptNames::Music, LineTexts::PlayingMusic, false);
        break;
    case LM_HOLD_MUSIC:
        // Idle while the old prompt stops, so that promptEnded() ignores its end. Under
        // phHoldMusic that end would post this very message again, which is how the music repeats.
        m_call.phase = CallPhase::phIdle;
        stopAndWait();
        play(CallPhase::phHoldMusic, true, PromptNames::Music, LineTexts::PlayingHoldingMusic,
             false);
        break;
    case LM_INVALID_PIN:
        invalidPin();
        break;
    case LM_CHECK_PIN:
        checkPin();
        break;
    case LM_RECORD_MESSAGE:
        recordMessage();
        break;
    case LM_SAVE_MESSAGE:
        saveMessage();
        break;
    case LM_STOP_RECORD:
        // Saving is not done here: the device's record-ready signal posts the message that saves.
        m_device->StopCapture();
        break;
    case LM_RECORD_CALL:
        recordCall();
        break;
    case LM_SAVE_CALL:
        saveCall();
        break;
    case LM_MODEM_READY:
        m_modemReady = true;
        break;
    case LM_WATCH_MEDIA:
        FaxReception(LineCall(*this)).watchMedia();
        break;
    case LM_RECEIVE_FAX:
        reach(EndedCall::Reached::Fax);
        FaxReception(LineCall(*this)).receiveFax();
        break;
    case LM_MAILBOX_PIN:
        reach(EndedCall::Reached::Options);
        RemoteVoiceMail(LineCall(*this)).pinEntered();
        break;
    case LM_PAGE:
        Paging(LineCall(*this)).dialPager();
        break;
    case LM_PAGE_CONNECTED:
        Paging(LineCall(*this)).pagedPersonAnswered();
        break;
    case LM_PAGE_KEY:
        Paging(LineCall(*this)).pagedPersonKey(argument);
        break;
    default:
        break;
    }
}

// --- Device events

void LineController::onTapiStatus(bool first, bool, quint32, quint32 message, quint32 param1,
                                  quint32, quint32) {
    // Kept for armAnswer(), which waits for the line to be reported idle.
    m_call.lastTapiState = m_device->CallState();
    // Media signals are no call states: a fax tone starts the reception and any other kind is
    // dropped, with no status text.
    if (message == Tapi::LineMonitorMedia) {
        if (param1 == Tapi::MediaG3Fax)
            post(LM_RECEIVE_FAX);
        return;
    }
    const int state = m_device->CallState();
    if (state == Tapi::StateConnected)
        m_call.dialAttempting = false;
    // The first signal of a call clears what the previous one left, so an old caller, PIN or queue
    // mark cannot be carried over.
    if (first) {
        if (!m_device->IsOutgoing()) {
            const QDateTime now = m_context.clock.currentDateTime();
            // Start and end are both set to now; endIncomingCall() fills in the real end and the
            // caller.
            m_incoming = EndedCall{m_lineNumber, {}, now, now, EndedCall::Reached::Ringing};
        }
        // The number itself is left in callerId; this flag tells callerOfCall() that it does not
        // belong to the new call.
        m_call.callerIdOfCall = false;
        m_call.callerRow = 0;
        m_call.callerCompany.clear();
        m_call.pinDigits.clear();
        m_call.wrongPins = 0;
        m_call.queCaller = false;
        m_call.answerArmed = false;
        post(LM_SHOW_STATUS, ST_NEW_CALL);
    } else if (state == Tapi::StateDisconnected &&
               (m_call.phase == CallPhase::phPaging || m_call.dialAttempting)) {
        // A page or dial attempt that was busy or not answered: the device makes its own
        // further attempts and ends with its failure event. A hang-up here would drop those
        // attempts, and for a page would page again at once, for ever while the pager is busy.
    } else if (state == Tapi::StateDisconnected) {
        // Neither a menu pause nor the PIN limit may move on a call whose caller has gone.
        m_timer.stop();
        m_timerSupportPin.stop();
        m_call.phase = CallPhase::phEnding;
        // A recording is finished and saved first; the hang-up follows the save.
        post(m_device->WaveState() == Tapi::WaveState::Recording ? LM_STOP_RECORD : LM_HANG_UP);
    } else if (state == Tapi::StateIdle && !m_call.dialling && m_line.autoAnswer &&
               m_device->EnableVoice() && !m_call.answerArmed &&
               m_call.phase == CallPhase::phEnding) {
        // An ended call whose line has gone idle without being armed gets a hang-up after the
        // delay. hangUp() then sets the phase to idle, so further idle signals do not start the
        // timer here again.
        m_timerCancelCall.start();
    } else if (m_line.msgPaging && m_call.mailWaiting && state == Tapi::StateConnected &&
               m_call.phase == CallPhase::phPaging) {
        post(LM_PAGE_CONNECTED);
    }
    post(LM_TAPI_STATUS, message, param1);
}

void LineController::onTapiConnect() {
    // During modem set-up the first connect is the modem's reply, not a caller, so no greeting is
    // played for it.
    if (m_line.configModem && !m_modemReady) {
        post(LM_MODEM_READY);
        return;
    }
    if (m_device->IsOutgoing())
        return;
    // Posted ahead of LM_CONNECTED, so watching for a fax begins before the greeting.
    if (m_line.acceptFaxes)
        post(LM_WATCH_MEDIA);
    post(LM_CONNECTED);
}

void LineController::onTapiFail() {
    m_call.dialAttempting = false;
    // Cancelled() tells a drop made by the line itself from a real failure. Only the failure ends
    // the call's phase, starts the call time-out and is reported as no connection.
    if (!m_device->Cancelled()) {
        startCallTimeout();
        m_timer.stop();
        m_timerSupportPin.stop();
        m_call.phase = CallPhase::phEnding;
        post(LM_SHOW_STATUS, ST_NO_CONNECTION);
    }
    // The line's own drop ahead of a page due (the hang-up that posts LM_PAGE, or the page's
    // own drop of an armed line) arrives once the page is dialling: arming then would wait
    // through the whole paged call and arm the line in the middle of the page's retries.
    const bool pageDue = m_device->Cancelled() && m_line.msgPaging && m_call.mailWaiting;
    if (m_line.autoAnswer && !m_call.answerArmed && m_device->EnableVoice() && !m_call.dialling &&
        !pageDue)
        post(LM_ARM_ANSWER);
}

// Follows the device's wave signals. Playing ends in promptEnded(); a finished recording goes to
// one of the two save messages.
void LineController::onTapiWaveNotify(int msg) {
    switch (msg) {
    case Tapi::WavePlayDone:
        m_call.playDone = true;
        promptEnded();
        break;
    case Tapi::WaveRecordReady:
        // A conversation stays a conversation however its recording ends: the caller's
        // hang-up, a dial or a transfer.
        post(m_call.recordingIsCall ? LM_SAVE_CALL : LM_SAVE_MESSAGE);
        break;
    case Tapi::WaveRecordClosed:
        // Only a message that ends the call re-arms the line: the recording ran out or the
        // call is ending. The operator's own stop (a transfer, hold music, a dial) and a
        // conversation's end leave a call that goes on; a re-arm timer would cut it off.
        if (m_call.phase == CallPhase::phRecording || m_call.phase == CallPhase::phSaving ||
            m_call.phase == CallPhase::phEnding)
            m_timerCancelCall.start();
        break;
    default:
        break;
    }
    // Only the two closed signals count as idle. A prompt that is done but not yet closed still
    // makes stopAndWait() wait, because the device has not let go of it.
    m_waveIdle = msg == Tapi::WavePlayClosed || msg == Tapi::WaveRecordClosed;
}

void LineController::onTapiCallerID(const QString &id, const QString &idName) {
    if (m_device->IsOutgoing())
        return;
    // With the fix on, the name part is joined to the number: "01234" and "567" give "01234567".
    m_call.callerId = m_line.cidFix ? id + idName : id;
    m_call.callerIdOfCall = true;
    post(LM_SHOW_STATUS, ST_INCOMING_CALL);
}

// Gives a key its meaning by the phase of the call; in a phase not listed it does nothing beyond
// stopping the pause. That happens first for any key, so the pause cannot run out while the key's
// message is still queued.
void LineController::onTapiDTMF(QChar digit, int) {
    m_timer.stop();
    if (digit.isNull() || digit == u' ')
        return;
    switch (m_call.phase) {
    case CallPhase::phMenu:
        if (isDigit(digit)) {
            m_call.optionDigit = digit;
            // With 2, the end of the interrupted prompt starts no new pause and a pause message
            // finds nothing to do.
            m_call.menuRound = 2;
            post(LM_OPTION, OptionMessageBase + digit.digitValue());
        } else if (digit == u'*') {
            m_call.menuRound = 2;
            post(LM_PLAY_OPTIONS);
        } else if (digit == u'#') {
            // Leads to the mailbox PIN at once, without a prompt; the digits of an earlier attempt
            // are cleared.
            m_call.menuRound = 2;
            m_call.mailboxPinDigits.clear();
            m_call.phase = CallPhase::phMailboxPin;
        }
        break;
    case CallPhase::phPinEntry:
        if (isDigit(digit)) {
            m_call.pinDigits += digit;
        } else if (digit == u'*') {
            // Stopped here, or the limit could still post an invalid PIN behind the check.
            m_timerSupportPin.stop();
            post(LM_CHECK_PIN);
        }
        break;
    case CallPhase::phHolding:
        if (digit == u'*' && m_line.acceptMsg) {
            // The phase changes with the key, not with the message, so a second star pressed
            // straight afterwards does not start a second recording.
            m_call.phase = CallPhase::phRecording;
            post(LM_RECORD_MESSAGE);
        }
        break;
    case CallPhase::phOutOfHours:
        if (digit == u'*' && m_line.acceptCallOutofHrs) {
            m_call.phase = CallPhase::phRecording;
            post(LM_RECORD_MESSAGE);
        } else if (digit == u'#') {
            m_call.mailboxPinDigits.clear();
            m_call.phase = CallPhase::phMailboxPin;
        }
        break;
    case CallPhase::phMailboxPin:
        // The hash is part of the entry here: after the opening hash, the keys 1 2 # 3 4 * hand
        // over "12#34".
        if (isDigit(digit) || digit == u'#')
            m_call.mailboxPinDigits += digit;
        else if (digit == u'*')
            post(LM_MAILBOX_PIN);
        break;
    case CallPhase::phPagePlayback:
        if (digit == u'*')
            post(LM_PAGE_KEY, PageKeyPlay);
        else if (digit == u'#')
            post(LM_PAGE_KEY, PageKeyCancel);
        break;
    default:
        break;
    }
}

// --- Status

void LineController::report(const QString &text) {
    m_context.output.lineStatus(m_lineNumber, text);
}

// Turns a status code into text at the moment the message is handled, so a caller's number or name
// is the one known by then. Nothing is sent while the program closes, and an empty text is
// dropped.
void LineController::showStatusCode(int code) {
    if (m_context.shared.isClosing())
        return;
    QString text;
    switch (code) {
    case ST_NEW_CALL:
        // A new call goes out as a notice with its direction instead of a line of text.
        m_context.output.newCallNotice(m_lineNumber, m_device->IsOutgoing() ? QStringLiteral("Out")
                                                                            : QStringLiteral("In"));
        return;
    case ST_INCOMING_CALL:
        text = LineTexts::IncomingCall + m_call.callerId;
        break;
    case ST_CALLER_NAME:
        text = m_call.callerCompany;
        break;
    default:
        text = fixedStatusText(code);
        break;
    }
    if (!text.isEmpty())
        report(text);
}

void LineController::showStatusText(const QString &text) {
    // The ringing text is kept out of the list, so repeated rings do not fill it.
    if (m_context.shared.isClosing() || text == LineTexts::Ringing)
        return;
    m_statusList.append(text);
    emit statusTextShown(text);
}

// Takes in a status event: its text is listed, and an incoming call also brings the caller's
// number and, if switched on, starts the lookup.
void LineController::statusArrived(const LineEvent &event) {
    if (m_context.shared.isClosing())
        return;
    showStatusText(event.text);
    if (event.kind != LineEvent::Kind::IncomingCall)
        return;
    m_call.callerId = event.callerId;
    if (m_line.autoCID) {
        // Cleared before the message is posted; left set from an earlier lookup, it would end the
        // wait below at once.
        m_call.lookupDone = false;
        post(LM_LOOKUP_CALLER);
        m_context.clock.waitUntil([this] { return m_call.lookupDone; });
        if (m_context.shared.isMainTerminal())
            post(LM_SHOW_STATUS, ST_CALLER_NAME);
    }
}

void LineController::clearStatusList() {
    m_statusList.clear();
    emit statusListCleared();
}

void LineController::tapiStatusText(quint32 message, quint32 param1) {
    const QString text = m_device->StatusText(message, param1);
    // The device's bare text is replaced by one with the number, such as "Dialing: 123".
    if (text == QLatin1String("Dialing..."))
        report(QStringLiteral("Dialing: ") + m_device->CurrentNumber());
    else if (!text.isEmpty())
        report(text);
}

// --- Arming and hanging up

void LineController::requestAutoAnswer() {
    if (m_context.shared.isClosing())
        return;
    if (m_device->EnableVoice())
        post(LM_ARM_ANSWER);
    else
        report(LineTexts::NoVoice);
}

// Makes the line ready for the next call. The armed mark is tested three times because both the
// pending events and the wait can let another handler arm the line meanwhile.
void LineController::armAnswer() {
    if (m_call.answerArmed)
        return;
    // Device events are delivered after the handler that caused them. A failure that our own
    // DropCall caused must reach onTapiFail before ArmAnswer clears the cancelled mark, or it
    // would count as a failed call on the freshly armed line.
    processPendingEvents();
    if (m_call.answerArmed)
        return;
    waitWithValve(
        [this] {
            return m_call.lastTapiState == Tapi::StateIdle ||
                   m_call.lastTapiState == Tapi::StateUnknown;
        },
        [this] { return m_device->CallState() == Tapi::StateIdle; });
    // An unknown state ends the wait too, but the line is left unarmed and the user is told.
    if (m_call.lastTapiState == Tapi::StateUnknown) {
        m_context.prompts.error(LineTexts::StateUnknown);
        return;
    }
    if (m_context.shared.isClosing() || m_call.answerArmed)
        return;
    m_device->ArmAnswer();
    m_call.answerArmed = true;
    m_call.phase = CallPhase::phIdle;
    // No timer of a finished call may act on the next one: a call time-out left by a failed
    // page would hang up the next caller before the answer.
    stopAllTimers();
    post(LM_SHOW_STATUS, ST_AUTO_ANSWER);
}

// Ends the call and leaves the line idle. The finished call is reported first, while its caller
// data still stands.
void LineController::hangUp() {
    endIncomingCall();
    stopAllTimers();
    m_call.answerArmed = false;
    m_call.dialAttempting = false;
    // Must follow stopAllTimers(), which would stop it again. If the line is not armed before the
    // delay is over, the hang-up is repeated. It is left out while dialling or with a page due,
    // since it would cut those off.
    if (!m_call.dialling && !m_call.mailWaiting)
        m_timerCancelCall.start();
    m_device->DropCall();
    m_call.phase = CallPhase::phIdle;
    // A message saved during the call is paged only now, when the line has been dropped and is
    // free to dial.
    if (m_line.msgPaging && m_call.mailWaiting)
        post(LM_PAGE);
}

// Also ends an out-of-hours call whose pause ran out. The phase is set before the stop, so the
// prompt's end cannot lead anywhere but to a hang-up.
void LineController::hangUpByOperator() {
    stopAllTimers();
    m_call.phase = CallPhase::phEnding;
    stopAndWait();
    post(LM_HANG_UP);
    post(LM_SHOW_STATUS, ST_HANGING_UP);
}

void LineController::startCallTimeout() {
    // A time-out of 0 minutes switches the timer off; it never fires.
    if (m_timerTimeout.interval() > 0)
        m_timerTimeout.start();
}

void LineController::stopAllTimers() {
    m_timer.stop();
    m_timerCancelCall.stop();
    m_timerSupportPin.stop();
    m_timerTimeout.stop();
}

bool LineController::anyTimerActive() const {
    return m_timer.isActive() || m_timerCancelCall.isActive() || m_timerSupportPin.isActive() ||
           m_timerTimeout.isActive();
}

// Stops what is playing or recording and returns once the device has closed it. onTapiWaveNotify()
// runs during the wait, so the phase and menu round must already be what the caller of this method
// wants that signal to see.
void LineController::stopAndWait() {
    const Tapi::WaveState state = m_device->WaveState();
    if (state == Tapi::WaveState::Playing)
        m_device->StopPrompt();
    else if (state == Tapi::WaveState::Recording)
        m_device->StopCapture();
    // If the closed signal never comes, the wait still ends when the device has been neither
    // playing nor recording for the whole valve time.
    waitWithValve([this] { return m_waveIdle; },
                  [this] {
                      return m_device->WaveState() != Tapi::WaveState::Playing &&
                             m_device->WaveState() != Tapi::WaveState::Recording;
                  });
}

// Waits until done() holds, or until valve() has held for ValveMs without a break. If the valve
// turns true at 1000, false at 4000 and true again at 6000, the wait ends at 11000. While neither
// holds there is no limit.
void LineController::waitWithValve(const std::function<bool()> &done,
                                   const std::function<bool()> &valve) {
    Clock &clock = m_context.clock;
    qint64 valveSince = -1;
    // A timer of its own, so a test clock has a moment to jump to while nothing happens.
    OneShotTimer guard(clock, [] {});
    clock.waitUntil([&] {
        if (done())
            return true;
        if (!valve()) {
            // A break starts the count again; -1 marks that no count is running.
            valveSince = -1;
            guard.stop();
            return false;
        }
        if (valveSince < 0)
            valveSince = clock.nowMs();
        // The time still to go: with the valve true since 1000 and the clock at 3000, 3000 ms are
        // left, and the guard is set to that.
        const qint64 left = ValveMs - (clock.nowMs() - valveSince);
        if (left <= 0)
            return true;
        if (!guard.isActive())
            guard.start(left);
        return false;
    });
}

// Delivers what is already posted, then what the system has waiting. Other handlers run inside
// this call, so the caller must check its state again afterwards.
void LineController::processPendingEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// --- Call flow

QString LineController::promptPath(const QString &name) const {
    return m_promptFiles.path(name);
}

void LineController::play(CallPhase phase, bool music, const QString &name,
                          const QString &statusText, bool stopFirst) {
    // Stopped while the old phase still stands. Callers that have already stopped the wave pass
    // false.
    if (stopFirst)
        stopAndWait();
    // Phase and music mark are set before playing starts, because promptEnded() chooses the next
    // step from them.
    m_call.musicPlaying = music;
    m_call.phase = phase;
    m_call.playDone = false;
    m_device->PlayPrompt(promptPath(name));
    if (!statusText.isEmpty())
        report(statusText);
}

bool LineController::inOfficeHours() {
    // Without a calendar the office counts as open at all hours.
    if (!m_context.officeCalendar)
        return true;
    return ::inOfficeHours(*m_context.officeCalendar, m_context.clock.currentDateTime());
}

// Begins an answered call: the time-out is started anew, pauses left from before are stopped, and
// the greeting or the out-of-hours prompt is played.
void LineController::connected() {
    reach(EndedCall::Reached::Greeting);
    m_call.phase = CallPhase::phIdle;
    // startCallTimeout() does nothing for an interval of 0, so a timer still running has to be
    // stopped separately.
    m_timerTimeout.stop();
    startCallTimeout();
    m_timer.stop();
    m_timerSupportPin.stop();
    m_timerCancelCall.stop();
    // No pause may act while the old wave is being stopped; the count begins at 0 after that.
    m_call.menuRound = 2;
    stopAndWait();
    m_call.menuRound = 0;
    if (inOfficeHours())
        play(CallPhase::phMenu, false, PromptNames::Greeting, LineTexts::PlayingGreeting, false);
    else
        play(CallPhase::phOutOfHours, false, PromptNames::OutOfHours, LineTexts::PlayingOutOfHours,
             false);
}

// Carries out a menu choice. The checks are in order of rank: the PIN for 2, the refusal for 9,
// then the busy prompt if messages come before music, and last the option's own prompt.
void LineController::option(int digit) {
    reach(EndedCall::Reached::Options);
    stopAndWait();
    m_call.messageFile = PromptNames::option(digit);
    // The digit is held to 0 to 9 to stay inside the list of texts.
    const QString statusText = m_terminal.optionMsgs[size_t(qBound(0, digit, 9))];
    if (digit == 2 && m_line.usePin) {
        m_call.pinDigits.clear();
        play(CallPhase::phPinEntry, false, PromptNames::PinRequest, LineTexts::PlayingPinRequest,
             false);
    } else if (digit == 9 && m_line.excludeCanvassCalls) {
        // Played as an ending call, so promptEnded() hangs up when the prompt is over.
        play(CallPhase::phEnding, false, PromptNames::NoCanvass, LineTexts::PlayingNoCanvass,
             false);
    } else if (m_line.acceptMsgBeforeMusic) {
        play(CallPhase::phHolding, false, PromptNames::Busy, LineTexts::PlayingBusy, false);
    } else {
        play(CallPhase::phHolding, false, m_call.messageFile, statusText, false);
    }
}

// Decides what follows a finished prompt. Some phases wait for a key, others post the next step at
// once; a phase not listed, such as idle, ends in silence, which is how a prompt is stopped
// without consequences.
void LineController::promptEnded() {
    switch (m_call.phase) {
    case CallPhase::phMenu:
        if (m_call.menuRound < 2)
            m_timer.start();
        break;
    case CallPhase::phPinEntry:
        // The time for the PIN counts from the end of the prompt; digits pressed during the prompt
        // are already collected.
        m_timerSupportPin.start();
        break;
    case CallPhase::phEnding:
        post(LM_HANG_UP);
        break;
    case CallPhase::phHolding:
        // Holding alternates between a spoken prompt and music. After speech, a caller who may
        // leave a message gets a pause to press the star, and a queued caller goes straight to
        // music. After music the very busy, busy or hold prompt follows, and the round begins
        // again.
        if (!m_call.musicPlaying) {
            if (m_line.acceptMsg && !m_call.queCaller) {
                m_call.menuRound = 1;
                m_timer.start();
            } else {
                post(LM_PLAY_MUSIC);
            }
        } else if (m_call.queCaller) {
            post(LM_VERY_BUSY);
        } else if (m_line.acceptMsg) {
            post(LM_BUSY_MESSAGE);
        } else {
            post(LM_PLAY_HOLD);
        }
        break;
    case CallPhase::phHoldMusic:
        post(LM_HOLD_MUSIC);
        break;
    case CallPhase::phOutOfHours:
        m_call.menuRound = 1;
        m_timer.start();
        break;
    default:
        break;
    }
}

// Moves on a caller who pressed nothing. With canvass calls excluded, the greeting ends, round 0
// becomes 1 and the no-selection prompt plays; its end starts a second pause, and round 1 then
// leads to music.
void LineController::fiveSecondsPassed() {
    m_timer.stop();
    switch (m_call.menuRound) {
    case 0:
        m_call.menuRound = 1;
        post(m_line.excludeCanvassCalls ? LM_NO_SELECTION : LM_PLAY_HOLD);
        break;
    case 1:
        if (m_call.phase == CallPhase::phOutOfHours)
            hangUpByOperator();
        else
            post(LM_PLAY_MUSIC);
        break;
    default:
        break;
    }
}

// --- Keypad: PIN filter

void LineController::checkPin() {
    ProspectsAccess *prospects = m_context.prospects;
    if (!prospects) {
        post(LM_INVALID_PIN);
        return;
    }
    // Its destructor runs on each way out below, exceptions included, so the message just posted
    // is handled before this method returns.
    struct PendingEvents {
        LineController *line;
        ~PendingEvents() { line->processPendingEvents(); }
    } pending{this};
    if (m_call.pinDigits.isEmpty()) {
        post(LM_INVALID_PIN);
        return;
    }
    // The search may fail (a damaged table): the error is the one the user sees, and the call
    // waits for the caller or the time-out.
    prospects->setBookmarkToCurrent();
    const std::optional<ProspectsAccess::Caller> found = prospects->findByPin(m_call.pinDigits);
    if (!found) {
        post(LM_INVALID_PIN);
        return;
    }
    prospects->showProspect(found->row);
    // A name already found for this caller is kept; the one found by PIN fills the gap when there
    // was none.
    if (m_call.callerCompany.isEmpty() || m_call.callerCompany == LineTexts::NoRecord) {
        m_call.callerCompany = found->company;
        m_call.callerRow = found->row;
        post(LM_SHOW_STATUS, ST_CALLER_NAME);
    }
    post(LM_PLAY_HOLD);
}

void LineController::invalidPin() {
    // The ending phase makes the hang-up follow this prompt, so the caller gets no second try in
    // the same call.
    play(CallPhase::phEnding, false, PromptNames::InvalidPin, LineTexts::PlayingInvalidPin);
}

void LineController::stopCallerTimers() {
    // The operator has taken over: the end of a pause or of the PIN entry must not move the
    // call on behind the operator's back (music on a call the operator has picked up).
    m_timer.stop();
    m_timerSupportPin.stop();
}

// Does for the operator what the caller's key would do, through the same option message. The phase
// is idle during the stop, so the interrupted prompt's end posts nothing that could compete with
// it.
void LineController::transferToOption(int digit) {
    reach(EndedCall::Reached::Transfer);
    stopCallerTimers();
    m_call.phase = CallPhase::phIdle;
    stopAndWait();
    m_call.phase = CallPhase::phMenu;
    post(LM_OPTION, OptionMessageBase + digit);
}

// --- Operator actions

void LineController::pickUpCall() {
    reach(EndedCall::Reached::Operator);
    stopCallerTimers();
    // Idle before the prompt is stopped, or its end would start a pause or music on the operator's
    // conversation. The call time-out is stopped as well, so that it cannot cut the conversation
    // short.
    m_call.phase = CallPhase::phIdle;
    m_timerTimeout.stop();
    if (m_device->WaveState() == Tapi::WaveState::Playing)
        m_device->StopPrompt();
    post(LM_SHOW_STATUS, ST_WAVE_STOPPED);
}

void LineController::startHoldMusic() {
    reach(EndedCall::Reached::Operator);
    stopCallerTimers();
    // The playing prompt is stopped when the message is handled; the call time-out is left as it
    // was.
    post(LM_HOLD_MUSIC);
}

void LineController::startCallRecording() {
    reach(EndedCall::Reached::Operator);
    stopCallerTimers();
    // A conversation being recorded is limited by the recording's own maximum length, not by the
    // call time-out.
    m_timerTimeout.stop();
    m_call.phase = CallPhase::phIdle;
    stopAndWait();
    post(LM_RECORD_CALL);
}

void LineController::stopCallRecording() {
    post(LM_STOP_RECORD);
}

// --- Recording

QString LineController::mailboxOf(QChar digit) const {
    // Key 3 gives mailbox 3; a 0, no key or any other character gives mailbox 0.
    const int d = isDigit(digit) && digit != u'0' ? digit.digitValue() : 0;
    return m_terminal.msgIn[size_t(d)];
}

void LineController::recordMessage() {
    stopAndWait();
    m_device->setMaxMsgLength(m_terminal.maxMsgLength);
    m_device->setTrimSeconds(m_terminal.trimSeconds);
    m_call.musicPlaying = false;
    // The number is taken now, so that a recording on another line that starts before this
    // one is saved cannot be saved under the same name.
    m_call.recordingNumber = m_context.shared.reserveMessageNumber();
    m_call.recordingIsCall = false;
    m_call.phase = CallPhase::phRecording;
    // Written into its mailbox as it is made, under the name it will be saved as, so a crash
    // keeps it; a mailbox that does not exist keeps it in memory until the save says so.
    const QString mailbox = mailboxOf(m_call.optionDigit);
    spoolNextCapture(QFileInfo(mailbox).isDir()
                         ? MessageFileNames::messageFile(mailbox, m_call.recordingNumber,
                                                         m_call.callerCompany, m_call.callerId)
                         : QString(),
                     m_call.optionDigit, false);
    m_device->StartCapture();
    report(LineTexts::RecordingMsg);
}

// Runs when the device has a finished message ready: it names the file, saves it, announces it
// and, with paging on, queues it.
void LineController::saveMessage() {
    // The operator may have moved the call on meanwhile (a transfer, a dial); that stays.
    if (m_call.phase == CallPhase::phRecording || m_call.phase == CallPhase::phEnding)
        m_call.phase = CallPhase::phSaving;
    m_call.currentMailbox = mailboxOf(m_call.optionDigit);
    m_call.musicPlaying = false;
    // Without the mailbox directory the message is not saved, announced or paged; the status line
    // tells why.
    if (!QFileInfo(m_call.currentMailbox).isDir()) {
        report(m_call.currentMailbox + LineTexts::NoMailboxDir);
        return;
    }
    const int number = m_call.recordingNumber;
    m_call.messageFile = MessageFileNames::messageFile(m_call.currentMailbox, number,
                                                       m_call.callerCompany, m_call.callerId);
    m_device->SaveCapture(m_call.messageFile);
    // Counted only once SaveCapture() has returned; an exception there skips this and everything
    // after it.
    reach(EndedCall::Reached::Message);
    report(LineTexts::SavingMsg + MessageFileNames::messageStem(m_call.currentMailbox, number));
    emit messageSaved(savedRecording(m_call.messageFile, m_call.optionDigit));
    if (m_line.msgPaging && m_pagingList) {
        m_pagingList->appendMessage(m_call.messageFile);
        // Makes the next hangUp() post the page, and keeps onTapiFail() from arming the line ahead
        // of it.
        m_call.mailWaiting = true;
    }
}

void LineController::recordCall() {
    stopAndWait();
    m_device->setTrimSeconds(CallRecordingTrimSeconds);
    m_device->setMaxMsgLength(CallRecordingMaxSeconds);
    m_call.recordingNumber = m_context.shared.reserveMessageNumber();
    m_call.recordingIsCall = true;
    m_call.phase = CallPhase::phRecordingCall;
    spoolNextCapture(
        QFileInfo(m_recCallDirectory).isDir()
            ? MessageFileNames::conversationFile(m_recCallDirectory, m_call.recordingNumber)
            : QString(),
        QChar(), true);
    m_device->StartCapture();
    report(LineTexts::RecordingCall);
}

void LineController::saveCall() {
    // A call that has ended stays ending, so that the recorder's close hangs it up; one the
    // operator has moved on (a transfer, a dial) keeps its phase.
    if (m_call.phase == CallPhase::phRecordingCall)
        m_call.phase = CallPhase::phSavingCall;
    const int number = m_call.recordingNumber;
    if (QFileInfo(m_recCallDirectory).isDir()) {
        const QString file = MessageFileNames::conversationFile(m_recCallDirectory, number);
        m_device->SaveCapture(file);
        showStatusText(LineTexts::SavingCall +
                       MessageFileNames::conversationStem(m_recCallDirectory, number));
        // A conversation belongs to no menu option, so a null character is passed.
        emit conversationSaved(savedRecording(file, QChar()));
    } else {
        showStatusText(m_recCallDirectory + LineTexts::NoRecCallDir);
    }
}

void LineController::spoolNextCapture(const QString &file, QChar option, bool conversation) {
    if (file.isEmpty())
        m_device->setCaptureSpool({}, {});
    else
        m_device->setCaptureSpool(
            file + WaveSpool::Suffix,
            RecordingRecovery::note(savedRecording(file, option), conversation));
}

SavedRecording LineController::savedRecording(const QString &file, QChar option) const {
    return SavedRecording{
        m_lineNumber, file, callerOfCall(), option, m_context.clock.currentDateTime(), QString()};
}

// Gives out only what is known of this very call: the number if it arrived during the call, and
// the company if a record was found. Row 0 means no record, and a text standing in the company
// field is then not passed on as a name.
CallerOfCall LineController::callerOfCall() const {
    const bool found = m_call.callerRow != 0;
    return CallerOfCall{m_call.callerIdOfCall ? m_call.callerId : QString(),
                        found ? m_call.callerCompany : QString(), m_call.callerRow};
}

// Records the furthest point of an incoming call. It only rises, so going back to the menu does
// not lower it; this relies on the order in which the Reached values are declared.
void LineController::reach(EndedCall::Reached reached) {
    if (m_incoming && reached > m_incoming->reached)
        m_incoming->reached = reached;
}

void LineController::endIncomingCall() {
    if (!m_incoming)
        return;
    // Copied and cleared before the signal goes out, so a repeated hang-up, even one caused by a
    // listener, cannot report the same call twice.
    EndedCall call = *m_incoming;
    m_incoming.reset();
    // Read at the end because the number and the company may arrive in the course of the call.
    call.caller = callerOfCall();
    call.endedAt = m_context.clock.currentDateTime();
    emit callEnded(call);
}

void LineController::faxReceptionEnded() {
    const ReceivedFaxFile received = m_device->receivedFax();
    // An empty name means the reception left no file, so nothing is announced.
    if (received.file.isEmpty())
        return;
    emit faxReceived(ReceivedFax{m_lineNumber, received.file, callerOfCall(), received.pages,
                                 m_context.clock.currentDateTime()});
}

// --- Caller lookup

void LineController::setCaller(const QString &company, bool queCaller) {
    m_call.callerCompany = company;
    // A queued caller hears the very busy prompt between the music and is not given the pause for
    // leaving a message.
    m_call.queCaller = queCaller;
}

void LineController::lookupCaller() {
    CallerIdentification(LineCall(*this)).automaticLookup();
}

void LineController::findCallerId() {
    CallerIdentification(LineCall(*this)).manualLookup();
}

// --- Dialling

void LineController::dialNumber(const QString &number) {
    reach(EndedCall::Reached::Operator);
    bool dialled = false;
    try {
        // An exception counts as not dialled: it is shown here and the signal below is not sent.
        dialled = Dialling(LineCall(*this)).dial(number);
    } catch (const std::exception &error) {
        m_context.prompts.error(QString::fromUtf8(error.what()));
    }
    if (dialled)
        emit numberDialled();
}

bool LineController::reloadSettings() {
    const QString &base = m_context.baseDirectory;
    TerminalSettings terminal = TerminalSettings::defaults(base);
    LineSettings line;
    try {
        const SettingsView view = m_context.settings.open(TopKey::SoftwareQuillmere);
        terminal.loadDialAndRecording(view);
        terminal.loadFaxPath(view, base);
        terminal.loadCallerLookup(view);
        terminal.loadMailboxes(view, base);
        terminal.loadOptionMessages(view);
        line = LineSettings::load(view, m_lineNumber);
    } catch (const SettingsError &error) {
        m_context.prompts.error(error.text());
        return false;
    }
    // The devices and the role are the start's: a change there needs a new start.
    terminal.server = m_terminal.server;
    terminal.lineDevices = m_terminal.lineDevices;
    m_terminal = std::move(terminal);
    m_device->setMaxAttempts(m_terminal.dialAttempts);
    m_device->setRetryWait(m_terminal.retryWait);
    m_device->setMaxMsgLength(m_terminal.maxMsgLength);
    m_device->setSilenceThreshold(m_terminal.silenceThreshold);
    m_device->setTrimSeconds(m_terminal.trimSeconds);
    takeOverLineSettings(line);
    return true;
}

void LineController::takeOverLineSettings(const LineSettings &values) {
    // The time-out timer keeps the interval it was given at creation, and the modem is
    // configured only when the line is created: a switch taken now would take the next
    // caller's connect for the modem's reply.
    const bool configModem = m_line.configModem;
    m_line = values;
    m_line.configModem = configModem;
    // The device holds its own copy of the ring count, so it must be told; the answering, PIN and
    // message switches are read from m_line when they are needed.
    m_device->setAnswerOnRing(m_line.ring);
}
