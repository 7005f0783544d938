// Another running copy for the lock tests: opens the people table of a database directory,
// puts one record into edit (taking its lock), says "locked", and holds the lock until a line
// arrives on standard input or the process is killed.
#include "Fixture.h"
#include "common/Clock.h"
#include "prospects/Database.h"
#include "prospects/EngineError.h"
#include "prospects/Table.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    try {
        SystemClock clock;
        Database db(QString::fromLocal8Bit(argv[1]), clock);
        Table people(db, Fixture::people());
        people.open();
        if (!people.locate({"Name"}, {QString::fromLocal8Bit(argv[2])}))
            return 3;
        people.edit();
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        QTextStream(stdin).readLine();
        people.cancel();
        return 0;
    } catch (const EngineError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
