#include "shell/ui/TMainForm.h"
#include "shell/ui/TelvoranStart.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // The desktop entry the run command installs: the desktop finds the icon and the menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("telvoran"));
    TelvoranStart::Setup setup;
    // "--quit-when-shown": says "shown" on standard output once the main window is up, then
    // closes it as Exit would; the start-up benchmark times the program with it.
    if (app.arguments().contains(QStringLiteral("--quit-when-shown"))) {
        setup.shown = [](TMainForm &mainForm, TerminalNetwork &, SingleInstanceGuard &) {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, &mainForm, &QWidget::close);
        };
    }
    return TelvoranStart().run(app, setup);
}
