// Several terminals as separate processes on this machine, each with its own profile, settings
// store and database, talking over the loopback broadcast on a port of this test run's own.

#include "TerminalProcess.h"
#include "config/ProfilePaths.h"
#include "mail/LeftMail.h"
#include "shell/FirstRunProfile.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

using namespace terminals;

namespace {

const QString CallerId = QStringLiteral("01614960000");

} // namespace

class TstTerminals : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<Terminal> m_main;
    std::unique_ptr<Terminal> m_ws1;
    std::unique_ptr<Terminal> m_ws2;
    std::unique_ptr<SmtpServer> m_smtp;

    QList<Terminal *> office() const { return {m_main.get(), m_ws1.get(), m_ws2.get()}; }
    QString home(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // The office: a main terminal with two simulated lines, then two workstations at once.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_listener = std::make_unique<Listener>();
        QVERIFY(m_listener->port() != 0);
        const quint16 port = m_listener->port();
        // The main terminal's profile made ahead, with a mail an earlier run left in its outbox
        // for a server that runs now; the terminal's own first run then keeps it all.
        if (!SmtpServer::python().isEmpty()) {
            const ProfilePaths profile = ProfilePaths::inDirectory(home("main") + "/config");
            FirstRunProfile(profile, home("main"), TELVORAN_SOURCE_DIR "/data").provision();
            m_smtp = std::make_unique<SmtpServer>(m_dir.filePath("smtp"));
            QVERIFY(m_smtp->start("plain"));
            leaveMailInOutbox(SettingsStore(profile.settingsFile), profile.directory + "/Outbox",
                              *m_smtp, "reception@office.test");
        }
        m_main = std::make_unique<Terminal>("main", home("main"), port, true);
        QVERIFY2(m_main->waitForLine("ready lines=2", StartMs),
                 qPrintable(m_main->lines().join('\n')));
        // Both lines armed, seen by the main terminal through the network.
        QVERIFY(m_main->waitForLine("shown 1 Auto Answer Mode"));
        QVERIFY(m_main->waitForLine("shown 2 Auto Answer Mode"));
        m_ws1 = std::make_unique<Terminal>("ws1", home("ws1"), port, false);
        m_ws2 = std::make_unique<Terminal>("ws2", home("ws2"), port, false);
        QVERIFY2(m_ws1->waitForLine("ready lines=2", StartMs),
                 qPrintable(m_ws1->lines().join('\n')));
        QVERIFY2(m_ws2->waitForLine("ready lines=2", StartMs),
                 qPrintable(m_ws2->lines().join('\n')));
    }

    // The windowed main terminal runs the outbox: what an earlier run left goes out.
    void mainTerminalSendsWhatItsOutboxHeld() {
        if (!m_smtp)
            QSKIP("python3 with aiosmtpd (Debian python3-aiosmtpd) is not installed");
        QVERIFY(m_smtp->waitForMails(1));
        QCOMPARE(m_smtp->mails().first()["rcpt_tos"].toArray(),
                 QJsonArray{"reception@office.test"});
        QVERIFY(QTest::qWaitFor(
            [&] { return QDir(home("main") + "/config/Outbox").entryList(QDir::Files).isEmpty(); },
            WaitMs));
        // A workstation keeps no outbox.
        QVERIFY(!QDir(home("ws1") + "/config/Outbox").exists());
    }

    void workstationsGetTheLineCountAndNoError() {
        for (Terminal *t : {m_ws1.get(), m_ws2.get()}) {
            QCOMPARE(t->ask("linecount", "linecount "), QStringLiteral("linecount 2"));
            for (const QString &line : t->lines())
                QVERIFY2(!line.startsWith("prompt "), qPrintable(t->name() + ": " + line));
        }
    }

    // Each window asks once; the reply to the other workstation's request comes too and is
    // not taken a second time.
    void workstationWindowsGetTheirLastStatusOnce() {
        for (Terminal *t : {m_ws1.get(), m_ws2.get()}) {
            for (int line = 1; line <= 2; ++line) {
                QVERIFY2(t->waitForLine(QStringLiteral("shown %1 Auto Answer Mode").arg(line)),
                         qPrintable(t->name()));
                QCOMPARE(t->status(line), QStringLiteral("status %1 [Auto Answer Mode]").arg(line));
            }
        }
    }

    void callOnTheMainTerminalShowsOnEveryTerminal() {
        QList<qsizetype> from;
        for (Terminal *t : office())
            from << t->mark();
        QVERIFY(m_main->command("ring 1 " + CallerId));
        // The new-call notice clears the line's list everywhere; the caller ID and the answer
        // follow (greeting or out-of-hours prompt, by the clock).
        const QRegularExpression answered(
            QStringLiteral("^shown 1 Playing (Greeting|Out Of Hours)$"));
        for (int i = 0; i < office().size(); ++i) {
            Terminal *t = office().at(i);
            QVERIFY2(t->waitForLine("cleared 1", WaitMs, from.at(i)), qPrintable(t->name()));
            QVERIFY2(t->waitForLine("shown 1 Incomming Call " + CallerId, WaitMs, from.at(i)),
                     qPrintable(t->name()));
            QVERIFY2(!t->waitFor(answered, 10000, from.at(i)).isEmpty(), qPrintable(t->name()));
        }
        // Every terminal shows the same list, the main terminal's own included.
        const QString mainList = m_main->status(1);
        QVERIFY(mainList.contains("[Incomming Call " + CallerId + "]"));
        QCOMPARE(m_ws1->status(1), mainList);
        QCOMPARE(m_ws2->status(1), mainList);
        // Line 2 was not touched.
        for (Terminal *t : office())
            QCOMPARE(t->status(2), QStringLiteral("status 2 [Auto Answer Mode]"));
        QVERIFY(m_main->ask("phone 1", "phone 1 ").startsWith("phone 1 Connected"));
    }

    // The workstation's hang-up button reaches the main terminal, which drops the call and
    // arms the line again; every terminal sees it.
    void buttonOnAWorkstationIsPerformedByTheMainTerminal() {
        QList<qsizetype> from;
        for (Terminal *t : office())
            from << t->mark();
        QVERIFY(m_ws2->command("press 1 BtnHangup"));
        for (int i = 0; i < office().size(); ++i) {
            Terminal *t = office().at(i);
            QVERIFY2(t->waitForLine("heard 4,1", WaitMs, from.at(i)), qPrintable(t->name()));
            QVERIFY2(t->waitForLine("shown 1 Hanging Up", WaitMs, from.at(i)),
                     qPrintable(t->name()));
            QVERIFY2(t->waitForLine("shown 1 Auto Answer Mode", WaitMs, from.at(i)),
                     qPrintable(t->name()));
        }
        QCOMPARE(m_main->ask("phone 1", "phone 1 "), QStringLiteral("phone 1 Waiting for a call"));
        QCOMPARE(m_ws1->status(1), m_main->status(1));
    }

    // The dial button on a workstation: the number confirmed there is dialled by the main
    // terminal's line, and every terminal sees the line dialling.
    void dialOnAWorkstationIsPerformedByTheMainTerminal() {
        const QString number = QStringLiteral("01614960001");
        QList<qsizetype> from;
        for (Terminal *t : office())
            from << t->mark();
        QVERIFY(m_ws1->command("input " + number));
        QVERIFY(m_ws1->command("press 2 BtnDial"));
        // Proposed: the line's dial prefix (none), a blank and this terminal's current record.
        QVERIFY(!m_ws1
                     ->waitFor(QRegularExpression(R"(^prompt input Dial Number \[ .*\]$)"), WaitMs,
                               from.at(1))
                     .isEmpty());
        QVERIFY(m_main->waitForLine("heard 5,2." + number, WaitMs, from.at(0)));
        QVERIFY(m_main->waitForLine("shown 2 Dialing: " + number, WaitMs, from.at(0)));
        for (int i = 1; i < office().size(); ++i)
            QVERIFY(office().at(i)->waitForLine("shown 2 Dialing: " + number, WaitMs, from.at(i)));
        QVERIFY(m_main->ask("phone 2", "phone 2 ").startsWith("phone 2 Dialling"));
        // Leave the line armed for what follows.
        QVERIFY(m_ws1->command("press 2 BtnHangup"));
        QVERIFY(m_main->waitForLine("shown 2 Auto Answer Mode", 10000, from.at(0)));
    }

    // A second start of a running terminal (same profile) brings the first to the front and
    // ends quietly; the first goes on working. Given a number (a tel: link), it hands that
    // over: the running desk proposes it on a line's dial.
    void secondStartOfATerminalEnds() {
        const qsizetype from = m_main->mark();
        Terminal second("second", home("main"), m_listener->port(), true);
        QCOMPARE(second.waitForExit(StartMs), 0);
        QVERIFY2(!second.lines().join('\n').contains("prompt"),
                 qPrintable(second.lines().join('\n')));
        QVERIFY(m_main->waitForLine("activated", WaitMs, from));
        QCOMPARE(m_main->ask("linecount", "linecount "), QStringLiteral("linecount 2"));

        // The caller's record comes up on the running desk.
        QVERIFY(m_main->command("add Handed 01614960077"));
        Terminal link("link", home("main"), m_listener->port(), true, {}, {},
                      {"--dial", "tel:0161-496-0077"});
        QCOMPARE(link.waitForExit(StartMs), 0);
        // What the socket carries is read again by the running desk, as any outside text.
        QVERIFY(m_main->waitForLine("handed tel:0161-496-0077", WaitMs, from));
        QVERIFY2(m_main->ask("current", "current ") == "current Handed 01614960077",
                 qPrintable(m_main->lines().mid(from).join('\n')));
        QVERIFY2(
            !m_main
                 ->waitFor(QRegularExpression("^prompt input Dial Number \\[ ?01614960077\\]$"),
                           WaitMs, from)
                 .isEmpty(),
            qPrintable(m_main->lines().mid(from).join('\n')));
    }

    void workstationWithNoMainTerminalGivesItsMessage() {
        Listener quiet; // a port of its own: no main terminal there
        Terminal alone("alone", home("alone"), quiet.port(), false);
        QVERIFY(alone.waitForLine("prompt information ERROR! No Reply fom main Terminal",
                                  NoMainTerminalMs));
        QVERIFY(alone.waitForLine("ready lines=0"));
        QVERIFY(alone.ask("status 1", "error status 1").startsWith("error"));
    }

    // Datagrams that no terminal of the office sent: one without a tag, and a replay of one a
    // workstation sent. Without an office key both are handled (which shows they reach the
    // terminals); with one both are dropped.
    void datagramsFromOutsideTheOffice_data() {
        QTest::addColumn<QString>("officeKey");
        QTest::addColumn<bool>("handled");
        QTest::newRow("no office key: handled") << QString() << true;
        QTest::newRow("office key: dropped") << QStringLiteral("sesame-4711") << false;
    }
    void datagramsFromOutsideTheOffice() {
        QFETCH(QString, officeKey);
        QFETCH(bool, handled);
        Listener listener;
        const QString tag = handled ? "open" : "keyed";
        Terminal main(tag + "-main", home(tag + "-main"), listener.port(), true, officeKey);
        QVERIFY(main.waitForLine("ready lines=2", StartMs));
        Terminal ws(tag + "-ws", home(tag + "-ws"), listener.port(), false, officeKey);
        QVERIFY(ws.waitForLine("ready lines=2", StartMs));
        QVERIFY(ws.waitForLine("shown 1 Auto Answer Mode"));

        QVERIFY(ws.command("say 12,1.Marker"));
        const QByteArray captured = listener.capture("12,1.Marker");
        QVERIFY(!captured.isEmpty());
        for (Terminal *t : {&main, &ws})
            QVERIFY(t->waitForLine("shown 1 Marker"));
        // Another datagram first, so the replay is not merely the last id again.
        QVERIFY(ws.command("say 12,2.Between"));
        for (Terminal *t : {&main, &ws})
            QVERIFY(t->waitForLine("shown 2 Between"));

        QVERIFY(listener.send(captured));
        QVERIFY(listener.send(TerminalDatagram::frame(0x1234, "12,1.Untagged")));
        QVERIFY(ws.command("say 12,2.After"));
        for (Terminal *t : {&main, &ws}) {
            QVERIFY(t->waitForLine("shown 2 After"));
            if (handled) {
                QVERIFY(t->waitForLine("shown 1 Untagged"));
                QCOMPARE(t->count("shown 1 Marker"), 2);
            } else {
                QCOMPARE(t->count("shown 1 Untagged"), 0);
                QCOMPARE(t->count("heard 12,1.Untagged"), 0);
                QCOMPARE(t->count("shown 1 Marker"), 1);
                QCOMPARE(t->count("heard 12,1.Marker"), 1);
            }
        }
    }

    // A burst from any local process: random bytes, the largest datagrams there are, real
    // messages with a wrong checksum and framed garbage. Afterwards the main terminal still
    // handles messages, answers a line's status and a new workstation's line count, and has
    // not kept the burst in memory.
    void floodOfBadDatagramsLeavesTheNetworkWorking() {
        constexpr int Bursts = 2;
        constexpr int PerBurst = 1500;
        constexpr int BurstMs = 10000;
        // UDP over IPv4 carries at most this much; a receiver reads up to 65532 bytes.
        constexpr int Largest = 65507;
        Listener listener;
        Terminal main("flood-main", home("flood-main"), listener.port(), true);
        QVERIFY(main.waitForLine("ready lines=2", StartMs));
        QVERIFY(main.waitForLine("shown 1 Auto Answer Mode"));
        QVERIFY(main.residentKb() > 0);

        QRandomGenerator random(4711);
        auto randomBytes = [&](int size) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (char &c : bytes)
                c = char(random.bounded(256));
            return bytes;
        };
        auto datagram = [&](int i) -> QByteArray {
            switch (i % 4) {
            case 0:
                return randomBytes(1 + int(random.bounded(600)));
            case 1:
                return randomBytes(Largest);
            case 2: {
                QByteArray wrong = TerminalDatagram::frame(quint16(i), "13,1");
                wrong[0] = char(wrong[0] ^ 0x5A);
                return wrong;
            }
            default:
                return TerminalDatagram::frame(quint16(i), randomBytes(int(random.bounded(200))));
            }
        };
        QList<qint64> resident;
        for (int burst = 0; burst < Bursts; ++burst) {
            QElapsedTimer sending;
            sending.start();
            for (int i = 0; i < PerBurst && sending.elapsed() < BurstMs; i += 50) {
                QList<QByteArray> some;
                for (int k = i; k < i + 50; ++k)
                    some.append(datagram(burst * PerBurst + k));
                QVERIFY(listener.sendAll(some));
                // The terminal's output is read meanwhile, so it never waits on a full pipe.
                QTest::qWait(2);
            }
            // Handled to the end: a message sent after the burst is shown. A datagram that comes
            // while the terminal's receive buffer is still full is dropped on the way, as UDP
            // does, so the message is sent again until it shows (bounded).
            const QString marker = QStringLiteral("AfterBurst%1").arg(burst);
            const qsizetype from = main.mark();
            bool shown = false;
            for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
                QVERIFY(listener.send(TerminalDatagram::frame(
                    quint16(60000 + burst * 100 + attempt), "12,1." + marker.toUtf8())));
                shown = QTest::qWaitFor(
                    [&] { return main.lines().mid(from).contains("shown 1 " + marker); }, 1000);
            }
            QVERIFY2(shown, "the burst stopped the network");
            resident.append(main.residentKb());
        }
        // The damaged datagrams did reach it: one box tells of them, counting the rest.
        QVERIFY(main.count("networkerror open") == 1);
        // The second burst, like the first, leaves nothing behind.
        const qint64 grownKb = resident.last() - resident.first();
        QVERIFY2(grownKb < 16 * 1024,
                 qPrintable(QString("%1 kB more after the second burst").arg(grownKb)));

        // A line's status, asked over the network. The listener heard the bursts too; with its
        // buffer emptied first, the reply is not lost for want of room.
        bool answered = false;
        for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
            listener.drain();
            QVERIFY(listener.send(TerminalDatagram::frame(quint16(61000 + attempt), "13,1")));
            answered = !listener.capture("14,1.AfterBurst1", 2000).isEmpty();
        }
        QVERIFY(answered);
        // A workstation that starts now gets the line count from the main terminal.
        Terminal ws("flood-ws", home("flood-ws"), listener.port(), false);
        QVERIFY2(ws.waitForLine("ready lines=2", StartMs), qPrintable(ws.lines().join('\n')));
        const QString status = main.status(1);
        QVERIFY2(status.startsWith("status 1 [Auto Answer Mode][AfterBurst0]") &&
                     status.endsWith("[AfterBurst1]"),
                 qPrintable(status));
    }

    void cleanupTestCase() {
        m_ws2.reset();
        m_ws1.reset();
        m_main.reset();
    }
};

QTEST_GUILESS_MAIN(TstTerminals)
#include "tst_terminals.moc"
