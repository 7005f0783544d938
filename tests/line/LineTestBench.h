#pragma once

#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "config/SettingsStore.h"
#include "line/LineController.h"
#include "line/LineShared.h"
#include "line/LoopbackLineOutput.h"
#include "line/PinGuard.h"
#include "line/SimulatedDevice.h"
#include "line/WaveFile.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "shell/DataModuleLineAccess.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

// A main terminal with its lines on simulated devices and a test clock: a profile with the
// delivered prompts, a settings file, a database made through the data module, and the
// in-process route of terminal messages. Everything a line shows is kept per line, also across
// the clearing of the list at each new call.
class LineTestBench {
public:
    // Monday 21 December 2026, 10:00: inside the default office hours.
    LineTestBench()
        : m_settings(m_dir.filePath("telvoran.reg")) {
        m_base = m_dir.filePath("Parlumen");
        QDir().mkpath(m_base + "/MsgOut");
        QDir().mkpath(m_base + "/MsgIn");
        QDir().mkpath(m_base + "/RecCall");
        const QDir prompts(QStringLiteral(TELVORAN_DATA_DIR "/MsgOut"));
        for (const QString &name : prompts.entryList({"*.wav"}, QDir::Files))
            QFile::copy(prompts.filePath(name), m_base + "/MsgOut/" + name);
        QDir().mkpath(m_dir.filePath("Data"));
        m_db = std::make_unique<Database>(m_dir.filePath("Data"), clock);
        ProspectsSchema::create(*m_db);
    }

    ~LineTestBench() {
        m_lines.clear();
        if (m_data)
            m_data->closeTables();
    }

    QString base() const { return m_base; }
    QString path(const QString &relative) const { return m_base + "/" + relative; }
    const SettingsStore &store() const { return m_settings; }
    Database &database() { return *m_db; }

    // A value of the line's own key "Tapi\LINE<n>".
    void setLine(const QString &name, const QString &value, int line = 1) {
        m_settings.writeText(TopKey::SoftwareQuillmere, QStringLiteral("Tapi\\LINE%1").arg(line),
                             name, value);
    }
    // A value of the terminal's key "TAPI".
    void setTapi(const QString &name, const QString &value) {
        m_settings.writeText(TopKey::SoftwareQuillmere, QStringLiteral("TAPI"), name, value);
    }

    void addCompany(const QString &company, const QString &telIndex, const QString &pin = {},
                    bool queCaller = false) {
        m_db->exec("INSERT INTO \"company\" (\"Company\", \"PostalCode\", \"TelIndex\", \"PIN\", "
                   "\"QueCaller\") VALUES (?, ?, ?, ?, ?)",
                   {company, QString("PC%1").arg(++m_companies), telIndex,
                    pin.isEmpty() ? QStringLiteral("") : pin, queCaller ? 1 : 0});
    }
    void addClosedDate(const QDate &date) {
        m_db->exec("INSERT INTO \"closed_date\" (\"Date\") VALUES (?)",
                   {date.toString(Qt::ISODate)});
    }
    // Times as "hh:mm:ss" or "" (empty).
    void setOfficeDay(int weekday, const QString &start, const QString &startBreak,
                      const QString &finishBreak, const QString &finish) {
        m_db->exec("UPDATE \"office_time\" SET \"StartDay\" = ?, \"StartBreak\" = ?, "
                   "\"FinishBreak\" = ?, \"FinishDay\" = ? WHERE \"Index\" = ?",
                   {start, startBreak, finishBreak, finish, weekday});
    }

    TDMData &data() {
        if (!m_data) {
            m_data = std::make_unique<TDMData>(*m_db, prompts);
            m_data->openTables();
            m_access = std::make_unique<DataModuleLineAccess>(*m_data, [this] { ++bookmarks; });
        }
        return *m_data;
    }

