/*
 * Tests the prospects, call log and label reports against tables in a temporary database, from the
 * formatting helpers up to the finished pages. A report walks the live company table while its
 * pages are laid out, following the table's index, filter and range, and must have given the
 * cursor back by the time it is destroyed, which is why some tests keep the report in an inner
 * scope. Laying out labels also writes to the records, so there the walk has side effects. Dates
 * come from the fixture's fixed day, 14 March 2026.
 */
#include "ReportFixtures.h"
#include "support/DataModuleFixture.h"

#include "reports/CurrencyForm.h"
#include "reports/MemoryDataSource.h"
#include "reports/ReportRenderer.h"
#include "reports/TQRCallLog.h"
#include "reports/TQRLabel.h"
#include "reports/TQRTopLeads.h"

#include <QPdfWriter>
#include <QTest>

namespace {
// The day the report tests run on.
const QDateTime ReportDay(QDate(2026, 3, 14), QTime(9, 30));
} // namespace

namespace {

QString company(const QStringList &row) {
    return row.isEmpty() ? QString() : row.last();
}

// Company names of the master rows of a top prospects report.
QStringList listed(const ReportLayout &layout) {
    QStringList names;
    for (const QStringList &row : masterRows(layout))
        names.append(company(row));
    return names;
}

// One text of a label and where it is drawn.
struct LabelLine {
    // Distance from the top in layout dots, not millimetres, which is why the line height is
    // converted with dotsFromMm before the two are compared.
    double y;
    QString text;
};

} // namespace

class TstTableReports : public QObject {
    Q_OBJECT
private slots:
    void currencyForm_data();
    void currencyForm();
    void selectionLine_data();
    void selectionLine();
    void topLeadsTotalsTheListedValues();
    void emptyTableGivesTitleCaptionsAndZeroTotal();
    void reportFollowsOrderFilterAndRange();
    void cursorGoesBackAfterTheRun_data();
    void cursorGoesBackAfterTheRun();
    void callLogHistoryUnderItsCompany();
    void callLogBlockMovesWithItsHistoryHeader();
    void labelMovesEmptyLinesToTheFoot();
    void labelAddressee_data();
    void labelAddressee();
    void labelColumnsFromTheSettings();
    void lastMailedStampedOnPreviewAndPrint_data();
    void lastMailedStampedOnPreviewAndPrint();
    void lockedRecordKeepsItsLastMailed();
    void eventsRunInsideABandHookStartNoSecondWalk();
};

