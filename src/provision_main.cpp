#include "common/FileModes.h"
#include "common/InstalledData.h"
#include "common/ManualClock.h"
#include "common/ProgramCommandLine.h"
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
#include <QFileInfo>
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
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    ProgramCommandLine line(
        QStringLiteral("telvoran-provision"),
        QStringLiteral("Sets up the first-run profile of the current user (settings, the "
                       "~/Telvoran folder with prompts, help, lookup lists and a sample "
                       "database), creating only what is missing; or, with --database, the "
                       "tables of an office's empty database on a PostgreSQL server."));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Set up the tables of the empty server database at ADDRESS "
                       "(postgresql://user@host:port/database; the password from ~/.pgpass)."),
        QStringLiteral("ADDRESS"));
    line.parser().addOption(database);
    const QCommandLineOption mainTerminal(
        QStringLiteral("main-terminal"),
        QStringLiteral("A new profile is the main terminal, the one that drives the lines."));
    line.parser().addOption(mainTerminal);
    const QCommandLineOption noSamples(
        QStringLiteral("no-samples"),
        QStringLiteral("A new database starts empty, without the sample prospects."));
    line.parser().addOption(noSamples);
    const QCommandLineOption join(
        QStringLiteral("join"),
        QStringLiteral("Join the office of the join CODE (shown in the main terminal's Office "
                       "Network dialog) as a workstation."),
        QStringLiteral("CODE"));
    line.parser().addOption(join);
    line.parser().addPositionalArgument(
        QStringLiteral("DATA"),
        QStringLiteral("The folder with the delivered MsgOut, Help and Data (default: the "
                       "installed share/telvoran)."),
        QStringLiteral("[DATA]"));
    if (const auto code = line.parse(app.arguments(), 0, 1))
        return *code;
    QTextStream out(stdout), err(stderr);
    const QStringList args = line.parser().positionalArguments();
    try {
        if (line.parser().isSet(join)) {
            if (!args.isEmpty() || line.parser().isSet(database))
                return line.usageError(QStringLiteral("--join takes nothing else"));
            return joinOffice(line.parser().value(join), out, err);
        }
        if (line.parser().isSet(database)) {
            const QString address = line.parser().value(database);
            if (!args.isEmpty())
                return line.usageError(QStringLiteral("--database takes no DATA folder"));
            if (!Database::isServerAddress(address))
                return line.usageError(
                    QStringLiteral("%1 is not a postgresql:// database address").arg(address));
            return provisionDatabase(address, out);
        }
        const QString delivered = args.isEmpty() ? InstalledData::directory() : args.first();
        if (delivered.isEmpty() || !QDir(delivered + QStringLiteral("/MsgOut")).exists()) {
            err << "telvoran-provision: "
                << (delivered.isEmpty() ? QStringLiteral("the installed data (share/telvoran)")
                                        : delivered)
                << " holds no delivered data (MsgOut, Help, Data)\n";
            return 1;
        }
        const ProfilePaths paths = ProfilePaths::defaults();
        // Reading the settings makes their file; a first run has none yet.
        FileModes::apply(QFileInfo::exists(paths.settingsFile) &&
                         TerminalSettings::readSharedGroup(SettingsStore(paths.settingsFile)));
        FirstRunProfile profile(paths, QDir::homePath(), delivered);
        profile.setMainTerminal(line.parser().isSet(mainTerminal));
        profile.setSampleProspects(!line.parser().isSet(noSamples));
        const QStringList created = profile.provision();
        for (const QString &created1 : created)
            out << "created " << created1 << "\n";
        if (created.isEmpty())
            out << "profile already set up: nothing changed\n";
    } catch (const std::exception &e) {
        err << "telvoran-provision: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
