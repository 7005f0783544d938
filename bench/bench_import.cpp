// The CSV import as the dialog runs it (from the file, with every record rule and the history
// refresh requests), into a copy of a Company.DB of a million records:
//
// BM_Import100k/<keys>: 100,000 lines of realistic companies, keys 0 sequential ("Import Co
// 1", "Import Co 2", ... as an older benchmark made them) or 1 random (names, towns, postal
// codes and numbers drawn at random, as real lists are). Beside it, sqlite3's own ".import" of
// the same lines into a table of its own, then copied into company with the same indexes and
// the same keys: the anchor, and the ratio of the two. sqlite3 cannot derive the two number
// keys that the import's rules add (the digits and the international form), so its copy of
// the file carries them, made once by the same rules; without them it would leave two of the
// indexes empty that the import fills with random keys ("sqlite3_bare_import_s", for
// comparison).
//
// BM_ImportMemory/<MB>: the growth of the peak resident memory over an import of a file of that
// size into an empty database; it should not depend on the size.
#include "BenchDatabase.h"
#include "ImportFiles.h"
#include "QuietPrompts.h"
#include "common/Clock.h"
#include "common/UserPrompts.h"
#include "prospects/CsvImport.h"
#include "prospects/Database.h"
#include "prospects/InternationalNumber.h"
#include "prospects/ProspectsDesk.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The import file with the two number keys that the import's rules derive from its telephone
// field (the last one), as `region` reads numbers; made once into the benchmark cache.
QString fileWithNumberKeys(const QString &csv, const QString &region) {
    const QString path = csv + QStringLiteral(".keys-") + region + QStringLiteral(".csv");
    if (QFile::exists(path))
        return path;
    QFile in(csv);
    QFile out(path + QStringLiteral(".part"));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        const QString tel = line.section(u',', -1);
        const QString digits = TDMData::telIndexFor(tel).value_or(QString());
        out.write((line + u',' + digits + u',' + InternationalNumber::e164(tel, region) +
                   QStringLiteral("\r\n"))
                      .toUtf8());
    }
    out.close();
    QFile::rename(path + QStringLiteral(".part"), path);
    return path;
}

// sqlite3's own import of the file, and the copy into company with its indexes; with the
// number keys when the file carries them.
double sqliteImportSeconds(const QString &databaseFile, const QString &csv, bool numberKeys) {
    const QString keys = numberKeys ? QStringLiteral(", TelIndex, TelE164") : QString();
    const QString script = QStringLiteral("CREATE TEMP TABLE staging(Title, FirstName, Contact, "
                                          "Company, Address1, City, County, PostalCode, "
                                          "Country, Tel%2);\n"
                                          ".import --csv '%1' staging\n"
                                          "INSERT OR IGNORE INTO company (Title, FirstName, "
                                          "Contact, Company, Address1, City, County, "
                                          "PostalCode, Country, Tel%2) SELECT * FROM "
                                          "staging;\n")
                               .arg(csv, keys);
    QProcess sqlite;
    QElapsedTimer timer;
    timer.start();
    sqlite.start(QStringLiteral("sqlite3"), {databaseFile});
    if (!sqlite.waitForStarted(10'000))
        return -1;
    sqlite.write(script.toUtf8());
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(600'000) || sqlite.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// The anchor run on a fresh copy of `source`.
double sqliteImportSecondsOnCopy(const QString &source, const QString &csv, bool numberKeys) {
    QTemporaryDir other;
    const QString otherFile = QDir(other.path()).filePath(Database::FileName);
    QFile::copy(source, otherFile);
    return sqliteImportSeconds(otherFile, csv, numberKeys);
}

void BM_Import100k(benchmark::State &state) {
    const QString file = importFile(state.range(0) == 1, ImportLines);
    const QString source = QDir(millionProspectsDatabase()).filePath(Database::FileName);
    double ours = 0;
    double anchor = 0;
    double bare = 0;
    QString keyed;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir copy;
        QFile::copy(source, QDir(copy.path()).filePath(Database::FileName));
        CsvImport::Result r;
        {
            SystemClock clock;
            QuietPrompts prompts;
            Database db(copy.path(), clock);
            TDMData data(db, prompts);
            data.openTables();
            keyed = fileWithNumberKeys(file, ProspectsSchema::officeRegion(db));
            ProspectsDesk desk(data, prompts, clock);
            CsvImport import(data.TblData(), prompts);
            import.setRefreshTarget(&desk);
            QElapsedTimer timer;
            timer.start();
            state.ResumeTiming();
            r = import.importFile(file, mapping());
            state.PauseTiming();
            ours += double(timer.nsecsElapsed()) / 1e9;
            state.counters["numbers_unexpected"] = data.numbersAhead().unexpectedCount();
            data.closeTables();
        }
        state.counters["imported"] = r.imported;
        anchor += sqliteImportSecondsOnCopy(source, keyed, true);
        bare += sqliteImportSecondsOnCopy(source, file, false);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["sqlite3_import_s"] = anchor / n;
    state.counters["sqlite3_bare_import_s"] = bare / n;
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0.0;
    state.counters["bare_ratio"] = bare > 0 ? ours / bare : 0.0;
}

// Resident memory now and at its peak, in kB, from the kernel's count for this process.
qint64 statusValue(const char *name) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void BM_ImportMemory(benchmark::State &state) {
    const int megabytes = int(state.range(0));
    // About 100 bytes a line.
    const QString file = importFile(true, megabytes * 10'000);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        SystemClock clock;
        QuietPrompts prompts;
        auto db = std::make_unique<Database>(dir.path(), clock);
        ProspectsSchema::create(*db);
        TDMData data(*db, prompts);
        data.openTables();
        CsvImport import(data.TblData(), prompts);
        // The peak so far is forgotten: what follows is the import's own.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        const bool canReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
        reset.close();
        const qint64 before = statusValue("VmRSS:");
        state.ResumeTiming();
        const CsvImport::Result r = import.importFile(file, mapping());
        state.PauseTiming();
        const qint64 peak = statusValue("VmHWM:");
        if (!canReset)
            state.SkipWithError("the peak memory cannot be reset here");
        state.counters["file_MB"] = double(QFileInfo(file).size()) / 1e6;
        state.counters["imported"] = r.imported;
        state.counters["peak_growth_MB"] = double(peak - before) / 1024.0;
        data.closeTables();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_Import100k)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("random_keys")
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_ImportMemory)->Arg(1)->Arg(50)->ArgName("MB")->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
