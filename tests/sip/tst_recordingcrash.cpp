// Messages and faxes through a crash, with real processes: the attendant answers a call on a
// SIP line (sipp leaving a message, or spandsp's fax transmitter sending three pages), is killed
// (SIGKILL) in the middle of it and started again. The message is there with the audio received
// up to the kill, its journal line and the running number counted; the fax with the pages
// received before the kill, told as incomplete.

#include "FaxPattern.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "fax/FaxDocument.h"
#include "fax/FaxDocumentWriter.h"
#include "line/WaveFile.h"
#include "shell/TerminalNetworkConfig.h"
#include "sip/SipAccount.h"
#include "support/RtpPcap.h"
#include "support/SippCaller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <cmath>

namespace {

constexpr int SpeechLevel = 6000;
constexpr int SpeechMs = 20000;
constexpr qint64 KillAfterMs = 6000;

QString scenario(const QString &dir, const QString &media) {
    QFile in(QStringLiteral(SCENARIO_DIR "/call.xml"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(in.readAll());
    text.replace("@MEDIA@", media);
    // The caller stays on until the test ends it.
    text.replace("@ENDING@", "<pause milliseconds=\"60000\"/>");
    const QString path = dir + "/crash.xml";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(text.toUtf8());
    return path;
}

// Mean level of the 20 ms blocks louder than half the speech, and how long they last.
std::pair<int, double> loudness(const std::vector<qint16> &samples) {
    int blocks = 0;
    double sum = 0;
    for (size_t b = 0; b + 160 <= samples.size(); b += 160) {
        double block = 0;
        for (size_t i = b; i < b + 160; ++i)
            block += std::abs(int(samples[i]));
        if (block / 160 > SpeechLevel / 2) {
            ++blocks;
            sum += block / 160;
        }
    }
    return {blocks * 20, sum / qMax(1, blocks)};
}

} // namespace

class TstRecordingCrash final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_log;
    QString m_home;

    QString home() const { return m_home; }
    QString mailbox() const { return home() + "/Telvoran/MsgIn"; }
    QProcessEnvironment environment() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", home());
        e.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        e.insert("GST_PLUGIN_SYSTEM_PATH_1_0", m_dir.filePath("none"));
        e.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath("no-bus"));
        e.remove("XDG_CONFIG_HOME");
        e.remove("DISPLAY");
        e.remove("QT_QPA_PLATFORM");
        return e;
    }
    void startAttendant(QProcess &attendant) {
        attendant.setProcessChannelMode(QProcess::SeparateChannels);
        attendant.setReadChannel(QProcess::StandardError);
        connect(&attendant, &QProcess::readyReadStandardError, this, [this, &attendant] {
            while (attendant.canReadLine())
                m_log << QString::fromUtf8(attendant.readLine()).trimmed().mid(3);
        });
        attendant.setProcessEnvironment(environment());
        attendant.start(QStringLiteral(ATTENDANT), {});
    }
    bool logged(const QString &part, int ms) {
        return QTest::qWaitFor([&] { return !m_log.filter(part).isEmpty(); }, ms);
    }

    // A first-run profile in a home of its own, with one SIP line that answers at once.
    void prepare(const QString &name, SipAccount &account, bool faxes) {
        m_home = m_dir.filePath(name);
        m_log.clear();
        QVERIFY(QDir().mkpath(m_dir.filePath("runtime")));
        QFile::setPermissions(m_dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess provision;
        provision.setProcessEnvironment(environment());
        provision.start(QStringLiteral(PROVISION), {QStringLiteral(TELVORAN_SOURCE_DIR "/data")});
        QVERIFY(provision.waitForFinished(20000));
        QCOMPARE(provision.exitCode(), 0);

        // Short prompts, so the caller's keys come where the attendant listens for them.
        for (const char *prompt : {"Greeting", "OutOfHrs", "Options", "Option3"})
            WaveFile::write(home() + "/Telvoran/MsgOut/" + prompt + ".wav",
                            std::vector<qint16>(4000, 0), 8000, 16);

        // One SIP line that answers at once and records until the caller stops.
        const SettingsStore store(home() + "/.config/Telvoran/registry.reg");
        const auto top = TopKey::SoftwareQuillmere;
        const QString tapi = QString(SettingsNames::TapiKey);
        QUdpSocket probe;
        probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        const quint16 networkPort = probe.localPort();
        probe.close();
        store.writeText(top, tapi, SettingsNames::Server, "True");
        store.writeText(top, tapi, SettingsNames::Lines, "1");
        store.writeText(top, tapi, TerminalNetworkConfig::NetworkTarget, "127.255.255.255");
        store.writeText(top, tapi, TerminalNetworkConfig::NetworkPort,
                        QString::number(networkPort));
        store.writeText(top, tapi, SettingsNames::MaxMsgLength, "60");
        store.writeText(top, tapi, SettingsNames::TrimSeconds, "0");
        account.name = "Office";
        account.localAddress = "127.0.0.1";
        account.localPort = SippCaller::freeUdpPort("127.0.0.1");
        account.allowedAddress = "127.0.0.1";
        account.codecs = {"PCMU"};
        SipAccount::save(store, {account});
        store.writeText(top, tapi, SettingsNames::lineDevice(1), account.deviceName());
        store.writeText(top, "Tapi\\LINE1", "AutoAnswer", "True");
        store.writeText(top, "Tapi\\LINE1", "Ring", "1");
        store.writeText(top, "Tapi\\LINE1", "AcceptFaxes", faxes ? "True" : "False");
    }

private slots:
    void messageSurvivesAKill() {
        if (!SippCaller::canSendRawPackets())
            QSKIP("sipp sends RTP from capture files through a raw socket, which needs root");
        SipAccount account;
        prepare("message", account, false);
        if (QTest::currentTestFailed())
            return;
        const SettingsStore store(home() + "/.config/Telvoran/registry.reg");
        const auto top = TopKey::SoftwareQuillmere;
        const QString tapi = QString(SettingsNames::TapiKey);

        QProcess first;
        startAttendant(first);
        QVERIFY2(logged("Attendant ready", 20000), qPrintable(m_log.join('\n')));

        // Option 3, then '*' once its prompt has played, then speech for longer than the test
        // waits.
        std::vector<int16_t> speech(size_t(8 * SpeechMs));
        for (size_t i = 0; i < speech.size(); ++i)
            speech[i] = int16_t((i % 20 < 10) ? SpeechLevel : -SpeechLevel);
        const QString speechFile = m_dir.filePath("speech.pcap");
        QVERIFY(RtpPcap::writePcmu(speechFile, speech));
        const QString media =
            QStringLiteral("  <pause milliseconds=\"1500\"/>\n"
                           "  <nop><action><exec play_pcap_audio=\"%1\"/></action></nop>\n"
                           "  <pause milliseconds=\"2500\"/>\n"
                           "  <nop><action><exec play_pcap_audio=\"%2\"/></action></nop>\n"
                           "  <pause milliseconds=\"1500\"/>\n"
                           "  <nop><action><exec play_pcap_audio=\"%3\"/></action></nop>\n")
                .arg(SIPP_PCAP_DIR "/dtmf_2833_3.pcap", SIPP_PCAP_DIR "/dtmf_2833_star.pcap",
                     speechFile);
        const QString file = scenario(m_dir.path(), media);
        QVERIFY(!file.isEmpty());
        SippCaller sipp(file, "127.0.0.1", account.localPort);
        QVERIFY(sipp.start());

        // The message is written into its mailbox while it is made.
        QElapsedTimer recording;
        QVERIFY2(QTest::qWaitFor(
                     [&] { return !QDir(mailbox()).entryList({"*.wav.part"}).isEmpty(); }, 30000),
                 qPrintable(m_log.join('\n') + sipp.output()));
        recording.start();
        QTest::qWait(int(KillAfterMs));
        first.kill();
        const qint64 recordedMs = recording.elapsed();
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        QCOMPARE(QDir(mailbox()).entryList({"*.wav"}).size(), 0);

        m_log.clear();
        QProcess second;
        startAttendant(second);
        QVERIFY2(logged("recovered after an interruption", 20000), qPrintable(m_log.join('\n')));
        const QStringList kept = QDir(mailbox()).entryList({"*.wav"});
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept.first().startsWith("Call1 "), qPrintable(kept.first()));
        QVERIFY(QDir(mailbox()).entryList({"*.part"}).isEmpty());
        QVERIFY2(!m_log.filter(kept.first()).isEmpty(), qPrintable(m_log.join('\n')));

        // The audio received up to the kill: as long (within a second), as loud.
        const WaveFile::Samples saved = WaveFile::readMono(mailbox() + "/" + kept.first());
        QCOMPARE(saved.sampleRate, 8000);
        const qint64 savedMs = qint64(saved.samples.size()) / 8;
        qInfo("kept %lld ms of the %lld ms recorded before the kill", savedMs, recordedMs);
        QVERIFY2(std::abs(savedMs - recordedMs) <= 1000,
                 qPrintable(QString("%1 ms saved, %2 ms recorded").arg(savedMs).arg(recordedMs)));
        const auto [loudMs, level] = loudness(saved.samples);
        QVERIFY2(loudMs > savedMs - 2500, qPrintable(QString::number(loudMs)));
        QVERIFY2(std::abs(level - SpeechLevel) < SpeechLevel * 0.05,
                 qPrintable(QString::number(level)));
        // Counted: the next message gets the next number.
        QCOMPARE(store.readText(top, tapi, SettingsNames::RecMsgNo, "0"), QString("1"));

        second.terminate();
        QVERIFY(second.waitForFinished(10000));
    }

    void faxSurvivesAKill() {
        SipAccount account;
        prepare("fax", account, true);
        if (QTest::currentTestFailed())
            return;
        // Three pages, the last long enough that the kill comes while it is sent.
        const QList<QImage> sent{faxPattern(0, 200), faxPattern(1, 160), faxPattern(2, 2200)};
        const QString sentFile = m_dir.filePath("sent.tif");
        FaxDocumentWriter writer(sentFile);
        for (const QImage &page : sent)
            writer.addPage(page, FaxResolution::Fine);
        writer.finish();

        QProcess first;
        startAttendant(first);
        QVERIFY2(logged("Attendant ready", 20000), qPrintable(m_log.join('\n')));
        QProcess sender;
        sender.setProcessChannelMode(QProcess::MergedChannels);
        sender.start(QStringLiteral(FAX_SENDER),
                     {QString::number(account.localPort), sentFile, QStringLiteral("90")});
        QVERIFY(sender.waitForStarted(5000));
        // Spooled beside the faxes, page by page; killed once two pages are in.
        const QString incoming = home() + "/Telvoran/Faxes/.incoming";
        const auto pagesIn = [&] {
            for (const QString &name : QDir(incoming).entryList({"*.tif"}, QDir::Files)) {
                try {
                    return FaxDocument(incoming + "/" + name).pageCount();
                } catch (const std::exception &) {
                }
            }
            return 0;
        };
        QVERIFY2(QTest::qWaitFor([&] { return pagesIn() >= 2; }, 80000),
                 qPrintable(m_log.join('\n') + QString::fromUtf8(sender.readAll())));
        first.kill();
        QVERIFY(first.waitForFinished(5000));
        sender.kill();
        sender.waitForFinished(5000);
        QCOMPARE(QDir(home() + "/Telvoran/Faxes").entryList({"*.fax"}).size(), 0);

        m_log.clear();
        QProcess second;
        startAttendant(second);
        QVERIFY2(logged("incomplete: interrupted after page 2", 20000),
                 qPrintable(m_log.join('\n')));
        const QStringList faxes = QDir(home() + "/Telvoran/Faxes").entryList({"*.fax"});
        QCOMPARE(faxes.size(), 1);
        QVERIFY(QDir(incoming).entryList(QDir::Files | QDir::Hidden).isEmpty());
        const FaxDocument kept(home() + "/Telvoran/Faxes/" + faxes.first());
        QCOMPARE(kept.pageCount(), 2);
        for (int i = 0; i < 2; ++i)
            QVERIFY2(samePixels(kept.page(i).image, sent[i]), qPrintable(QString::number(i)));
        second.terminate();
        QVERIFY(second.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TstRecordingCrash)
#include "tst_recordingcrash.moc"
