// The anchor of the start-up benchmark: a bare Qt main window with a menu bar, started and
// shown the way the program is, saying "shown" once it is up.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Telvoran"));
    window.menuBar()->addMenu(QStringLiteral("&Comms"));
    window.resize(310, 120);
    window.show();
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    QTimer::singleShot(0, &window, &QWidget::close);
    return app.exec();
}