void TstTableReports::currencyForm_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "£"
                          << "£0.00";
    QTest::newRow("one million") << qint64(100'000'000) << "£"
                                 << "£1,000,000.00";
    QTest::newRow("below a thousand") << qint64(99'999) << "$"
                                      << "$999.99";
    QTest::newRow("exactly a thousand") << qint64(100'000) << "$"
                                        << "$1,000.00";
    // Amounts are whole hundredths, so a single digit has to be padded: 5 becomes 0.05, not 0.5.
    QTest::newRow("pence only") << qint64(5) << "£"
                                << "£0.05";
    QTest::newRow("negative") << qint64(-123'456) << "£"
                              << "£-1,234.56";
    QTest::newRow("no symbol in the locale") << qint64(1'234'500) << ""
                                             << "12,345.00";
    // The smallest qint64 has no positive counterpart, so a formatter that simply negated the
    // amount would overflow. The last two digits of 9223372036854775808 are the pence, and the
    // rest is grouped by thousands.
    QTest::newRow("largest amount") << std::numeric_limits<qint64>::min() << ""
                                    << "-92,233,720,368,547,758.08";
}

void TstTableReports::currencyForm() {
    QFETCH(qint64, cents);
    QFETCH(QString, symbol);
    QFETCH(QString, text);
    QCOMPARE(CurrencyForm::format(cents, symbol), text);
}

void TstTableReports::selectionLine_data() {
    QTest::addColumn<bool>("show");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("line");
    // A ticked box prints the caption even without a preset, trailing space included. Without the
    // tick the line is empty even if a preset is chosen.
    QTest::newRow("ticked, no preset chosen") << true << ""
                                              << "Selection Criteria: ";
    QTest::newRow("ticked, a preset") << true << "Hot leads"
                                      << "Selection Criteria: Hot leads";
    QTest::newRow("not ticked") << false << "Hot leads"
                                << "";
}

void TstTableReports::selectionLine() {
    QFETCH(bool, show);
    QFETCH(QString, preset);
    QFETCH(QString, line);
    DataModuleFixture fx{ReportDay};
    fx.addCompany("Acme", "A1");
    TQRTopLeads report(*fx.data, fx.clock, show, preset, "£");
    QCOMPARE(report.selectionLine(), line);
    ReportLayout &layout = report.layout();
    layout.layoutAll();
    const QStringList texts = allTexts(layout);
    if (line.isEmpty())
        QVERIFY(!texts.join('|').contains("Selection Criteria"));
    else
        QVERIFY(texts.contains(line));
}

void TstTableReports::topLeadsTotalsTheListedValues() {
    DataModuleFixture fx{ReportDay};
    fx.addCompany("Acme", "A1", {{"Value", "999999.99"}, {"OrderOdds", "80"}});
    fx.addCompany("Bolt", "B1", {{"Value", "0.01"}, {"OrderOdds", "20"}});
    fx.addCompany("Crane", "C1", {{"OrderOdds", "90"}}); // no value
    fx.addCompany("Dale", "D1", {{"Value", "12.10"}, {"OrderOdds", "10"}});
    // Leaves out Dale, whose odds are 10. The total is then 999,999.99 + 0.01 = 1,000,000.00,
    // while counting Dale's 12.10 would give 1,000,012.10. Crane has no value, so its cell stays
    // empty instead of showing £0.00 and it adds nothing.
    fx.company().setFilter("OrderOdds > 15");
    fx.company().setFiltered(true);
    TQRTopLeads report(*fx.data, fx.clock, false, QString(), "£");
    ReportLayout &layout = report.layout();
    layout.layoutAll();
    QCOMPARE(listed(layout), (QStringList{"Acme", "Bolt", "Crane"}));
    const QList<QStringList> rows = masterRows(layout);
    QCOMPARE(rows[0], (QStringList{"80", "£999,999.99", "", "", "", "Acme"}));
    QCOMPARE(rows[2][1], "");
    QVERIFY(allTexts(layout).contains("£1,000,000.00"));
}

void TstTableReports::emptyTableGivesTitleCaptionsAndZeroTotal() {
    DataModuleFixture fx{ReportDay};
    TQRTopLeads leads(*fx.data, fx.clock, true, QString(), "£");
    leads.layout().layoutAll();
    QCOMPARE(leads.layout().pageCount(), 1);
    // The whole list is compared in order, so a stray text fails too. The total still prints, as
    // £0.00, when there is no row to sum.
    QCOMPARE(allTexts(leads.layout()),
             (QStringList{"Prospects", "Selection Criteria: ", "%", "Value", "Source", "TimeScale",
                          "Sales Person", "Company", "£0.00", "Page 1"}));

    TQRCallLog log(*fx.data, fx.clock, "£");
    log.layout().layoutAll();
    QCOMPARE(log.layout().pageCount(), 1);
    // No history header may appear when there is no company. The print time is that of the
    // fixture's clock.
    QCOMPARE(allTexts(log.layout()), (QStringList{"Call Log", "Page 1", "14/03/26 09:30"}));
}

void TstTableReports::reportFollowsOrderFilterAndRange() {
    DataModuleFixture fx{ReportDay};
    fx.addCompany("Acme", "A1", {{"City", "York"}, {"OrderOdds", "30"}});
    fx.addCompany("Bolt", "B1", {{"City", "Leeds"}, {"OrderOdds", "90"}});
    fx.addCompany("Crane", "C1", {{"City", "York"}, {"OrderOdds", "60"}});
    fx.addCompany("Dale", "D1", {{"City", "Bath"}, {"OrderOdds", "10"}});
    Table &t = fx.company();

    // Each call builds a new report, which meets the table's index, filter and range as they are
    // at that moment, and destroys it before returning, so the table is free for the next change.
    auto run = [&] {
        TQRTopLeads report(*fx.data, fx.clock, false, QString(), "£");
        report.layout().layoutAll();
        return listed(report.layout());
    };
    QCOMPARE(run(), (QStringList{"Acme", "Bolt", "Crane", "Dale"}));
    // ChanceNx orders by OrderOdds with the lowest first: 10, 30, 60, 90.
    t.setIndexName("ChanceNx");
    QCOMPARE(run(), (QStringList{"Dale", "Acme", "Crane", "Bolt"}));
    t.setFilter("City = 'York'");
    t.setFiltered(true);
    QCOMPARE(run(), (QStringList{"Acme", "Crane"}));
    t.setFiltered(false);
    // The range applies to the current index, so its bounds are odds. Both ends are included: 30
    // is Acme and 60 is Crane, the same two that the filter chose by city.
    t.setRange({"30"}, {"60"});
    QCOMPARE(run(), (QStringList{"Acme", "Crane"}));

    // The call log walks the same way.
    t.cancelRange();
    // The range was set on ChanceNx, so it is lifted before the index changes. CityNx then gives
    // Bath, Leeds and the two companies in York.
    t.setIndexName("CityNx");
    TQRCallLog log(*fx.data, fx.clock, "£");
    log.layout().layoutAll();
    QStringList names;
    for (const QStringList &row : masterRows(log.layout()))
        names.append(row.first());
    QCOMPARE(names, (QStringList{"Dale", "Bolt", "Acme", "Crane"}));
}

void TstTableReports::cursorGoesBackAfterTheRun_data() {
    QTest::addColumn<bool>("complete");
    QTest::newRow("whole report laid out") << true;
    // Here the walk stops part of the way through the table, so the cursor has to come back
    // although the end of the report was not reached.
    QTest::newRow("preview closed after the first page") << false;
}

void TstTableReports::cursorGoesBackAfterTheRun() {
    QFETCH(bool, complete);
    DataModuleFixture fx{ReportDay};
    ProspectsSchema::addSampleProspects(*fx.db, 300, 3, 2);
    Table &t = fx.company();
    t.setIndexName("CityNx");
    t.first();
    // One first() and 57 next() calls reach the 58th of 300 records, well away from either end.
    for (int i = 0; i < 57; ++i)
        t.next();
    const QString before = t.field("Company").asString() + t.field("PostalCode").asString();
    {
        TQRCallLog report(*fx.data, fx.clock, "£");
        if (complete)
            report.layout().layoutAll();
        else
            report.layout().layoutMore(1);
        QVERIFY(report.layout().isComplete() == complete);
    }
    QCOMPARE(t.field("Company").asString() + t.field("PostalCode").asString(), before);
    QCOMPARE(t.indexName(), "CityNx");
    QCOMPARE(t.state(), Table::State::Browse);
}

void TstTableReports::callLogHistoryUnderItsCompany() {
    DataModuleFixture fx{ReportDay};
    fx.addCompany("Acme", "A1", {{"Value", "1500"}, {"ExistingCustomer", "True"}});
    fx.addCompany("Bolt", "B1");
    fx.addContact("Acme", "A1", QDate(2026, 2, 1), "second call");
    // Added later but dated earlier, so entry order and date order differ. The history must come
    // out by date.
    fx.addContact("Acme", "A1", QDate(2025, 12, 24), "first call");
    // The company name is the same but the postal code is not. History is matched on both, so this
    // contact must show up nowhere.
    fx.addContact("Acme", "A2", QDate(2026, 1, 1), "another postal code");
    TQRCallLog report(*fx.data, fx.clock, "£");
    ReportLayout &layout = report.layout();
    layout.layoutAll();
    QStringList rows;
    for (const ExportRow &row : layout.page(0).rows)
        rows.append(QString::number(row.level) + ":" + row.values.join(','));
    QCOMPARE(rows.size(), 4);
    QVERIFY(rows[0].startsWith("0:Acme,"));
    QVERIFY(rows[0].contains("£1,500.00"));
    QVERIFY(rows[0].contains("True"));
    QCOMPARE(rows[1], "1:24/12/25,first call");
    QCOMPARE(rows[2], "1:01/02/26,second call");
    QVERIFY(rows[3].startsWith("0:Bolt,"));
    // One header: Bolt has no history.
    QCOMPARE(allTexts(layout).count("Contact Dates and Comments"), 1);
}

void TstTableReports::callLogBlockMovesWithItsHistoryHeader() {
    // One history row each: a block, its header and its row always share a page, so every
    // page begins with a prospect and no page ends with a block whose history is overleaf.
    DataModuleFixture fx{ReportDay};
    for (int i = 0; i < 40; ++i) {
        // The number is padded to two digits, giving Co00 to Co39, so the names sort in number
        // order.
        const QString name = QStringLiteral("Co%1").arg(i, 2, 10, QChar('0'));
        fx.addCompany(name, "X");
        fx.addContact(name, "X", QDate(2026, 1, 1), "called");
    }
    TQRCallLog report(*fx.data, fx.clock, "£");
    ReportLayout &layout = report.layout();
    layout.layoutAll();
    QVERIFY(layout.pageCount() > 2);
    int headers = 0;
    for (int p = 0; p < layout.pageCount(); ++p) {
        const std::vector<ExportRow> &rows = layout.page(p).rows;
        QVERIFY(!rows.empty());
        QCOMPARE(rows.front().level, 0);
        QCOMPARE(rows.back().level, 1);
    }
    for (int p = 0; p < layout.pageCount(); ++p)
        for (const PageItem &item : layout.page(p).items)
            headers += item.text == "Contact Dates and Comments";
    // One header for each of the 40 companies: a header lost, or repeated at a page break, would
    // change the sum.
    QCOMPARE(headers, 40);
}

void TstTableReports::labelMovesEmptyLinesToTheFoot() {
    DataModuleFixture fx{ReportDay};
    fx.addCompany("Acme", "LS1 4AB",
                  {{"Title", "Mr"},
                   {"FirstName", "Sam"},
                   {"Contact", "Smith"},
                   {"Address1", "1 High St"},
                   {"City", "Leeds"},
                   {"Country", "UK"}});
    TQRLabel report(*fx.data, fx.clock, *fx.settings);
    ReportLayout &layout = report.layout();
    layout.layoutAll();
    QList<LabelLine> lines;
    for (const PageItem &item : layout.page(0).items)
        if (item.kind == PageItem::Kind::Text && !item.text.isEmpty())
            lines.append({item.rect.top(), item.text});
    // Sorted by height on the page, so the test does not depend on the order in which the items
    // were placed in the list.
    std::sort(lines.begin(), lines.end(),
              [](const LabelLine &a, const LabelLine &b) { return a.y < b.y; });
    QStringList texts;
    for (const LabelLine &l : lines)
        texts.append(l.text);
    QCOMPARE(texts, (QStringList{"Mr Sam Smith", "Acme", "1 High St", "Leeds", "LS1 4AB", "UK"}));
    // Neighbouring lines must be one line height apart. A blank line left in between would show as
    // a step of two, even though its empty text was skipped above. A difference of less than one
    // dot is allowed for rounding.
    const double step = ReportLayout::dotsFromMm(TQRLabel::LineHeightMm);
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(qAbs(lines[i].y - lines[i - 1].y - step) < 1.0, qPrintable(lines[i].text));
}

void TstTableReports::labelAddressee_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("line");
    QTest::newRow("all three") << "Mrs"
                               << "Ann"
                               << "Lee"
                               << "Mrs Ann Lee";
    // Parts are joined with single spaces and empty ones are skipped, so Lee alone gets no spaces
    // in front, and a missing first name does not leave two spaces after Dr.
    QTest::newRow("contact alone, no leading spaces") << ""
                                                      << ""
                                                      << "Lee"
                                                      << "Lee";
    QTest::newRow("no title") << ""
                              << "Ann"
                              << "Lee"
                              << "Ann Lee";
    QTest::newRow("no first name") << "Dr"
                                   << ""
                                   << "Lee"
                                   << "Dr Lee";
}

void TstTableReports::labelAddressee() {
    QFETCH(QString, title);
    QFETCH(QString, first);
    QFETCH(QString, contact);
    QFETCH(QString, line);
    QCOMPARE(TQRLabel::addressee(title, first, contact), line);
}

void TstTableReports::labelColumnsFromTheSettings() {
    DataModuleFixture fx{ReportDay};
    LabelLayout l;
    // Stored before the report is built, because the settings are where the report gets its
    // columns and label height from.
    l.columns = 3;
    l.labelHeight = 30;
    l.store(*fx.settings);
    for (int i = 0; i < 7; ++i)
        fx.addCompany(QStringLiteral("Co%1").arg(i), "X");
    TQRLabel report(*fx.data, fx.clock, *fx.settings);
    ReportLayout &layout = report.layout();
    layout.layoutAll();
    QMap<QString, QPointF> at;
    for (const PageItem &item : layout.page(0).items)
        if (item.text.startsWith("Co"))
            at.insert(item.text, item.rect.topLeft());
    QCOMPARE(at.size(), 7);
    QSet<int> xs;
    // Cut to whole dots so that small fractions do not count as columns of their own. Seven labels
    // in three columns make rows of 3, 3 and 1.
    for (const QPointF &p : at)
        xs.insert(int(p.x()));
    QCOMPARE(xs.size(), 3);
    // Across, then down: the fourth label starts the second row under the first.
    QCOMPARE(at["Co3"].x(), at["Co0"].x());
    QVERIFY(at["Co3"].y() > at["Co0"].y());
    QCOMPARE(at["Co1"].y(), at["Co0"].y());
}

void TstTableReports::lastMailedStampedOnPreviewAndPrint_data() {
    QTest::addColumn<bool>("print");
    QTest::newRow("preview, a page at a time") << false;
    QTest::newRow("print to a PDF file") << true;
}

void TstTableReports::lastMailedStampedOnPreviewAndPrint() {
    QFETCH(bool, print);
    DataModuleFixture fx{ReportDay};
    // An old date is put in first, so that a stamped record can be told from an untouched one.
    for (int i = 0; i < 10; ++i)
        fx.addCompany(QStringLiteral("Co%1").arg(i), "X", {{"LastMailed", "01/01/20"}});
    {
        TQRLabel report(*fx.data, fx.clock, *fx.settings);
        if (print) {
            QPdfWriter pdf(fx.dir.filePath("labels.pdf"));
            // renderPages gets a layout with no pages asked for yet and has to lay them out
            // itself, and the records are stamped in the course of that.
            QVERIFY(ReportRenderer::renderPages(report.layout(), pdf));
        } else {
            // layoutMore returns true once the report is complete, which ends the loop. The work
            // is done in the condition, so the body stays empty.
            while (!report.layout().layoutMore(1)) {
            }
        }
        QCOMPARE(report.stamped(), 10);
    }
    for (int i = 0; i < 10; ++i)
        QCOMPARE(fx.fieldOf(QStringLiteral("Co%1").arg(i), "X", "LastMailed"), "14/03/26");
}

void TstTableReports::lockedRecordKeepsItsLastMailed() {
    DataModuleFixture fx{ReportDay};
    for (const char *name : {"Acme", "Bolt", "Crane"})
        fx.addCompany(name, "X", {{"LastMailed", "01/01/20"}});
    // Another running copy holds Bolt; the user cancels the retry question.
    Database otherCopy(fx.dir.path(), fx.clock);
    Table held(otherCopy, ProspectsSchema::company());
    held.open();
    QVERIFY(held.findKey({"Bolt", "X"}));
    held.edit();
    // Queued before the walk, which asks when it meets the locked record. The single prompt
    // counted at the end shows that Cancel is not followed by another question.
    fx.prompts.queueAnswer(UserPrompts::Answer::Cancel);
    {
        TQRLabel report(*fx.data, fx.clock, *fx.settings);
        report.layout().layoutAll();
        QCOMPARE(report.stamped(), 2);
        QCOMPARE(report.leftAlone(), 1);
        QVERIFY(allTexts(report.layout()).contains("Bolt")); // its label prints all the same
    }
    held.cancel();
    QCOMPARE(fx.fieldOf("Acme", "X", "LastMailed"), "14/03/26");
    QCOMPARE(fx.fieldOf("Bolt", "X", "LastMailed"), "01/01/20");
    QCOMPARE(fx.fieldOf("Crane", "X", "LastMailed"), "14/03/26");
    QCOMPARE(fx.prompts.shown().size(), 1);
    QCOMPARE(fx.company().state(), Table::State::Browse);
}

void TstTableReports::eventsRunInsideABandHookStartNoSecondWalk() {
    // The label report's stamping lets pending events run; a preview page turn arriving then
    // must not lay out from inside the running step.
    MemoryDataSource data(QStringList{"Name"});
    for (int i = 0; i < 30; ++i)
        data.addRow({QStringLiteral("Row %1").arg(i)});
    ReportDefinition def;
    def.detail = ReportBand(BandType::Detail, 20);
    def.detail.add(ReportElement::field({0, 0, 50, 5}, "Name"));
    // The hook needs the layout that is built from this very definition. It therefore captures a
    // pointer by reference, which is filled in once the layout exists and before the walk starts.
    ReportLayout *layout = nullptr;
    def.detail.beforePrint = [&](const ReportDataSource &, std::vector<ReportElement> &) {
        // Both calls come from inside a running step and must do nothing. If they walked on, the
        // inner call would use up rows that the outer one still expects, and rows would be
        // repeated, missing or out of order.
        layout->layoutMore(1);
        layout->layoutAll();
        return true;
    };
    ReportLayout l(def, data, QDateTime());
    layout = &l;
    l.layoutAll();
    QStringList names;
    for (const QStringList &row : masterRows(l))
        names.append(row.first());
    QCOMPARE(names.size(), 30);
    QCOMPARE(names.first(), "Row 0");
    QCOMPARE(names.last(), "Row 29");
    // removeDuplicates returns how many entries it took out, so 0 means that no row was laid out
    // twice.
    QCOMPARE(names.removeDuplicates(), 0);
}

QTEST_MAIN(TstTableReports)
#include "tst_tablereports.moc"
