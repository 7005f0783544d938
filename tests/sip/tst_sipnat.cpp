#include "common/Clock.h"
#include "line/WaveFile.h"
#include "sip/SipAccount.h"
#include "sip/SipDevice.h"

#include "JournalCapture.h"
#include "NetnsPeer.h"
#include "SipProbe.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

// The attendant in an office behind a NAT router, registered at a provider (kamailio) that
// another caller (sipp) reaches it through; run by tests/sip/netns/sip-netns.sh, which makes the
// namespaces. The audio of both directions is counted on the wire.
class TestSipNat : public QObject {
    Q_OBJECT
private slots:
    void init();
    void callThroughTheRouterHasAudioBothWays();
    void registrationOutcomesInTheJournal();
    void deRegisterAtStopIsTaken();
    void callsGoThroughTheOutboundProxy();
    void callLongAfterRegisteringReachesTheOffice();
    void newPublicAddressRegistersAgain();
};

namespace {

constexpr int CallerRtpPort = 40000;

struct Office {
    explicit Office(const std::function<void(SipAccount &)> &adjust = {}) {
        account.name = "Provider";
        account.localAddress = NetnsPeer::env("OFFICE_IP");
        account.localPort = 5060;
        account.registrar = NetnsPeer::env("PROVIDER_IP");
        account.user = "office";
        account.password = "secret";
        account.codecs = {"PCMU"};
        account.registerExpires = 120;
        if (adjust)
            adjust(account);
        device = std::make_unique<SipDevice>(clock, account);
        device->setRingIntervalMs(300);
        device->setAnswerOnRing(1);
        probe = std::make_unique<SipProbe>(*device);
    }
    bool registered(qint64 limitMs) {
        return clock.waitUntil(
            [&] { return device->registrationText().startsWith("Registered to"); }, limitMs);
    }
    // A call from the provider's side, held `holdMs` after the answer.
    bool startCall(QProcess &sipp, int holdMs) {
        const QString scenario = sippScenario(dir.path(), "provider_call.xml",
                                              {{"USER", account.user},
                                               {"RTP_PORT", QString::number(CallerRtpPort)},
                                               {"ANSWER_FILE", dir.filePath("answer")},
                                               {"HOLD", QString::number(holdMs)}});
        const QString provider = NetnsPeer::env("PROVIDER_IP");
        sipp.setProcessChannelMode(QProcess::MergedChannels);
        sipp.start("ip",
                   NetnsPeer::inProvider("sipp", {provider + ":5060", "-sf", scenario, "-i",
                                                  provider, "-p", "5070", "-m", "1", "-nostdin",
                                                  "-timeout", "40", "-timeout_error", "-trace_err",
                                                  "-error_file", dir.filePath("sipp.errors")}));
        return sipp.waitForStarted(5000);
    }
    // The address and port of the office's SDP answer, as the caller got it.
    bool answerAddress(QString &address, int &port) {
        QFile file(dir.filePath("answer"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString line = QString::fromUtf8(file.readAll());
        const QStringList parts = line.simplified().split(' ');
        // Written by a shell of sipp's: whole once the line has ended.
        if (!line.endsWith('\n') || parts.size() != 2)
            return false;
        address = parts[0];
        port = parts[1].toInt();
        return port > 0;
    }
    QString sippErrors() {
        QFile file(dir.filePath("sipp.errors"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString toneFile() {
        std::vector<qint16> tone(8000 * 2);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = qint16(6000 * std::sin(2 * M_PI * 1000 * double(i) / 8000));
        const QString path = dir.filePath("tone.wav");
        WaveFile::write(path, tone, 8000, 16);
        return path;
    }

    QTemporaryDir dir;
    SystemClock clock;
    SipAccount account;
    std::unique_ptr<SipDevice> device;
    std::unique_ptr<SipProbe> probe;
};

double meanAbs(const std::vector<qint16> &samples) {
    double sum = 0;
    for (const qint16 s : samples)
        sum += std::abs(int(s));
    return samples.empty() ? 0 : sum / double(samples.size());
}

} // namespace

void TestSipNat::init() {
    if (!NetnsPeer::underHarness())
        QSKIP("runs only inside tests/sip/netns/sip-netns.sh");
}

// A call from the provider's side answered by the office, with the sound of both ways counted
// where it arrives.
void callWithAudioBothWays(Office &office) {
    NetnsPeer::RtpPeer caller(NetnsPeer::env("PROVIDER_IP"), CallerRtpPort);
    QVERIFY(caller.isOpen());
    QProcess sipp;
    QVERIFY(office.startCall(sipp, 4500));
    QVERIFY(office.clock.waitUntil(
        [&] {
            caller.pump();
            return office.device->line() == SipDevice::Line::Connected;
        },
        10000));
    QString address;
    int port = 0;
    QVERIFY2(office.clock.waitUntil(
                 [&] {
                     caller.pump();
                     return office.answerAddress(address, port);
                 },
                 5000),
             qPrintable(office.sippErrors()));
    // The office's RTP port is an even one of its range, RTCP's the next.
    QVERIFY2(port % 2 == 0 && port >= office.account.rtpPortMin &&
                 port + 1 <= office.account.rtpPortMax,
             qPrintable(QString::number(port)));
    // The caller's media server sends where the answer says, as most do.
    caller.sendTo(address, port);

    // The office greets first, as the attendant does (which also opens the router's way back
    // for the caller's media); then only the caller's sound arrives and is recorded.
    office.device->PlayPrompt(office.toneFile());
    QVERIFY(office.clock.waitUntil(
        [&] {
            caller.pump();
            return office.device->WaveState() != Tapi::WaveState::Playing;
        },
        5000));
    office.device->StartCapture();
    office.clock.waitUntil(
        [&] {
            caller.pump();
            return false;
        },
        1500);
    office.device->StopCapture();
    const QString recorded = office.dir.filePath("heard.wav");
    office.device->SaveCapture(recorded);
    QVERIFY(office.clock.waitUntil(
        [&] {
            caller.pump();
            return sipp.state() == QProcess::NotRunning;
        },
        20000));
    QVERIFY2(sipp.exitCode() == 0, sipp.readAll().constData());

    // The office's 2 s tone reached the caller: 50 packets a second of a loud signal.
    QVERIFY2(caller.loud >= 95, qPrintable(QString::number(caller.loud)));
    QVERIFY2(caller.meanLevel() > 2000, qPrintable(QString::number(caller.meanLevel())));
    // And the caller's square wave (8000 peak) reached the office.
    const WaveFile::Samples heard = WaveFile::readMono(recorded);
    QVERIFY2(heard.samples.size() >= 8000 * 5 / 4,
             qPrintable(QString::number(heard.samples.size())));
    QVERIFY2(meanAbs(heard.samples) > 4000,
             qPrintable(QStringLiteral("level %1, sent %2 to %3:%4, office's media from %5")
                            .arg(meanAbs(heard.samples))
                            .arg(caller.sent)
                            .arg(address)
                            .arg(port)
                            .arg(caller.lastSource)));
}

void TestSipNat::callThroughTheRouterHasAudioBothWays() {
    Office office;
    QVERIFY2(office.device->openError().isEmpty(), qPrintable(office.device->openError()));
    office.device->ArmAnswer();
    QVERIFY2(office.registered(10000), qPrintable(office.probe->notes.join('|')));
    callWithAudioBothWays(office);
}

void TestSipNat::registrationOutcomesInTheJournal() {
    JournalCapture journal;
    {
        Office office;
        QVERIFY(office.registered(10000));
        const QString text = office.device->registrationText();
        // kamailio grants what was asked for.
        QCOMPARE(text, "Registered to sip:" + NetnsPeer::env("PROVIDER_IP") + ", expires in 120 s");
        QVERIFY2(journal.lines().contains("<6>SIP account Provider: " + text),
                 qPrintable(journal.lines().join('|')));
    }
    {
        Office office([](SipAccount &account) { account.password = "wrong"; });
        QVERIFY2(office.device->openError().isEmpty(), qPrintable(office.device->openError()));
        QVERIFY(office.clock.waitUntil(
            [&] { return office.device->registrationText().startsWith("Registration failed"); },
            10000));
        QCOMPARE(office.device->registrationText(), "Registration failed: 401 Unauthorized");
        QVERIFY2(journal.lines().contains(
                     "<4>SIP account Provider: Registration failed: 401 Unauthorized"),
                 qPrintable(journal.lines().join('|')));
    }
    // Nothing of the password reaches the journal.
    for (const QString &line : journal.lines())
        QVERIFY2(!line.contains("secret") && !line.contains("wrong"), qPrintable(line));
}

void TestSipNat::deRegisterAtStopIsTaken() {
    auto office = std::make_unique<Office>();
    QVERIFY(office->registered(10000));
    const QString ended =
        QStringLiteral("REGISTERED sip:office@%1 contact=<sip:office@%2:5060>;expires=0")
            .arg(NetnsPeer::env("PROVIDER_IP"), NetnsPeer::env("OFFICE_IP"));
    const qsizetype before = NetnsPeer::registrarLog(ended).size();
    // The line goes as at the program's end: kamailio asks the ending REGISTER for its digest
    // again, and takes it.
    office.reset();
    SystemClock clock;
    QVERIFY2(clock.waitUntil([&] { return NetnsPeer::registrarLog(ended).size() > before; }, 3000),
             qPrintable(NetnsPeer::registrarLog("REGISTER").join('\n')));
}

void TestSipNat::callsGoThroughTheOutboundProxy() {
    const QString proxy = NetnsPeer::env("PROXY_IP");
    QVERIFY2(!proxy.isEmpty(), "the harness runs no proxy");
    Office office([&](SipAccount &account) {
        account.outboundProxy = "sip:" + proxy;
        // The called party below wants this digest user and PCMA.
        account.authUser = "alice";
        account.codecs = {"PCMU", "PCMA"};
        // A firewall's narrow range.
        account.rtpPortMin = 20001;
        account.rtpPortMax = 20009;
    });
    QVERIFY2(office.device->openError().isEmpty(), qPrintable(office.device->openError()));
    office.device->ArmAnswer();
    // The router lets nothing through to the registrar itself.
    QVERIFY2(office.registered(10000), qPrintable(office.probe->notes.join('|')));
    QVERIFY(!NetnsPeer::registrarLog("REGISTERED sip:office@").isEmpty());
    QVERIFY(NetnsPeer::registrarLog("from " + NetnsPeer::env("ROUTER_IP") + ":").isEmpty());

    callWithAudioBothWays(office);
    if (QTest::currentTestFailed())
        return;

    // A call out takes the same way, the called party's digest answered.
    QProcess called;
    called.setProcessChannelMode(QProcess::MergedChannels);
    const QString provider = NetnsPeer::env("PROVIDER_IP");
    called.start("ip", NetnsPeer::inProvider(
                           "sipp", {"-sf", sippScenario(office.dir.path(), "provider_called.xml"),
                                    "-i", provider, "-p", "5080", "-m", "1", "-nostdin", "-timeout",
                                    "30", "-timeout_error"}));
    QVERIFY(called.waitForStarted(5000));
    // sipp's port is open a moment after its start.
    office.clock.waitUntil([] { return false; }, 500);
    office.device->DialNumber("901614960000");
    QVERIFY2(office.clock.waitUntil(
                 [&] { return office.device->line() == SipDevice::Line::Connected; }, 10000),
             qPrintable(office.probe->notes.join('|')));
    office.device->DropCall();
    QVERIFY(office.clock.waitUntil([&] { return called.state() == QProcess::NotRunning; }, 10000));
    QVERIFY2(called.exitCode() == 0, called.readAll().constData());
    QFile proxyLog(NetnsPeer::env("PROXY_LOG"));
    QVERIFY(proxyLog.open(QIODevice::ReadOnly));
    QVERIFY(proxyLog.readAll().contains("PROXY INVITE sip:901614960000@"));
}

void TestSipNat::callLongAfterRegisteringReachesTheOffice() {
    // The router forgets a UDP flow 20 s after its last packet; the registration is renewed
    // only after 108 s. Between the two only the keep-alives hold the way in open.
    QCOMPARE(NetnsPeer::env("NAT"), QString("timeout"));
    JournalCapture journal;
    const int keepAlive = qEnvironmentVariableIntValue("TELVORAN_TEST_KEEPALIVE");
    Office office([&](SipAccount &account) { account.keepAliveSeconds = keepAlive; });
    office.device->ArmAnswer();
    QVERIFY(office.registered(10000));
    office.clock.waitUntil([] { return false; }, 60000);
    callWithAudioBothWays(office);
    if (QTest::currentTestFailed())
        return;
    for (const QString &line : journal.lines())
        QVERIFY2(!line.contains("flow lost"), qPrintable(line));
}

void TestSipNat::newPublicAddressRegistersAgain() {
    // Keep-alives further apart than the router's 20 s: each one leaves on a new random port,
    // which the registrar's answer shows.
    QCOMPARE(NetnsPeer::env("NAT"), QString("random-timeout"));
    JournalCapture journal;
    Office office([](SipAccount &account) { account.keepAliveSeconds = 22; });
    office.device->ArmAnswer();
    QVERIFY(office.registered(10000));
    const QString changed =
        "<4>SIP account Provider: Public address changed from " + NetnsPeer::env("ROUTER_IP") + ":";
    QVERIFY2(office.clock.waitUntil(
                 [&] {
                     const QStringList lines = journal.lines();
                     return std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
                         return line.startsWith(changed);
                     });
                 },
                 55000),
             qPrintable(journal.lines().join('|')));
    // Registered again, from the new port, and the line says so.
    QVERIFY2(office.clock.waitUntil(
                 [&] {
                     return office.device->registrationText().startsWith("Registered to") &&
                            journal.lines().last().contains("Registered to");
                 },
                 10000),
             qPrintable(journal.lines().join('|')));
    const QString line = journal.lines().filter(changed).first();
    const QString port = line.section(':', -1);
    QVERIFY2(!NetnsPeer::registrarLog("expires=120 expires=<null> from " +
                                      NetnsPeer::env("ROUTER_IP") + ":" + port)
                  .isEmpty(),
             qPrintable(NetnsPeer::registrarLog("REGISTERED").join('\n')));
}

QTEST_GUILESS_MAIN(TestSipNat)
#include "tst_sipnat.moc"
