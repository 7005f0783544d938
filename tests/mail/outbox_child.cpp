// A program with an outbox, for the test that kills one while it sends: it opens the outbox
// (settings file, seal key file, outbox directory), queues a test mail when told "add", and
// runs until the outbox is empty. Exit 0 when everything went, 1 when a mail failed or 60 s
// passed.

#include "common/Clock.h"
#include "config/PinSealer.h"
#include "config/SettingsStore.h"
#include "mail/MailDelivery.h"
#include "mail/MailOutbox.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const PinSealer sealer(args[2], "test-machine");
    const SettingsStore store(args[1], &sealer);
    SystemClock clock;
    MailOutbox outbox(args[3], clock, [&] { return MailSettings::load(store); });
    int code = 0;
    const auto check = [&] {
        bool failed = false;
        for (const MailOutbox::Entry &e : outbox.entries())
            failed = failed || e.failed;
        if (failed)
            code = 1;
        if (outbox.entries().isEmpty() || failed)
            app.quit();
    };
    QObject::connect(&outbox, &MailOutbox::changed, &app, check, Qt::QueuedConnection);
    outbox.start();
    if (args.size() > 4 && args[4] == "add")
        outbox.add(MailDelivery::testMail(MailSettings::load(store), clock.currentDateTime()),
                   "test");
    QTimer::singleShot(0, &app, check);
    QTimer::singleShot(60000, &app, [&] {
        code = 1;
        app.quit();
    });
    app.exec();
    return code;
}
