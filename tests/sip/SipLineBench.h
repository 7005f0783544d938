#pragma once

#include "SipProbe.h"
#include "common/Clock.h"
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
#include "support/ScriptedPrompts.h"
#include "support/SippCaller.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// One line on a SIP account in direct mode, with a temporary profile, the delivered prompts
// and a database; the office is open all day.
class SipLineBench {
public:
    // `adjust` changes the account before the line opens it.
    explicit SipLineBench(int answerOnRing, qint64 ringIntervalMs, bool acceptFaxes = false,
                          int maxMsgLength = 30,
                          const std::function<void(SipAccount &)> &adjust = nullptr)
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
        setLine("AcceptFaxes", acceptFaxes ? "True" : "False");
        setTapi("TrimSeconds", "2");
        setTapi("MaxMsgLength", QString::number(maxMsgLength));
        account.name = "Office";
        account.localAddress = "127.0.0.1";
        account.localPort = SippCaller::freeUdpPort("127.0.0.1");
        account.allowedAddress = "127.0.0.1";
        account.codecs = {"PCMU", "PCMA"};
        if (adjust)
            adjust(account);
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

    // Writes under LINE1, the key for line number 1, which is the number the controller is built
    // with. setTapi writes to the key that is not tied to one line.
    void setLine(const QString &name, const QString &value) {
        m_settings.writeText(TopKey::SoftwareQuillmere, "Tapi\\LINE1", name, value);
    }
    void setTapi(const QString &name, const QString &value) {
        m_settings.writeText(TopKey::SoftwareQuillmere, "TAPI", name, value);
    }
    // Relative to the line's base directory, for instance path("MsgIn"), whereas temp() starts at
    // the root of the temporary directory, beside the settings file and Data.
    QString path(const QString &relative) const { return m_base + "/" + relative; }
    QString temp(const QString &name) const { return m_dir.filePath(name); }

    // Gives the scenario with its placeholders still in it, or an empty string if the file cannot
    // be opened.
    static QString scenarioText(const QString &name) {
        QFile in(QStringLiteral(SCENARIO_DIR "/") + name);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }
    // A scenario with its placeholders filled in.
    QString scenario(const QString &name, const QMap<QString, QString> &values = {}) const {
        // The copy goes into the temporary directory under the scenario's own name, so filling in
        // the same scenario again replaces the earlier copy.
        return sippScenario(m_dir.path(), name, values);
    }

    bool waitFor(const std::function<bool()> &done, qint64 limitMs) {
        return clock.waitUntil(done, limitMs);
    }
    // Controller and device each keep their own state, and both have to be ready before the line
    // counts as armed.
    bool armed() { return line->answerArmed() && device->line() == SipDevice::Line::Armed; }

    SystemClock clock;
    ScriptedPrompts prompts_;
    LineShared shared;
    LoopbackLineOutput output;
    SipAccount account;
    // Owned by line, so it must not be used once line has been reset.
    SipDevice *device = nullptr;
    std::unique_ptr<LineController> line;
    QStringList shown;
    int rings = 0;
    // Raw call state flags in order of arrival, to be compared with Tapi::callStateFlag and not
    // with the plain state numbers.
    QList<quint32> states;
    QString callerId;
    QString callerName;
    QString keys;

private:
    // Declared before m_settings, whose initialiser needs the path, and before m_db, so the
    // directory is removed only after the database object is gone.
    QTemporaryDir m_dir;
    QString m_base;
    SettingsStore m_settings;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<TDMData> m_data;
    std::unique_ptr<DataModuleLineAccess> m_access;
};

// sipp's steps after the answer: each pause, then the RTP capture file sent beside the next
// steps.
inline QString mediaSteps(const QList<std::pair<int, QString>> &steps) {
    // For {{0, "a.pcap"}, {2000, "b.pcap"}} the second capture starts two seconds after the first.
    // Since sipp goes on while a capture plays, a pause must be at least as long as the capture
    // before it if the two are not to overlap. Nothing waits after the last one, so the scenario
    // around these steps has to keep the call up.
    QString xml;
    for (const auto &[pauseMs, pcap] : steps)
        xml += QStringLiteral("  <pause milliseconds=\"%1\"/>\n"
                              "  <nop><action><exec play_pcap_audio=\"%2\"/></action></nop>\n")
                   .arg(pauseMs)
                   .arg(pcap);
    return xml;
}

// True means only that sipp ended within the limit; whether its scenario succeeded is for the
// caller to check. False covers both a failed start and a timeout.
inline bool runSipp(SipLineBench &bench, SippCaller &sipp, qint64 limitMs) {
    if (!sipp.start())
        return false;
    return bench.waitFor([&] { return sipp.finished(); }, limitMs);
}
