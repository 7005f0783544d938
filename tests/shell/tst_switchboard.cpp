// The switchboard without any window: a main terminal and a workstation, each its own settings
// store and switchboard, on one office network that delivers every message to both.

#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "config/SettingsStore.h"
#include "line/DeviceRegistry.h"
#include "line/LineController.h"
#include "line/SimulatedDevice.h"
#include "shell/Switchboard.h"
#include "shell/TerminalServices.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Every message any terminal sends reaches every terminal, the sender included, after the
// running handler returns; the texts are kept in order.
class OfficeNetwork final {
public:
    class Port final : public TerminalMessageSender {
    public:
        explicit Port(OfficeNetwork &office)
            : m_office(office) {}
        bool sendTerminalMessage(const QString &text) override {
            m_office.broadcast(text, owner);
            return true;
        }
        Switchboard *owner = nullptr;

    private:
        OfficeNetwork &m_office;
    };

    void join(Switchboard &board) { m_boards.append(&board); }
    void broadcast(const QString &text, Switchboard *from) {
        sent.append(text);
        for (const QPointer<Switchboard> &board : std::as_const(m_boards))
            // While the network is cut, a terminal hears only itself.
            if (!cut || board == from)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [board, text] {
                        if (board)
                            board->receive(text);
                    },
                    Qt::QueuedConnection);
    }
    QStringList sent;
    bool cut = false;

private:
    QList<QPointer<Switchboard>> m_boards;
};

// One terminal: its settings, its switchboard on the office network.
class Terminal final {
public:
    Terminal(const QString &home, bool server, ManualClock &clock, OfficeNetwork &office)
        : m_home(home)
        , m_settings(home + "/telvoran.reg")
        , m_port(office) {
        QDir().mkpath(base() + "/MsgOut");
        const QDir prompts(QStringLiteral(TELVORAN_SOURCE_DIR "/data/MsgOut"));
        for (const QString &name : prompts.entryList({"*.wav"}, QDir::Files))
            QFile::copy(prompts.filePath(name), base() + "/MsgOut/" + name);
        setTapi("Server", server ? "True" : "False");
        setTapi("Lines", "1");
        m_settings.writeText(TopKey::SoftwareQuillmere, "Tapi\\LINE1", "AutoAnswer", "True");
        m_settings.writeText(TopKey::SoftwareQuillmere, "Tapi\\LINE1", "AutoCID", "True");
        m_settings.writeText(TopKey::Quillmere, "Parlumen", "CallLog", base());
        TerminalServices::addDevices(m_devices);
        board = std::make_unique<Switchboard>(Switchboard::Context{.clock = clock,
                                                                   .prompts = prompts_,
                                                                   .settings = m_settings,
                                                                   .devices = m_devices,
                                                                   .sender = m_port,
                                                                   .baseDirectory = base()});
        office.join(*board);
        m_port.owner = board.get();
    }
    QString base() const { return m_home + "/Parlumen"; }
    void setTapi(const QString &name, const QString &value) {
        m_settings.writeText(TopKey::SoftwareQuillmere, "TAPI", name, value);
    }
    LineController &line() { return *board->line(1); }
    SimulatedDevice &device() { return static_cast<SimulatedDevice &>(line().device()); }

    ScriptedPrompts prompts_;
    std::unique_ptr<Switchboard> board;

private:
    QString m_home;
    SettingsStore m_settings;
    DeviceRegistry m_devices;
    OfficeNetwork::Port m_port;
};

} // namespace

class TestSwitchboard : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    ManualClock m_clock;
    OfficeNetwork m_office;
    std::unique_ptr<Terminal> m_main;
    std::unique_ptr<Terminal> m_ws;

    bool runUntil(const std::function<bool()> &done, qint64 limitMs = 120000) {
        const qint64 end = m_clock.nowMs() + limitMs;
        while (!done()) {
            if (m_clock.nowMs() >= end)
                return false;
            m_clock.advance(10);
        }
        return true;
    }
    QString playing() { return QFileInfo(m_main->device().playingPrompt()).fileName(); }

