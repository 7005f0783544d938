#include "shell/Switchboard.h"

#include "common/Clock.h"
#include "common/UserPrompts.h"
#include "config/SettingsError.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "config/TerminalSettings.h"
#include "line/DeviceRegistry.h"
#include "line/FaxRecovery.h"
#include "line/LineController.h"
#include "line/RecordingRecovery.h"
#include "line/TelephonyDevice.h"
#include "shell/TerminalMessage.h"
#include "shell/TerminalMessageRouter.h"
#include "sip/SipDevice.h"

#include <QDir>
#include <QSysInfo>
#include <algorithm>
#include <exception>

// Members are initialised in the order of their declaration, so m_context is filled before
// m_pinGuard reads from it. The parameter has been moved from by then and must not be used. The
// context holds references, so the objects behind them must outlive the switchboard.
Switchboard::Switchboard(Context context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_pinGuard(m_context.settings, m_context.clock) {
    m_state.setBaseDirectory(m_context.baseDirectory);
}

Switchboard::~Switchboard() {
    if (m_beatTimer)
        m_context.clock.cancelTimer(m_beatTimer);
}

bool Switchboard::start() {
    try {
        m_state.loadAtFirstShow(m_context.settings);
    } catch (const SettingsError &e) {
        m_context.prompts.error(e.text());
        return false;
    }
    // A hand-edited count beyond the line numbers would make windows whose status never
    // arrives: the terminal opens the lines it can and says so.
    const int stored = m_state.LineCount();
    const int lines = std::clamp(stored, 0, TerminalSettings::MaxLines);
    if (lines != stored) {
        m_state.setLineCount(lines);
        m_context.prompts.information(
            QStringLiteral("The setting Lines is %1, but a terminal has 0 to %2 lines. %3 lines "
                           "are opened.")
                .arg(stored)
                .arg(TerminalSettings::MaxLines)
                .arg(lines));
    }
    const bool main = m_state.IsMainTerminal();
    m_router = std::make_unique<TerminalMessageRouter>(main, *this, m_context.sender);
    m_startedAt = m_context.clock.currentDateTime();
    if (!main) {
        send(TerminalMessages::encode(LineCountRequest{}));
        sayPresence();
    } else if (m_context.heartbeatMs > 0) {
        m_beatTimer = m_context.clock.startTimer(m_context.heartbeatMs, [this] { beat(); });
    }
    return true;
}

void Switchboard::beat() {
    m_beatTimer = m_context.clock.startTimer(m_context.heartbeatMs, [this] { beat(); });
    if (m_state.IsClosing())
        return;
    // What was sent, not the lists: a status on its way back to this terminal is already in
    // front of the heartbeat at every receiver.
    QStringList digests;
    for (const auto &sent : m_lastSent)
        digests << TerminalMessages::statusDigest(sent);
    send(TerminalMessages::encode(Heartbeat{.digests = digests.join(u' ')}));
}

void Switchboard::sayPresence() {
    if (m_context.heartbeatMs <= 0)
        return;
    m_beatTimer = m_context.clock.startTimer(10 * m_context.heartbeatMs, [this] { sayPresence(); });
    const QString name =
        m_context.terminalName.isEmpty() ? QSysInfo::machineHostName() : m_context.terminalName;
    send(TerminalMessages::encode(WorkstationPresence{.name = name}));
}

QString Switchboard::networkStatusText() const {
    if (!started() || m_state.IsMainTerminal() || m_context.heartbeatMs <= 0)
        return {};
    const QDateTime now = m_context.clock.currentDateTime();
    if (m_mainLastHeard.isValid() && m_mainLastHeard.msecsTo(now) < 3 * m_context.heartbeatMs)
        return {};
    const QDateTime since = m_mainLastHeard.isValid() ? m_mainLastHeard : m_startedAt;
    return QStringLiteral("Main terminal not heard since ") +
           since.toString(QStringLiteral("hh:mm"));
}

void Switchboard::mainTerminalHeard() {
    m_mainLastHeard = m_context.clock.currentDateTime();
}

void Switchboard::heartbeatArrived(const QString &digests) {
    const QStringList lines = digests.split(u' ', Qt::SkipEmptyParts);
    for (int k = 1; k <= std::min(int(lines.size()), openLineCount()); ++k) {
        const QString &theirs = lines[k - 1];
        // An empty list on the main terminal has nothing to send back.
        if (theirs == QLatin1String("-") ||
            theirs == TerminalMessages::statusDigest(lastStatusText(k)))
            continue;
        m_awaitingStatus[std::size_t(k - 1)] = true;
        m_resyncing[std::size_t(k - 1)] = true;
        send(TerminalMessages::encode(StatusRequest{.line = k}));
    }
}

void Switchboard::workstationHeard(const QString &name) {
    m_workstations.insert(name, m_context.clock.currentDateTime());
}

void Switchboard::awaitLineCount() {
    if (!started() || m_state.IsMainTerminal())
        return;
    // The reply is handled inside this wait; it ends on the reply or after 6 seconds.
    bool timedOut = false;
    // The callback writes to a local variable, so the timer has to be cancelled before this method
    // returns.
    const Clock::TimerId timer = m_context.clock.startTimer(TerminalState::LineCountWaitMs,
                                                            [&timedOut] { timedOut = true; });
    m_context.clock.waitUntil([&] { return m_state.lineCountReceived() || timedOut; });
    m_context.clock.cancelTimer(timer);
    // The reply is tested, not the timeout, so a count that arrives together with the timeout
    // still counts as received.
    if (!m_state.lineCountReceived())
        m_context.prompts.information(QStringLiteral("ERROR! No Reply fom main Terminal"));
}

LineController &Switchboard::openLine(int line) {
    const bool main = m_state.IsMainTerminal();
    QString deviceName;
    if (main) {
        try {
            deviceName = m_context.settings.readText(
                TopKey::SoftwareQuillmere, SettingsNames::TapiKey, SettingsNames::lineDevice(line));
        } catch (const SettingsError &) {
            // The controller reads the value again and shows the error.
        }
    }
    std::unique_ptr<TelephonyDevice> device = m_context.devices.create(deviceName, m_context.clock);
    if (!device)
        device = m_context.devices.create(QString(), m_context.clock);
    // A workstation has no device of its own: none is selected, and its caption names none.
    if (!main)
        device->setSelectedDevice(QString());
    if (auto *sip = qobject_cast<SipDevice *>(device.get()))
        sip->setLineNumber(line);
    LineContext lineContext{.clock = m_context.clock,
                            .prompts = m_context.prompts,
                            .shared = m_state.shared(),
                            .output = *this,
                            .settings = m_context.settings,
                            .baseDirectory = m_context.baseDirectory,
                            .officeCalendar = m_context.officeCalendar,
                            .prospects = m_context.prospects,
                            .pinGuard = nullptr};
    m_lines.push_back(std::make_unique<LineController>(line, std::move(device), lineContext));
    m_awaitingStatus.push_back(false);
    m_resyncing.push_back(false);
    m_lastSent.emplace_back();
    LineController &controller = *m_lines.back();
    connect(&controller, &LineController::messageSaved, this, &Switchboard::messageSaved);
    connect(&controller, &LineController::conversationSaved, this, &Switchboard::conversationSaved);
    connect(&controller, &LineController::faxReceived, this, &Switchboard::faxReceived);
    connect(&controller, &LineController::callEnded, this, &Switchboard::callEnded);
    connect(&controller, &LineController::callerPoppedUp, this, &Switchboard::callerPoppedUp);
    // The line exists and is listed while its creation waits (modem set-up, arming).
    emit lineOpened(line);
    controller.create();
    if (!main) {
        m_awaitingStatus.back() = true;
        send(TerminalMessages::encode(StatusRequest{line}));
    }
    return controller;
}

int Switchboard::recoverAfterInterruption() {
    if (!started() || !m_state.IsMainTerminal())
        return 0;
    QStringList directories;
    TerminalSettings terminal = TerminalSettings::defaults(m_context.baseDirectory);
    try {
        terminal = TerminalSettings::load(m_context.settings, m_context.baseDirectory);
        for (const QString &box : terminal.msgIn)
            directories.append(box);
    } catch (const SettingsError &) {
        // The lines show the error; the default folders are still looked at.
        directories.append(terminal.msgIn[0]);
    }
    directories.append(m_context.baseDirectory + QStringLiteral("/RecCall"));
    QStringList problems;
    const QList<RecordingRecovery::Recovered> kept =
        RecordingRecovery::recover(directories, problems);
    for (const QString &problem : problems)
        m_context.prompts.error(QStringLiteral("An unfinished recording could not be repaired: ") +
                                problem);
    for (const RecordingRecovery::Recovered &r : kept) {
        if (r.number > m_state.RecMsgNo()) {
            m_state.setRecMsgNo(r.number);
            try {
                m_state.storeRecMsgNo(m_context.settings);
            } catch (const SettingsError &e) {
                m_context.prompts.error(e.text());
            }
        }
        m_context.prompts.information(QStringLiteral("%1: %2").arg(
            QDir::toNativeSeparators(r.recording.file), r.recording.note));
        if (r.conversation)
            emit conversationSaved(r.recording);
        else
            emit messageSaved(r.recording);
    }
    QStringList faxProblems;
    const QList<FaxRecovery::Recovered> faxes = FaxRecovery::recover(terminal.faxPath, faxProblems);
    for (const QString &problem : faxProblems)
        m_context.prompts.error(QStringLiteral("An unfinished fax could not be kept: ") + problem);
    for (const FaxRecovery::Recovered &fax : faxes) {
        m_context.prompts.information(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fax.file), fax.status));
        emit faxReceived(ReceivedFax{0, fax.file, {}, fax.pages, fax.receivedAt});
    }
    return int(kept.size() + faxes.size());
}

