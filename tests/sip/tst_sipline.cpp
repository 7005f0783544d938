#include "common/Clock.h"
#include "common/UserPrompts.h"
#include "config/SettingsStore.h"
#include "line/LineController.h"
#include "line/LineShared.h"
#include "line/LoopbackLineOutput.h"
#include "line/WaveFile.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "shell/DataModuleLineAccess.h"
#include "sip/SipDevice.h"
#include "support/RtpPcap.h"
#include "support/ScriptedPrompts.h"
#include "support/SippCaller.h"

#include "SipProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

// Whole calls on a SIP line in real time: the real line controller on a SIP device, and sipp
// from Debian as the caller on 127.0.0.1.
class TestSipLine : public QObject {
    Q_OBJECT
private slots:
    void wholeCall();
    void cancelBeforeTheAnswer();
    void strangerIsRefused();
};

namespace {

// One line on a SIP account in direct mode, with a temporary profile, the delivered prompts
// and a database; the office is open all day.
class SipLineBench {
public:
    explicit SipLineBench(int answerOnRing, qint64 ringIntervalMs)
        : m_settings(m_dir.filePath("telvoran.reg")) {
        m_base = m_dir.filePath("Parlumen");
        for (const char *sub : {"/MsgOut", "/MsgIn", "/RecCall"})
            QDir().mkpath(m_base + sub);
        const QDir prompts(QStringLiteral(TELVORAN_DATA_DIR "/MsgOut"));
        for (const QString &name : prompts.entryList({"*.wav"}, QDir::Files))
            QFile::copy(prompts.filePath(name), m_base + "/MsgOut/" + name);
        // A short option prompt keeps the call short.
        QFile::remove(m_base + "/MsgOut/Option3.wav");
        WaveFile::write(m_base + "/MsgOut/Option3.wav", std::vector<qint16>(8000, 0), 8000, 16);
        QDir().mkpath(m_dir.filePath("Data"));
        m_db = std::make_unique<Database>(m_dir.filePath("Data"), clock);
        ProspectsSchema::create(*m_db);
        for (int day = 0; day <= 7; ++day)
            m_db->exec("UPDATE \"office_time\" SET \"StartDay\" = '00:00:00', \"StartBreak\" = "
                       "'', \"FinishBreak\" = '', \"FinishDay\" = '23:59:59' WHERE \"Index\" = ?",
                       {day});
        m_data = std::make_unique<TDMData>(*m_db, prompts_);
        m_data->openTables();
        m_access = std::make_unique<DataModuleLineAccess>(*m_data);

        setLine("AutoAnswer", "True");
        setLine("Ring", QString::number(answerOnRing));
        setTapi("TrimSeconds", "2");
        setTapi("MaxMsgLength", "30");
        account.name = "Office";
        account.localAddress = "127.0.0.1";
        account.localPort = SippCaller::freeUdpPort("127.0.0.1");
        account.allowedAddress = "127.0.0.1";
        account.codecs = {"PCMU", "PCMA"};
        auto sip = std::make_unique<SipDevice>(clock, account);
        device = sip.get();
        device->setRingIntervalMs(ringIntervalMs);
        QObject::connect(
            device, &TelephonyDevice::OnTapiStatus,
            [this](bool, bool, quint32, quint32 message, quint32 p1, quint32, quint32) {
                if (message == Tapi::LineDevState && p1 == Tapi::DevStateRinging)
                    ++rings;
                if (message == Tapi::LineCallState)
                    states << p1;
            });
        QObject::connect(device, &TelephonyDevice::OnTapiCallerID,
                         [this](const QString &id, const QString &name) {
                             callerId = id;
                             callerName = name;
                         });
        QObject::connect(device, &TelephonyDevice::OnTapiDTMF,
                         [this](QChar digit, int) { keys += digit; });
        LineContext context{.clock = clock,
                            .prompts = prompts_,
                            .shared = shared,
                            .output = output,
                            .settings = m_settings,
                            .baseDirectory = m_base,
                            .officeCalendar = m_access.get(),
                            .prospects = m_access.get(),
                            .pinGuard = nullptr};
        line = std::make_unique<LineController>(1, std::move(sip), context);
        QObject::connect(line.get(), &LineController::statusTextShown,
                         [this](const QString &text) { shown << text; });
        output.addLine(line.get());
        line->create();
    }
    ~SipLineBench() {
        line.reset();
        m_data->closeTables();
    }

    void setLine(const QString &name, const QString &value) {
        m_settings.writeText(TopKey::SoftwareQuillmere, "Tapi\\LINE1", name, value);
    }
    void setTapi(const QString &name, const QString &value) {
        m_settings.writeText(TopKey::SoftwareQuillmere, "TAPI", name, value);
    }
    QString path(const QString &relative) const { return m_base + "/" + relative; }
    QString temp(const QString &name) const { return m_dir.filePath(name); }

    // A scenario with its placeholders filled in.
    QString scenario(const QString &name, const QMap<QString, QString> &values = {}) const {
        return sippScenario(m_dir.path(), name, values);
    }

