/*
 * Lays out small in-memory reports and checks the resulting page items and export rows, with
 * nothing drawn. A test builds a definition, fills a MemoryDataSource, runs the layout to its end
 * with layoutAll or in steps with layoutMore, and then looks items up by their exact resolved text
 * through findText, pageOf and pageTexts. Item rectangles are in dots from the page corner, so
 * expected positions go through mm or dotsFromMm. On the 100 mm page the footer starts at 80 mm,
 * which is the lower limit for the body in the page-break sums.
 */
#include "ReportFixtures.h"

#include "common/DateFormats.h"

#include <QFontMetricsF>
#include <QtTest>

using namespace ReportFixtures;

// Qt Test runs the private slots in the order declared, and a test with a matching _data slot once
// per row of its table. The tests share no definition, source or layout, so they can be reordered
// or run singly.
class TestReportLayout : public QObject {
    Q_OBJECT
private slots:
    void pagination_data();
    void pagination();
    void systemData();
    void growingBand_data();
    void growingBand();
    void growingBandMovesToNextPage();
    void growingElementPushesDownWhatIsBelow();
    void bandTallerThanPageContinues_data();
    void bandTallerThanPageContinues();
    void keepWithNext_data();
    void keepWithNext();
    void labelColumns();
    void beforePrintHook();
    void aggregates_data();
    void aggregates();
    void groupAggregatesResetPerMaster();
    void incrementalMatchesWhole();
};

void TestReportLayout::pagination_data() {
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QList<int>>("rowsPerPage");

    // The bands around the rows print even without records, so there is one page and its sum reads
    // 0.
    QTest::newRow("empty table: title, header, summary, footer") << 0 << QList<int>{0};
    QTest::newRow("summary fits below the rows") << 8 << QList<int>{8};
    // Nine rows end at 30 + 9 x 5 = 75 mm, so the 10 mm summary would reach 85 and moves on. With
    // eight rows it runs from 70 to exactly 80 and stays.
    QTest::newRow("summary pushed to a page of its own") << 9 << QList<int>{9, 0};
    QTest::newRow("rows fill the first page exactly") << 10 << QList<int>{10, 0};
    QTest::newRow("second page holds twelve rows") << 22 << QList<int>{10, 12, 0};
    // Page 2 has no title, so its rows start at 20 mm. Ten of them end at 70 and the summary ends
    // at 80: a band that just touches the limit still fits.
    QTest::newRow("summary fills the last page exactly") << 20 << QList<int>{10, 10};
}

void TestReportLayout::pagination() {
    QFETCH(int, rowCount);
    QFETCH(QList<int>, rowsPerPage);
    auto data = rows(rowCount);
    ReportLayout layout(smallReport(), *data, QDateTime());
    layout.layoutAll();

    QCOMPARE(layout.pageCount(), rowsPerPage.size());
    // The sum of 1 to rowCount, 253 for 22 rows. In none of the cases is it also the value of a
    // row, so finding it on a page means the summary is there.
    const QString total = QString::number(rowCount * (rowCount + 1) / 2);
    // Counts on across the pages, so a lost, repeated or reordered record breaks the name
    // comparison, and rows missing at the end show in the check after the loop.
    int row = 0;
    for (int p = 0; p < layout.pageCount(); ++p) {
        const QStringList texts = pageTexts(layout, p);
        QCOMPARE(int(layout.page(p).rows.size()), rowsPerPage.at(p));
        QCOMPARE(texts.count(QStringLiteral("Page %1").arg(p + 1)), 1);
        QCOMPARE(texts.count("Small"), p == 0 ? 1 : 0);
        QCOMPARE(texts.count("Name"), 1);
        for (const ExportRow &r : layout.page(p).rows)
            QCOMPARE(r.values.first(), QStringLiteral("Row %1").arg(++row));
        const bool last = p == layout.pageCount() - 1;
        QCOMPARE(texts.contains(total), last);
    }
    QCOMPARE(row, rowCount);

    // The page footer sits at the foot of the page, the summary below the last row.
    const PageItem *footer = findText(layout, 0, "Page 1");
    QVERIFY(footer);
    // The footer band starts at 80 mm and its element lies 5 mm down in it. Rounding to whole
    // millimetres absorbs the conversion to dots.
    QCOMPARE(qRound(mm(footer->rect.top())), 85);
}

