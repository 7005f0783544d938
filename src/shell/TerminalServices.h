#pragma once

#include "config/PinSealer.h"
#include "config/ProfilePaths.h"
#include "config/SettingsStore.h"
#include "line/DeviceRegistry.h"
#include "shell/SingleInstanceGuard.h"

#include <QString>
#include <memory>

class CallHistory;
class CallerLookupWorker;
class Clock;
class MailDelivery;
class MailService;
class Switchboard;
class Database;
class MissedCalls;
class DataModuleLineAccess;
class TDMData;
class TerminalNetwork;
class UserPrompts;

// What every start of a terminal assembles before its lines, windowed or not, in this order:
// the settings store, the single-instance guard, the terminal network, the aliases, the data
// module with the lines' access to it, and the telephony devices the lines can drive.
class TerminalServices final {
    Q_DISABLE_COPY_MOVE(TerminalServices)
public:
    struct Context {
        ProfilePaths profile;
        // Where the single-instance guard lives; empty: the user's default place.
        QString guardDirectory;
        // The application title, which names the single-instance guard.
        QString title;
        Clock &clock;
        // Handed to the copy that runs already, when there is one (a tel: link's number).
        QString numberToDial = {};
    };

    explicit TerminalServices(const Context &context);
    ~TerminalServices();

    // The telephony devices this program drives, as every start registers them.
    static void addDevices(DeviceRegistry &devices);
    // The simulated telephone and a line device for each SIP account in the settings.
    static void addDevices(DeviceRegistry &devices, const SettingsStore &settings);

    // Each step in turn. False when this terminal must not start: another copy runs on the same
    // profile (that one has been called forward; `anotherCopyRuns` tells, nothing else is told),
    // or its network cannot be set up (told). A data module that cannot be made is told and
    // the terminal runs without it.
    bool open(UserPrompts &prompts);
    bool anotherCopyRuns() const { return m_anotherCopyRuns; }

    const SettingsStore &settings() const { return m_settings; }
    SingleInstanceGuard &guard() { return m_guard; }
    TerminalNetwork &network() { return *m_network; }
    const DeviceRegistry &devices() const { return m_devices; }
    QString baseDirectory() const { return m_baseDirectory; }
    // Where the filter presets and lookup lists are: the database directory, or a directory of
    // this terminal's when the database is on a server.
    QString dataDirectory() const { return m_dataDirectory; }
    // The main terminal's mail, once its switchboard has started: the outbox in the profile's
    // "Outbox" directory, fed by the switchboard's saved messages and received faxes. Null
    // (nothing made) on a workstation.
    MailService *startMail(Switchboard &switchboard);
    MailService *mail() const { return m_mail.get(); }
    // What is mailed: every saved caller's message and every received fax.
    static void connectMail(Switchboard &switchboard, MailDelivery &delivery);
    QString outboxDirectory() const;
    // Null when the data module could not be made.
    TDMData *data() const { return m_data.get(); }
    DataModuleLineAccess *lineAccess() const { return m_lineAccess.get(); }
    // The calls' follow-up in the database; null without a data module.
    CallHistory *callHistory() const { return m_callHistory.get(); }
    MissedCalls *missedCalls() const { return m_missedCalls.get(); }

private:
    ProfilePaths m_profile;
    Clock &m_clock;
    QString m_numberToDial;
    bool m_anotherCopyRuns = false;
    PinSealer m_sealer;
    SettingsStore m_settings;
    SingleInstanceGuard m_guard;
    DeviceRegistry m_devices;
    std::unique_ptr<TerminalNetwork> m_network;
    QString m_baseDirectory;
    QString m_dataDirectory;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<TDMData> m_data;
    std::unique_ptr<DataModuleLineAccess> m_lineAccess;
    // On a server: the lines' caller lookups, on a connection and thread of their own.
    std::unique_ptr<CallerLookupWorker> m_lookupWorker;
    std::unique_ptr<CallHistory> m_callHistory;
    std::unique_ptr<MissedCalls> m_missedCalls;
    std::unique_ptr<MailService> m_mail;
};
