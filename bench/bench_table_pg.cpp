// The table engine on a PostgreSQL server, over loopback, on a Company.DB of a million records
// (copied from the embedded benchmark database with telvoran-dbcopy's copy): find key on
// TelNx, find nearest on CompanyNX, next and prior, a filter with its count, and the import of
// 100,000 CSV lines. Beside each query the same SQL run by psql on the same server, timed by
// psql itself (\timing), as the anchor.
//
// The server is this program's own (a temporary directory, a loopback port), with the durable
// settings of a real one (fsync and synchronous commits on).
#include "BenchDatabase.h"
#include "ImportFiles.h"
#include "QuietPrompts.h"
#include "TableBenchmarks.h"
#include "common/Clock.h"
#include "prospects/CsvImport.h"
#include "prospects/Database.h"
#include "prospects/DatabaseCopy.h"
#include "prospects/ProspectsDesk.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "prospects/Table.h"
#include "shell/CallerLookupWorker.h"
#include "support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int Records = 1'000'000;

std::unique_ptr<PostgresServer> g_server;
QString g_address;

std::unique_ptr<TableSession> g_session;

TableSession &session() {
    if (!g_session)
        g_session = std::make_unique<TableSession>(g_address);
    return *g_session;
}

QStringList sampleColumn(const QString &column, int count) {
    return ::sampleColumn(*session().db, column, count, Records);
}