void TestReportLayout::systemData() {
    // The order is set on DateFormats and not on the layout, so the test chooses it itself. Day 21
    // cannot pass for a month, which makes a wrong order visible.
    DateFormats::setOrder(DateFormats::Order::DayMonthYear);
    ReportDefinition def = smallReport();
    def.pageFooter->add(
        ReportElement::systemData({30, 5, 20, 5}, SystemData::PageCount, QStringLiteral("of ")));
    def.pageFooter->add(ReportElement::systemData({50, 5, 30, 5}, SystemData::PrintDateTime));
    // Thirty rows take 10 + 12 + 8 on three pages, and the summary still fits on the third, from
    // 60 to 70 mm.
    auto data = rows(30);
    ReportLayout layout(def, *data, QDateTime(QDate(2026, 12, 21), QTime(9, 5)));

    // One page is laid out and two are still to come. systemText resolves the page count when
    // asked, so the same footer item reads differently before and after layoutAll.
    layout.layoutMore(1);
    QVERIFY(!layout.isComplete());
    QVERIFY(findText(layout, 0, "of ?")); // not known until the last page is laid out
    layout.layoutAll();
    QCOMPARE(layout.pageCount(), 3);
    for (int p = 0; p < 3; ++p) {
        QVERIFY(findText(layout, p, "of 3"));
        QVERIFY(findText(layout, p, "21/12/26 09:05"));
    }
}

namespace {
ReportDefinition remarksReport() {
    ReportDefinition def = smallReport();
    // A new band replaces the one from smallReport, so its Name and Value fields are gone and only
    // the two fields added here print.
    def.detail = ReportBand(BandType::Detail, 5);
    def.detail.add(ReportElement::field({0, 0, 20, 5}, "Name"));
    def.detail.add(ReportElement::field({20, 0, 30, 5}, "Remarks").grow());
    def.detail.ruleBelow = ReportRule{0.5, Qt::blue};
    return def;
}
} // namespace

void TestReportLayout::growingBand_data() {
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<int>("minLines");

    QTest::newRow("short text keeps the band's height") << "Short" << 1;
    QTest::newRow("long text wraps and grows the band")
        << "A remark long enough to need several lines in a column thirty millimetres wide" << 3;
    QTest::newRow("line breaks grow the band") << "one\ntwo\nthree\nfour" << 4;
}

void TestReportLayout::growingBand() {
    QFETCH(QString, remarks);
    QFETCH(int, minLines);
    MemoryDataSource data({"Name", "Remarks"});
    data.addRow({"First", remarks});
    data.addRow({"Second", "x"});
    ReportLayout layout(remarksReport(), data, QDateTime());
    layout.layoutAll();

    // The item keeps the whole text, line breaks included. Wrapping is left to its flags, so the
    // lookup works however many lines it takes.
    const PageItem *text = findText(layout, 0, remarks);
    const PageItem *first = findText(layout, 0, "First");
    const PageItem *second = findText(layout, 0, "Second");
    QVERIFY(text && first && second);
    QVERIFY(text->flags & Qt::TextWordWrap);

    const QFontMetricsF metrics(layout.style(text->style).font);
    // Both names sit at the top of their band, so the distance between them is the full height of
    // the first band.
    const double bandHeight = second->rect.top() - first->rect.top();
    // The band is at least as tall as designed and as the expected lines need. The check below
    // allows one dot for rounding.
    const double minHeight = std::max(ReportLayout::dotsFromMm(5), minLines * metrics.height());
    QVERIFY2(bandHeight >= minHeight - 1, qPrintable(QString::number(mm(bandHeight))));
    if (minLines == 1)
        QCOMPARE(qRound(mm(bandHeight)), 5);
    // All of the text shows: the box is as tall as the wrapped text needs.
    const QRectF need =
        metrics.boundingRect(QRectF(0, 0, text->rect.width(), 1e7), text->flags, remarks);
    // The needed height is measured with the item's own font, width and flags in a practically
    // endless box, so only the width limits the lines.
    QVERIFY(text->rect.height() >= need.height() - 0.5);
    // The rule below the band moved down to the grown band's foot.
    const auto &items = layout.page(0).items;
    // Takes the first rule below the top of the first row, which is the one closing that row.
    const auto rule = std::find_if(items.begin(), items.end(), [&](const PageItem &i) {
        return i.kind == PageItem::Kind::Line && i.rect.top() > first->rect.top();
    });
    QVERIFY(rule != items.end());
    QCOMPARE(qRound(rule->rect.bottom()), qRound(second->rect.top()));
}

