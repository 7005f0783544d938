#include "preview/CallPreview.h"

#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "line/LineController.h"
#include "line/LineShared.h"
#include "line/LoopbackLineOutput.h"
#include "line/ProspectsAccess.h"
#include "line/SimulatedDevice.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Nobody is there to answer the line's messages during a preview: each becomes a step;
// questions take the negative answer.
class StepPrompts final : public UserPrompts {
public:
    explicit StepPrompts(std::function<void(const QString &)> told)
        : m_told(std::move(told)) {}
    void information(const QString &text) override { m_told(text); }
    void error(const QString &text) override { m_told(text); }
    Answer askYesNo(const QString &text) override {
        m_told(text);
        return Answer::No;
    }
    Answer askOkCancel(const QString &text) override {
        m_told(text);
        return Answer::Cancel;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    void setBusy(bool) override {}

private:
    std::function<void(const QString &)> m_told;
};

// The prospects as a preview uses them: the PIN and caller searches reach the table, but the
// prospects window neither moves nor sets its bookmark.
class SearchOnlyProspects final : public ProspectsAccess {
public:
    explicit SearchOnlyProspects(ProspectsAccess &prospects)
        : m_prospects(prospects) {}
    std::optional<Caller> findByTelephone(const QString &digits) override {
        return m_prospects.findByTelephone(digits);
    }
    std::optional<Caller> findByPin(const QString &pin) override {
        return m_prospects.findByPin(pin);
    }
    std::optional<Nearest> nearestByTelephone(const QString &digits) override {
        return m_prospects.nearestByTelephone(digits);
    }
    void setBookmarkToCurrent() override {}
    void showProspect(qint64) override {}

private:
    ProspectsAccess &m_prospects;
};

// A pause shorter than this between two prompts is the line's own turnaround, not a wait.
constexpr qint64 SilenceFromMs = 1000;
// The clock's step while the call runs; timers fire at their own times within it.
constexpr qint64 StepMs = 100;
// How long the line may take to get ready, and to settle after the call.
constexpr qint64 ReadyLimitMs = 30000;
// A line silent this long after the last prompt waits for a key that the preview will not
// press; the caller gives up.
constexpr qint64 SilenceLimitMs = 60000;

// Watches the simulated line and its controller and writes down the call's steps.
class StepRecorder final {
public:
    StepRecorder(ManualClock &clock, SimulatedDevice &device, LineController &line,
                 CallPreview::Result &result, int maxPrompts)
        : m_clock(clock)
        , m_device(device)
        , m_line(line)
        , m_result(result)
        , m_maxPrompts(maxPrompts) {}

    void start() {
        m_recording = true;
        m_startMs = m_clock.nowMs();
    }
    void stop() { m_recording = false; }
    // The call ended, or the preview has heard enough of it.
    bool ended() const { return m_ended; }
    bool full() const { return m_full; }
    bool firstPromptDone() const { return m_prompts > 0 && m_playing < 0; }
    // Since the last prompt ended (or the line answered); 0 while one plays.
    qint64 silentMs() const { return m_playing >= 0 ? 0 : m_clock.nowMs() - m_lastSoundEndMs; }

    // The last step, after the silence that led to it.
    void end(const QString &text) {
        if (!m_recording || m_ended)
            return;
        if (m_playing >= 0)
            endPrompt();
        else if (m_result.answered)
            addSilence();
        add(PreviewStep::Kind::End, text);
        m_ended = true;
    }

    void add(PreviewStep::Kind kind, const QString &text, const QString &file = {}) {
        if (!m_recording || m_ended)
            return;
        PreviewStep step;
        step.kind = kind;
        step.atMs = m_clock.nowMs() - m_startMs;
        step.text = text;
        step.file = file;
        m_result.steps.append(step);
    }

    // The line's device changed: a ring, the answer, a prompt's start or end, the call's end.
    void deviceChanged() {
        if (!m_recording || m_ended)
            return;
        const int rings = m_device.caller().rings();
        if (!m_result.answered && rings > m_rings) {
            m_rings = rings;
            add(PreviewStep::Kind::Ring, QStringLiteral("Ring %1").arg(rings));
        }
        const SimulatedDevice::Line state = m_device.line();
        if (!m_result.answered && state == SimulatedDevice::Line::Connected) {
            m_result.answered = true;
            add(PreviewStep::Kind::Answer, QStringLiteral("The line answers"));
            m_lastSoundEndMs = m_clock.nowMs();
        }
        const QString prompt = m_device.playingPrompt();
        if (m_playing >= 0 && prompt != m_playingFile)
            endPrompt();
        if (m_playing < 0 && !prompt.isEmpty())
            startPrompt(prompt);
        if (m_result.answered && state != SimulatedDevice::Line::Connected)
            end(QStringLiteral("The call ends"));
    }

