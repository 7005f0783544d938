/*
 * Builds a whole terminal in a temporary directory and moves its clock by hand. The constructor
 * prepares the directories, database and devices; the switchboard and main window are built only
 * on the first call of form(), so settings written before that call are already in the store. What
 * the switchboard sends goes through LoopSender, which queues it back to the same window, so a
 * test has to call run() before it looks at the effect.
 */
#pragma once

#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "config/SettingsStore.h"
#include "line/DeviceRegistry.h"
#include "line/LineController.h"
#include "line/LineStatusModel.h"
#include "line/SimulatedDevice.h"
#include "line/ui/StatusListView.h"
#include "line/ui/TCtForm.h"
#include "prospects/Database.h"
#include "prospects/MissedCalls.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "shell/Switchboard.h"
#include "shell/TerminalMessageHandler.h"
#include "shell/TerminalServices.h"
#include "shell/ui/TMainForm.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QLabel>

#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

// The terminal network as one terminal hears it: every message sent comes back to the sender
// after the running handler returns, and is kept. `answer` plays another terminal.
class LoopSender final : public TerminalMessageSender {
public:
    bool sendTerminalMessage(const QString &text) override {
        sent.append(text);
        // The echo is queued before the reply, so the window hears its own message first and the
        // other terminal's answer second.
        deliver(text);
        if (answer)
            if (const QString reply = answer(text); !reply.isEmpty())
                deliver(reply);
        return true;
    }
    void deliver(const QString &text) {
        // Copies the pointer at the time of sending, so a message still queued when the window is
        // destroyed is dropped and does not reach a window built later.
        QPointer<TMainForm> to = form;
        QMetaObject::invokeMethod(
            qApp,
            [to, text] {
                if (to)
                    to->receive(text);
            },
            Qt::QueuedConnection);
    }
    QStringList sent;
    QPointer<TMainForm> form;
    // Gets each text sent; an empty result means that the other terminal stays silent.
    std::function<QString(const QString &)> answer;
};

// One terminal: settings store, base directory, database, test clock, prompts answered in
// advance, simulated devices, and the main window built on them.
class ShellTestBench {
public:
    ShellTestBench()
        : m_settings(m_dir.filePath("telvoran.reg")) {
        QDir().mkpath(base());
        QDir().mkpath(m_dir.filePath("Data"));
        m_db = std::make_unique<Database>(m_dir.filePath("Data"), clock);
        ProspectsSchema::create(*m_db);
        m_data = std::make_unique<TDMData>(*m_db, prompts);
        m_missed = std::make_unique<MissedCalls>(*m_db);
        setCallLogDirectory(base());
        TerminalServices::addDevices(devices);
    }
    ~ShellTestBench() {
        // The window was built on the switchboard and the data module, so it goes first. The
        // database goes after all of these, by member order.
        m_form.reset();
        m_switchboard.reset();
        m_data.reset();
    }

    QString base() const { return m_dir.filePath("Parlumen"); }
    const SettingsStore &store() const { return m_settings; }
    TDMData &data() { return *m_data; }
    Database &database() { return *m_db; }
    MissedCalls &missedCalls() { return *m_missed; }

    void setTapi(const QString &name, const QString &value) {
        m_settings.writeText(TopKey::SoftwareQuillmere, "TAPI", name, value);
    }
    QString tapi(const QString &name) const {
        // The last argument is what a value missing from the store reads as, so a test can check
        // for absence by comparing strings.
        return m_settings.readText(TopKey::SoftwareQuillmere, "TAPI", name, "<absent>");
    }
    void setLine(int line, const QString &name, const QString &value) {
        m_settings.writeText(TopKey::SoftwareQuillmere, QStringLiteral("Tapi\\LINE%1").arg(line),
                             name, value);
    }
    void setCallLogDirectory(const QString &dir) {
        m_settings.writeText(TopKey::Quillmere, "Parlumen", "CallLog", dir);
    }

    // Builds the main window; shows it (first show) unless told not to.
    TMainForm &form(bool show = true) {
        // `show` counts only on the call that builds the window. The other accessors call form()
        // with the default, so a test that wants a hidden window calls form(false) before using
        // them.
        if (!m_form) {
            m_switchboard =
                std::make_unique<Switchboard>(Switchboard::Context{.clock = clock,
                                                                   .prompts = prompts,
                                                                   .settings = m_settings,
                                                                   .devices = devices,
                                                                   .sender = sender,
                                                                   .baseDirectory = base()});
            TMainForm::Context context{.clock = clock,
                                       .prompts = prompts,
                                       .settings = m_settings,
                                       .devices = devices,
                                       .switchboard = *m_switchboard,
                                       .baseDirectory = base(),
                                       .data = m_data.get(),
                                       .openers = openers,
                                       .missedCalls = m_missed.get()};
            m_form = std::make_unique<TMainForm>(context);
            // Set once the window exists and before it is shown: messages sent by the first show
            // come back, while those sent during construction are listed in `sent` but delivered
            // to nobody.
            sender.form = m_form.get();
            if (show)
                m_form->show();
        }
        return *m_form;
    }
    Switchboard &switchboard() {
        // Called for its effect, as m_switchboard is null until the window is built.
        form();
        return *m_switchboard;
    }
    void destroyForm() {
        // Store, database and devices stay, so the next form() acts like a restart of the same
        // terminal. References taken earlier from form(), window() or switchboard() are dangling
        // after this.
        m_form.reset();
        m_switchboard.reset();
    }
    // The line must have a window, as the pointer is not checked.
    TCtForm &window(int line) { return *form().lineWindow(line); }
    SimulatedDevice &device(int line) {
        // The cast is not checked at run time either; it relies on the line having a simulated
        // device.
        return static_cast<SimulatedDevice &>(window(line).controller().device());
    }
    // Lets queued messages and due timers run for `ms` of clock time.
    void run(qint64 ms = 100) {
        // Small steps let work queued in one step be followed up in the next. The time is rounded
        // up to a multiple of 10: run(25) advances 30 ms, and run(0) does nothing.
        for (qint64 t = 0; t < ms; t += 10)
            clock.advance(10);
    }

    // Declared ahead of the private members and so destroyed after them, because the switchboard
    // and the window are built on these objects.
    ManualClock clock;
    ScriptedPrompts prompts;
    DeviceRegistry devices;
    LoopSender sender;
    TMainForm::Openers openers;

private:
    // First of the private members, so the directory exists before the settings file and database
    // are placed in it, and is removed after they are gone.
    QTemporaryDir m_dir;
    SettingsStore m_settings;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<TDMData> m_data;
    std::unique_ptr<MissedCalls> m_missed;
    std::unique_ptr<Switchboard> m_switchboard;
    std::unique_ptr<TMainForm> m_form;
};