void Switchboard::openLines() {
    for (int k = openLineCount() + 1; k <= m_state.LineCount(); ++k)
        openLine(k);
}

LineController *Switchboard::line(int k) const {
    // Checked before the cast below, where a k of 0 would wrap to a huge index.
    if (k < 1 || k > openLineCount())
        return nullptr;
    return m_lines[std::size_t(k - 1)].get();
}

void Switchboard::receive(const QString &text) {
    if (m_router)
        m_router->dispatch(text);
}

bool Switchboard::mayClose() {
    // Only a started main terminal has anything to check; a workstation may always close.
    if (!m_state.IsMainTerminal() || !started())
        return true;
    try {
        m_state.storeRecMsgNo(m_context.settings);
    } catch (const SettingsError &e) {
        // A failed store is shown but does not hold the close.
        m_context.prompts.error(e.text());
    }
    for (const auto &line : m_lines) {
        try {
            TelephonyDevice &device = line->device();
            if (device.WaveState() == Tapi::WaveState::Playing)
                device.StopPrompt();
            if (device.CallState() != Tapi::StateIdle) {
                LineSettings settings = line->lineSettings();
                settings.autoAnswer = false; // in memory only; the stored setting stays
                // Handed over before the call is dropped, so the line is already set not to answer
                // when it becomes free.
                line->takeOverLineSettings(settings);
                device.DropCall();
                return false;
            }
        } catch (const std::exception &) {
            // A line that cannot be examined does not hold the program open.
        }
    }
    return true;
}

