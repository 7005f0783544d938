#include "common/ManualClock.h"
#include "prospects/Database.h"
#include "prospects/DatabaseCopy.h"
#include "prospects/ProspectsSchema.h"

#include <QCoreApplication>
#include <QTextStream>

// Copies a whole prospects database from FROM to TO, each a database directory or a
// postgresql:// address (passwords from ~/.pgpass). Refuses a target that holds records; at
// the end compares the number of records and a checksum of each table.
// Usage: telvoran-dbcopy FROM TO
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        err << "usage: telvoran-dbcopy FROM TO (each a database directory or a postgresql:// "
               "address)\n";
        return 2;
    }
    try {
        ManualClock clock;
        Database from(args[0], clock);
        Database to(args[1], clock);
        DatabaseCopy copy(from, to, ProspectsSchema::tables());
        bool same = true;
        for (const DatabaseCopy::TableResult &r : copy.run()) {
            out << r.table << ": " << r.sourceRows << " records copied, " << r.targetRows
                << " in the target; checksum " << (r.matches() ? "matches" : "DIFFERS") << " ("
                << r.sourceChecksum.left(16) << ")\n";
            same = same && r.matches();
        }
        if (!same) {
            err << "telvoran-dbcopy: the copy differs from its source\n";
            return 1;
        }
    } catch (const std::exception &e) {
        err << "telvoran-dbcopy: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