    // A status text the line shows: the caller lookup's result, a prompt's text, or a decision.
    void statusShown(const QString &text) {
        if (!m_recording)
            return;
        // What the line shows as it ends the call ("Hanging Up") comes just after the end.
        if (m_ended) {
            if (!m_full && m_result.steps.last().atMs == m_clock.nowMs() - m_startMs) {
                PreviewStep step = m_result.steps.last();
                step.kind = PreviewStep::Kind::Decision;
                step.text = text;
                m_result.steps.insert(m_result.steps.size() - 1, step);
            }
            return;
        }
        const QString company = m_line.callerCompany();
        if (text.startsWith(LineTexts::IncomingCall) || text == LineTexts::NoRecord ||
            text.startsWith(LineTexts::NearestPrefix) || (!company.isEmpty() && text == company)) {
            add(PreviewStep::Kind::Caller, text);
            return;
        }
        // A prompt's text is reported right after the prompt starts.
        if (m_playing >= 0 && m_result.steps[m_playing].text.isEmpty() && isPromptText(text)) {
            m_result.steps[m_playing].text = text;
            return;
        }
        add(PreviewStep::Kind::Decision, text);
    }

private:
    // The texts the line reports while a prompt plays: the fixed ones and the options' own.
    bool isPromptText(const QString &text) const {
        static const QStringList fixed{
            LineTexts::PlayingGreeting,     LineTexts::PlayingOutOfHours,
            LineTexts::PlayingOptions,      LineTexts::PlayingNoSelection,
            LineTexts::PlayingHold,         LineTexts::PlayingBusy,
            LineTexts::PlayingVeryBusy,     LineTexts::PlayingMusic,
            LineTexts::PlayingHoldingMusic, LineTexts::PlayingPinRequest,
            LineTexts::PlayingNoCanvass,    LineTexts::PlayingInvalidPin};
        const auto &options = m_line.terminalSettings().optionMsgs;
        return fixed.contains(text) ||
               std::find(options.begin(), options.end(), text) != options.end();
    }
    void addSilence() {
        const qint64 gap = m_clock.nowMs() - m_lastSoundEndMs;
        if (gap < SilenceFromMs)
            return;
        add(PreviewStep::Kind::Silence,
            QStringLiteral("%1 s without a sound").arg((gap + 500) / 1000));
        m_result.steps.last().atMs -= gap;
        m_result.steps.last().durationMs = gap;
    }
    void startPrompt(const QString &file) {
        // Enough has been heard: the preview's caller hangs up as the next prompt begins.
        if (m_prompts >= m_maxPrompts) {
            m_full = true;
            end(QStringLiteral("The caller hangs up"));
            return;
        }
        addSilence();
        // The phase the line set before it played its first prompt says how it took the call.
        if (m_prompts == 0) {
            const CallPhase phase = m_line.phase();
            if (phase == CallPhase::phMenu || phase == CallPhase::phOutOfHours)
                m_result.officeOpen = phase == CallPhase::phMenu;
        }
        add(PreviewStep::Kind::Prompt, {}, file);
        m_playing = int(m_result.steps.size()) - 1;
        m_playingFile = file;
        m_playStartMs = m_clock.nowMs();
        ++m_prompts;
    }
    void endPrompt() {
        m_result.steps[m_playing].durationMs = m_clock.nowMs() - m_playStartMs;
        m_playing = -1;
        m_playingFile.clear();
        m_lastSoundEndMs = m_clock.nowMs();
    }

    ManualClock &m_clock;
    SimulatedDevice &m_device;
    LineController &m_line;
    CallPreview::Result &m_result;
    const int m_maxPrompts;
    bool m_recording = false;
    bool m_ended = false;
    bool m_full = false;
    qint64 m_startMs = 0;
    int m_rings = 0;
    int m_prompts = 0;
    // The step of the prompt playing now; -1 when none plays.
    int m_playing = -1;
    QString m_playingFile;
    qint64 m_playStartMs = 0;
    qint64 m_lastSoundEndMs = 0;
};

// Moves the clock until `done` holds or `limitMs` has passed; true when done.
bool runUntil(ManualClock &clock, const std::function<bool()> &done, qint64 limitMs) {
    const qint64 end = clock.nowMs() + limitMs;
    while (!done()) {
        if (clock.nowMs() >= end)
            return false;
        clock.advance(StepMs);
    }
    return true;
}

} // namespace