void TestReportLayout::growingBandMovesToNextPage() {
    MemoryDataSource data({"Name", "Remarks"});
    for (int i = 1; i <= 9; ++i)
        data.addRow({QStringLiteral("Row %1").arg(i), "x"});
    // Nine rows end at 75 mm and leave 5 mm. The page break must therefore be decided on the grown
    // height, since the designed height would still fit.
    data.addRow({"Long", "one\ntwo\nthree\nfour\nfive"});
    ReportLayout layout(remarksReport(), data, QDateTime());
    layout.layoutAll();

    QCOMPARE(pageOf(layout, "Row 9"), 0);
    QCOMPARE(pageOf(layout, "Long"), 1); // would fit at five millimetres, not grown
    QCOMPARE(pageOf(layout, "one\ntwo\nthree\nfour\nfive"), 1);
}

void TestReportLayout::growingElementPushesDownWhatIsBelow() {
    ReportDefinition def = smallReport();
    // By design the growing field ends at 5 mm, "Below" runs from 6 to 11 and the band ends at 12.
    // "Beside" starts level with the field and must not move.
    def.detail = ReportBand(BandType::Detail, 12);
    def.detail.add(ReportElement::field({0, 0, 20, 5}, "Remarks").grow());
    def.detail.add(ReportElement::label({30, 0, 20, 5}, "Beside"));
    def.detail.add(ReportElement::label({0, 6, 20, 5}, "Below"));
    MemoryDataSource data({"Remarks"});
    data.addRow({"one\ntwo\nthree\nfour"});
    data.addRow({"x"});
    ReportLayout layout(def, data, QDateTime());
    layout.layoutAll();

    const PageItem &remarks = *findText(layout, 0, "one\ntwo\nthree\nfour");
    // Both records print the two labels. findText returns the first match in drawing order, so
    // these belong to the grown record.
    const PageItem &beside = *findText(layout, 0, "Beside");
    const PageItem &below = *findText(layout, 0, "Below");
    const PageItem &next = *findText(layout, 0, "x");
    const double grownBy = remarks.rect.height() - ReportLayout::dotsFromMm(5);
    // More than 5 mm of growth makes the field taller than 10 mm, so it would cover "Below" if
    // that label stayed at 6 mm.
    QVERIFY(grownBy > ReportLayout::dotsFromMm(5));
    QCOMPARE(beside.rect.top(), remarks.rect.top());
    // If the field grew from 5 to 13 mm, grownBy would be 8 mm, "Below" would start at 14 mm and
    // the next record at 20 mm.
    QCOMPARE(qRound(below.rect.top() - remarks.rect.top()),
             qRound(ReportLayout::dotsFromMm(6) + grownBy));
    // The next band starts the grown height further down, keeping the 1 mm below "Below".
    QCOMPARE(qRound(next.rect.top() - remarks.rect.top()),
             qRound(ReportLayout::dotsFromMm(12) + grownBy));
}

