#include "shell/ui/TelvoranStart.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // The desktop entry the run command installs: the desktop finds the icon and the menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("telvoran"));
    return TelvoranStart().run(app);
}
