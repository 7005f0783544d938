// Lays out and renders to PDF the two large reports: a call-log style report of 10,000
// companies with three contact rows each, and a one-line-per-row list of 100,000 rows.
#include "reports/MemoryDataSource.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportLayout.h"
#include "reports/ReportRenderer.h"

#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Two pairs of functions build a report definition and a matching in-memory data source, and the
// two meet only through column name strings, so a renamed column has to change in both. The PDF
// benchmarks pass a pair to a shared runner that times layout and writing together. A third
// benchmark lays out the call log without rendering, so that share of the cost can be told apart.
// Data sources are function-local statics, built on first use outside the timed loop and then kept
// until the program exits.
const QColor kNavy(0, 0, 128);

ReportDefinition callLogReport() {
    ReportDefinition def;
    def.title = "Call Log";
    def.fontPointSize = 8;
    def.titleBand = ReportBand(BandType::Title, 12);
    def.titleBand->add(ReportElement::label({0, 0, 184.6, 10}, "Call Log")
                           .size(20)
                           .bold()
                           .color(kNavy)
                           .align(Qt::AlignHCenter | Qt::AlignTop));
    // Nothing is added to this band, so it only takes up 3 units of height.
    def.columnHeader = ReportBand(BandType::ColumnHeader, 3);
    // The fixed lines end at 33 (eighth middle line, 1 + 7 * 4 + 4) and Remarks runs from 37 to
    // 41, so one line of it still fits in the height of 42.
    def.detail = ReportBand(BandType::Detail, 42);
    def.detail.keepWithNext = true;
    def.detail.ruleAbove = {0.3, kNavy};
    def.detail.ruleBelow = {0.3, kNavy};
    const char *left[] = {"Company", "Address1",   "Address2", "City",
                          "County",  "PostalCode", "Country"};
    const char *middle[] = {
        "Contact",         "Tel",     "Fax", "SalesPerson", "ExistingCustomer", "NextContact",
        "ExistingProduct", "Category"};
    const char *right[] = {"Source", "ActivelyLooking", "Timescale", "Value", "OrderOdds"};
    // The bounds 7, 8 and 5 in these loops are the array lengths written out; shortening an array
    // without its loop would read past the end.
    for (int i = 0; i < 7; ++i)
        def.detail.add(ReportElement::field({1, 1 + i * 4.0, 60, 4}, left[i]));
    for (int i = 0; i < 8; ++i) {
        def.detail.add(ReportElement::label({62, 1 + i * 4.0, 22, 4}, middle[i])
                           .bold()
                           .align(Qt::AlignRight | Qt::AlignTop));
        def.detail.add(ReportElement::field({85, 1 + i * 4.0, 40, 4}, middle[i]));
    }
    // This column starts at 5 rather than 1, so its first entry sits level with the second line of
    // the other two and its last, at 21, with their sixth.
    for (int i = 0; i < 5; ++i) {
        def.detail.add(ReportElement::label({126, 5 + i * 4.0, 24, 4}, right[i])
                           .bold()
                           .align(Qt::AlignRight | Qt::AlignTop));
        def.detail.add(ReportElement::field({151, 5 + i * 4.0, 33, 4}, right[i]));
    }
    def.detail.add(ReportElement::field({1, 37, 183, 4}, "Remarks").grow());
    SubDetail history;
    // Has to be the same name that callLogData passes to addChild.
    history.source = "History";
    history.header = ReportBand(BandType::GroupHeader, 6);
    history.header->keepWithNext = true;
    history.header->add(
        ReportElement::label({1, 1, 100, 4}, "Contact Dates and Comments").bold().color(kNavy));
    history.header->ruleBelow = {0.2, Qt::black};
    history.detail = ReportBand(BandType::SubDetail, 4.5);
    history.detail.add(ReportElement::field({1, 0.5, 18, 4}, "ContactDate"));
    // The child source has a Remarks column of its own, separate from the company's Remarks in the
    // detail band.
    history.detail.add(ReportElement::field({20, 0.5, 164, 4}, "Remarks").grow());
    history.footer = ReportBand(BandType::GroupFooter, 3);
    history.footer->ruleAbove = {0.53, kNavy};
    // The vector receives a copy, so history must be complete by this point; later changes to the
    // local would not reach the report.
    def.subDetails.push_back(history);
    def.pageFooter = ReportBand(BandType::PageFooter, 6);
    def.pageFooter->add(ReportElement::systemData({0, 1, 40, 4}, SystemData::PageNumber, "Page "));
    def.pageFooter->add(ReportElement::systemData({140, 1, 44.6, 4}, SystemData::PrintDateTime)
                            .align(Qt::AlignRight | Qt::AlignTop));
    return def;
}

