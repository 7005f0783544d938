/*
 * Checks what a laid-out report turns into: CSV, plain text, HTML, PDF bytes and a page image. A
 * small definition and an in-memory source are joined in a ReportLayout, which is then passed to
 * ReportExport or ReportRenderer. The text tests call layoutAll first, while saving and writing a
 * PDF start from an untouched layout and have to complete it themselves. Dates in the expected
 * texts depend on the order set once in initTestCase.
 */
#include "ReportFixtures.h"

#include "common/DateFormats.h"
#include "reports/ReportExport.h"
#include "reports/ReportRenderer.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ReportFixtures;

namespace {

// Companies with their contact history: a detail band of two values in reading order
// (the second one below the first) and a sub-detail of date and remark.
ReportDefinition historyReport() {
    // City is added before Company although it lies lower, so an export that followed insertion
    // order instead of position would put Leeds before Acme. The Tel label is there to be left
    // out, since the expected rows hold field values alone, and the summary is removed so that no
    // further row follows.
    ReportDefinition def = smallReport();
    def.title = "Call Log";
    def.summary.reset();
    def.detail = ReportBand(BandType::Detail, 10);
    def.detail.add(ReportElement::field({0, 5, 40, 5}, "City"));
    def.detail.add(ReportElement::field({0, 0, 40, 5}, "Company"));
    def.detail.add(ReportElement::label({40, 0, 20, 5}, "Tel"));
    SubDetail history;
    history.source = "History";
    history.detail.add(ReportElement::field({0, 0, 15, 5}, "ContactDate"));
    history.detail.add(ReportElement::field({15, 0, 60, 5}, "Remarks").grow());
    def.subDetails.push_back(history);
    return def;
}

std::unique_ptr<MemoryDataSource> historyData() {
    auto data = std::make_unique<MemoryDataSource>(QStringList{"Company", "City"});
    data->addRow({"Acme, Ltd", "Leeds"});
    // The child rows belong to the row added just before them, so this has to stand between the
    // two addRow calls. Bolt gets no history and must export as a single row.
    auto &acme = data->addChild("History", {"ContactDate", "Remarks"});
    acme.addRow({QDate(2026, 3, 4), "Said \"call back\""});
    acme.addRow({QDate(2026, 3, 11), "Two\nlines"});
    data->addRow({"<Bolt & Nut>", "York"});
    return data;
}

int pdfPageCount(const QByteArray &pdf) {
    // The lookahead keeps the /Type /Pages tree node out of the count, so a one-page file gives 1
    // and not 2. Latin-1 maps each byte to one character, so binary stream data does not upset the
    // search.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(pdf).count(page));
}

} // namespace

class TestReportOutput : public QObject {
    Q_OBJECT
private slots:
    // The date order is global to the process. With this one 4 March 2026 prints as 04/03/26.
    void initTestCase() { DateFormats::setOrder(DateFormats::Order::DayMonthYear); }
    void csvRows();
    void plainTextRows();
    void htmlRows();
    void saveEachFormat_data();
    void saveEachFormat();
    void saveFailureReported();
    void pdfPages_data();
    void pdfPages();
    void pageImageDrawsAtPlace();
};

void TestReportOutput::csvRows() {
    auto data = historyData();
    ReportLayout layout(historyReport(), *data, QDateTime());
    layout.layoutAll();
    // A comma, a quote or a line break puts a value in quotes, and quotes inside it are doubled.
    // The line break stays within its value, so the four records take five lines.
    QCOMPARE(ReportExport::csv(layout), QStringLiteral("\"Acme, Ltd\",Leeds\n"
                                                       "04/03/26,\"Said \"\"call back\"\"\"\n"
                                                       "11/03/26,\"Two\nlines\"\n"
                                                       "<Bolt & Nut>,York\n"));
}

void TestReportOutput::plainTextRows() {
    auto data = historyData();
    ReportLayout layout(historyReport(), *data, QDateTime());
    layout.layoutAll();
    // The first column is as wide as its longest value plus two spaces: Bolt's name has 12
    // characters, so Leeds and York start after 14. History rows are indented by two, have a
    // column width of their own, and turn a line break into a space to stay on one line.
    QCOMPARE(ReportExport::plainText(layout), QStringLiteral("Call Log\n\n"
                                                             "Acme, Ltd     Leeds\n"
                                                             "  04/03/26  Said \"call back\"\n"
                                                             "  11/03/26  Two lines\n"
                                                             "<Bolt & Nut>  York\n"));
}