int Switchboard::linesInCall() const {
    int calls = 0;
    for (const auto &line : m_lines)
        if (line->device().CallState() != Tapi::StateIdle)
            ++calls;
    return calls;
}

QList<int> Switchboard::busyLines() const {
    QList<int> busy;
    for (std::size_t k = 0; k < m_lines.size(); ++k)
        if (m_lines[k]->device().CallState() != Tapi::StateIdle)
            busy.append(int(k) + 1);
    return busy;
}

void Switchboard::hangUpAll(qint64 waitMs) {
    for (const int k : busyLines()) {
        LineController &line = *m_lines[std::size_t(k - 1)];
        LineSettings settings = line.lineSettings();
        settings.autoAnswer = false;
        line.takeOverLineSettings(settings);
        // The call is ending before its prompt stops, so the prompt's end starts nothing new.
        line.hangUpByOperator();
    }
    m_context.clock.waitUntil([this] { return linesInCall() == 0; }, waitMs);
}

QString Switchboard::close() {
    m_state.setClosing();
    return m_state.appendClosingLine(m_context.clock.currentDateTime());
}

// --- Terminal messages that reach this terminal.

void Switchboard::RequestAutoAnswer(int line) {
    this->line(line)->requestAutoAnswer();
}
void Switchboard::HangUpByOperator(int line) {
    this->line(line)->hangUpByOperator();
}
void Switchboard::dialNumber(int line, const QString &number) {
    // The line counts the call in CallsDialled once it is dialled.
    this->line(line)->dialNumber(number);
}
void Switchboard::PickUpCall(int line) {
    LineController *controller = this->line(line);
    controller->pickUpCall();
    // A SIP line whose account names an operator hands the caller to the operator's phone;
    // without one, the operator talks with the caller through this terminal's headset.
    auto *sip = qobject_cast<SipDevice *>(&controller->device());
    if (sip && !sip->transferToOperator() && sip->line() == SipDevice::Line::Connected) {
        try {
            sip->pickUpOnHeadset();
        } catch (const TelephonyError &e) {
            m_context.prompts.error(e.text());
        }
    }
}
void Switchboard::StartHoldMusic(int line) {
    this->line(line)->startHoldMusic();
}
void Switchboard::TransferToOption2(int line) {
    this->line(line)->transferToOption2();
}
void Switchboard::TransferToOption9(int line) {
    this->line(line)->transferToOption9();
}
void Switchboard::StartCallRecording(int line) {
    this->line(line)->startCallRecording();
}
void Switchboard::StopCallRecording(int line) {
    this->line(line)->stopCallRecording();
}
void Switchboard::ShowStatusText(int line, const QString &text) {
    this->line(line)->statusArrived(LineEvent::decode(text));
}
std::optional<QString> Switchboard::lastStatusText(int line) const {
    const QStringList list = this->line(line)->statusList();
    if (list.isEmpty())
        return std::nullopt;
    return list.last();
}
bool Switchboard::AwaitingStatus(int line) const {
    return m_awaitingStatus[std::size_t(line - 1)];
}
void Switchboard::acceptStatusReply(int line, const QString &text) {
    if (m_resyncing[std::size_t(line - 1)])
        this->line(line)->clearStatusList();
    this->line(line)->showStatusText(text);
    m_awaitingStatus[std::size_t(line - 1)] = false;
    m_resyncing[std::size_t(line - 1)] = false;
}
void Switchboard::clearStatusList(int line) {
    this->line(line)->clearStatusList();
}

