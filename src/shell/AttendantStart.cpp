#include "shell/AttendantStart.h"

#include "common/Clock.h"
#include "common/DateFormats.h"
#include "mail/MailService.h"
#include "prospects/TDMData.h"
#include "shell/CallFollowUp.h"
#include "shell/DataModuleLineAccess.h"
#include "shell/LogPrompts.h"
#include "shell/Switchboard.h"
#include "shell/TerminalNetwork.h"
#include "shell/TerminalServices.h"
#include "shell/TerminationSignal.h"

#include <QCoreApplication>
#include <QLocale>
#include <exception>

namespace {

// How long the ending waits for dropped calls to clear before it releases the devices anyway.
constexpr qint64 DropWaitMs = 5000;

} // namespace

int AttendantStart::run(QCoreApplication &app) {
    return run(app, Setup());
}

int AttendantStart::run(QCoreApplication &app, const Setup &setup) {
    DateFormats::setOrder(
        DateFormats::orderFromSystemFormat(QLocale::system().dateFormat(QLocale::ShortFormat)));
    const QString title = QStringLiteral("Telvoran");
    app.setApplicationName(title);

    LogPrompts prompts;
    SystemClock clock;
    TerminalServices services({.profile = setup.profile,
                               .guardDirectory = setup.guardDirectory,
                               .title = title,
                               .clock = clock});
    if (!services.open(prompts))
        return 1;
    QObject::connect(&services.guard(), &SingleInstanceGuard::activationRequested, [] {
        LogPrompts::log(QStringLiteral("Another start of Telvoran was refused: the attendant "
                                       "runs on this machine."));
    });

    TDMData *data = services.data();
    bool tablesOpen = false;
    if (data) {
        try {
            data->openTables();
            tablesOpen = true;
        } catch (const std::exception &e) {
            prompts.error(QString::fromUtf8(e.what()));
        }
    }
    Switchboard switchboard({.clock = clock,
                             .prompts = prompts,
                             .settings = services.settings(),
                             .devices = services.devices(),
                             .sender = services.network(),
                             .baseDirectory = services.baseDirectory(),
                             .officeCalendar = tablesOpen ? services.lineAccess() : nullptr,
                             .prospects = tablesOpen ? services.lineAccess() : nullptr});
    CallFollowUp followUp(tablesOpen ? services.callHistory() : nullptr,
                          tablesOpen ? services.missedCalls() : nullptr, prompts);
    followUp.watch(switchboard);
    TerminalNetwork &network = services.network();
    QObject::connect(&network, &TerminalNetwork::messageAvailable, &switchboard,
                     &Switchboard::receive);
    QObject::connect(&network, &TerminalNetwork::damaged,
                     [] { LogPrompts::logError(QStringLiteral("Network Error!")); });

    if (!switchboard.start())
        return 1;
    if (!switchboard.state().IsMainTerminal()) {
        prompts.error(QStringLiteral(
            "The attendant drives the lines and runs only as the main terminal: this profile "
            "is set up as a workstation (Server is False). Start the program on the desk "
            "instead, or set Server to True."));
        return 1;
    }
    if (MailService *mail = services.startMail(switchboard)) {
        QObject::connect(&mail->delivery(), &MailDelivery::problem,
                         [](const QString &text) { LogPrompts::logError(text); });
        QObject::connect(&mail->outbox(), &MailOutbox::problem,
                         [](const QString &text) { LogPrompts::logError(text); });
        QObject::connect(&mail->outbox(), &MailOutbox::delivered,
                         [](const QString &id, const QString &answer) {
                             LogPrompts::log(QStringLiteral("Mail %1 sent: %2").arg(id, answer));
                         });
    }
    switchboard.recoverAfterInterruption();
    switchboard.openLines();
    LogPrompts::log(QStringLiteral("Attendant ready: %1 lines, main terminal on port %2")
                        .arg(switchboard.openLineCount())
                        .arg(network.port()));

    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &app, [&] {
        LogPrompts::log(QStringLiteral("Ending: the lines are released."));
        // Each line with a call holds the close once: its call is dropped and the line no
        // longer answers; the ending waits a little for each drop to clear.
        for (int line = 0; line <= switchboard.openLineCount() && !switchboard.mayClose(); ++line) {
            const int calls = switchboard.linesInCall();
            clock.waitUntil([&] { return switchboard.linesInCall() < calls; }, DropWaitMs);
        }
        app.quit();
    });
    if (setup.started)
        setup.started(switchboard);
    app.exec();

    if (tablesOpen) {
        try {
            data->closeTables();
        } catch (const std::exception &) {
        }
    }
    if (const QString error = switchboard.close(); !error.isEmpty())
        prompts.error(error);
    if (MailService *mail = services.mail())
        if (const QString lost = mail->closingProblem(); !lost.isEmpty())
            prompts.error(lost);
    network.close();
    return 0;
}