private slots:
    // The main terminal starts and arms its line; the workstation then starts, gets the line
    // count and the line's last status.
    void init() {
        m_main = std::make_unique<Terminal>(m_dir.filePath("main"), true, m_clock, m_office);
        m_ws = std::make_unique<Terminal>(m_dir.filePath("ws"), false, m_clock, m_office);
        QVERIFY(m_main->board->start());
        m_main->board->openLines();
        QVERIFY(runUntil([&] { return m_main->line().answerArmed(); }));
        QVERIFY(runUntil(
            [&] { return m_main->line().statusList() == QStringList{"Auto Answer Mode"}; }));
        QVERIFY(m_ws->board->start());
        m_ws->board->awaitLineCount();
        QCOMPARE(m_ws->board->state().LineCount(), 1);
        m_ws->board->openLines();
        QVERIFY(m_ws->board->AwaitingStatus(1));
        QVERIFY(runUntil([&] { return !m_ws->board->AwaitingStatus(1); }));
        QCOMPARE(m_ws->line().statusList(), QStringList{"Auto Answer Mode"});
        QVERIFY(m_main->prompts_.shown().isEmpty());
        QVERIFY(m_ws->prompts_.shown().isEmpty());
    }
    void cleanup() {
        m_ws.reset();
        m_main.reset();
    }

    // A whole call on the main terminal, seen on both: the workstation takes the caller's
    // number from the status it is sent, not from the device it does not have.
    void aCallIsAnsweredAndShownOnEveryTerminal() {
        QVERIFY(m_main->device().caller().ring("01614960000"));
        QVERIFY(runUntil([&] { return playing() == "Greeting.wav"; }));
        for (Terminal *t : {m_main.get(), m_ws.get()}) {
            QVERIFY(runUntil([&] { return t->line().statusList().contains("Playing Greeting"); }));
            QCOMPARE(t->line().statusList().first(), "Offering line...");
            QVERIFY(t->line().statusList().contains("Incomming Call 01614960000"));
            QCOMPARE(t->line().callerId(), "01614960000");
        }
        // The new call cleared the workstation's list: the old status is gone there too.
        QVERIFY(!m_ws->line().statusList().contains("Auto Answer Mode"));
        m_main->device().caller().hangUp();
        QVERIFY(runUntil([&] { return m_main->line().answerArmed(); }));
        QVERIFY(runUntil([&] { return m_ws->line().statusList().endsWith("Auto Answer Mode"); }));
    }

    // The operator on the workstation hangs the call up; the main terminal's line performs it.
    void aCommandFromAWorkstationIsPerformedByTheMainTerminal() {
        QVERIFY(m_main->device().caller().ring("01614960000"));
        QVERIFY(runUntil([&] { return playing() == "Greeting.wav"; }));
        const qsizetype before = m_office.sent.size();
        m_ws->board->hangUp(1);
        QCOMPARE(m_office.sent.value(before), "4,1");
        QVERIFY(
            runUntil([&] { return m_main->device().line() != SimulatedDevice::Line::Connected; }));
        QVERIFY(runUntil([&] { return m_ws->line().statusList().contains("Line is idle"); }));
        // A workstation performs no command itself: its line has no device to drive.
        QCOMPARE(m_ws->device().line(), SimulatedDevice::Line::Closed);
    }

    // A call comes in while the workstation is cut off from the main terminal: the workstation
    // says so in its status bar, and once the network is back it shows the main terminal's
    // state within two heartbeats, the call it missed included.
    void aWorkstationCatchesUpAfterThePartitionHeals() {
        QCOMPARE(m_ws->board->networkStatusText(), QString());
        m_office.cut = true;
        QVERIFY(m_main->device().caller().ring("01614960000"));
        QVERIFY(runUntil([&] { return playing() == "Greeting.wav"; }));
        QVERIFY(runUntil([&] { return m_main->line().statusList().contains("Playing Greeting"); }));
        QVERIFY(runUntil([&] { return !m_ws->board->networkStatusText().isEmpty(); }, 30000));
        QCOMPARE(m_ws->board->networkStatusText(),
                 "Main terminal not heard since " +
                     m_ws->board->mainTerminalLastHeard().toString("hh:mm"));
        QCOMPARE(m_ws->line().statusList(), QStringList{"Auto Answer Mode"});
        m_clock.advance(30000);

        m_office.cut = false;
        const qint64 healed = m_clock.nowMs();
        QVERIFY(runUntil(
            [&] {
                return !m_ws->line().statusList().isEmpty() &&
                       m_ws->line().statusList().last() == m_main->line().statusList().last();
            },
            5000));
        QVERIFY(m_clock.nowMs() - healed <= 2 * Switchboard::DefaultHeartbeatMs);
        // The stale list went: what stands there is the call, not the old status.
        QVERIFY(!m_ws->line().statusList().contains("Auto Answer Mode"));
        QCOMPARE(m_ws->board->networkStatusText(), QString());
        // The main terminal knows who is listening.
        QVERIFY(m_main->board->workstationsHeard().size() == 1);
    }

    // In step, heartbeats ask for nothing: no status request while both lists agree.
    void heartbeatsOfAnAgreeingOfficeAskForNothing() {
        const qsizetype before = m_office.sent.size();
        m_clock.advance(10 * Switchboard::DefaultHeartbeatMs);
        QCoreApplication::processEvents();
        const QStringList since = m_office.sent.mid(before);
        QVERIFY(since.filter(QRegularExpression("^16,")).size() >= 9);
        QCOMPARE(since.filter(QRegularExpression("^13,")), QStringList());
    }

    // Each terminal keeps the switchboard's state apart from any window; a close on the main
    // terminal while a call is up is refused and the call dropped.
    void closeIsRefusedWhileALineHasACall() {
        QVERIFY(m_main->device().caller().ring("01614960000"));
        QVERIFY(runUntil([&] { return playing() == "Greeting.wav"; }));
        QVERIFY(!m_main->board->mayClose());
        QVERIFY(!m_main->line().lineSettings().autoAnswer);
        QVERIFY(runUntil([&] { return m_main->device().CallState() == Tapi::StateIdle; }));
        QVERIFY(!m_main->line().answerArmed());
        QVERIFY(m_main->board->mayClose());
        QCOMPARE(m_main->board->close(), QString());
        QVERIFY(m_main->board->state().IsClosing());
        QVERIFY(QFile::exists(m_main->base() + "/CallLog.txt"));
    }
};

QTEST_GUILESS_MAIN(TestSwitchboard)
#include "tst_switchboard.moc"
