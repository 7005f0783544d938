#include "common/ManualClock.h"
#include "config/PinSealer.h"
#include "config/ProfilePaths.h"
#include "config/SettingsStore.h"
#include "config/TerminalSettings.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "shell/FirstRunProfile.h"
#include "shell/JoinCode.h"
#include "shell/TerminalNetworkConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

// The office's shared database on a server: its tables, keys, indexes and office hours, made
// on an empty database; one already set up is left as it is. The password comes from the
// user's password file (~/.pgpass or PGPASSFILE), never from the command line.
int provisionDatabase(const QString &address, QTextStream &out) {
    ManualClock clock; // no timers run while the tables are made
    Database db(address, clock);
    if (ProspectsSchema::provision(db))
        out << "created the prospects tables in " << db.filePath() << "\n";
    else
        out << "database " << db.filePath() << " already set up: nothing changed\n";
    return 0;
}

// This machine's terminal joins the office of the join code as a workstation: the office key
// (sealed), the address and the port are stored in the user's settings.
int joinOffice(const QString &text, QTextStream &out, QTextStream &err) {
    const auto code = JoinCode::parse(text);
    if (!code) {
        err << "telvoran-provision: this is not a join code, or it was mistyped\n";
        return 2;
    }
    const ProfilePaths profile = ProfilePaths::defaults();
    QDir().mkpath(profile.directory);
    const PinSealer sealer(profile.sealKeyFile, PinSealer::systemMachineId());
    const SettingsStore store(profile.settingsFile, &sealer);
    TerminalNetworkConfig::join(store, *code);
    TerminalSettings::writeServer(store, false);
    out << "joined the office at " << code->target.toString() << " port " << code->port
        << " as a workstation\n";
    return 0;
}

} // namespace

// Sets up the first-run profile of the current user; never changes what exists.
// Usage: telvoran-provision <folder with the delivered data>
//        telvoran-provision --database postgresql://user@host:port/database
//        telvoran-provision --join CODE
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    const bool database = args.size() == 2 && args.first() == QLatin1String("--database");
    const bool join = args.size() == 2 && args.first() == QLatin1String("--join");
    if (args.size() != 1 && !database && !join) {
        err << "usage: telvoran-provision <delivered data folder>\n"
               "       telvoran-provision --database postgresql://user@host:port/database\n"
               "       telvoran-provision --join CODE\n";
        return 2;
    }
    try {
        if (join)
            return joinOffice(args[1], out, err);
        if (database) {
            if (!Database::isServerAddress(args[1])) {
                err << "telvoran-provision: " << args[1]
                    << " is not a postgresql:// database address\n";
                return 2;
            }
            return provisionDatabase(args[1], out);
        }
        FirstRunProfile profile(ProfilePaths::defaults(), QDir::homePath(), args.first());
        const QStringList created = profile.provision();
        for (const QString &line : created)
            out << "created " << line << "\n";
        if (created.isEmpty())
            out << "profile already set up: nothing changed\n";
    } catch (const std::exception &e) {
        err << "telvoran-provision: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
