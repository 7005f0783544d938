#include "common/Clock.h"
#include "sip/SipAccount.h"
#include "sip/SipDevice.h"
#include "support/SippCaller.h"
#include "support/SippProcess.h"

#include "SipProbe.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <memory>
#include <vector>

// Several lines on one SIP account, and whom the account takes calls from, with sipp from
// Debian as the callers on 127.0.0.1.
class TestSipLines : public QObject {
    Q_OBJECT
private slots:
    void lowestFreeLineTakesTheCall();
    void tenLinesInCallsAtOnce();
    void refused_data();
    void refused();
    void everyListedAddressMayCall();
    void malformedMessagesLeaveTheLineWorking();
    void callerCannotMakeTheLineCallOut();
    void dropWhileRingingAnswersBusy();
    void nextCallWaitsForTheLineArmedAgain();
    void pickUpTransfersToTheOperator();
    void halfCallsFreeTheirLines();
};

namespace {

// The placeholder takes the RTP payload type the caller offers: 0 is PCMU, which the lines accept,
// and 18 is G.729, which they refuse with 488.
constexpr const char *Sdp = "      v=0\n"
                            "      o=user1 1 1 IN IP4 127.0.0.1\n"
                            "      s=-\n"
                            "      c=IN IP4 127.0.0.1\n"
                            "      t=0 0\n"
                            "      m=audio 40000 RTP/AVP %1\n";

// Lines on one account whose registrar is on 127.0.0.1 (nobody answers its REGISTER): calls
// are taken from there and from nowhere else.
struct Lines {
    // The account is filled in before the loop because each device is given it on construction.
    // All devices get the same account and so the same local port. They answer on the first ring
    // unless a test sets another number, and none is armed here.
    explicit Lines(int count) {
        account.name = "Office";
        account.localPort = SippCaller::freeUdpPort("127.0.0.1");
        account.registrar =
            QStringLiteral("127.0.0.1:%1").arg(SippCaller::freeUdpPort("127.0.0.1"));
        account.user = "alice";
        account.password = "secret";
        account.operatorAddress = "sip:operator@127.0.0.1:5999";
        for (int n = 0; n < count; ++n) {
            devices.push_back(std::make_unique<SipDevice>(clock, account));
            devices.back()->setAnswerOnRing(1);
            probes.push_back(std::make_unique<SipProbe>(*devices.back()));
        }
    }
    // Counts in order of creation, not by line number: in lowestFreeLineTakesTheCall, line(0) is
    // the device with number 3. The probe with the same index watches the same device.
    SipDevice &line(int n) { return *devices[size_t(n)]; }
    SipProbe &probe(int n) { return *probes[size_t(n)]; }
    int connected() const {
        int count = 0;
        for (const auto &device : devices)
            count += device->line() == SipDevice::Line::Connected ? 1 : 0;
        return count;
    }
    QString scenario(const QString &name, const QMap<QString, QString> &values = {}) const {
        return sippScenario(dir.path(), name, values);
    }
    // True means only that sipp started and ended within the limit, even if its scenario failed.
    // Tests therefore check exitCode() afterwards.
    bool runs(SippProcess &sipp, qint64 limitMs) {
        return sipp.start() && clock.waitUntil([&] { return sipp.finished(); }, limitMs);
    }

    QTemporaryDir dir;
    SystemClock clock;
    SipAccount account;
    // Destruction runs backwards through the members: the probes go while their devices still
    // exist, and the devices while the clock they were given does.
    std::vector<std::unique_ptr<SipDevice>> devices;
    std::vector<std::unique_ptr<SipProbe>> probes;
};

} // namespace

