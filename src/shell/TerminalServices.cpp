#include "shell/TerminalServices.h"

#include "common/FileModes.h"
#include "common/UserPrompts.h"
#include "config/AliasFile.h"
#include "config/SettingsNames.h"
#include "config/SettingsText.h"
#include "config/TerminalSettings.h"
#include "line/SimulatedDevice.h"
#include "mail/MailService.h"
#include "prospects/CallHistory.h"
#include "prospects/Database.h"
#include "prospects/MissedCalls.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "shell/CallerLookupWorker.h"
#include "shell/DataModuleLineAccess.h"
#include "shell/Switchboard.h"
#include "shell/TerminalNetwork.h"
#include "shell/TerminalNetworkConfig.h"
#include "sip/SipAccount.h"
#include "sip/SipDevice.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

namespace {

QString guardIn(const QString &directory) {
    // An empty directory selects the default place, so starts that leave it empty share one guard
    // location.
    return directory.isEmpty() ? SingleInstanceGuard::defaultDirectory() : directory;
}

} // namespace

TerminalServices::TerminalServices(const Context &context)
    : m_profile(context.profile)
    , m_clock(context.clock)
    , m_numberToDial(context.numberToDial)
    , m_sealer(m_profile.sealKeyFile, PinSealer::systemMachineId())
    , m_settings(m_profile.settingsFile, &m_sealer)
    , m_guard(guardIn(context.guardDirectory), context.title, context.profile.directory) {
    // Nothing is written until the guard is held; the sealer and the store only keep paths.
    // (Reading makes the settings' file: only one that exists is read.)
    FileModes::apply(QFileInfo::exists(m_profile.settingsFile) &&
                     TerminalSettings::readSharedGroup(m_settings));
    QDir().mkpath(m_profile.directory);
    // The settings, the seal key and the outbox are this user's own, shared group or not.
    QFile::setPermissions(m_profile.directory,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    addDevices(m_devices, m_settings);
}

// Needs no settings, so the simulated telephone is registered even when the accounts cannot be
// read. The overload with a store calls this first, which keeps the simulated device in first
// place.
void TerminalServices::addDevices(DeviceRegistry &devices) {
    // The first is every line's default.
    devices.add(DeviceRegistry::simulatedTelephoneName(),
                [](Clock &clock) { return SimulatedDevice::withFaxFiles(clock); });
}

void TerminalServices::addDevices(DeviceRegistry &devices, const SettingsStore &settings) {
    addDevices(devices);
    QList<SipAccount> accounts;
    try {
        accounts = SipAccount::load(settings);
    } catch (const std::exception &) {
        // An unreadable account gives no SIP line; the simulated one still works.
    }
    // Each factory captures its account by value because the list is gone when this function
    // returns, while the registry keeps the factory for later use.
    for (const SipAccount &account : accounts)
        devices.add(account.deviceName(), [account](Clock &clock) {
            return std::make_unique<SipDevice>(clock, account);
        });
}

// Defined here, where the included headers complete the types that the class only forward-declares
// for its unique_ptr members. Those go in reverse order of declaration: mail first, then the
// objects built on the data module, the data module, and the database after them.
TerminalServices::~TerminalServices() = default;

bool TerminalServices::open(UserPrompts &prompts) {
    // A second start on the same profile brings the running one to the front and ends.
    if (!m_guard.acquire(m_numberToDial)) {
        m_anotherCopyRuns = true;
        return false;
    }
    TerminalNetworkSettings networkSettings;
    try {
        // A main terminal keys its office at its first start; workstations take the key with
        // the join code.
        const SettingsView tapi = m_settings.open(TopKey::SoftwareQuillmere);
        if (SettingsText::isFlagSet(tapi.readText(SettingsNames::TapiKey, SettingsNames::Server,
                                                  SettingsText::flagText(true))))
            TerminalNetworkConfig::makeKeyIfMissing(m_settings);
        if (TerminalNetworkConfig::unkeyed(m_settings))
            qWarning().noquote() << TerminalNetworkConfig::unkeyedWarning();
        networkSettings = TerminalNetworkConfig::load(m_settings);
    } catch (const std::exception &e) {
        // Going on with defaults would quietly drop an office key that could not be read and
        // accept untagged commands: the start ends instead.
        prompts.error(QString::fromUtf8(e.what()));
        return false;
    }
    networkSettings.seenFile = m_profile.directory + QStringLiteral("/TerminalMessagesSeen");
    m_network = std::make_unique<TerminalNetwork>(networkSettings, m_clock);
    if (const auto error = m_network->open(); error != TerminalNetwork::OpenError::None) {
        prompts.error(TerminalNetwork::openErrorText(error));
        return false;
    }

    const AliasFile aliases(m_profile.aliasFile);
    m_baseDirectory = aliases.aliasDirectory(QString::fromLatin1(AliasFile::Parlumen), prompts);
    const QString dataLocation =
        aliases.aliasDirectory(QString::fromLatin1(AliasFile::ParlumenData), prompts);
    m_dataDirectory = dataLocation;
    Database::Options options;
    if (Database::isServerAddress(dataLocation)) {
        // The tables are the office's; the filter presets and lookup lists stay on this terminal.
        const QStringList local = aliases.parameters(QString::fromLatin1(AliasFile::ParlumenLocal));
        m_dataDirectory =
            local.isEmpty() || local.first().size() <= 5 ? m_baseDirectory : local.first().mid(5);
    }
    if (!dataLocation.isEmpty()) {
        try {
            if (Database::isServerAddress(dataLocation)) {
                const SettingsView view = m_settings.open(TopKey::Quillmere);
                options.password = view.readPin(QString(SettingsNames::DatabaseKey),
                                                QString(SettingsNames::DatabasePassword));
                options.terminalName = view.readText(QString(SettingsNames::DatabaseKey),
                                                     QString(SettingsNames::TerminalName));
            }
            m_database = std::make_unique<Database>(dataLocation, options, m_clock);
            // A server that stops answering is told once; the database reconnects by itself.
            QObject::connect(m_database.get(), &Database::connectionLost, m_database.get(),
                             [&prompts](const QString &message) { prompts.error(message); });
            ProspectsSchema::create(*m_database);
            m_data = std::make_unique<TDMData>(*m_database, prompts);
            m_lineAccess = std::make_unique<DataModuleLineAccess>(*m_data);
            if (m_database->isServer()) {
                m_lookupWorker = std::make_unique<CallerLookupWorker>(dataLocation, options);
                m_lineAccess->setLookupWorker(m_lookupWorker.get());
            }
            m_callHistory = std::make_unique<CallHistory>(*m_data);
            m_missedCalls = std::make_unique<MissedCalls>(*m_database);
        } catch (const std::exception &e) {
            prompts.error(QString::fromUtf8(e.what()));
            m_missedCalls.reset();
            m_callHistory.reset();
            m_lineAccess.reset();
            m_lookupWorker.reset();
            m_data.reset();
        }
    }
    return true;
}

QString TerminalServices::outboxDirectory() const {
    return m_profile.directory + QStringLiteral("/Outbox");
}

MailService *TerminalServices::startMail(Switchboard &switchboard) {
    // A second call gives back the existing service and so does not connect the switchboard's
    // signals twice, which would deliver each message two times.
    if (m_mail || !switchboard.state().IsMainTerminal())
        return m_mail.get();
    m_mail = std::make_unique<MailService>(m_settings, outboxDirectory(), m_clock);
    connectMail(switchboard, m_mail->delivery());
    return m_mail.get();
}

void TerminalServices::connectMail(Switchboard &switchboard, MailDelivery &delivery) {
    QObject::connect(&switchboard, &Switchboard::messageSaved, &delivery,
                     &MailDelivery::messageSaved);
    QObject::connect(&switchboard, &Switchboard::faxReceived, &delivery,
                     &MailDelivery::faxReceived);
}
