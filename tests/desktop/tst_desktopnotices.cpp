// Desktop notices on a session bus the test starts, with a test listener as the desktop's
// notification service.

#include "NotificationListener.h"

#include "desktop/DesktopNotices.h"
#include "line/DeviceRegistry.h"
#include "line/LineTestBench.h"
#include "shell/Switchboard.h"
#include "shell/TerminalServices.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>

namespace {

// The terminal network of a lone main terminal: every message comes back to it after the
// running handler returns, as its own broadcasts do.
class LoopbackNetwork final : public TerminalMessageSender {
public:
    bool sendTerminalMessage(const QString &text) override {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [board = board, text] {
                if (board)
                    board->receive(text);
            },
            Qt::QueuedConnection);
        return true;
    }
    QPointer<Switchboard> board;
};

// A main terminal's switchboard over the line test bench's profile and database: one line on
// the simulated device, one company, the delivered prompts.
class MainTerminal final {
public:
    MainTerminal()
        : m_access(bench.data()) {
        bench.setTapi("Server", "True");
        bench.setTapi("Lines", "1");
        bench.setTapi("MsgIn3", bench.path("Sales"));
        bench.setTapi("MaxMsgLength", "4");
        bench.setLine("AutoAnswer", "True");
        bench.setLine("AutoCID", "True");
        QDir().mkpath(bench.path("Sales"));
        bench.addCompany("Acme Ltd", "01614960000");
        TerminalServices::addDevices(m_devices);
        board = std::make_unique<Switchboard>(Switchboard::Context{.clock = bench.clock,
                                                                   .prompts = bench.prompts,
                                                                   .settings = bench.store(),
                                                                   .devices = m_devices,
                                                                   .sender = m_network,
                                                                   .baseDirectory = bench.base(),
                                                                   .officeCalendar = &m_access,
                                                                   .prospects = &m_access});
        m_network.board = board.get();
    }
    SimulatedDevice &device() { return static_cast<SimulatedDevice &>(board->line(1)->device()); }
    QString playing() { return QFileInfo(device().playingPrompt()).fileName(); }

    LineTestBench bench;

private:
    DataModuleLineAccess m_access;
    DeviceRegistry m_devices;
    LoopbackNetwork m_network;

public:
    // Last, so it goes first.
    std::unique_ptr<Switchboard> board;
};

// The program named by a desktop entry's Exec value that is one quoted argument, read as the
// desktop entry format says: the string escapes first, then the quoting, then the field codes.
QString programOfExec(const QString &value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            text += next == 's' ? QChar(' ') : next;
        } else {
            text += value[i];
        }
    }
    if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"'))
        return {};
    text = text.mid(1, text.size() - 2);
    QString program;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && QString("\"`$\\").contains(text[i + 1]))
            program += text[++i];
        else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            program += text[++i];
        else if (text[i] == '"' || text[i] == '%')
            return {};
        else
            program += text[i];
    }
    return program;
}

CallerOfCall acme() {
    return {"01614960000", "Acme Ltd", 7};
}

} // namespace

