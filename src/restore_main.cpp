#include "backup/ProfileRestore.h"
#include "common/ProgramCommandLine.h"
#include "config/ProfilePaths.h"
#include "shell/SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <exception>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    ProgramCommandLine line(
        QStringLiteral("telvoran-restore"),
        QStringLiteral("Puts a Telvoran profile back from an archive telvoran-backup wrote. The "
                       "archive is checked first; the profile must be in use by no desk and no "
                       "attendant. What the restore replaces is kept aside until it succeeded."));
    const QCommandLineOption profile(
        QStringLiteral("profile"),
        QStringLiteral("The profile's settings directory (default: ~/.config/Telvoran)."),
        QStringLiteral("DIR"));
    line.parser().addOption(profile);
    line.parser().addPositionalArgument(QStringLiteral("ARCHIVE"),
                                        QStringLiteral("The archive to restore."));
    if (const auto code = line.parse(app.arguments(), 1, 1))
        return *code;
    QTextStream out(stdout), err(stderr);
    try {
        const ProfilePaths paths = line.parser().isSet(profile)
                                       ? ProfilePaths::inDirectory(line.parser().value(profile))
                                       : ProfilePaths::defaults();
        ProfileRestore restore(paths, QDir::homePath(), SingleInstanceGuard::defaultDirectory());
        for (const QString &done : restore.restore(line.parser().positionalArguments().first()))
            out << done << "\n";
    } catch (const std::exception &e) {
        err << "telvoran-restore: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
