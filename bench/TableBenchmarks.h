#pragma once

// What the table benchmarks on either store share: sampled keys, the per-call median, and the
// walk of next and prior steps.
#include "common/Clock.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/Table.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// One connection and a Company.DB cursor on it, kept for the whole run.
struct TableSession {
    SystemClock clock;
    std::unique_ptr<Database> db;
    std::unique_ptr<Table> company;
    explicit TableSession(const QString &location) {
        db = std::make_unique<Database>(location, clock);
        company = std::make_unique<Table>(*db, ProspectsSchema::company());
        company->open();
    }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// `count` values of `column` of companies drawn at random (the same draw every run).
inline QStringList sampleColumn(Database &db, const QString &column, int count, int records) {
    QStringList out;
    QRandomGenerator rng(7);
    QSqlQuery one(db.connection());
    one.prepare(QStringLiteral("SELECT \"%1\" FROM company WHERE \"_rid\" = ?").arg(column));
    while (out.size() < count) {
        one.bindValue(0, rng.bounded(1, records + 1));
        if (one.exec() && one.next())
            out.append(one.value(0).toString());
    }
    return out;
}

// Timed per call so the median can be read off; the median in microseconds.
template <typename Fn> double perCall(benchmark::State &state, const QStringList &keys, Fn fn) {
    std::vector<double> us;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        fn(keys[i++ % keys.size()]);
        us.push_back(t.nsecsElapsed() / 1000.0);
    }
    const double m = median(us);
    state.counters["median_us"] = m;
    return m;
}

// 10,000 steps on from "M" in CompanyNX (range 0) or BellingNx (1), and as many back.
inline void nextPriorSteps(benchmark::State &state, Table &t) {
    t.setIndexName(state.range(0) ? "BellingNx" : "CompanyNX");
    t.findNearest({"M"});
    constexpr int Steps = 10'000;
    for (auto _ : state) {
        for (int i = 0; i < Steps; ++i)
            t.next();
        for (int i = 0; i < Steps; ++i)
            t.prior();
    }
    // Seconds per step, shown by the library as a rate inverted.
    state.counters["s_per_step"] =
        benchmark::Counter(double(state.iterations()) * 2 * Steps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace
