// Saves what the X display shows (its root window) as a PNG: the screenshots of the real
// program under Xvfb (scripts/appstream-screenshot). Usage: screen_grab OUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("usage: screen_grab OUT.png\n", stderr);
        return 2;
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return !shot.isNull() && shot.save(app.arguments().at(1), "PNG") ? 0 : 1;
}
