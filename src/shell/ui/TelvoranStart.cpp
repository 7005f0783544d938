#include "shell/ui/TelvoranStart.h"

#include "widgets/WindowGeometry.h"

#include "audio/QtAudioOutput.h"
#include "audio/SoundPlayer.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "config/SettingsStore.h"
#include "desktop/DesktopNotices.h"
#include "mail/MailService.h"
#include "preview/ui/CallPreviewWindow.h"
#include "prospects/CallHistory.h"
#include "prospects/TDMData.h"
#include "shell/CallFollowUp.h"
#include "shell/DataModuleLineAccess.h"
#include "shell/LogCategories.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/Switchboard.h"
#include "shell/TerminalNetwork.h"
#include "shell/TerminalServices.h"
#include "shell/ui/DeskOpeners.h"
#include "shell/ui/MailWindows.h"
#include "shell/ui/ProspectsWindows.h"
#include "shell/ui/TMainForm.h"
#include "shell/ui/WidgetPrompts.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLocale>
#include <QTranslator>
#include <exception>
#include <memory>

int TelvoranStart::run(QApplication &app) {
    return run(app, Setup());
}

int TelvoranStart::run(QApplication &app, const Setup &setup) {
    // 1. Formats first: every date and time text of the program follows them.
    DateFormats::setOrder(
        DateFormats::orderFromSystemFormat(QLocale::system().dateFormat(QLocale::ShortFormat)));

    // 2. The application title, which also names the single-instance guard and heads the
    // message boxes. Not as the display name: Qt would append that to every window's title,
    // and a floating line window's "Line 1 Simulated Telephone" would no longer fit.
    const QString title = QStringLiteral("Telvoran");
    app.setApplicationName(title);
    // The texts in the system's language where there is a translation; English otherwise.
    QTranslator translator;
    if (translator.load(QLocale::system(), QStringLiteral("telvoran"), QStringLiteral("_"),
                        QStringLiteral(":/i18n")))
        app.installTranslator(&translator);

    WidgetPrompts widgetPrompts;
    UserPrompts &prompts = setup.prompts ? *setup.prompts : widgetPrompts;
    SystemClock clock;
    TerminalServices services({.profile = setup.profile,
                               .guardDirectory = setup.guardDirectory,
                               .title = title,
                               .clock = clock,
                               .numberToDial = setup.numberToDial});
    if (!services.open(prompts)) {
        // The desk that runs already on this profile came to the front (with the number, when
        // one was given): this start has done its part.
        return services.anotherCopyRuns() ? 0 : 1;
    }
    // Each window where the user left it, on this profile.
    WindowGeometry geometry(setup.profile.directory + QStringLiteral("/windows.ini"));
    app.installEventFilter(&geometry);
    TerminalNetwork &network = services.network();
    SingleInstanceGuard &guard = services.guard();
    const SettingsStore &settings = services.settings();
    const QString base = services.baseDirectory();
    TDMData *data = services.data();
    DataModuleLineAccess *lineAccess = services.lineAccess();

    // 3. The lines, then the main window, their view.
    Switchboard switchboard({.clock = clock,
                             .prompts = prompts,
                             .settings = settings,
                             .devices = services.devices(),
                             .sender = network,
                             .baseDirectory = base,
                             .officeCalendar = lineAccess,
                             .prospects = lineAccess});
    // What the calls leave goes on the companies' history and the missed calls.
    CallFollowUp followUp(services.callHistory(), services.missedCalls(), prompts);
    followUp.watch(switchboard);
    TMainForm::Context context{.clock = clock,
                               .prompts = prompts,
                               .settings = settings,
                               .devices = services.devices(),
                               .switchboard = switchboard,
                               .baseDirectory = base,
                               .data = data,
                               .openers = {},
                               .missedCalls = services.missedCalls()};
    TMainForm mainForm(context);
    widgetPrompts.setParent(&mainForm);
    // Opens no sound device until a file is played.
    SoundPlayer player(std::make_unique<QtAudioOutput>());
    DeskOpeners desk(mainForm, settings, prompts, player);
    desk.setFollowUp(services.callHistory(), services.missedCalls(), &switchboard);
    desk.install();
    mainForm.openers().callerHears = [&] {
        CallPreviewWindow window({.settings = settings,
                                  .baseDirectory = base,
                                  .officeCalendar = lineAccess,
                                  .prospects = lineAccess},
                                 switchboard.state().LineCount(), clock.currentDateTime(), prompts,
                                 player, &mainForm);
        WindowPlacement::centreOnScreen(window, &mainForm);
        window.exec();
    };
    // The prospects window with its calendar, and the filter window: made when first opened,
    // then living until the end.
    std::unique_ptr<ProspectsWindows> prospects;
    if (data) {
        prospects = std::make_unique<ProspectsWindows>(mainForm, *data, settings, clock, prompts,
                                                       services.dataDirectory(), base);
        prospects->install();
        prospects->setHistoryFileOpened([&desk](int kind, const QString &file) {
            if (CallHistory::Kind(kind) == CallHistory::Kind::Fax)
                desk.showFax(file);
            else
                desk.playMessage(file);
        });
    }
    // What the main terminal's calls leave behind is told on the desktop (a workstation's
    // switchboard tells nothing of the kind); a click shows the caller's record.
    DesktopNotices notices(QDBusConnection::sessionBus(), [&](qint64 row) {
        if (!lineAccess)
            return;
        try {
            lineAccess->showProspect(row);
        } catch (const std::exception &e) {
            prompts.error(QString::fromUtf8(e.what()));
            return;
        }
        if (const auto &open = mainForm.openers().prospects)
            open();
    });
    notices.follow(switchboard);
    mainForm.openers().showCaller = [&](const QString &number) {
        if (!lineAccess)
            return;
        try {
            // As the line's lookup finds a caller, and else by the digits as written: a link's
            // number may be written either way.
            std::optional<ProspectsAccess::Caller> caller =
                lineAccess->findByInternational(number).caller;
            if (!caller) {
                QString digits;
                for (const QChar c : number)
                    if (c.isDigit())
                        digits += c;
                caller = lineAccess->findByTelephone(digits);
            }
            if (!caller)
                return;
            lineAccess->setBookmarkToCurrent();
            lineAccess->showProspect(caller->row);
        } catch (const std::exception &e) {
            prompts.error(QString::fromUtf8(e.what()));
            return;
        }
        if (const auto &open = mainForm.openers().prospects)
            open();
    };
    QObject::connect(&network, &TerminalNetwork::messageAvailable, &switchboard,
                     &Switchboard::receive);
    QObject::connect(&network, &TerminalNetwork::damaged, &mainForm, &TMainForm::networkError);
    QObject::connect(&guard, &SingleInstanceGuard::activationRequested, &mainForm,
                     &TMainForm::activate);
    QObject::connect(&guard, &SingleInstanceGuard::numberHanded, &mainForm,
                     &TMainForm::dialHandedNumber);
    // Closing the main window ends the program, though the prospects window, the help or a
    // simulated telephone may still be open.
    QObject::connect(&mainForm, &TMainForm::closedForGood, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    mainForm.show();
    // The main terminal's mail starts once the show has given the terminal its role.
    MailService *mail = services.startMail(switchboard);
    if (mail) {
        // Nothing to click: the outbox window shows the mail.
        const auto tell = [&notices](const QString &text) {
            qCWarning(lcMail).noquote() << text;
            notices.show({QStringLiteral("Telvoran mail"), text, QStringLiteral("email"), 0});
        };
        QObject::connect(&mail->outbox(), &MailOutbox::problem, &notices, tell);
        QObject::connect(&mail->delivery(), &MailDelivery::problem, &notices, tell);
    }
    MailWindows mailWindows(mainForm, settings, prompts, mail);
    mailWindows.install();
    // Once the history, the mail and the notices follow saved messages.
    switchboard.recoverAfterInterruption();
    if (setup.shown)
        setup.shown(mainForm, network, guard);
    if (!setup.numberToDial.isEmpty())
        QMetaObject::invokeMethod(
            &mainForm,
            [&mainForm, number = setup.numberToDial] { mainForm.dialHandedNumber(number); },
            Qt::QueuedConnection);
    const int code = app.exec();
    if (mail)
        if (const QString lost = mail->closingProblem(); !lost.isEmpty()) {
            qCWarning(lcMail).noquote() << lost;
            prompts.error(lost);
        }
    network.close();
    return code;
}
