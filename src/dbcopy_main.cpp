#include "common/ManualClock.h"
#include "common/ProgramCommandLine.h"
#include "prospects/Database.h"
#include "prospects/DatabaseCopy.h"
#include "prospects/ProspectsSchema.h"

#include <QCoreApplication>
#include <QTextStream>

// Copies a whole prospects database from FROM to TO, each a database directory or a
// postgresql:// address (passwords from ~/.pgpass). Refuses a target that holds records; at
// the end compares the number of records and a checksum of each table.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    ProgramCommandLine line(
        QStringLiteral("telvoran-dbcopy"),
        QStringLiteral("Copies a whole prospects database from FROM to TO, each a database "
                       "directory or a postgresql:// address (the password from ~/.pgpass). "
                       "Refuses a target that holds records; compares the records and a "
                       "checksum of each table at the end."));
    line.parser().addPositionalArgument(QStringLiteral("FROM"),
                                        QStringLiteral("The database copied."));
    line.parser().addPositionalArgument(QStringLiteral("TO"),
                                        QStringLiteral("The empty database it is copied into."));
    if (const auto code = line.parse(app.arguments(), 2, 2))
        return *code;
    const QStringList args = line.parser().positionalArguments();
    QTextStream out(stdout), err(stderr);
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