CallPreview::Result CallPreview::run(const Profile &profile, const Call &call, int maxPrompts) {
    Result result;
    ManualClock clock(call.at);
    StepRecorder *recorder = nullptr;
    QStringList toldBeforeCall;
    StepPrompts prompts([&](const QString &text) {
        if (recorder)
            recorder->add(PreviewStep::Kind::Error, text);
        else
            toldBeforeCall.append(text);
    });
    LineShared shared;
    shared.setMainTerminal(true);
    LoopbackLineOutput output;
    std::optional<SearchOnlyProspects> prospects;
    if (profile.prospects)
        prospects.emplace(*profile.prospects);
    LineContext context{.clock = clock,
                        .prompts = prompts,
                        .shared = shared,
                        .output = output,
                        .settings = profile.settings,
                        .baseDirectory = profile.baseDirectory,
                        .officeCalendar = profile.officeCalendar,
                        .prospects = prospects ? &*prospects : nullptr,
                        .pinGuard = nullptr};
    auto owned = std::make_unique<SimulatedDevice>(clock);
    SimulatedDevice &device = *owned;
    LineController line(call.line, std::move(owned), context);
    output.addLine(&line);
    StepRecorder steps(clock, device, line, result, maxPrompts);
    // Undone before the recorder goes, so the line's own ending tells it nothing.
    struct Connections {
        QList<QMetaObject::Connection> list;
        ~Connections() {
            for (const QMetaObject::Connection &c : std::as_const(list))
                QObject::disconnect(c);
        }
    } connections;
    connections.list
        << QObject::connect(&device.caller(), &SimulatedCaller::changed,
                            [&steps] { steps.deviceChanged(); })
        // The answering ring is told before the line changes, while it still counts as a ring.
        << QObject::connect(&device.caller(), &SimulatedCaller::heard,
                            [&steps] { steps.deviceChanged(); })
        << QObject::connect(&line, &LineController::statusTextShown,
                            [&steps](const QString &text) { steps.statusShown(text); });

    // The line as the program starts it; one whose answering is off is armed as the
    // operator's "Auto Answer" arms it, since the caller is to be heard.
    line.create();
    const auto armed = [&] {
        return line.answerArmed() && device.line() == SimulatedDevice::Line::Armed;
    };
    if (!runUntil(clock, armed, ReadyLimitMs)) {
        line.requestAutoAnswer();
        runUntil(clock, armed, ReadyLimitMs);
    }
    recorder = &steps;
    steps.start();
    for (const QString &text : std::as_const(toldBeforeCall))
        steps.add(PreviewStep::Kind::Error, text);
    if (!armed()) {
        steps.add(PreviewStep::Kind::End, QStringLiteral("The line cannot answer"));
        return result;
    }

    clock.setDateTime(call.at);
    device.caller().ring(call.callerId);
    bool keyPressed = call.key.isNull();
    const qint64 callStart = clock.nowMs();
    runUntil(
        clock,
        [&] {
            if (steps.ended())
                return true;
            if (!result.answered)
                return clock.nowMs() - callStart >= AnswerLimitMs;
            if (!keyPressed && steps.firstPromptDone()) {
                keyPressed = true;
                steps.add(PreviewStep::Kind::Key,
                          QStringLiteral("The caller presses %1").arg(call.key));
                device.caller().pressKey(call.key);
            }
            return steps.silentMs() >= SilenceLimitMs;
        },
        CallLimitMs);
    result.company = line.callerCompany();
    result.queCaller = line.queCaller();
    const bool lineEnded = steps.ended() && !steps.full();
    result.cutShort = result.answered && !lineEnded;
    if (!steps.ended())
        steps.end(result.answered ? QStringLiteral("The caller hangs up")
                                  : QStringLiteral("Nobody answers"));
    // The call is over for the preview; the line ends it as it would and is armed again.
    steps.stop();
    recorder = nullptr;
    device.caller().hangUp();
    runUntil(clock, armed, ReadyLimitMs);
    return result;
}
