#include "shell/ui/TelvoranStart.h"

#include "audio/QtAudioOutput.h"
#include "audio/SoundPlayer.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "config/AliasFile.h"
#include "config/PinSealer.h"
#include "config/ProfilePaths.h"
#include "config/SettingsStore.h"
#include "line/DeviceRegistry.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "shell/DataModuleLineAccess.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/Switchboard.h"
#include "shell/TerminalNetwork.h"
#include "shell/TerminalNetworkConfig.h"
#include "shell/ui/DeskOpeners.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/ProspectsWindows.h"
#include "shell/ui/WidgetPrompts.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <exception>
#include <memory>

int TelvoranStart::run(QApplication &app) {
    return run(app, Setup());
}

int TelvoranStart::run(QApplication &app, const Setup &setup) {
    // 1. Formats first: every date and time text of the program follows them.
    DateFormats::setOrder(
        DateFormats::orderFromSystemFormat(QLocale::system().dateFormat(QLocale::ShortFormat)));

    // 2. The application title, which also names the single-instance guard.
    const QString title = QStringLiteral("Telvoran");
    app.setApplicationName(title);
    app.setApplicationDisplayName(title);

    WidgetPrompts widgetPrompts;
    UserPrompts &prompts = setup.prompts ? *setup.prompts : widgetPrompts;
    const ProfilePaths &profile = setup.profile;
    QDir().mkpath(profile.directory);
    const PinSealer sealer(profile.sealKeyFile, PinSealer::systemMachineId());
    const SettingsStore settings(profile.settingsFile, &sealer);

    // A second start brings the running one to the front and ends; its slot is taken.
    SingleInstanceGuard guard(setup.guardDirectory.isEmpty()
                                  ? SingleInstanceGuard::defaultDirectory()
                                  : setup.guardDirectory,
                              title);
    if (!guard.acquire()) {
        prompts.error(SingleInstanceGuard::alreadyRunningText());
        return 1;
    }

    SystemClock clock;
    TerminalNetworkSettings networkSettings;
    try {
        networkSettings = TerminalNetworkConfig::load(settings);
    } catch (const std::exception &e) {
        // Going on with defaults would quietly drop an office key that could not be read and
        // accept untagged commands: the start ends instead.
        prompts.error(QString::fromUtf8(e.what()));
        return 1;
    }
    TerminalNetwork network(networkSettings, clock);
    if (const auto error = network.open(); error != TerminalNetwork::OpenError::None) {
        prompts.error(TerminalNetwork::openErrorText(error));
        return 1;
    }

    const AliasFile aliases(profile.aliasFile);
    const QString base = aliases.aliasDirectory(QString::fromLatin1(AliasFile::Parlumen), prompts);
    const QString dataDirectory =
        aliases.aliasDirectory(QString::fromLatin1(AliasFile::ParlumenData), prompts);

    // 3. The data module, then the main window.
    std::unique_ptr<Database> database;
    std::unique_ptr<TDMData> data;
    std::unique_ptr<DataModuleLineAccess> lineAccess;
    if (!dataDirectory.isEmpty()) {
        try {
            database = std::make_unique<Database>(dataDirectory, clock);
            ProspectsSchema::create(*database);
            data = std::make_unique<TDMData>(*database, prompts);
            lineAccess = std::make_unique<DataModuleLineAccess>(*data);
        } catch (const std::exception &e) {
            prompts.error(QString::fromUtf8(e.what()));
            lineAccess.reset();
            data.reset();
        }
    }

    DeviceRegistry devices;
    Switchboard switchboard(
        {clock, prompts, settings, devices, network, base, lineAccess.get(), lineAccess.get()});
    TMainForm::Context context{clock,       prompts, settings,   devices,
                               switchboard, base,    data.get(), {}};
    TMainForm mainForm(context);
    widgetPrompts.setParent(&mainForm);
    // Opens no sound device until a file is played.
    SoundPlayer player(std::make_unique<QtAudioOutput>());
    DeskOpeners desk(mainForm, settings, prompts, player);
    desk.install();
    // The prospects window with its calendar, and the filter window, live until the end.
    std::unique_ptr<ProspectsWindows> prospects;
    if (data) {
        prospects = std::make_unique<ProspectsWindows>(mainForm, *data, settings, clock, prompts,
                                                       dataDirectory, base);
        prospects->install();
    }
    QObject::connect(&network, &TerminalNetwork::messageAvailable, &switchboard,
                     &Switchboard::receive);
    QObject::connect(&network, &TerminalNetwork::damaged, &mainForm, &TMainForm::networkError);
    QObject::connect(&guard, &SingleInstanceGuard::activationRequested, &mainForm,
                     &TMainForm::activate);

    mainForm.show();
    if (setup.shown)
        setup.shown(mainForm, network, guard);
    const int code = app.exec();
    network.close();
    return code;
}
