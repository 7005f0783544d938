#include "shell/AttendantStart.h"

#include "common/Clock.h"
#include "common/DateFormats.h"
#include "mail/MailService.h"
#include "prospects/TDMData.h"
#include "shell/CallFollowUp.h"
#include "shell/DataModuleLineAccess.h"
#include "shell/LogCategories.h"
#include "shell/LogPrompts.h"
#include "shell/ServiceNotifier.h"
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

    LogCategories::installJournalHandler();
    LogPrompts prompts(lcDb());
    LogPrompts linePrompts(lcLine());
    SystemClock clock;
    TerminalServices services({.profile = setup.profile,
                               .guardDirectory = setup.guardDirectory,
                               .title = title,
                               .clock = clock});
    if (!services.open(prompts)) {
        // Nobody's window to raise: the second copy says why it ends.
        if (services.anotherCopyRuns())
            qCCritical(lcAttendant).noquote() << SingleInstanceGuard::alreadyRunningText();
        return 1;
    }
    QObject::connect(&services.guard(), &SingleInstanceGuard::activationRequested, [] {
        qCInfo(lcAttendant) << "Another start of Telvoran was refused: the attendant runs on "
                               "this profile.";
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
                             .prompts = linePrompts,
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
                     [] { qCWarning(lcNet) << "Network Error!"; });

    if (!switchboard.start())
        return 1;
    if (!switchboard.state().IsMainTerminal()) {
        qCCritical(lcAttendant).noquote() << (QStringLiteral(
            "The attendant drives the lines and runs only as the main terminal: this profile "
            "is set up as a workstation (Server is False). Start the program on the desk "
            "instead, or set Server to True."));
        return 1;
    }
    if (MailService *mail = services.startMail(switchboard)) {
        QObject::connect(&mail->delivery(), &MailDelivery::problem,
                         [](const QString &text) { qCWarning(lcMail).noquote() << text; });
        QObject::connect(&mail->outbox(), &MailOutbox::problem,
                         [](const QString &text) { qCWarning(lcMail).noquote() << text; });
        QObject::connect(
            &mail->outbox(), &MailOutbox::delivered, [](const QString &id, const QString &answer) {
                qCInfo(lcMail).noquote() << QStringLiteral("Mail %1 sent: %2").arg(id, answer);
            });
    }
    switchboard.recoverAfterInterruption();
    switchboard.openLines();
    const QString ready = QStringLiteral("Attendant ready: %1 lines, main terminal on port %2")
                              .arg(switchboard.openLineCount())
                              .arg(network.port());
    qCInfo(lcAttendant).noquote() << ready;
    ServiceNotifier notifier;
    notifier.ready(ready);

    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::reloadRequested, &app, [&] {
        notifier.reloading();
        const int lines = switchboard.reloadSettings();
        qCInfo(lcAttendant).noquote()
            << QStringLiteral("Settings read again: %1 of %2 lines took them; calls go on. SIP "
                              "accounts and the terminal network take a change at the next "
                              "start.")
                   .arg(lines)
                   .arg(switchboard.openLineCount());
        notifier.ready(ready);
    });
    QObject::connect(&termination, &TerminationSignal::received, &app, [&] {
        notifier.stopping();
        qCInfo(lcAttendant) << "Ending: the lines are released.";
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