QString literal(QString text) {
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// psql's own time for each statement, in microseconds, over one session.
std::vector<double> psqlTimes(const QStringList &statements) {
    QProcess psql;
    psql.start(QStringLiteral("psql"),
               {"-X", "-q", "-h", "127.0.0.1", "-p", QString::number(g_server->port()), "-U",
                g_server->user(), "-d", g_address.section(u'/', -1), "-o", "/dev/null"});
    if (!psql.waitForStarted(10'000))
        return {};
    psql.write("\\timing on\n");
    for (const QString &s : statements)
        psql.write((s + QStringLiteral(";\n")).toUtf8());
    psql.closeWriteChannel();
    psql.waitForFinished(600'000);
    std::vector<double> us;
    static const QRegularExpression time(QStringLiteral("^Time: ([0-9.]+) ms"));
    for (const QByteArray &line : psql.readAllStandardOutput().split('\n')) {
        const QRegularExpressionMatch m = time.match(QString::fromUtf8(line));
        if (m.hasMatch())
            us.push_back(m.captured(1).toDouble() * 1000.0);
    }
    return us;
}

// psql's median for the first record in a key's order that meets `condition` + key, as the
// engine asks for it, over 500 of the keys.
double psqlFirstRowMedian(const QStringList &keys, const QString &condition, const QString &key) {
    QStringList sql;
    for (const QString &k : keys.mid(0, 500))
        sql << "SELECT * FROM company WHERE " + condition + literal(k) + " ORDER BY \"" + key +
                   "\", \"_rid\" LIMIT 1";
    return median(psqlTimes(sql));
}

void BM_FindKeyTelNx(benchmark::State &state) {
    static const QStringList keys = sampleColumn("TelIndex", 2000);
    Table &t = *session().company;
    t.setIndexName("TelNx");
    int found = 0;
    perCall(state, keys, [&](const QString &k) { found += t.findKey({k}) ? 1 : 0; });
    state.counters["found"] = found;
    state.counters["psql_median_us"] = psqlFirstRowMedian(keys, "\"TelIndex\" = ", "TelIndex");
}

// The lines' caller lookup as a main terminal on a server makes it: through the lookup worker
// (its own connection and thread), the line waiting with its events handled. p50 and p99 of
// the whole round trip.
void BM_CallerLookupWorker(benchmark::State &state) {
    static const QStringList keys = sampleColumn("TelIndex", 2000);
    CallerLookupWorker worker(g_address, Database::Options{});
    std::vector<double> us;
    int found = 0;
    qsizetype next = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const CallerLookupWorker::Answer answer = worker.find("TelNx", keys[next++ % keys.size()]);
        us.push_back(double(timer.nsecsElapsed()) / 1000.0);
        found += answer.caller ? 1 : 0;
    }
    std::sort(us.begin(), us.end());
    state.counters["found"] = found;
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
}

void BM_FindNearestCompanyNX(benchmark::State &state) {
    static QStringList keys = [] {
        QStringList k = sampleColumn("Company", 2000);
        for (QString &s : k)
            s.chop(4);
        return k;
    }();
    Table &t = *session().company;
    t.setIndexName("CompanyNX");
    perCall(state, keys, [&](const QString &k) { t.findNearest({k}); });
    state.counters["psql_median_us"] = psqlFirstRowMedian(keys, "\"Company\" >= ", "Company");
}

void BM_NextPrior(benchmark::State &state) {
    nextPriorSteps(state, *session().company);
}

void BM_FilterCount(benchmark::State &state) {
    Table &t = *session().company;
    t.setIndexName("");
    qint64 n = 0;
    std::vector<double> us;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        t.setFilter("OrderOdds >= 50 AND Source = 'Web'");
        t.setFiltered(true);
        n = t.recordCount();
        us.push_back(timer.nsecsElapsed() / 1000.0);
        state.PauseTiming();
        t.setFiltered(false);
        session().db->touch(t.schema().sqlName); // count afresh each time
        state.ResumeTiming();
    }
    state.counters["records"] = double(n);
    state.counters["median_us"] = median(us);
    const QString count = QStringLiteral(
        "SELECT COUNT(*) FROM company WHERE \"OrderOdds\" IS NOT NULL AND \"OrderOdds\" >= 50 "
        "AND \"Source\" = 'Web'");
    state.counters["psql_median_us"] = median(psqlTimes(QStringList(5, count)));
}

// The newest row's number: what an iteration added is taken out again after it, so that every
// iteration imports the same new records.
qint64 lastRowId(Database &db) {
    const TableSchema company = ProspectsSchema::company();
    const QString rid = company.rowIdField.isEmpty() ? QStringLiteral("_rid") : company.rowIdField;
    QSqlQuery q(db.connection());
    q.exec("SELECT COALESCE(MAX(\"" + rid + "\"), 0) FROM company");
    return q.next() ? q.value(0).toLongLong() : 0;
}

void removeRowsAfter(Database &db, qint64 rowId) {
    const TableSchema company = ProspectsSchema::company();
    const QString rid = company.rowIdField.isEmpty() ? QStringLiteral("_rid") : company.rowIdField;
    db.exec("DELETE FROM company WHERE \"" + rid + "\" > ?", {rowId});
    db.exec("VACUUM ANALYZE company");
}

// The peer: psql's \copy of the file into a temporary table, then one INSERT … SELECT … ON
// CONFLICT DO NOTHING into company, timed from psql's start to its end.
double psqlImportSeconds(const QString &file) {
    const CsvImportMapping m = mapping();
    QStringList raw, columns, picked;
    for (int c = 1; c <= 10; ++c)
        raw << QStringLiteral("c%1 text").arg(c);
    for (int i = 0; i < CsvImportMapping::Count; ++i) {
        if (m.numbers[size_t(i)] > 0) {
            columns << "\"" + QString::fromLatin1(CsvImportMapping::tableFields()[size_t(i)]) +
                           "\"";
            // An empty CSV field is a null to COPY; the table's blank text is the empty text.
            picked << QStringLiteral("COALESCE(c%1, '')").arg(m.numbers[size_t(i)]);
        }
    }
    QElapsedTimer timer;
    timer.start();
    QProcess psql;
    psql.start(QStringLiteral("psql"),
               {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                QString::number(g_server->port()), "-U", g_server->user(), "-d",
                g_address.section(u'/', -1), "-o", "/dev/null"});
    if (!psql.waitForStarted(10'000))
        return 0;
    psql.write(("CREATE TEMP TABLE imp (" + raw.join(", ") + ");\n\\copy imp FROM '" + file +
                "' WITH (FORMAT csv)\nINSERT INTO company (" + columns.join(", ") + ") SELECT " +
                picked.join(", ") + " FROM imp ON CONFLICT DO NOTHING;\n")
                   .toUtf8());
    psql.closeWriteChannel();
    psql.waitForFinished(600'000);
    if (psql.exitCode() != 0) {
        std::fprintf(stderr, "psql: %s\n", psql.readAllStandardError().constData());
        return 0;
    }
    return timer.elapsed() / 1000.0;
}

void BM_Import100k(benchmark::State &state) {
    const QString file = importFile(true, ImportLines);
    g_session.reset();
    std::vector<double> peer;
    for (auto _ : state) {
        SystemClock clock;
        QuietPrompts prompts;
        Database db(g_address, clock);
        state.PauseTiming();
        const qint64 before = lastRowId(db);
        state.ResumeTiming();
        TDMData data(db, prompts);
        data.openTables();
        ProspectsDesk desk(data, prompts, clock);
        CsvImport import(data.TblData(), prompts);
        import.setRefreshTarget(&desk);
        const CsvImport::Result r = import.importFile(file, mapping());
        state.counters["imported"] = r.imported;
        state.PauseTiming();
        data.closeTables();
        removeRowsAfter(db, before);
        peer.push_back(psqlImportSeconds(file));
        removeRowsAfter(db, before);
        state.ResumeTiming();
    }
    std::sort(peer.begin(), peer.end());
    state.counters["psql_s"] = peer.empty() ? 0 : peer[peer.size() / 2];
}

// The million companies on the server, copied from the embedded benchmark database.
bool startServer() {
    const QString why = PostgresServer::unavailableReason();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(why));
        return false;
    }
    g_server = std::make_unique<PostgresServer>(true);
    QString error;
    if (!g_server->start(&error) || (g_address = g_server->createDatabase(&error)).isEmpty()) {
        std::fprintf(stderr, "the server did not start: %s\n", qPrintable(error));
        return false;
    }
    const QString source = cachedDatabase(QStringLiteral("company-1m"), Records, 42, 0);
    QElapsedTimer timer;
    timer.start();
    ManualClock clock;
    Database from(source, clock);
    Database to(g_address, clock);
    for (const DatabaseCopy::TableResult &r :
         DatabaseCopy(from, to, ProspectsSchema::tables()).run()) {
        if (!r.matches()) {
            std::fprintf(stderr, "the copy of %s differs\n", qPrintable(r.table));
            return false;
        }
    }
    to.exec("ANALYZE");
    std::fprintf(stderr, "copied %d companies to the server in %.1f s\n", Records,
                 timer.elapsed() / 1000.0);
    return true;
}

} // namespace

BENCHMARK(BM_FindKeyTelNx)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_CallerLookupWorker)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_FindNearestCompanyNX)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_NextPrior)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FilterCount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Import100k)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (!startServer())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_session.reset();
    g_server.reset();
    return 0;
}
