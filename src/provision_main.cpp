#include "config/ProfilePaths.h"
#include "shell/FirstRunProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// Sets up the first-run profile of the current user; never changes what exists.
// Usage: telvoran-provision <folder with the delivered data>
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    if (argc != 2) {
        err << "usage: telvoran-provision <delivered data folder>\n";
        return 2;
    }
    try {
        FirstRunProfile profile(ProfilePaths::defaults(), QDir::homePath(),
                                QString::fromLocal8Bit(argv[1]));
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