void TestReportLayout::bandTallerThanPageContinues_data() {
    QTest::addColumn<QString>("separator");
    // The two cases split differently: here at line breaks in the text, in the other case at
    // spaces where the paragraph wraps.
    QTest::newRow("many lines") << "\n";
    QTest::newRow("one long paragraph") << " ";
}

void TestReportLayout::bandTallerThanPageContinues() {
    QFETCH(QString, separator);
    QStringList words;
    for (int i = 1; i <= 150; ++i)
        words.append(QStringLiteral("word%1").arg(i));
    const QString remarks = words.join(separator);
    MemoryDataSource data({"Name", "Remarks"});
    data.addRow({"First", "x"});
    data.addRow({"Long", remarks});
    data.addRow({"After", "y"});
    ReportLayout layout(remarksReport(), data, QDateTime());
    layout.layoutAll();

    // The text continues page after page, nothing lost, nothing below the body's foot.
    QStringList parts;
    int lastPart = -1;
    for (int p = 0; p < layout.pageCount(); ++p) {
        for (const PageItem &item : layout.page(p).items) {
            if (item.kind == PageItem::Kind::Text && item.text.startsWith("word")) {
                // Allows one part per page on consecutive pages. A second part on the same page or
                // a skipped page fails.
                QVERIFY(lastPart == -1 || p == lastPart + 1);
                parts.append(item.text);
                lastPart = p;
            }
            // The page number is left out because it belongs in the footer, below 80 mm. The extra
            // 0.01 mm allows for the conversion from dots.
            if (item.kind == PageItem::Kind::Text &&
                item.text != QStringLiteral("Page %1").arg(p + 1))
                QVERIFY2(mm(item.rect.bottom()) <= 80.01, qPrintable(item.text.left(20)));
        }
    }
    // Three parts mean a beginning, an end and at least one page between them that the text passes
    // right through.
    QVERIFY(parts.size() >= 3);
    // The separator at a page break belongs to neither part, so joining with it must give back the
    // exact text.
    QCOMPARE(parts.join(separator), remarks);
    QCOMPARE(pageOf(layout, "Long"), 0); // starts below the first row, not on a page of its own
    QCOMPARE(pageOf(layout, "After"), lastPart);
    const PageItem *after = findText(layout, lastPart, "After");
    for (const PageItem &item : layout.page(lastPart).items)
        if (item.text.startsWith("word"))
            QVERIFY(after->rect.top() >= item.rect.bottom() - 0.5);
}

namespace {
// Masters of 10 mm that keep with their history header, which keeps with its first row.
ReportDefinition historyReport(double columnHeaderMm) {
    ReportDefinition def = smallReport();
    // This height moves the start of the rows: 10 mm puts it at 30 mm and 12 mm at 32. The tests
    // use it to set how much room the target finds.
    def.columnHeader->heightMm = columnHeaderMm;
    def.summary.reset();
    def.detail = ReportBand(BandType::Detail, 10);
    def.detail.keepWithNext = true;
    def.detail.add(ReportElement::field({0, 0, 40, 5}, "Name"));
    SubDetail history;
    history.source = "History";
    history.header = ReportBand(BandType::GroupHeader, 5);
    history.header->keepWithNext = true;
    history.header->add(ReportElement::label({0, 0, 60, 5}, "Contact Dates and Comments"));
    history.detail = ReportBand(BandType::SubDetail, 5);
    history.detail.add(ReportElement::field({0, 0, 60, 5}, "Remarks"));
    // A footer without height takes no room on the page and still draws its rule, and so closes
    // the history.
    history.footer = ReportBand(BandType::GroupFooter, 0);
    history.footer->ruleAbove = ReportRule{0.5, Qt::darkBlue};
    def.subDetails.push_back(history);
    return def;
}
} // namespace

