// Table engine speed on a Company.DB of a million records: open, find key on TelNx, the
// international caller lookup on TelE164Nx, find nearest on CompanyNX, next and prior, a sales
// person's range with its count, a filter with its count, and the peak memory of the whole run.
#include "BenchDatabase.h"
#include "TableBenchmarks.h"
#include "common/Clock.h"
#include "prospects/Database.h"
#include "prospects/InternationalNumber.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int Records = 1'000'000;

QString cacheDir() {
    static const QString dir = cachedDatabase(QStringLiteral("company-1m"), Records, 42, 0);
    return dir;
}

void ensureDatabase() {
    cacheDir();
}

std::unique_ptr<TableSession> g_session;

TableSession &session() {
    if (!g_session)
        g_session = std::make_unique<TableSession>(cacheDir());
    return *g_session;
}

QStringList sampleColumn(const QString &column, int count) {
    return ::sampleColumn(*session().db, column, count, Records);
}

void reportPeak(benchmark::State &state) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}

void BM_Open(benchmark::State &state) {
    SystemClock clock;
    for (auto _ : state) {
        Database db(cacheDir(), clock);
        Table company(db, ProspectsSchema::company());
        company.open();
        benchmark::DoNotOptimize(company.recordCount() > 0 ? 0 : 1);
    }
    reportPeak(state);
}

template <typename Fn>
void perCallWithPeak(benchmark::State &state, const QStringList &keys, Fn fn) {
    perCall(state, keys, fn);
    reportPeak(state);
}

void BM_FindKeyTelNx(benchmark::State &state) {
    static const QStringList keys = sampleColumn("TelIndex", 2000);
    Table &t = *session().company;
    t.setIndexName("TelNx");
    int found = 0;
    perCallWithPeak(state, keys, [&](const QString &k) { found += t.findKey({k}) ? 1 : 0; });
    state.counters["found"] = found;
}

// The international caller lookup: a number as written read in the office's region, then
// found on TelE164Nx. The generated numbers are no valid numbers, so 2000 records are given
// Manchester numbers for the run, in a transaction that is rolled back.
void BM_FindInternational(benchmark::State &state) {
    Database &db = *session().db;
    Database::Transaction numbers(db);
    QRandomGenerator rng(11);
    QStringList keys;
    for (int i = 0; i < 2000; ++i) {
        db.exec("UPDATE company SET TelE164 = ? WHERE rowid = ?",
                {QStringLiteral("+44161496%1").arg(i, 4, 10, QChar(u'0')),
                 rng.bounded(1, Records + 1)});
        keys << QStringLiteral("(0161) 496 %1").arg(i, 4, 10, QChar(u'0'));
    }
    const QString region = QStringLiteral("GB");
    Table &t = *session().company;
    t.setIndexName("TelE164Nx");
    int found = 0;
    perCall(state, keys, [&](const QString &k) {
        const QString e164 = InternationalNumber::e164(k, region);
        found += !e164.isEmpty() && t.findKey({e164}) ? 1 : 0;
    });
    state.counters["found"] = found;
}

void BM_FindNearestCompanyNX(benchmark::State &state) {
    static QStringList keys = [] {
        QStringList k = sampleColumn("Company", 2000);
        for (QString &s : k)
            s.chop(4); // a typed prefix, not the whole name
        return k;
    }();
    Table &t = *session().company;
    t.setIndexName("CompanyNX");
    perCallWithPeak(state, keys, [&](const QString &k) { t.findNearest({k}); });
}

void BM_NextPrior(benchmark::State &state) {
    nextPriorSteps(state, *session().company);
    reportPeak(state);
}

void BM_RangeBellingNxCount(benchmark::State &state) {
    Table &t = *session().company;
    t.setIndexName("BellingNx");
    qint64 n = 0;
    for (auto _ : state) {
        t.setRange({"Alice", "01/01/25"}, {"Alice", "31/12/25"});
        n = t.recordCount();
        // The table keeps its count until something changes: count afresh each time.
        state.PauseTiming();
        session().db->touch(t.schema().sqlName);
        state.ResumeTiming();
    }
    t.cancelRange();
    state.counters["records"] = double(n);
    reportPeak(state);
}

// The peer: the same count asked as plain SQL, equality on the sales person and BETWEEN on the
// next contact, on the same index.
void BM_RangeBellingNxCountPlainSql(benchmark::State &state) {
    Database &db = *session().db;
    qint64 n = 0;
    for (auto _ : state) {
        QSqlQuery &q = db.prepared(QStringLiteral(
            "SELECT COUNT(*) FROM company WHERE \"SalesPerson\" = ? AND \"NextContact\" "
            "BETWEEN ? AND ?"));
        q.bindValue(0, QStringLiteral("Alice"));
        q.bindValue(1, QStringLiteral("2025-01-01"));
        q.bindValue(2, QStringLiteral("2025-12-31"));
        q.exec();
        n = q.next() ? q.value(0).toLongLong() : -1;
        q.finish();
    }
    state.counters["records"] = double(n);
}

void BM_FilterCount(benchmark::State &state) {
    Table &t = *session().company;
    t.setIndexName("");
    qint64 n = 0;
    for (auto _ : state) {
        t.setFilter("OrderOdds >= 50 AND Source = 'Web'");
        t.setFiltered(true);
        n = t.recordCount();
        state.PauseTiming();
        t.setFiltered(false);
        session().db->touch(t.schema().sqlName); // count afresh each time
        state.ResumeTiming();
    }
    state.counters["records"] = double(n);
    reportPeak(state);
}

} // namespace

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FindKeyTelNx)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_FindInternational)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_FindNearestCompanyNX)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_NextPrior)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RangeBellingNxCount)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RangeBellingNxCountPlainSql)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FilterCount)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ensureDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_session.reset();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory: %.1f MB\n", double(ru.ru_maxrss) / 1024.0);
    return 0;
}
