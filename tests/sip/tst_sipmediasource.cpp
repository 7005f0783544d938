#include "common/Clock.h"
#include "line/WaveFile.h"
#include "sip/SipAccount.h"
#include "sip/SipDevice.h"
#include "support/SippCaller.h"

#include "JournalCapture.h"
#include "NetnsPeer.h"
#include "SipProbe.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

// Whose RTP a call takes and where it sends its own, on 127.0.0.1 with sipp as the caller's
// signalling and the caller's media a socket of the test: a stranger's audio sent to the call's
// port is not heard, and the call's RTP follows the caller's to where it really comes from.
class TestSipMediaSource : public QObject {
    Q_OBJECT
private slots:
    void strangerIsDroppedAndCallerLatched();
};

namespace {

double meanAbs(const std::vector<qint16> &samples) {
    double sum = 0;
    for (const qint16 s : samples)
        sum += std::abs(int(s));
    return samples.empty() ? 0 : sum / double(samples.size());
}

} // namespace

void TestSipMediaSource::strangerIsDroppedAndCallerLatched() {
    QTemporaryDir dir;
    SystemClock clock;
    SipAccount account;
    account.name = "Office";
    account.localPort = SippCaller::freeUdpPort("127.0.0.1");
    account.allowedAddress = "127.0.0.1";
    account.codecs = {"PCMU"};
    JournalCapture journal;
    SipDevice device(clock, account);
    device.setRingIntervalMs(300);
    device.setAnswerOnRing(1);
    SipProbe probe(device);
    QVERIFY2(device.openError().isEmpty(), qPrintable(device.openError()));
    device.ArmAnswer();

    // The caller's SDP names one port; its RTP comes from the next but one, as through a NAT.
    const int signalledPort = SippCaller::freeMediaPorts("127.0.0.1");
    QVERIFY(signalledPort > 0);
    NetnsPeer::RtpPeer caller("127.0.0.1", signalledPort + 2, 8000);
    NetnsPeer::RtpPeer signalled("127.0.0.1", signalledPort, 8000);
    // Another address of this machine, louder, aimed at the call's port.
    NetnsPeer::RtpPeer stranger("127.0.0.2", 0, 16000);
    QVERIFY(caller.isOpen() && signalled.isOpen() && stranger.isOpen());

    const QString scenario = sippScenario(dir.path(), "provider_call.xml",
                                          {{"USER", "attendant"},
                                           {"RTP_PORT", QString::number(signalledPort)},
                                           {"ANSWER_FILE", dir.filePath("answer")},
                                           {"HOLD", "4500"}});
    QProcess sipp;
    sipp.setProcessChannelMode(QProcess::MergedChannels);
    sipp.start("sipp",
               {QStringLiteral("127.0.0.1:%1").arg(account.localPort), "-sf", scenario, "-i",
                "127.0.0.1", "-p", QString::number(SippCaller::freeUdpPort("127.0.0.1")), "-m", "1",
                "-nostdin", "-timeout", "30", "-timeout_error"});
    QVERIFY(sipp.waitForStarted(5000));
    auto pump = [&] {
        caller.pump();
        signalled.pump();
        stranger.pump();
    };
    QString address;
    int port = 0;
    QVERIFY(clock.waitUntil(
        [&] {
            QFile file(dir.filePath("answer"));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QString line = QString::fromUtf8(file.readAll());
            const QStringList parts = line.simplified().split(' ');
            if (!line.endsWith('\n') || parts.size() != 2)
                return false;
            address = parts[0];
            port = parts[1].toInt();
            return true;
        },
        10000));
    QCOMPARE(device.line(), SipDevice::Line::Connected);
    // The stranger starts first: its packets are the first the call's port sees.
    stranger.sendTo(address, port, false);
    clock.waitUntil(
        [&] {
            pump();
            return false;
        },
        200);
    caller.sendTo(address, port, false);

    std::vector<qint16> tone(8000 * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = qint16(6000 * std::sin(2 * M_PI * 1000 * double(i) / 8000));
    WaveFile::write(dir.filePath("tone.wav"), tone, 8000, 16);
    clock.waitUntil(
        [&] {
            pump();
            return false;
        },
        200);
    device.PlayPrompt(dir.filePath("tone.wav"));
    QVERIFY(clock.waitUntil(
        [&] {
            pump();
            return device.WaveState() != Tapi::WaveState::Playing;
        },
        5000));
    device.StartCapture();
    clock.waitUntil(
        [&] {
            pump();
            return false;
        },
        1500);
    device.StopCapture();
    device.SaveCapture(dir.filePath("heard.wav"));
    QVERIFY(clock.waitUntil(
        [&] {
            pump();
            return sipp.state() == QProcess::NotRunning;
        },
        15000));
    QVERIFY2(sipp.exitCode() == 0, sipp.readAll().constData());

    // The greeting went where the caller's RTP came from, not to the port its SDP named.
    // (The call's silence before the caller's first packet went to the SDP's port.)
    QVERIFY2(caller.loud >= 90, qPrintable(QString::number(caller.loud)));
    QCOMPARE(signalled.loud, 0);
    QCOMPARE(stranger.received, 0);
    // Only the caller's square wave (8000) is in the recording, none of the stranger's (16000).
    const double level = meanAbs(WaveFile::readMono(dir.filePath("heard.wav")).samples);
    QVERIFY2(level > 6000 && level < 10000, qPrintable(QString::number(level)));
    // The drops are told, once for the first and then at most every ten seconds.
    QStringList drops;
    for (const QString &line : journal.lines()) {
        if (line.contains("dropped: not the call's media source"))
            drops << line;
    }
    QVERIFY2(drops.size() == 1, qPrintable(journal.lines().join('|')));
    QVERIFY2(drops[0].startsWith("<4>SIP account Office: 1 RTP packet(s) from 127.0.0.2:"),
             qPrintable(drops[0]));
    QVERIFY(stranger.sent > 100);
}

QTEST_GUILESS_MAIN(TestSipMediaSource)
#include "tst_sipmediasource.moc"