// Target, header and first row need 10 + 5 + 5 = 20 mm. Column headers of 10, 12 and 16 mm end the
// three masters at 60, 62 and 66 mm. The group then ends at exactly 80 in the first case, the row
// would reach 82 in the second, and the header 81 in the third. At 19 mm the target alone ends at
// 79.
void TestReportLayout::keepWithNext_data() {
    QTest::addColumn<double>("columnHeaderMm");
    QTest::addColumn<int>("historyRows");
    QTest::addColumn<QList<int>>("pages"); // of the target's detail, header, first and last row

    // Three masters without history fill 30 mm of page 1 first.
    QTest::newRow("detail, header and first row fit exactly")
        << 10.0 << 2 << QList<int>{0, 0, 0, 1};
    QTest::newRow("first row does not fit: all three move") << 12.0 << 1 << QList<int>{1, 1, 1, 1};
    QTest::newRow("header does not fit: detail moves with it")
        << 16.0 << 1 << QList<int>{1, 1, 1, 1};
    QTest::newRow("no history: the detail alone stays") << 19.0 << 0 << QList<int>{0, -1, -1, -1};
}

void TestReportLayout::keepWithNext() {
    QFETCH(double, columnHeaderMm);
    QFETCH(int, historyRows);
    QFETCH(QList<int>, pages);

    MemoryDataSource data({"Name"});
    for (const char *name : {"A", "B", "C"})
        data.addRow({name});
    data.addRow({"Target"});
    // The child rows belong to the master added last, so this has to come before "After" is added.
    // With no rows the child source exists but is empty.
    auto &history = data.addChild("History", {"Remarks"});
    for (int i = 1; i <= historyRows; ++i)
        history.addRow({QStringLiteral("Note %1").arg(i)});
    data.addRow({"After"});
    ReportLayout layout(historyReport(columnHeaderMm), data, QDateTime());
    layout.layoutAll();

    // "C" keeps with next too, yet stays when the target moves: keeping binds a master to its own
    // history, not to the next master.
    QCOMPARE(pageOf(layout, "C"), 0);
    QCOMPARE(pageOf(layout, "Target"), pages.at(0));
    QCOMPARE(pageOf(layout, "Contact Dates and Comments"), pages.at(1));
    QCOMPARE(pageOf(layout, "Note 1"), pages.at(2));
    // Without history this looks for "Note 0", which is not drawn, so pageOf gives the expected
    // -1.
    QCOMPARE(pageOf(layout, QStringLiteral("Note %1").arg(historyRows)), pages.at(3));
    // Header and closing rule print only for the master that has history.
    int headers = 0, rules = 0;
    for (int p = 0; p < layout.pageCount(); ++p) {
        headers += pageTexts(layout, p).count("Contact Dates and Comments");
        for (const PageItem &item : layout.page(p).items)
            rules += item.kind == PageItem::Kind::Line;
    }
    // In the first case the second note goes to page 2, so a count of one also shows that the
    // header is not repeated there.
    QCOMPARE(headers, historyRows > 0 ? 1 : 0);
    QCOMPARE(rules, historyRows > 0 ? 1 : 0);
}