// Values are matched to columns by position, so the 21 names and the 21 values of each row must
// stay in the same order. Everything is computed from the index, with nothing random, so each run
// lays out the same content. Every fourth company (0, 4, 8 and so on) gets a long remark and the
// others a null string, which gives the growing Remarks field both cases: 2,500 long texts in
// 10,000 companies.
std::unique_ptr<MemoryDataSource> callLogData(int companies) {
    auto data = std::make_unique<MemoryDataSource>(
        QStringList{"Company",     "Address1",        "Address2",
                    "City",        "County",          "PostalCode",
                    "Country",     "Contact",         "Tel",
                    "Fax",         "SalesPerson",     "ExistingCustomer",
                    "NextContact", "ExistingProduct", "Category",
                    "Source",      "ActivelyLooking", "Timescale",
                    "Value",       "OrderOdds",       "Remarks"});
    for (int i = 0; i < companies; ++i) {
        data->addRow({QStringLiteral("Company %1 Ltd").arg(i),
                      "12 High Street",
                      "Unit 4",
                      "Leeds",
                      "West Yorkshire",
                      "LS1 4AB",
                      "England",
                      "Mr John Smith",
                      "0113 496 0000",
                      "0113 496 0001",
                      "Anne",
                      true,
                      QDate(2027, 1, 5),
                      "Desk",
                      "Retail",
                      "Show",
                      false,
                      "6 months",
                      12500.0,
                      40,
                      i % 4 ? QString()
                            : QStringLiteral("Interested in the full system once "
                                             "the new office opens; call the buyer "
                                             "again after the trade show in March "
                                             "and send the price list.")});
        // Taken by reference so that the rows below land in the child held by data, not in a local
        // copy. It follows addRow because the contacts belong to the company just added.
        auto &history = data->addChild("History", {"ContactDate", "Remarks"});
        // The dates are 10 January, February and March 2026; above 12 contacts the month would
        // leave the valid range and QDate would be invalid.
        for (int k = 0; k < 3; ++k)
            history.addRow({QDate(2026, 1 + k, 10),
                            QStringLiteral("Rang back, spoke to the buyer about the new system "
                                           "and the delivery dates (%1)")
                                .arg(k)});
    }
    return data;
}

