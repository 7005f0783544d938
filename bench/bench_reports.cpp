// The two large reports as they run in the program, over Company.DB in SQLite: the call log of
// 10,000 prospects with three contact rows each, and the top prospects list of 100,000
// prospects, each laid out from the table and written to a PDF file.
#include "BenchDatabase.h"
#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "reports/ReportRenderer.h"
#include "reports/TQRCallLog.h"
#include "reports/TQRTopLeads.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Generated once and kept: "calllog-10k" (three contact rows per company) and "prospects-100k".
QString ensureDatabase(const QString &name, int companies, bool threeContacts) {
    return cachedDatabase(name, companies, 11, 0, [threeContacts](Database &db) {
        if (!threeContacts)
            return;
        for (int k = 1; k <= 3; ++k)
            db.exec(
                QStringLiteral("INSERT INTO contact (Company, PostalCode, ContactDate, Remarks) "
                               "SELECT Company, PostalCode, date('2025-01-01', '+%1 days'), "
                               "'Call %1: spoke to the buyer about the next order' FROM company")
                    .arg(k * 30));
    });
}

template <typename MakeReport>
void runToPdf(benchmark::State &state, const QString &dbDir, MakeReport make) {
    ManualClock clock;
    ScriptedPrompts prompts;
    Database db(dbDir, clock);
    TDMData dm(db, prompts);
    dm.openTables();
    QTemporaryDir out;
    int pages = 0;
    for (auto _ : state) {
        auto report = make(dm, clock);
        if (!ReportRenderer::writePdf(report->layout(), out.filePath("report.pdf"))) {
            state.SkipWithError("PDF not written");
            return;
        }
        pages = report->layout().pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["records"] = double(dm.TblData().recordCount());
    state.counters["pdf_MB"] = double(QFileInfo(out.filePath("report.pdf")).size()) / 1e6;
}

void BM_CallLog10kThreeContactsToPdf(benchmark::State &state) {
    const QString dir = ensureDatabase("calllog-10k", 10'000, true);
    runToPdf(state, dir, [](TDMData &dm, Clock &clock) {
        return std::make_unique<TQRCallLog>(dm, clock, QStringLiteral("£"));
    });
}

void BM_TopLeads100kToPdf(benchmark::State &state) {
    const QString dir = ensureDatabase("prospects-100k", 100'000, false);
    runToPdf(state, dir, [](TDMData &dm, Clock &clock) {
        return std::make_unique<TQRTopLeads>(dm, clock, true, QString(), QStringLiteral("£"));
    });
}

// What the preview waits for before it shows anything: the first page of the call log.
void BM_CallLog10kFirstPage(benchmark::State &state) {
    const QString dir = ensureDatabase("calllog-10k", 10'000, true);
    ManualClock clock;
    ScriptedPrompts prompts;
    Database db(dir, clock);
    TDMData dm(db, prompts);
    dm.openTables();
    for (auto _ : state) {
        TQRCallLog report(dm, clock, QStringLiteral("£"));
        report.layout().layoutMore(1);
        benchmark::DoNotOptimize(report.layout().pageCount());
    }
}

// Goal: under 10 s.
BENCHMARK(BM_CallLog10kThreeContactsToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CallLog10kFirstPage)->Unit(benchmark::kMillisecond);
// Goal: under 15 s.
BENCHMARK(BM_TopLeads100kToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