void TestReportLayout::labelColumns() {
    // Starts from an empty definition, since title, header and footer bands would take height from
    // the 80 mm that the label rows need.
    ReportDefinition def;
    def.page.sizeMm = QSizeF(100, 100);
    def.page.marginsMm = QMarginsF(10, 10, 10, 10);
    def.page.columns = 3;
    def.page.columnSpaceMm = 5;
    def.fontFamily = "DejaVu Sans";
    def.detail = ReportBand(BandType::Detail, 20);
    def.detail.add(ReportElement::field({0, 0, 20, 5}, "Name"));
    // The child band has no elements but counts in the height of the cell: 20 + 5 = 25 mm. Three
    // cells take 75 of the 80 mm and a fourth does not fit.
    def.detail.children.push_back(ReportBand(BandType::Child, 5)); // blank row space
    MemoryDataSource data({"Name"});
    for (int i = 0; i < 10; ++i)
        data.addRow({QStringLiteral("L%1").arg(i)});
    ReportLayout layout(def, data, QDateTime());
    layout.layoutAll();

    // Cells of 25 mm: three across, three down, nine to a page.
    QCOMPARE(layout.pageCount(), 2);
    // Two gaps of 5 mm leave 70 mm for three columns, 23.33 mm each.
    const double columnWidth = (80.0 - 2 * 5.0) / 3;
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("L%1").arg(i);
        const int page = i / 9;
        QCOMPARE(pageOf(layout, name), page);
        const PageItem *item = findText(layout, page, name);
        QVERIFY(item);
        // Cells fill across before down. L5 is in the third column of the second row, at 10 + 2 x
        // 28.33 = 66.7 mm from the left and 35 mm from the top. Comparing tenths keeps the thirds
        // of a millimetre visible.
        QCOMPARE(qRound(mm(item->rect.left()) * 10),
                 qRound((10 + (i % 3) * (columnWidth + 5)) * 10));
        QCOMPARE(qRound(mm(item->rect.top())), 10 + ((i % 9) / 3) * 25);
        // The field keeps its designed 20 mm and is not stretched to the column width.
        QCOMPARE(qRound(mm(item->rect.width()) * 10), 200);
    }
}

void TestReportLayout::beforePrintHook() {
    ReportDefinition def = smallReport();
    // Skips rows with an odd value and moves the name of the others down a line.
    def.detail.beforePrint = [](const ReportDataSource &data, std::vector<ReportElement> &els) {
        // Returning false drops the band together with its height, so Row 2 takes the place at 30
        // mm that Row 1 would have had.
        if (data.value("Value").toInt() % 2)
            return false;
        // moveTop shifts the rectangle and keeps its height. The name now ends 7 mm down, but the
        // band stays 5 mm tall, as the position of Row 4 shows.
        els.front().rectMm.moveTop(2);
        return true;
    };
    auto data = rows(4);
    ReportLayout layout(def, *data, QDateTime());
    layout.layoutAll();

    QCOMPARE(int(layout.page(0).rows.size()), 2);
    QVERIFY(!findText(layout, 0, "Row 1"));
    const PageItem *row2 = findText(layout, 0, "Row 2");
    const PageItem *row4 = findText(layout, 0, "Row 4");
    QVERIFY(row2 && row4);
    QCOMPARE(qRound(mm(row2->rect.top())), 30 + 2);
    QCOMPARE(qRound(mm(row4->rect.top())), 35 + 2);
    QVERIFY(findText(layout, 0, "4"));
    // The summary adds up every record the report walked, printed or not.
    QVERIFY(findText(layout, 0, "10"));
}

void TestReportLayout::aggregates_data() {
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("count");

    QTest::newRow("whole numbers") << QVariantList{1, 2, 3} << "6"
                                   << "3";
    QTest::newRow("fractions keep two decimals") << QVariantList{1.5, 2.25} << "3.75"
                                                 << "2";
    QTest::newRow("no rows") << QVariantList{} << "0"
                             << "0";
    // The null and the text leave the sum at 2 but are still records, so the count is 3.
    QTest::newRow("nulls and text are not added")
        << QVariantList{QVariant(), QString("abc"), 2} << "2"
        << "3";
    // Text that reads as a number is added: 2.5 + 1 is 3.5, shown with two decimals because it is
    // not whole.
    QTest::newRow("number given as text") << QVariantList{QString("2.5"), 1} << "3.50"
                                          << "2";
}

