// Another running copy for the crash test: imports a CSV file into the database directory
// given, a line at a time with a short pause, and prints the count of imported records each
// time it grows, until the end or until it is killed.
#include "common/Clock.h"
#include "prospects/CsvImport.h"
#include "prospects/Database.h"
#include "prospects/TDMData.h"
#include "support/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    try {
        SystemClock clock;
        ScriptedPrompts prompts;
        Database db(args[1], clock);
        TDMData data(db, prompts);
        data.openTables();
        CsvImport import(data.TblData(), prompts);
        CsvImportMapping mapping;
        mapping.numbers[3] = 1; // Company
        mapping.numbers[8] = 2; // PostalCode
        int shown = 0;
        prompts.queueAnswer(UserPrompts::Answer::Yes);
        import.importFile(args[2], mapping,
                          [&](const CsvImport::Step &step) {
                              if (step.imported != shown) {
                                  shown = step.imported;
        std::printf("%d\n", shown);
        std::fflush(stdout);
    }
    QThread::usleep(500);
    return true;
});
return 0;
}
catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
}