class TestDesktopNotices : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<NotificationListener> m_listener;
    std::unique_ptr<DesktopNotices> m_notices;
    std::unique_ptr<MainTerminal> m_terminal;
    QList<qint64> m_opened;
    int m_connections = 0;

    // A fresh bus connection of the program's.
    QDBusConnection programBus() {
        return m_bus->connect(QStringLiteral("program%1").arg(++m_connections));
    }
    void startListener(const QStringList &capabilities) {
        m_listener.reset();
        m_listener = std::make_unique<NotificationListener>(
            m_bus->connect(QStringLiteral("listener%1").arg(++m_connections)), capabilities);
        QVERIFY(m_listener->isRegistered());
    }
    void startNotices() {
        m_notices = std::make_unique<DesktopNotices>(programBus(),
                                                     [this](qint64 row) { m_opened.append(row); });
        m_notices->follow(*m_terminal->board);
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QSKIP("dbus-daemon is not installed");
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY(m_bus->isUp());
    }
    void init() {
        m_opened.clear();
        m_terminal = std::make_unique<MainTerminal>();
        startListener({"actions", "body"});
        startNotices();
    }
    void cleanup() {
        m_notices.reset();
        m_listener.reset();
        m_terminal.reset();
    }

    // What the switchboard says of a call, and the notice it gives, if any. A call that got
    // somewhere is no missed call and raises nothing.
    void eachRecordRaisesItsNotice_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("reached");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("category");
        using R = EndedCall::Reached;
        QTest::newRow("message, known caller") << "message" << 0 << true << "New voice message"
                                               << "From Acme Ltd (01614960000) on line 2, option 3"
                                               << "call";
        QTest::newRow("message, unknown caller") << "message" << 0 << false << "New voice message"
                                                 << "From 01614960000 on line 2, option 3"
                                                 << "call";
        QTest::newRow("fax") << "fax" << 0 << true << "Fax received"
                             << "3 pages from Acme Ltd (01614960000) on line 2"
                             << "transfer.complete";
        QTest::newRow("missed at the greeting")
            << "ended" << int(R::Greeting) << true << "Missed call"
            << "Acme Ltd (01614960000) on line 2 at 10:04, hung up during the greeting"
            << "call.unanswered";
        QTest::newRow("missed at the options")
            << "ended" << int(R::Menu) << true << "Missed call"
            << "Acme Ltd (01614960000) on line 2 at 10:04, hung up at the options"
            << "call.unanswered";
        QTest::newRow("missed while ringing")
            << "ended" << int(R::Ringing) << true << "Missed call"
            << "Acme Ltd (01614960000) on line 2 at 10:04, hung up while the line rang"
            << "call.unanswered";
        for (R r : {R::Options, R::Message, R::Fax, R::Operator, R::Transfer})
            QTest::addRow("not missed: reached %d", int(r))
                << "ended" << int(r) << true << QString() << QString() << QString();
    }
    void eachRecordRaisesItsNotice() {
        QFETCH(QString, kind);
        QFETCH(int, reached);
        QFETCH(bool, known);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QString, category);
        CallerOfCall caller = known ? acme() : CallerOfCall{"01614960000", {}, 0};
        const QDateTime at(QDate(2026, 12, 21), QTime(10, 4, 30));
        Switchboard &board = *m_terminal->board;
        if (kind == "message")
            emit board.messageSaved({2, "Call42 Acme Ltd 01614960000.wav", caller, '3', at});
        else if (kind == "fax")
            emit board.faxReceived({2, "Fax0001.tif", caller, 3, at});
        else
            emit board.callEnded({2, caller, at, at.addSecs(20), EndedCall::Reached(reached)});
        // A notice sent after it shows whether it raised one: the bus keeps their order.
        emit board.faxReceived({9, "Fax0002.tif", {}, 1, at});
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->notices.size(), summary.isEmpty() ? 1 : 2, 5000);
        QCOMPARE(m_listener->notices.last().body, "1 page from an unknown caller on line 9");
        if (summary.isEmpty())
            return;
        const NotificationListener::Notice &n = m_listener->notices.first();
        QCOMPARE(n.appName, "Telvoran");
        QCOMPARE(n.appIcon, "telvoran");
        QCOMPARE(n.summary, summary);
        QCOMPARE(n.body, body);
        QCOMPARE(n.hints.value("category").toString(), category);
        QCOMPARE(n.hints.value("desktop-entry").toString(), "telvoran");
        // Only a notice with a record behind it can be clicked.
        QCOMPARE(n.actions, known ? QStringList({"default", "Open"}) : QStringList());
    }

    // A click opens the record; a click on a closed notice, or a "click" sent by any other
    // client of the bus than the service, opens nothing.
    void aClickOpensTheRecord() {
        QSignalSpy shown(m_notices.get(), &DesktopNotices::noticeShown);
        emit m_terminal->board->messageSaved({1, "Call1.wav", acme(), '3', {}});
        emit m_terminal->board->faxReceived({1, "Fax1.tif", {"0200", "Bell plc", 12}, 1, {}});
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 5000);
        const uint message = shown.at(0).at(0).toUInt();
        const uint fax = shown.at(1).at(0).toUInt();
        QCOMPARE(m_notices->openNotices(), 2);

        NotificationListener forger(m_bus->connect("forger"), {});
        forger.click(message);
        m_listener->click(fax);
        QTRY_COMPARE_WITH_TIMEOUT(m_opened, QList<qint64>{12}, 5000);
        m_listener->dismiss(message);
        QTRY_COMPARE_WITH_TIMEOUT(m_notices->openNotices(), 1, 5000);
        m_listener->click(message);
        m_listener->click(fax);
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 2, 5000);
        QCOMPARE(m_opened, (QList<qint64>{12, 12}));
    }

    // A company name is the outside world's text: a service that reads markup is given it
    // escaped, one that does not is given it as it is.
    void textIsNeverMarkup_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("markup") << QStringList{"body", "body-markup"}
                                << "From Smith &amp; Sons &lt;b&gt; on line 1";
        QTest::newRow("plain") << QStringList{"body"} << "From Smith & Sons <b> on line 1";
    }
    void textIsNeverMarkup() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        m_notices.reset();
        startListener(capabilities);
        startNotices();
        // The answer to what the service reads comes before the first notice's.
        QSignalSpy shown(m_notices.get(), &DesktopNotices::noticeShown);
        emit m_terminal->board->faxReceived({1, "Fax1.tif", {}, 1, {}});
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
        emit m_terminal->board->messageSaved(
            {1, "Call1.wav", {" ", "Smith & Sons <b>", 3}, QChar(), {}});
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->notices.size(), 2, 5000);
        QCOMPARE(m_listener->notices.last().body, body);
    }

    // The road of a message: a caller on the simulated line leaves a message in option 3's
    // mailbox; the switchboard's message raises the notice with the company the lookup found.
    void aMessageLeftOnTheLineRaisesANotice() {
        MainTerminal &t = *m_terminal;
        LineTestBench &bench = t.bench;
        QVERIFY(t.board->start());
        t.board->openLines();
        QVERIFY(bench.runUntil([&] { return t.board->line(1)->answerArmed(); }));
        QVERIFY(t.device().caller().ring("01614960000"));
        QVERIFY(bench.runUntil([&] { return t.playing() == "Greeting.wav"; }));
        QVERIFY(t.device().caller().pressKey('3'));
        QVERIFY(bench.runUntil([&] { return t.playing() == "Option3.wav"; }));
        QVERIFY(bench.runUntil([&] { return t.playing().isEmpty(); }));
        bench.clock.advance(2000);
        QVERIFY(t.device().caller().speak(bench.speechFile()));
        QVERIFY(t.device().caller().pressKey('*'));
        QVERIFY(bench.runUntil([&] { return t.board->line(1)->answerArmed(); }));
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->notices.size(), 1, 5000);
        QCOMPARE(m_listener->notices.first().summary, "New voice message");
        QCOMPARE(m_listener->notices.first().body,
                 "From Acme Ltd (01614960000) on line 1, option 3");
        QVERIFY(t.bench.prompts.shown().isEmpty());
    }

    // The run command's menu entry starts the program wherever it was built, blanks and
    // reserved characters in its path included, and shows the icon the notices name.
    void theMenuEntryStartsTheProgram() {
        QTemporaryDir dir;
        const QString program = dir.filePath("my build/tel$v\"o`r%an\\x");
        QDir().mkpath(QFileInfo(program).path());
        QFile(program).open(QIODevice::WriteOnly);
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("share"));
        install.setProcessEnvironment(env);
        install.start("bash", {TELVORAN_SOURCE_DIR "/scripts/install-desktop-entry", program});
        QVERIFY(install.waitForFinished(20000));
        QCOMPARE(install.exitCode(), 0);
        QFile entry(dir.filePath("share/applications/telvoran.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QMap<QString, QString> keys;
        for (const QString &line : QString::fromUtf8(entry.readAll()).split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                keys.insert(line.left(equals), line.mid(equals + 1));
        }
        QCOMPARE(keys.value("Type"), "Application");
        // The program, then the link a browser or mail program hands over (tel:, sip:, callto:).
        const QString exec = keys.value("Exec");
        QVERIFY2(exec.endsWith(" %u"), qPrintable(exec));
        QCOMPARE(programOfExec(exec.chopped(3)), program);
        QCOMPARE(keys.value("MimeType"),
                 "x-scheme-handler/tel;x-scheme-handler/sip;x-scheme-handler/callto;");
        QCOMPARE(keys.value("Icon"), "telvoran");
        QFile icon(dir.filePath("share/icons/hicolor/scalable/apps/telvoran.svg"));
        QVERIFY(icon.open(QIODevice::ReadOnly));
        QVERIFY(icon.readAll().contains("<svg"));
    }

    // Without a bus nothing is sent and nothing said; on a bus without a notification service
    // the notice goes nowhere, quietly.
    void noBusOrNoServiceIsNoNoticeAndNoError() {
        DesktopNotices none(QDBusConnection::connectToBus(
                                "unix:path=" + QDir::temp().filePath("no-such-bus-socket"), "none"),
                            [this](qint64 row) { m_opened.append(row); });
        QVERIFY(!none.show(DesktopNotices::faxNotice({1, "Fax1.tif", acme(), 1, {}})));
        none.follow(*m_terminal->board);

        m_listener.reset();
        QSignalSpy shown(m_notices.get(), &DesktopNotices::noticeShown);
        emit m_terminal->board->messageSaved({1, "Call1.wav", acme(), '3', {}});
        emit m_terminal->board->callEnded({1, acme(), {}, {}, EndedCall::Reached::Greeting});
        QTest::qWait(300);
        QCOMPARE(shown.size(), 0);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_terminal->bench.prompts.shown().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotices)
#include "tst_desktopnotices.moc"
