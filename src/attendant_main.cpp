#include "common/ProgramCommandLine.h"
#include "shell/AttendantStart.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

// The main terminal without windows: the lines, the terminal network and the database, logged
// to the journal. It runs on the user's own profile, as the desk uses it (the system service's
// user has its own under /var/lib/telvoran).
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    ProgramCommandLine line(
        QStringLiteral("telvoran-attendant"),
        QStringLiteral("The main terminal of Telvoran without windows: answers the lines with the "
                       "automatic attendant, serves the desks on the terminal network and logs "
                       "to standard error (the journal under systemd). Ends cleanly on SIGTERM; "
                       "SIGHUP reads the settings again."));
    if (const auto code = line.parse(app.arguments()))
        return *code;
    try {
        return AttendantStart().run(app);
    } catch (const std::exception &e) {
        // What the start cannot do without (the machine id that seals the PINs, say) ends it
        // with the reason, not with an abort.
        std::fprintf(stderr, "<3>telvoran-attendant: %s\n", e.what());
        return 1;
    }
}