    bool waitFor(const std::function<bool()> &done, qint64 limitMs) {
        return clock.waitUntil(done, limitMs);
    }
    bool armed() { return line->answerArmed() && device->line() == SipDevice::Line::Armed; }

    SystemClock clock;
    ScriptedPrompts prompts_;
    LineShared shared;
    LoopbackLineOutput output;
    SipAccount account;
    SipDevice *device = nullptr;
    std::unique_ptr<LineController> line;
    QStringList shown;
    int rings = 0;
    QList<quint32> states;
    QString callerId;
    QString callerName;
    QString keys;

private:
    QTemporaryDir m_dir;
    QString m_base;
    SettingsStore m_settings;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<TDMData> m_data;
    std::unique_ptr<DataModuleLineAccess> m_access;
};

constexpr int SpeechLevel = 6000;
constexpr int SpeechMs = 3000;

// The spoken message: a 400 Hz square wave of a known level.
std::vector<int16_t> speech() {
    std::vector<int16_t> samples(size_t(8 * SpeechMs));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i % 20 < 10) ? SpeechLevel : -SpeechLevel);
    return samples;
}

bool runSipp(SipLineBench &bench, SippCaller &sipp, qint64 limitMs) {
    if (!sipp.start())
        return false;
    return bench.waitFor([&] { return sipp.finished(); }, limitMs);
}

} // namespace

void TestSipLine::wholeCall() {
    if (!SippCaller::canSendRawPackets())
        QSKIP("sipp sends RTP from capture files through a raw socket, which needs root");
    SipLineBench bench(3, 1000);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    const QString speechFile = bench.temp("speech.pcap");
    QVERIFY(RtpPcap::writePcmu(speechFile, speech()));
    SippCaller sipp(bench.scenario("call.xml", {{"KEY3", SIPP_PCAP_DIR "/dtmf_2833_3.pcap"},
                                                {"STAR", SIPP_PCAP_DIR "/dtmf_2833_star.pcap"},
                                                {"SPEECH", speechFile}}),
                    "127.0.0.1", bench.account.localPort);
    QVERIFY(runSipp(bench, sipp, 40000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output() + bench.shown.join('|')));

    // Answered on the third ring, caller ID from From, each key once.
    QCOMPARE(bench.rings, 3);
    QCOMPARE(bench.callerId, QString("01614960000"));
    QCOMPARE(bench.callerName, QString("Alice Smith"));
    QCOMPARE(bench.keys, QString("3*"));
    QVERIFY(bench.waitFor([&] { return !bench.shown.filter("Saving Msg ").isEmpty(); }, 10000));
    const QStringList messages = QDir(bench.path("MsgIn")).entryList({"Call*.wav"}, QDir::Files);
    QVERIFY2(messages.size() == 1, qPrintable(bench.shown.join('|')));

    // The message holds what was spoken: as long, as loud.
    const WaveFile::Samples saved = WaveFile::readMono(bench.path("MsgIn/" + messages.first()));
    QCOMPARE(saved.sampleRate, 8000);
    int loudBlocks = 0;
    double loudSum = 0;
    for (size_t b = 0; b + 160 <= saved.samples.size(); b += 160) {
        double sum = 0;
        for (size_t i = b; i < b + 160; ++i)
            sum += std::abs(int(saved.samples[i]));
        if (sum / 160 > SpeechLevel / 2) {
            ++loudBlocks;
            loudSum += sum / 160;
        }
    }
    const int loudMs = loudBlocks * 20;
    QVERIFY2(std::abs(loudMs - SpeechMs) <= 60, qPrintable(QString::number(loudMs)));
    const double level = loudSum / qMax(1, loudBlocks);
    QVERIFY2(std::abs(level - SpeechLevel) < SpeechLevel * 0.05,
             qPrintable(QString::number(level)));
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 10000));
}

void TestSipLine::cancelBeforeTheAnswer() {
    SipLineBench bench(3, 1000);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    bool failed = false;
    QObject::connect(bench.device, &TelephonyDevice::OnTapiFail, [&] { failed = true; });
    SippCaller sipp(bench.scenario("cancel.xml"), "127.0.0.1", bench.account.localPort);
    QVERIFY(runSipp(bench, sipp, 20000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    QVERIFY(bench.waitFor([&] { return failed; }, 5000));
    QVERIFY(!bench.states.contains(Tapi::callStateFlag(Tapi::StateConnected)));
    QCOMPARE(bench.states.first(), Tapi::callStateFlag(Tapi::StateOffering));
    QVERIFY(bench.states.contains(Tapi::callStateFlag(Tapi::StateDisconnected)));
    QCOMPARE(bench.rings, 1);
    // The line waits for the next call.
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 10000));
}

void TestSipLine::strangerIsRefused() {
    SipLineBench bench(1, 1000);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    SippCaller sipp(bench.scenario("stranger.xml"), "127.0.0.2", bench.account.localPort);
    QVERIFY(runSipp(bench, sipp, 20000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    // No line heard of it.
    QVERIFY(!bench.waitFor([&] { return !bench.states.isEmpty(); }, 500));
    QCOMPARE(bench.rings, 0);
    QVERIFY(bench.armed());
}

QTEST_GUILESS_MAIN(TestSipLine)
#include "tst_sipline.moc"