ReportDefinition topProspectsReport() {
    ReportDefinition def;
    def.title = "Prospects";
    def.fontPointSize = 10;
    def.titleBand = ReportBand(BandType::Title, 12);
    def.titleBand->add(ReportElement::label({0, 0, 184.6, 10}, "Prospects")
                           .size(18)
                           .bold()
                           .color(kNavy)
                           .align(Qt::AlignHCenter | Qt::AlignTop));
    def.columnHeader = ReportBand(BandType::ColumnHeader, 6);
    def.columnHeader->ruleAbove = {0.3, Qt::black};
    def.columnHeader->ruleBelow = {0.3, Qt::black};
    // One entry drives both the caption and the data field, so the two share position, width and
    // alignment. The caption is only printed, while field must match a column of topProspectsData:
    // "TimeScale" is shown, "Timescale" is looked up.
    struct Column {
        const char *caption, *field;
        double x, w;
        bool right;
    };
    const Column columns[] = {{"%", "OrderOdds", 0, 10, true},
                              {"Value", "Value", 11, 28, true},
                              {"Source", "Source", 41, 25, false},
                              {"TimeScale", "Timescale", 67, 22, false},
                              {"Sales Person", "SalesPerson", 90, 25, false},
                              {"Company", "Company", 116, 68.6, false}};
    def.detail = ReportBand(BandType::Detail, 4.5);
    for (const Column &c : columns) {
        const Qt::Alignment align = (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
        def.columnHeader->add(ReportElement::label({c.x, 1, c.w, 4}, c.caption)
                                  .font("Arial", 9)
                                  .bold()
                                  .color(kNavy)
                                  .align(align));
        def.detail.add(ReportElement::field({c.x, 0.25, c.w, 4}, c.field).align(align));
    }
    def.summary = ReportBand(BandType::Summary, 7);
    def.summary->ruleAbove = {0.3, Qt::black};
    def.summary->ruleBelow = {0.3, Qt::black};
    // Ends at 39, the right edge of the Value column (11 + 28), so the right-aligned total stands
    // under the figures it adds up.
    def.summary->add(ReportElement::sum({0, 1, 39, 5}, "Value")
                         .bold()
                         .align(Qt::AlignRight | Qt::AlignTop)
                         .formatted([](const QVariant &v) {
                             // The C locale keeps the text independent of the machine's settings,
                             // with a point and no group separators. For 100,000 rows the total is
                             // 100,000 * 1,000 + 4,999,950,000, printed as 5099950000.00.
                             return QLocale::c().toString(v.toDouble(), 'f', 2);
                         }));
    def.pageFooter = ReportBand(BandType::PageFooter, 6);
    def.pageFooter->add(ReportElement::systemData({0, 1, 40, 5}, SystemData::PageNumber, "Page "));
    return def;
}

// Odds cycle through 0 to 99 and values rise by one from 1000, so rows come in no order of odds.
// There are no child rows or long texts here, unlike in callLogData.
std::unique_ptr<MemoryDataSource> topProspectsData(int rows) {
    auto data = std::make_unique<MemoryDataSource>(
        QStringList{"OrderOdds", "Value", "Source", "Timescale", "SalesPerson", "Company"});
    for (int i = 0; i < rows; ++i)
        data->addRow({i % 100, 1000.0 + i, "Show", "3 months", "Anne",
                      QStringLiteral("Company %1 Ltd").arg(i)});
    return data;
}

// Each iteration builds a new layout over the same data and overwrites the same file, so data has
// to be readable from the start again each time.
void runToPdf(benchmark::State &state, const ReportDefinition &def, MemoryDataSource &data) {
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        // A fixed date and time instead of the current one keeps the input equal between runs.
        ReportLayout layout(def, data, QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
        if (!ReportRenderer::writePdf(layout, dir.filePath("out.pdf"))) {
            state.SkipWithError("PDF not written");
            return;
        }
        pages = layout.pageCount();
    }
    // Reached only when every PDF was written. The file size must be read before the function
    // returns, because dir deletes its contents when destroyed; a megabyte here is 1,000,000
    // bytes.
    state.counters["pages"] = pages;
    state.counters["pdf_MB"] = double(QFileInfo(dir.filePath("out.pdf")).size()) / 1e6;
}

void BM_CallLog10000To3Rows(benchmark::State &state) {
    // Static because the function is entered again for each repetition, and the 10,000 companies
    // should be built once only.
    static auto data = callLogData(10000);
    runToPdf(state, callLogReport(), *data);
}

void BM_TopProspects100000(benchmark::State &state) {
    static auto data = topProspectsData(100000);
    runToPdf(state, topProspectsReport(), *data);
}

void BM_CallLog10000LayoutOnly(benchmark::State &state) {
    // A separate static from the one in BM_CallLog10000To3Rows, so a full run holds two copies of
    // the call log data.
    static auto data = callLogData(10000);
    const ReportDefinition def = callLogReport();
    for (auto _ : state) {
        ReportLayout layout(def, *data, QDateTime());
        // Called explicitly since no renderer asks for the pages here.
        layout.layoutAll();
        benchmark::DoNotOptimize(layout.pageCount());
    }
}

} // namespace

// One iteration per repetition, so each of the three results is a single complete pass, and the
// library adds mean, median and deviation.
BENCHMARK(BM_CallLog10000To3Rows)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TopProspects100000)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CallLog10000LayoutOnly)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv) {
    // Has to come before the application object, which picks its platform plugin when constructed.
    // A value already set in the environment is kept, so another platform can be chosen from
    // outside.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts need the GUI application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