    // What a line of this bench is given, with these office hours, prospects and PIN guard.
    LineContext lineContext(OfficeCalendar *calendar, ProspectsAccess *prospects,
                            PinGuard *guard = nullptr) {
        return {.clock = clock,
                .prompts = prompts,
                .shared = shared,
                .output = output,
                .settings = m_settings,
                .baseDirectory = m_base,
                .officeCalendar = calendar,
                .prospects = prospects,
                .pinGuard = guard};
    }

    // Creates line n on a simulated device and runs its creation steps; `prospects` replaces
    // the data module's prospects table for this line.
    LineController &addLine(int n = 1, ProspectsAccess *prospects = nullptr) {
        data();
        auto device = std::make_unique<SimulatedDevice>(clock);
        SimulatedDevice *raw = device.get();
        auto line = std::make_unique<LineController>(
            n, std::move(device),
            lineContext(m_access.get(), prospects ? prospects : m_access.get(), &pinGuard()));
        LineController *l = line.get();
        QObject::connect(l, &LineController::statusTextShown,
                         [this, n](const QString &text) { shown[n].append(text); });
        output.addLine(l);
        m_devices[n] = raw;
        m_lines[n] = std::move(line);
        l->create();
        return *l;
    }
    LineController &line(int n = 1) { return *m_lines.at(n); }
    SimulatedDevice &device(int n = 1) { return *m_devices.at(n); }
    SimulatedCaller &caller(int n = 1) { return device(n).caller(); }

    // Moves the clock in small steps until `done` holds; false when `limitMs` passes first.
    bool runUntil(const std::function<bool()> &done, qint64 limitMs = 600000) {
        const qint64 end = clock.nowMs() + limitMs;
        while (!done()) {
            if (clock.nowMs() >= end)
                return false;
            clock.advance(10);
        }
        return true;
    }
    // The prompt file playing on line n now, without its directory; empty when none.
    QString playing(int n = 1) { return QFileInfo(device(n).playingPrompt()).fileName(); }
    bool waitForPrompt(const QString &name, int n = 1, qint64 limitMs = 600000) {
        return runUntil([&] { return playing(n) == name; }, limitMs);
    }
    bool waitForArmed(int n = 1, qint64 limitMs = 600000) {
        return runUntil(
            [&] {
                return line(n).answerArmed() && device(n).line() == SimulatedDevice::Line::Armed;
            },
            limitMs);
    }
    // Rings line n, and runs until the call is answered and its first prompt plays.
    bool ringAndAnswer(const QString &callerId = "01614960000", int n = 1) {
        if (!caller(n).ring(callerId))
            return false;
        return runUntil([&] { return !playing(n).isEmpty(); });
    }
    // A wave file of loud noise that a simulated caller speaks.
    QString speechFile(int seconds = 3) {
        const QString file = m_dir.filePath(QStringLiteral("speech%1.wav").arg(seconds));
        if (!QFile::exists(file)) {
            std::vector<qint16> samples(size_t(8000 * seconds));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = qint16((i % 16 < 8) ? 6000 : -6000);
            WaveFile::write(file, samples, 8000, 16);
        }
        return file;
    }

    // The terminal's wrong-PIN count, read from the settings store at its first use, as a
    // restarted program reads it.
    PinGuard &pinGuard() {
        if (!m_pinGuard)
            m_pinGuard = std::make_unique<PinGuard>(m_settings, clock);
        return *m_pinGuard;
    }

    ManualClock clock;
    ScriptedPrompts prompts;
    LineShared shared;
    LoopbackLineOutput output;
    // Every status text shown in line n's list, in order.
    std::map<int, QStringList> shown;
    int bookmarks = 0;

private:
    QTemporaryDir m_dir;
    QString m_base;
    SettingsStore m_settings;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<TDMData> m_data;
    std::unique_ptr<DataModuleLineAccess> m_access;
    std::unique_ptr<PinGuard> m_pinGuard;
    int m_companies = 0;
    std::map<int, std::unique_ptr<LineController>> m_lines;
    std::map<int, SimulatedDevice *> m_devices;
};