// --- What the lines send.

void Switchboard::send(const QString &text) {
    m_context.sender.sendTerminalMessage(text);
}

void Switchboard::lineStatus(int lineNumber, const QString &text) {
    if (lineNumber >= 1 && lineNumber <= int(m_lastSent.size()))
        m_lastSent[std::size_t(lineNumber - 1)] = text;
    send(TerminalMessages::encode(LineStatus{lineNumber, text}));
}

void Switchboard::newCallNotice(int lineNumber, const QString &direction) {
    if (lineNumber >= 1 && lineNumber <= int(m_lastSent.size()))
        m_lastSent[std::size_t(lineNumber - 1)].reset();
    send(TerminalMessages::encode(NewCallNotice{lineNumber, direction}));
}

// --- The operator's commands.

void Switchboard::hangUp(int line) {
    // The commands from here on only send; no controller is touched, even on the main terminal.
    // Mind the letter case: transferToOption2 sends the command, while TransferToOption2 acts on
    // the line.
    send(TerminalMessages::encode(HangUpCommand{line}));
}
void Switchboard::armAnswer(int line) {
    send(TerminalMessages::encode(ArmAnswerCommand{line}));
}
void Switchboard::pickUp(int line) {
    // Picking up travels as the stop-wave command.
    send(TerminalMessages::encode(StopWaveCommand{line}));
}
void Switchboard::holdMusic(int line) {
    send(TerminalMessages::encode(HoldMusicCommand{line}));
}
void Switchboard::transferToOption2(int line) {
    send(TerminalMessages::encode(TransferOption2Command{line}));
}
void Switchboard::transferToOption9(int line) {
    send(TerminalMessages::encode(TransferOption9Command{line}));
}
void Switchboard::recordCall(int line) {
    send(TerminalMessages::encode(RecordCallCommand{line}));
}
void Switchboard::stopRecording(int line) {
    send(TerminalMessages::encode(StopRecordCommand{line}));
}
void Switchboard::dial(int line, const QString &number) {
    // Nothing is dialled here; dialNumber() is the method that tells the line to dial.
    send(TerminalMessages::encode(DialCommand{line, number}));
}

int Switchboard::reloadSettings() {
    int reloaded = 0;
    for (int k = 1; k <= openLineCount(); ++k)
        if (line(k)->reloadSettings())
            ++reloaded;
    return reloaded;
}