void TestSipLines::lowestFreeLineTakesTheCall() {
    Lines lines(3);
    // Made in another order than their numbers; line 1 is not armed.
    lines.line(0).setLineNumber(3);
    lines.line(1).setLineNumber(1);
    lines.line(2).setLineNumber(2);
    lines.line(0).ArmAnswer();
    lines.line(2).ArmAnswer();
    SipDevice &line1 = lines.line(1);
    SipDevice &line2 = lines.line(2);
    SipDevice &line3 = lines.line(0);

    // This hold and the second caller's 4000 must both last until the third caller has been
    // refused; if either call ended sooner, a line could be free again and 486 would not come.
    SippProcess first = SippProcess::caller(lines.scenario("hold.xml", {{"HOLD", "6000"}}),
                                            "127.0.0.1", lines.account.localPort, 1);
    QVERIFY(first.start());
    QVERIFY(lines.clock.waitUntil([&] { return lines.connected() == 1; }, 5000));
    QCOMPARE(line2.line(), SipDevice::Line::Connected);

    SippProcess second = SippProcess::caller(lines.scenario("hold.xml", {{"HOLD", "4000"}}),
                                             "127.0.0.1", lines.account.localPort, 1);
    QVERIFY(second.start());
    QVERIFY(lines.clock.waitUntil([&] { return lines.connected() == 2; }, 5000));
    QCOMPARE(line3.line(), SipDevice::Line::Connected);

    // Every armed line is in a call: the next caller hears busy, the unarmed line nothing.
    SippProcess third = SippProcess::caller(
        lines.scenario("refused.xml", {{"CODE", "486"}, {"BODY", QString(Sdp).arg(0)}}),
        "127.0.0.1", lines.account.localPort, 1);
    QVERIFY(lines.runs(third, 10000));
    QVERIFY2(third.exitCode() == 0, qPrintable(third.output()));
    QVERIFY(lines.clock.waitUntil([&] { return first.finished() && second.finished(); }, 15000));
    QVERIFY2(first.exitCode() == 0, qPrintable(first.output()));
    QVERIFY2(second.exitCode() == 0, qPrintable(second.output()));
    QVERIFY(lines.probe(1).states.isEmpty());
    QCOMPARE(line1.line(), SipDevice::Line::Closed);
    QCOMPARE(lines.probe(2).callerIds, QStringList{"01614960001"});
}

void TestSipLines::tenLinesInCallsAtOnce() {
    constexpr int Count = 10;
    Lines lines(Count);
    for (int n = 0; n < Count; ++n) {
        lines.line(n).setLineNumber(n + 1);
        lines.line(n).ArmAnswer();
    }
    SippProcess callers = SippProcess::caller(lines.scenario("hold.xml", {{"HOLD", "3000"}}),
                                              "127.0.0.1", lines.account.localPort, Count);
    QVERIFY(callers.start());
    // The count of connected lines falls again as the calls end, so the highest value is gathered
    // inside the wait's own condition, each time it is evaluated. Reaching 10 proves that the
    // calls overlapped and did not merely follow one another.
    int most = 0;
    QVERIFY(lines.clock.waitUntil(
        [&] {
            most = qMax(most, lines.connected());
            return callers.finished();
        },
        20000));
    QVERIFY2(callers.exitCode() == 0, qPrintable(callers.output()));
    QCOMPARE(most, Count);
    // Each line had one call, and each call ended with the caller's BYE.
    QVERIFY(lines.clock.waitUntil(
        [&] {
            for (int n = 0; n < Count; ++n) {
                if (lines.line(n).line() != SipDevice::Line::Disconnected)
                    return false;
            }
            return true;
        },
        3000));
    // Ten calls in all and one connect on each line: no line took two calls while another took
    // none.
    for (int n = 0; n < Count; ++n)
        QCOMPARE(lines.probe(n).connects, 1);
}

void TestSipLines::refused_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("code");
    QTest::newRow("stranger") << "127.0.0.2" << QString(Sdp).arg(0) << "403";
    QTest::newRow("no codec in common") << "127.0.0.1" << QString(Sdp).arg(18) << "488";
    QTest::newRow("no SDP") << "127.0.0.1"
                            << "      this is not a session description\n"
                            << "488";
}

