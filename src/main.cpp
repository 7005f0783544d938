#include "shell/ui/TelvoranStart.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    return TelvoranStart().run(app);
}
