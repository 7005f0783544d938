#include "shell/AttendantStart.h"

#include <QCoreApplication>

// The main terminal without windows: the lines, the terminal network and the database, logged
// to the journal. Usage: telvoran-attendant (the user's own profile, as the program uses it).
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    return AttendantStart().run(app);
}
