#include "common/Clock.h"
#include "shell/FakeTerminal.h"
#include "shell/TerminalDatagram.h"
#include "shell/TerminalMessageRouter.h"
#include "shell/TerminalNetwork.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <memory>

// Terminals on this machine talking over the loopback broadcast address. The first terminal
// of each test takes a free port; the others join it there.
class TestTerminalNetwork : public QObject {
    Q_OBJECT

    SystemClock m_clock;
    // Zero until a terminal of the current test has opened, then the port that later terminals and
    // sendRaw() use.
    quint16 m_port = 0;
    const QHostAddress m_broadcast{QStringLiteral("127.255.255.255")};

    // Replaces the port in the settings passed in, so callers fill in the other fields only. Gives
    // null when open() fails; a QVERIFY here would not compile, as it returns without a value, so
    // each test checks the pointer itself.
    std::unique_ptr<TerminalNetwork> terminal(TerminalNetworkSettings settings = {}) {
        settings.port = m_port;
        auto network = std::make_unique<TerminalNetwork>(settings, m_clock);
        if (network->open() != TerminalNetwork::OpenError::None)
            return nullptr;
        // The first call opens with port 0 and learns here which port it was given, say 40123; the
        // next call then asks for 40123.
        m_port = network->port();
        return network;
    }

    // Records each terminal's messages as they are handed over.
    static void collect(TerminalNetwork &network, QStringList &into) {
        // The network is also the context object, so the connection ends with it. The list is held
        // by reference and must exist for as long as messages can be handed over.
        QObject::connect(&network, &TerminalNetwork::messageAvailable, &network,
                         [&into](const QString &text) { into << text; });
    }

    // A raw datagram, as any program on this machine could send one.
    bool sendRaw(const QByteArray &datagram, const QHostAddress &from = QHostAddress::LocalHost) {
        // A new socket for each datagram, bound to the wanted source address and to a port of its
        // own. The test of accepted networks depends on that address.
        QUdpSocket socket;
        if (!socket.bind(from, 0))
            return false;
        // A datagram goes out whole or not at all, so a result other than its size, such as -1, is
        // a failure. True means sent, not received.
        return socket.writeDatagram(datagram, m_broadcast, m_port) == datagram.size();
    }

private slots:
    // Runs before each test function. A port kept from the previous test would make the first
    // terminal ask for that one instead of a free one.
    void init() { m_port = 0; }

    void everyTerminalHearsEveryMessageItsOwnIncluded() {
        auto main = terminal();
        QVERIFY(main);
        auto workstation = terminal();
        QVERIFY(workstation);
        QStringList atMain, atWorkstation;
        collect(*main, atMain);
        collect(*workstation, atWorkstation);

        QVERIFY(main->send("12,3.Playing Options"));
        // Given as a message object, it travels as the text "4,1": the command, then the line.
        QVERIFY(workstation->send(TerminalMessage(HangUpCommand{.line = 1})));

        // Two senders have no agreed order between them, so the count and the contents are
        // checked, not the sequence.
        QTRY_COMPARE(atMain.size(), 2);
        QTRY_COMPARE(atWorkstation.size(), 2);
        for (const QStringList &got : {atMain, atWorkstation}) {
            QVERIFY(got.contains("12,3.Playing Options"));
            QVERIFY(got.contains("4,1"));
        }
    }

    void messagesFromOneSenderArriveInOrder() {
        auto sender = terminal();
        QVERIFY(sender);
        auto receiver = terminal();
        QVERIFY(receiver);
        QStringList got, sent;
        collect(*receiver, got);
        // Nothing in this loop waits for delivery, so a backlog of datagrams can build up at the
        // receiver, which must hand it over in the order sent.
        for (int i = 1; i <= 40; ++i) {
            sent << QString("12,1.step %1").arg(i);
            QVERIFY(sender->send(sent.last()));
        }
        // A lost message fails here by running out of time; a swapped one passes here and fails in
        // the next comparison.
        QTRY_COMPARE(got.size(), sent.size());
        QCOMPARE(got, sent);
    }