void TestReportOutput::htmlRows() {
    auto data = historyData();
    ReportLayout layout(historyReport(), *data, QDateTime());
    layout.layoutAll();
    const QString html = ReportExport::html(layout);
    QVERIFY(html.contains("<title>Call Log</title>"));
    QVERIFY(html.contains("<tr class=\"level0\"><td>Acme, Ltd</td><td>Leeds</td></tr>"));
    QVERIFY(html.contains(
        "<tr class=\"level1\"><td>04/03/26</td><td>Said &quot;call back&quot;</td></tr>"));
    QVERIFY(html.contains("<td>Two<br>lines</td>"));
    QVERIFY(html.contains("<td>&lt;Bolt &amp; Nut&gt;</td>"));
    QCOMPARE(html.count("<tr"), 4);
}

void TestReportOutput::saveEachFormat_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("plain text") << int(ReportExport::Format::PlainText) << QByteArray("Call Log\n");
    QTest::newRow("csv") << int(ReportExport::Format::Csv) << QByteArray("\"Acme, Ltd\",Leeds\n");
    QTest::newRow("html") << int(ReportExport::Format::Html) << QByteArray("<!DOCTYPE html>");
    QTest::newRow("pdf") << int(ReportExport::Format::Pdf) << QByteArray("%PDF-");
}

void TestReportOutput::saveEachFormat() {
    QFETCH(int, format);
    QFETCH(QByteArray, start);
    QTemporaryDir dir;
    // The name has no suffix and the file is opened again under the same name, so save must write
    // to the path exactly as given.
    const QString path = dir.filePath("out");
    auto data = historyData();
    ReportLayout layout(historyReport(), *data, QDateTime());
    // Saving lays out whatever the preview has not reached yet.
    QString error;
    QVERIFY(ReportExport::save(layout, ReportExport::Format(format), path, &error));
    QVERIFY(layout.isComplete());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(start));
}

void TestReportOutput::saveFailureReported() {
    QTemporaryDir dir;
    for (auto format : {ReportExport::Format::Csv, ReportExport::Format::Pdf}) {
        auto data = historyData();
        ReportLayout layout(historyReport(), *data, QDateTime());
        QString error;
        QVERIFY(!ReportExport::save(layout, format, dir.filePath("missing/dir/out"), &error));
        QVERIFY(!error.isEmpty());
    }
}

void TestReportOutput::pdfPages_data() {
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("pages");
    QTest::newRow("empty report: one page") << 0 << 1;
    QTest::newRow("three pages") << 30 << 3;
}

void TestReportOutput::pdfPages() {
    QFETCH(int, rowCount);
    QFETCH(int, pages);
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    auto data = rows(rowCount);
    ReportLayout layout(smallReport(), *data, QDateTime());
    QString error;
    QVERIFY2(ReportRenderer::writePdf(layout, path, &error), qPrintable(error));
    // Read after writing, because writePdf is what completes the layout. The number of pages in
    // the file must then agree with it.
    QCOMPARE(layout.pageCount(), pages);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    QCOMPARE(pdfPageCount(pdf), pages);
    // Paper of 100 mm square: 283.46 points.
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    const auto match = box.match(QString::fromLatin1(pdf));
    QVERIFY(match.hasMatch());
    QCOMPARE(qRound(match.captured(1).toDouble()), 283);
    QCOMPARE(qRound(match.captured(2).toDouble()), 283);
}

void TestReportOutput::pageImageDrawsAtPlace() {
    auto data = rows(3);
    ReportLayout layout(smallReport(), *data, QDateTime());
    layout.layoutAll();
    const QImage image = ReportRenderer::pageImage(layout, 0, 254); // 10 pixels per mm
    QCOMPARE(image.size(), QSize(1000, 1000));
    // Tells whether a dark pixel lies in the rectangle, whose right and lower bounds are
    // exclusive. The threshold of 128 ignores faint antialiasing. At this resolution 850 to 900 is
    // the strip from 85 to 90 mm down the page.
    auto inkIn = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    QVERIFY(inkIn(100, 850, 400, 900));  // "Page 1" in the footer
    QVERIFY(inkIn(100, 300, 400, 350));  // the first row
    QVERIFY(!inkIn(0, 0, 1000, 95));     // nothing in the top margin
    QVERIFY(!inkIn(0, 905, 1000, 1000)); // nor in the bottom one
}

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// after it; without that the program would not link.
QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
