#include "common/InstalledData.h"
#include "common/ProgramCommandLine.h"
#include "line/TelephoneAddress.h"
#include "shell/FirstRunProfile.h"
#include "shell/ui/TMainForm.h"
#include "shell/ui/TelvoranStart.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <exception>

int main(int argc, char *argv[]) {
    // The command line is read before the window system is reached: --help and --version work
    // without a display, and a mistyped option ends before anything is opened.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    ProgramCommandLine line(
        QStringLiteral("telvoran"),
        QStringLiteral("The telephone attendant and sales-lead desk. Given a tel:, sip: or "
                       "callto: address, or a telephone number, it shows the caller's record "
                       "and proposes the number on a line's dial; a desk that runs already on "
                       "this profile comes to the front and is handed the number."));
    // Says "shown" on standard output once the main window is up, then closes it as Exit
    // would; the start-up benchmark times the program with it.
    const QCommandLineOption quitWhenShown(QStringLiteral("quit-when-shown"),
                                           QStringLiteral("Close once the main window is shown."));
    line.parser().addOption(quitWhenShown);
    line.parser().addPositionalArgument(
        QStringLiteral("ADDRESS"),
        QStringLiteral("tel:+441614960000, sip:+441614960000@pbx, callto:+441614960000 or a "
                       "number."),
        QStringLiteral("[ADDRESS]"));
    if (const auto code = line.parse(arguments, 0, 1))
        return *code;
    TelvoranStart::Setup setup;
    if (!line.parser().positionalArguments().isEmpty()) {
        const QString address = line.parser().positionalArguments().first();
        const auto number = TelephoneAddress::number(address);
        if (!number)
            return line.usageError(QStringLiteral("\"%1\" holds no telephone number").arg(address));
        setup.numberToDial = *number;
    }

    QApplication app(argc, argv);
    // The installed desktop entry: the desktop finds the icon and the menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("telvoran"));
    // A user's first start from the menu: the first-run profile from the installed data, as
    // telvoran-provision makes it but with an empty database, for real records. Nothing that
    // exists is changed.
    if (!QFileInfo::exists(setup.profile.aliasFile)) {
        if (const QString delivered = InstalledData::directory(); !delivered.isEmpty()) {
            try {
                FirstRunProfile first(setup.profile, QDir::homePath(), delivered);
                first.setSampleProspects(false);
                first.provision();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "telvoran: %s\n", e.what());
            }
        }
    }
    if (line.parser().isSet(quitWhenShown)) {
        setup.shown = [](TMainForm &mainForm, TerminalNetwork &, SingleInstanceGuard &) {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, &mainForm, &QWidget::close);
        };
    }
    try {
        return TelvoranStart().run(app, setup);
    } catch (const std::exception &e) {
        // What the start cannot do without ends it with the reason, not with an abort.
        std::fprintf(stderr, "telvoran: %s\n", e.what());
        return 1;
    }
}