    // The handler of the first message waits with the event loop running; the second message
    // reaches the socket meanwhile but is handed over only after the first handler returned.
    void noSecondMessageWhileAHandlerWaits() {
        auto sender = terminal();
        QVERIFY(sender);
        auto receiver = terminal();
        QVERIFY(receiver);
        auto witness = terminal();
        QVERIFY(witness);
        QStringList seenByWitness;
        collect(*witness, seenByWitness);

        QStringList got;
        QStringList gotInsideFirst;
        bool witnessSawBoth = false;
        connect(receiver.get(), &TerminalNetwork::messageAvailable, this, [&](const QString &text) {
            got << text;
            // Only the first message waits. A second one handed over too early would find two
            // entries, return at once and so show up in the copy taken below.
            if (got.size() != 1)
                return;
            // Broadcasts reach every socket at once, so once the witness has both,
            // the receiver's socket holds the second.
            const QDeadlineTimer deadline(10'000);
            while (seenByWitness.size() < 2 && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // A check macro would only leave the lambda, so the result is kept for the test body.
            witnessSawBoth = seenByWitness.size() == 2;
            // Extra rounds of the event loop, in which a second message already in the socket
            // could be handed over too early; the copy is taken only after them.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            gotInsideFirst = got;
        });

        QVERIFY(sender->send("12,1.first"));
        QVERIFY(sender->send("12,1.second"));
        QTRY_COMPARE(got.size(), 2);
        QVERIFY(witnessSawBoth);
        QCOMPARE(gotInsideFirst, QStringList{"12,1.first"});
        QCOMPARE(got, QStringList({"12,1.first", "12,1.second"}));
    }

    // The whole road: a workstation asks for the line count and each line's last status, and
    // a command given on the main terminal is performed there when its own broadcast returns.
    void mainTerminalAndWorkstationOverTheNetwork() {
        auto mainNet = terminal();
        QVERIFY(mainNet);
        auto workstationNet = terminal();
        QVERIFY(workstationNet);
        FakeTerminal main, workstation;
        main.lastStatus = {{1, "Auto Answer Mode"}, {2, "Ringing"}};
        workstation.awaiting = {1, 2, 3};
        // Both routers hear each broadcast. The flag, true for the main terminal, settles which
        // one performs commands and answers requests.
        TerminalMessageRouter mainRouter(true, main, *mainNet);
        TerminalMessageRouter workstationRouter(false, workstation, *workstationNet);
        connect(mainNet.get(), &TerminalNetwork::messageAvailable, this,
                [&](const QString &text) { mainRouter.dispatch(text); });
        connect(workstationNet.get(), &TerminalNetwork::messageAvailable, this,
                [&](const QString &text) { workstationRouter.dispatch(text); });

        workstationNet->send(TerminalMessage(LineCountRequest{}));
        // Waiting for this reply before asking for the statuses fixes its place at the head of the
        // workstation's calls.
        QTRY_COMPARE(workstation.calls, QStringList{"lineCount 3"});
        for (int line = 1; line <= 3; ++line)
            workstationNet->send(TerminalMessage(StatusRequest{.line = line}));
        // Line 3's list is empty on the main terminal: its window goes on waiting.
        QTRY_COMPARE(workstation.awaiting, QSet<int>{3});
        mainNet->send(TerminalMessage(HoldMusicCommand{.line = 2}));
        mainNet->send(TerminalMessage(LineStatus{.line = 2, .text = "Playing Music"}));

        QTRY_VERIFY(workstation.calls.contains("show 2 [Playing Music]"));
        QTRY_VERIFY(main.calls.contains("show 2 [Playing Music]"));
        // Exact lists, compared once both have shown the status: "music 2" is with the main
        // terminal alone, though the workstation heard the command too.
        QCOMPARE(main.calls, QStringList({"music 2", "show 2 [Playing Music]"}));
        QCOMPARE(workstation.calls,
                 QStringList({"lineCount 3", "statusReply 1 [Auto Answer Mode]",
                              "statusReply 2 [Ringing]", "show 2 [Playing Music]"}));
    }

    void damagedDatagramIsReportedAndTheNextHandled() {
        auto receiver = terminal();
        QVERIFY(receiver);
        QStringList got;
        collect(*receiver, got);
        QSignalSpy damaged(receiver.get(), &TerminalNetwork::damaged);
        QSignalSpy duplicated(receiver.get(), &TerminalNetwork::duplicated);

        QByteArray bad = TerminalDatagram::frame(0x1111, "4,1");
        // One flipped bit is enough for the frame to count as damaged.
        bad[0] = char(bad[0] ^ 0x10);
        const QByteArray good = TerminalDatagram::frame(0x2222, "12,1.after");
        QVERIFY(sendRaw(bad));
        // A single byte, too short for a frame, gives the second damage report.
        QVERIFY(sendRaw(QByteArray("\x01", 1)));
        QVERIFY(sendRaw(good));
        // The same bytes again, so the same id: reported as duplicated and not handed over.
        QVERIFY(sendRaw(good));
        QVERIFY(sendRaw(TerminalDatagram::frame(0x3333, "12,1.last")));

        // The five datagrams sent are all accounted for: two messages, two damaged, one duplicate.
        QTRY_COMPARE(got.size(), 2);
        QCOMPARE(got, QStringList({"12,1.after", "12,1.last"}));
        QCOMPARE(damaged.size(), 2);
        QCOMPARE(duplicated.size(), 1);
    }

    // Datagrams from outside the accepted networks are dropped unread: no message and no
    // "Network Error!" for a stranger's garbage.
    void sendersOutsideTheAcceptedNetworksAreDropped() {
        TerminalNetworkSettings settings;
        settings.allowedSources = {{QHostAddress("127.0.0.2"), 32}};
        auto receiver = terminal(settings);
        QVERIFY(receiver);
        QStringList got;
        collect(*receiver, got);
        QSignalSpy damaged(receiver.get(), &TerminalNetwork::damaged);

        const QHostAddress stranger = QHostAddress::LocalHost, office("127.0.0.2");
        QVERIFY(sendRaw(TerminalDatagram::frame(0x0101, "5,1.0900123456"), stranger));
        QVERIFY(sendRaw("garbage", stranger));
        QVERIFY(sendRaw(TerminalDatagram::frame(0x0202, "12,1.from the office"), office));

        QTRY_COMPARE(got.size(), 1);
        QCOMPARE(got, QStringList{"12,1.from the office"});
        QCOMPARE(damaged.size(), 0);
    }

    void officeKeyDropsUntaggedAndReplayedDatagrams() {
        TerminalNetworkSettings keyed;
        keyed.officeKey = "office secret";
        auto main = terminal(keyed);
        QVERIFY(main);
        auto workstation = terminal(keyed);
        QVERIFY(workstation);
        QStringList got;
        collect(*main, got);

        // Listens like a terminal and keeps the raw bytes, as an eavesdropper would.
        QUdpSocket eavesdropper;
        QVERIFY(eavesdropper.bind(m_broadcast, m_port,
                                  QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));

        QVERIFY(sendRaw(TerminalDatagram::frame(0x0101, "5,1.0900123456")));
        QVERIFY(workstation->send("4,1"));
        QTRY_VERIFY(eavesdropper.hasPendingDatagrams());
        QByteArray recorded;
        while (eavesdropper.hasPendingDatagrams()) {
            const QByteArray datagram = eavesdropper.receiveDatagram().data();
            if (TerminalDatagram::unframe(datagram)->text == "4,1")
                recorded = datagram;
        }
        QVERIFY(!recorded.isEmpty());
        QSignalSpy damaged(main.get(), &TerminalNetwork::damaged);
        QVERIFY(sendRaw(recorded));
        QByteArray badChecksum = TerminalDatagram::frame(0x0303, "4,1");
        badChecksum[0] = char(badChecksum[0] ^ 0x10);
        QVERIFY(sendRaw(badChecksum));
        QByteArray recordedBadChecksum = recorded;
        recordedBadChecksum[0] = char(recordedBadChecksum[0] ^ 0x10);
        QVERIFY(sendRaw(recordedBadChecksum));
        QVERIFY(workstation->send("12,1.after"));

        QTRY_COMPARE(got.size(), 2);
        QCOMPARE(got, QStringList({"4,1", "12,1.after"}));
        // Counted, never shown: a stranger's bad checksum is no "Network Error!".
        QTRY_COMPARE(main->refusedCount(), 4);
        QCOMPARE(damaged.size(), 0);
    }

    // A datagram recorded before the main terminal restarted is refused after the restart.
    void replayAfterARestartIsRefused() {
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        TerminalNetworkSettings keyed;
        keyed.officeKey = "office secret";
        keyed.seenFile = profile.filePath("seen");
        auto main = terminal(keyed);
        QVERIFY(main);
        TerminalNetworkSettings workstationKeyed = keyed;
        workstationKeyed.seenFile.clear();
        auto workstation = terminal(workstationKeyed);
        QVERIFY(workstation);
        QUdpSocket eavesdropper;
        QVERIFY(eavesdropper.bind(m_broadcast, m_port,
                                  QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        QStringList got;
        collect(*main, got);
        QVERIFY(workstation->send("4,1"));
        QTRY_COMPARE(got, QStringList{"4,1"});
        QTRY_VERIFY(eavesdropper.hasPendingDatagrams());
        const QByteArray recorded = eavesdropper.receiveDatagram().data();

        main.reset();
        auto restarted = terminal(keyed);
        QVERIFY(restarted);
        QStringList afterRestart;
        collect(*restarted, afterRestart);
        QVERIFY(sendRaw(recorded));
        QVERIFY(workstation->send("12,1.after"));
        QTRY_COMPARE(afterRestart, QStringList{"12,1.after"});
        QTRY_COMPARE(restarted->refusedCount(), 1);
    }

    void handlerMayCloseTheNetwork() {
        auto sender = terminal();
        QVERIFY(sender);
        auto receiver = terminal();
        QVERIFY(receiver);
        auto witness = terminal();
        QVERIFY(witness);
        QStringList got, seenByWitness;
        collect(*witness, seenByWitness);
        // close() runs while the same object is still emitting the signal, so handing over must
        // stop there, with "two" possibly waiting in the socket.
        connect(receiver.get(), &TerminalNetwork::messageAvailable, this, [&](const QString &text) {
            got << text;
            receiver->close();
        });
        QVERIFY(sender->send("12,1.one"));
        QVERIFY(sender->send("12,1.two"));
        // The witness has both messages, so the receiver's single one is due to the closing and
        // not to a lost broadcast.
        QTRY_COMPARE(seenByWitness.size(), 2);
        QTRY_COMPARE(got.size(), 1);
        QVERIFY(!receiver->isOpen());
        QVERIFY(!receiver->send("12,1.three"));
    }

    void openErrors() {
        TerminalNetworkSettings ipv6;
        ipv6.target = QHostAddress::LocalHostIPv6;
        TerminalNetwork badName(ipv6, m_clock);
        QCOMPARE(badName.open(), TerminalNetwork::OpenError::BadName);
        QCOMPARE(TerminalNetwork::openErrorText(TerminalNetwork::OpenError::BadName),
                 QString("Bad mailslot name"));

        // Another program holds the port without sharing it.
        QUdpSocket holder;
        // Port 0 finds a free port and the socket then holds it alone; the terminal is told to
        // open that very number.
        QVERIFY(holder.bind(m_broadcast, 0, QUdpSocket::DontShareAddress));
        TerminalNetworkSettings taken;
        taken.port = holder.localPort();
        TerminalNetwork cannotOpen(taken, m_clock);
        QCOMPARE(cannotOpen.open(), TerminalNetwork::OpenError::CannotOpen);
        QCOMPARE(TerminalNetwork::openErrorText(TerminalNetwork::OpenError::CannotOpen),
                 QString("Cannot open mailslot"));
        // A failed open leaves the object closed, and send() answers false.
        QVERIFY(!cannotOpen.isOpen());
        QVERIFY(!cannotOpen.send("1"));
    }
};

QTEST_GUILESS_MAIN(TestTerminalNetwork)
#include "tst_terminalnetwork.moc"