void TestSipLines::refused() {
    QFETCH(QString, source);
    QFETCH(QString, body);
    QFETCH(QString, code);
    Lines lines(1);
    lines.line(0).ArmAnswer();
    SippProcess sipp =
        SippProcess::caller(lines.scenario("refused.xml", {{"CODE", code}, {"BODY", body}}), source,
                            lines.account.localPort, 1);
    QVERIFY(lines.runs(sipp, 10000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    // The line heard nothing of it and still waits for a call.
    QVERIFY(!lines.clock.waitUntil([&] { return !lines.probe(0).states.isEmpty(); }, 300));
    QCOMPARE(lines.line(0).line(), SipDevice::Line::Armed);
}

void TestSipLines::everyListedAddressMayCall() {
    Lines lines(1);
    // The caller uses the second entry, which follows a comma and a space, so a list read only up
    // to its first address would fail here. The devices already made were given the account
    // without this list and have to be replaced.
    lines.account.allowedAddress = "127.0.0.9, 127.0.0.2";
    lines.devices.clear();
    lines.probes.clear();
    lines.devices.push_back(std::make_unique<SipDevice>(lines.clock, lines.account));
    lines.devices.back()->setAnswerOnRing(1);
    // No probe was made for the new device, so probe(0) must not be used in this test.
    lines.line(0).ArmAnswer();
    SippProcess sipp = SippProcess::caller(lines.scenario("hold.xml", {{"HOLD", "200"}}),
                                           "127.0.0.2", lines.account.localPort, 1);
    QVERIFY(lines.runs(sipp, 10000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
}

void TestSipLines::malformedMessagesLeaveTheLineWorking() {
    Lines lines(1);
    lines.line(0).ArmAnswer();
    // There is no blank line at the end, so this alone is a message whose headers never finish;
    // the longer entries below append their own faulty part to it.
    const QByteArray head = "INVITE sip:attendant@127.0.0.1 SIP/2.0\r\n"
                            "Via: SIP/2.0/UDP 127.0.0.1:5999;branch=z9hG4bKbad\r\n"
                            "From: <sip:1@127.0.0.1>;tag=1\r\nTo: <sip:attendant@127.0.0.1>\r\n"
                            "Call-ID: bad@127.0.0.1\r\nCSeq: 1 INVITE\r\n";
    const QList<QByteArray> messages{
        QByteArray(1200, '\xff'),
        "INVITE\r\n\r\n",
        head,
        head + "Content-Type: application/sdp\r\nContent-Length: 9999\r\n\r\nv=0\r\n",
        head + "Content-Type: application/sdp\r\nContent-Length: 40\r\n\r\n"
               "v=0\r\nm=audio 99999999 RTP/AVP 0 0 0 0 0\r\n",
        head + "P-Asserted-Identity: <<<\r\nContent-Length: 0\r\n\r\n",
        head + QByteArray("Max-Forwards: ") + QByteArray(3000, '9') + "\r\n\r\n",
    };
    QUdpSocket socket;
    for (const QByteArray &message : messages)
        socket.writeDatagram(message, QHostAddress::LocalHost, quint16(lines.account.localPort));
    // None of them became a call, and a proper call after them is answered.
    QVERIFY(!lines.clock.waitUntil([&] { return !lines.probe(0).states.isEmpty(); }, 500));
    SippProcess sipp = SippProcess::caller(lines.scenario("hold.xml", {{"HOLD", "200"}}),
                                           "127.0.0.1", lines.account.localPort, 1);
    QVERIFY(lines.runs(sipp, 10000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    QCOMPARE(lines.probe(0).connects, 1);
}

void TestSipLines::callerCannotMakeTheLineCallOut() {
    // A REFER from the caller would have the line call a number of the caller's choosing.
    Lines lines(1);
    lines.line(0).ArmAnswer();
    SippProcess sipp =
        SippProcess::caller(lines.scenario("refer_from_caller.xml", {{"CODE", "403"}}), "127.0.0.1",
                            lines.account.localPort, 1);
    QVERIFY(lines.runs(sipp, 10000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    QVERIFY(!lines.probe(0).states.contains(Tapi::callStateFlag(Tapi::StateDialTone)));
    QCOMPARE(lines.probe(0).firsts, 1);
}

void TestSipLines::dropWhileRingingAnswersBusy() {
    Lines lines(1);
    SipDevice &line = lines.line(0);
    // Replaces the single ring set by Lines. Five rings leave time to see the line in Offered and
    // drop the call before it would be answered.
    line.setAnswerOnRing(5);
    line.ArmAnswer();
    SippProcess sipp = SippProcess::caller(
        lines.scenario("refused.xml", {{"CODE", "486"}, {"BODY", QString(Sdp).arg(0)}}),
        "127.0.0.1", lines.account.localPort, 1);
    QVERIFY(sipp.start());
    QVERIFY(lines.clock.waitUntil([&] { return line.line() == SipDevice::Line::Offered; }, 5000));
    line.DropCall();
    QVERIFY(lines.clock.waitUntil([&] { return sipp.finished(); }, 10000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    // A call dropped before the answer counts as failed and never as connected.
    QCOMPARE(lines.probe(0).fails, 1);
    QCOMPARE(lines.probe(0).connects, 0);
}

// A caller who comes right after the last call ended is not told busy while the line is being
// armed again; only a line that stays unarmed past the wait gives busy.
void TestSipLines::nextCallWaitsForTheLineArmedAgain() {
    Lines lines(1);
    SipDevice &line = lines.line(0);
    line.setLineNumber(1);
    line.ArmAnswer();
    SippProcess first = SippProcess::caller(lines.scenario("hold.xml", {{"HOLD", "300"}}),
                                            "127.0.0.1", lines.account.localPort, 1);
    QVERIFY(lines.runs(first, 10000));
    QVERIFY2(first.exitCode() == 0, qPrintable(first.output()));
    QVERIFY(
        lines.clock.waitUntil([&] { return line.line() == SipDevice::Line::Disconnected; }, 3000));

    // The next caller at once; the line is armed again 600 ms later.
    SippProcess second = SippProcess::caller(lines.scenario("hold.xml", {{"HOLD", "300"}}),
                                             "127.0.0.1", lines.account.localPort, 1);
    QVERIFY(second.start());
    lines.clock.waitUntil([] { return false; }, 600);
    line.ArmAnswer();
    QVERIFY(lines.clock.waitUntil([&] { return second.finished(); }, 10000));
    QVERIFY2(second.exitCode() == 0, qPrintable(second.output()));
    QCOMPARE(lines.probe(0).connects, 2);
    QVERIFY(
        lines.clock.waitUntil([&] { return line.line() == SipDevice::Line::Disconnected; }, 3000));

    // Never armed again: busy once the wait is over.
    SippProcess third = SippProcess::caller(
        lines.scenario("refused.xml", {{"CODE", "486"}, {"BODY", QString(Sdp).arg(0)}}),
        "127.0.0.1", lines.account.localPort, 1);
    QVERIFY(lines.runs(third, 10000));
    QVERIFY2(third.exitCode() == 0, qPrintable(third.output()));
    QCOMPARE(lines.probe(0).connects, 2);
}

void TestSipLines::pickUpTransfersToTheOperator() {
    Lines lines(1);
    SipDevice &line = lines.line(0);
    // Without a call there is nobody to transfer, so the request is turned down.
    QVERIFY(!line.transferToOperator());
    line.ArmAnswer();
    SippProcess sipp = SippProcess::caller(
        lines.scenario("transfer.xml", {{"OPERATOR", lines.account.operatorAddress}}), "127.0.0.1",
        lines.account.localPort, 1);
    QVERIFY(sipp.start());
    QVERIFY(lines.clock.waitUntil([&] { return lines.connected() == 1; }, 5000));
    // The return value says only that the transfer was accepted for sending; how it ended is
    // checked after sipp has finished, by the line's state, a single normal disconnect and the
    // note.
    QVERIFY(line.transferToOperator());
    QVERIFY(lines.clock.waitUntil([&] { return sipp.finished(); }, 15000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    QCOMPARE(line.line(), SipDevice::Line::Disconnected);
    QCOMPARE(lines.probe(0).modes, QList<quint32>{Tapi::DisconnectNormal});
    QVERIFY2(lines.probe(0).notes.contains("Transferred to sip:operator@127.0.0.1:5999"),
             qPrintable(lines.probe(0).notes.join('|')));
}

// A scanner's burst of INVITEs that it never ACKs, sent again and again as if no answer came:
// each line it took ends its call by BYE after 64 T1 and takes a real call again; no INVITE sent
// again reaches a line a second time, and a late CANCEL finds no transaction.
void TestSipLines::halfCallsFreeTheirLines() {
    constexpr int Count = 3;
    constexpr int Junk = 15;
    Lines lines(Count);
    for (int n = 0; n < Count; ++n) {
        SipDevice &line = lines.line(n);
        line.setLineNumber(n + 1);
        line.ArmAnswer();
        // As the line controller does: armed again after each failed call.
        QObject::connect(&line, &TelephonyDevice::OnTapiFail, &line, [&line] {
            QMetaObject::invokeMethod(
                &line, [&line] { line.ArmAnswer(); }, Qt::QueuedConnection);
        });
    }
    QUdpSocket scanner;
    QVERIFY(scanner.bind(QHostAddress::LocalHost, 0));
    const auto invite = [&](int n, const QByteArray &method) {
        const QByteArray id = QByteArray::number(n);
        const QByteArray body = QString(Sdp).arg(0).replace("      ", "").toUtf8();
        QByteArray message = method +
                             " sip:attendant@127.0.0.1 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.1:" +
                             QByteArray::number(scanner.localPort()) + ";branch=z9hG4bKscan" + id +
                             "\r\nFrom: <sip:100@127.0.0.1>;tag=scan" + id +
                             "\r\nTo: <sip:attendant@127.0.0.1>\r\nCall-ID: scan" + id +
                             "@127.0.0.1\r\nCSeq: 1 " + method + "\r\nMax-Forwards: 70\r\n";
        if (method == "INVITE")
            message += "Contact: <sip:100@127.0.0.1:" + QByteArray::number(scanner.localPort()) +
                       ">\r\nContent-Type: application/sdp\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n\r\n" + body;
        else
            message += "Content-Length: 0\r\n\r\n";
        scanner.writeDatagram(message, QHostAddress::LocalHost, quint16(lines.account.localPort));
    };
    QMap<QByteArray, QList<QByteArray>> heard;
    QObject::connect(&scanner, &QUdpSocket::readyRead, [&] {
        while (scanner.hasPendingDatagrams()) {
            const QByteArray datagram = scanner.receiveDatagram().data();
            const QByteArray firstLine = datagram.left(datagram.indexOf('\r'));
            const qsizetype at = datagram.indexOf("Call-ID: ");
            const QByteArray callId = datagram.mid(at + 9, datagram.indexOf('\r', at) - at - 9);
            heard[callId] << firstLine;
        }
    });

    QElapsedTimer since;
    since.start();
    for (int n = 0; n < Junk; ++n)
        invite(n, "INVITE");
    // Sent again for as long as a client's INVITE transaction may last, past the calls' end.
    int resent = 0;
    const auto allArmed = [&] {
        for (int n = 0; n < Count; ++n) {
            if (lines.line(n).line() != SipDevice::Line::Armed)
                return false;
        }
        return true;
    };
    while (since.elapsed() < 36000) {
        lines.clock.waitUntil([] { return false; }, resent < 4 ? 500 : 2000);
        for (int n = 0; n < Junk; ++n)
            invite(n, "INVITE");
        ++resent;
    }
    const auto describe = [&] {
        QStringList text;
        for (int n = 0; n < Count; ++n)
            text << QStringLiteral("line %1: %2 offers, state %3, notes %4")
                        .arg(n + 1)
                        .arg(lines.probe(n).count(Tapi::StateOffering))
                        .arg(int(lines.line(n).line()))
                        .arg(lines.probe(n).notes.join('/'));
        return text.join("; ");
    };
    QVERIFY2(lines.clock.waitUntil(allArmed, 40000 - since.elapsed()), qPrintable(describe()));
    invite(0, "CANCEL");
    QVERIFY(lines.clock.waitUntil(
        [&] {
            for (const QByteArray &answer : heard.value("scan0@127.0.0.1")) {
                if (answer.startsWith("SIP/2.0 481"))
                    return true;
            }
            return false;
        },
        3000));

    // Each line took one of them, and hung up on it; the rest heard busy.
    int answered = 0;
    int busy = 0;
    for (int n = 0; n < Junk; ++n) {
        const QList<QByteArray> &answers =
            heard.value("scan" + QByteArray::number(n) + "@127.0.0.1");
        if (answers.contains("BYE sip:100@127.0.0.1:" + QByteArray::number(scanner.localPort()) +
                             " SIP/2.0"))
            ++answered;
        else if (answers.contains("SIP/2.0 486 Busy Here"))
            ++busy;
    }
    QCOMPARE(answered, Count);
    QCOMPARE(busy, Junk - Count);
    for (int n = 0; n < Count; ++n) {
        QCOMPARE(lines.probe(n).count(Tapi::StateOffering), 1);
        QCOMPARE(lines.probe(n).connects, 0);
        QVERIFY2(lines.probe(n).notes.contains("Call ended: the caller never acknowledged the "
                                               "answer"),
                 qPrintable(lines.probe(n).notes.join('|')));
    }

    // Real callers are answered on every line.
    SippProcess callers = SippProcess::caller(lines.scenario("hold.xml", {{"HOLD", "2000"}}),
                                              "127.0.0.1", lines.account.localPort, Count);
    QVERIFY(callers.start());
    int most = 0;
    QVERIFY(lines.clock.waitUntil(
        [&] {
            most = qMax(most, lines.connected());
            return callers.finished();
        },
        20000));
    QVERIFY2(callers.exitCode() == 0, qPrintable(callers.output()));
    QCOMPARE(most, Count);
}

QTEST_GUILESS_MAIN(TestSipLines)
#include "tst_siplines.moc"