void TestReportLayout::aggregates() {
    QFETCH(QVariantList, values);
    QFETCH(QString, sum);
    QFETCH(QString, count);
    ReportDefinition def = smallReport();
    def.summary->add(ReportElement::count({0, 0, 30, 5}).bold());
    // The front element is the sum from smallReport, as the count was added behind it. The prefix
    // tells the sum from a row value with the same digits, such as the 2 in the case with nulls.
    def.summary->elements.front().prefix = "Total ";
    MemoryDataSource data({"Name", "Value"});
    for (const QVariant &v : values)
        data.addRow({"x", v});
    ReportLayout layout(def, data, QDateTime());
    layout.layoutAll();

    const int last = layout.pageCount() - 1;
    QVERIFY2(findText(layout, last, "Total " + sum), qPrintable(pageTexts(layout, last).join('|')));
    QVERIFY(findText(layout, last, count));
}

void TestReportLayout::groupAggregatesResetPerMaster() {
    ReportDefinition def = historyReport(10);
    // The two groups and the summary end at 30 + 30 + 35 + 5 = 100 mm, too far for a 100 mm page.
    // The taller page keeps them together.
    def.page.sizeMm.setHeight(200);
    def.subDetails[0].footer->heightMm = 5;
    def.subDetails[0].footer->add(
        ReportElement::count({0, 0, 30, 5}).formatted([](const QVariant &v) {
            return QStringLiteral("%1 contacts").arg(v.toInt());
        }));
    def.subDetails[0].footer->add(ReportElement::sum({30, 0, 30, 5}, "Minutes"));
    def.summary = ReportBand(BandType::Summary, 5);
    def.summary->add(ReportElement::count({0, 0, 30, 5}).formatted([](const QVariant &v) {
        return QStringLiteral("%1 companies").arg(v.toInt());
    }));
    MemoryDataSource data({"Name"});
    data.addRow({"A"});
    // Filled before "B" is added, so these rows stay with "A".
    auto &a = data.addChild("History", {"Remarks", "Minutes"});
    a.addRow({"a1", 10});
    a.addRow({"a2", 5});
    data.addRow({"B"});
    auto &b = data.addChild("History", {"Remarks", "Minutes"});
    for (int i = 0; i < 3; ++i)
        b.addRow({"b", 1});
    ReportLayout layout(def, data, QDateTime());
    layout.layoutAll();

    QCOMPARE(layout.pageCount(), 1);
    const QStringList texts = pageTexts(layout, 0);
    // The detail prints only Remarks, so 15 and 3 can come only from the group footers. Totals
    // carried over from A would give B 5 contacts and 18 minutes.
    QVERIFY(texts.contains("2 contacts"));
    QVERIFY(texts.contains("15"));
    QVERIFY(texts.contains("3 contacts"));
    QVERIFY(texts.contains("3"));
    QVERIFY(texts.contains("2 companies"));
}

void TestReportLayout::incrementalMatchesWhole() {
    auto data = rows(200);
    ReportLayout stepwise(smallReport(), *data, QDateTime());
    QVERIFY(!stepwise.layoutMore(1));
    QCOMPARE(stepwise.pageCount(), 1);
    // Page 1 holds ten rows. The lower bound leaves room for a record read ahead to find the page
    // end.
    QVERIFY(stepwise.recordsDone() >= 10 && stepwise.recordsDone() < 200);
    QCOMPARE(stepwise.recordCountHint(), 200);
    int calls = 1;
    while (!stepwise.layoutMore(3))
        ++calls;
    // Counts the calls that left the layout unfinished, the first one included. The 200 rows fill
    // 17 pages: 10 rows, then 15 times 12, then 10 with the summary.
    QVERIFY(calls > 3);

    // A source of its own keeps the second layout independent of where the first one left its
    // records.
    auto again = rows(200);
    ReportLayout whole(smallReport(), *again, QDateTime());
    whole.layoutAll();
    QCOMPARE(stepwise.pageCount(), whole.pageCount());
    for (int p = 0; p < whole.pageCount(); ++p)
        QCOMPARE(pageTexts(stepwise, p), pageTexts(whole, p));
}

// Font metrics need a GUI application object, which QTEST_MAIN creates when the test is built with
// Qt Gui or Widgets. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
