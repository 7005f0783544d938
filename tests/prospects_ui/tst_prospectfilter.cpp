/*
 * Tests the filter rules directly, without opening a window. The first tests call functions that
 * take text or lists and return new ones: the field list, adding a field or an operator to an
 * expression, and the preset list. The later ones apply expressions to a real company table and
 * check the returned title and count along with the table's own state. A refused expression must
 * leave that state exactly as it was, whether or not a filter was in force.
 */
#include "support/DataModuleFixture.h"

#include "prospects/ProspectFilter.h"
#include "prospects/ProspectsSchema.h"

// The filter window's rules: lists, mirroring, additions and apply.
class TestProspectFilter : public QObject {
    Q_OBJECT

    static void addCities(DataModuleFixture &f) {
        // Two companies in York and one in Leeds, so a filter on York counts 2, one on Leeds 1,
        // and no filter 3.
        f.addCompanies({{"Acme", "A1", "", "", false, "", "York"},
                        {"Bolt", "B1", "", "", false, "", "Leeds"},
                        {"Crane", "C1", "", "", false, "", "York"}});
    }

private slots:
    void fieldListLeavesOutQueCallerSorted() {
        const QStringList names = ProspectFilter::fieldNames(ProspectsSchema::company());
        QCOMPARE(names.size(), 30);
        QVERIFY(!names.contains("QueCaller"));
        QCOMPARE(names.first(), QString("ActivelyLooking"));
        // Sorts a copy without regard to case and compares it with the original, so the check
        // holds for whatever names the schema has.
        QStringList sorted = names;
        sorted.sort(Qt::CaseInsensitive);
        QCOMPARE(names, sorted);
        // The entry carries its own trailing space, which the additions below rely on to turn
        // "Company" into "Company = ".
        QCOMPARE(ProspectFilter::operators().at(2), QString("= "));
    }

    void additions_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("after");
        QTest::newRow("field into empty box") << ""
                                              << "Company"
                                              << ""
                                              << "Company";
        QTest::newRow("field after text") << "City = 'York' AND"
                                          << "Company"
                                          << ""
                                          << "City = 'York' AND Company";
        // An operator needs something to its left, so an empty box stays empty; a field may start
        // an expression.
        QTest::newRow("operator into empty box adds nothing") << ""
                                                              << ""
                                                              << "AND"
                                                              << "";
        QTest::newRow("equals with its space") << "Company"
                                               << ""
                                               << "= "
                                               << "Company = ";
    }
    void additions() {
        QFETCH(QString, before);
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(QString, after);
        // An empty field column selects the operator call, so a row tests one kind of addition and
        // leaves the other column empty.
        const QString result = field.isEmpty() ? ProspectFilter::withOperator(before, op)
                                               : ProspectFilter::withField(before, field);
        QCOMPARE(result, after);
    }

    void twoLinesJoinedByOneSpace() {
        // The line break itself becomes the space, so the two lines do not run together as
        // "'York'OR".
        QCOMPARE(ProspectFilter::presetTextFor("City = 'York'\nOR City = 'Leeds'"),
                 QString("City = 'York' OR City = 'Leeds'"));
    }

    void presetListGrowsOnce() {
        // Only the first call adds something. The second finds "B" already there and the third
        // passes an empty text, and both return the list as it was.
        QStringList p = ProspectFilter::withPreset({"A"}, "B");
        p = ProspectFilter::withPreset(p, "B");
        p = ProspectFilter::withPreset(p, "");
        QCOMPARE(p, QStringList({"A", "B"}));
    }

    void applyAndRemove() {
        DataModuleFixture f;
        addCities(f);
        // The result converts to false when the expression is refused, so it is checked before
        // title and count are read.
        auto a = ProspectFilter::apply(f.company(), f.contact(), "City = 'York'", f.prompts);
        QVERIFY(a);
        QCOMPARE(a->title, QString("Parlumen - Filtered"));
        QCOMPARE(a->count, std::optional<qint64>(2));
        QVERIFY(f.company().isFiltered());
        // An empty expression takes the filter off and still returns a result: the other title and
        // the count of all three companies.
        a = ProspectFilter::apply(f.company(), f.contact(), "", f.prompts);
        QVERIFY(a);
        QCOMPARE(a->title, QString("Parlumen - Unfiltered"));
        QCOMPARE(a->count, std::optional<qint64>(3));
        QVERIFY(!f.company().isFiltered());
        QVERIFY(!f.company().viewsDisabled());
    }

    void refusedExpressionChangesNothing_data() {
        QTest::addColumn<QString>("inForce");
        QTest::newRow("no filter in force") << "";
        QTest::newRow("a filter in force") << "City = 'Leeds'";
    }
    void refusedExpressionChangesNothing() {
        QFETCH(QString, inForce);
        DataModuleFixture f;
        addCities(f);
        // Puts a valid filter in force first, so the test can tell "left as it was" from "filter
        // removed".
        if (!inForce.isEmpty())
            QVERIFY(ProspectFilter::apply(f.company(), f.contact(), inForce, f.prompts));
        // Taken before the refused call: 1 with the Leeds filter, 3 without. The prompts are
        // cleared next so that only messages from the refusal are counted.
        const qint64 count = f.company().recordCount();
        f.prompts.clear();
        // Two equals signs and an open bracket cannot be parsed, so apply() returns nothing and
        // shows one error with a text.
        QVERIFY(!ProspectFilter::apply(f.company(), f.contact(), "City = = 'x' (", f.prompts));
        QCOMPARE(f.prompts.shown().size(), 1);
        QCOMPARE(f.prompts.shown().first().kind, QString("error"));
        QVERIFY(!f.prompts.shown().first().text.isEmpty());
        // The flag, the expression and the count must all match the state before the call.
        QCOMPARE(f.company().isFiltered(), !inForce.isEmpty());
        QCOMPARE(f.company().filter(), inForce);
        QCOMPARE(f.company().recordCount(), count);
        // The refusal must also leave the views of both tables enabled and the prompts free, or
        // the lists would stop following the data.
        QVERIFY(!f.company().viewsDisabled());
        QVERIFY(!f.contact().viewsDisabled());
        QVERIFY(!f.prompts.busy());
    }
};

QTEST_GUILESS_MAIN(TestProspectFilter)
#include "tst_prospectfilter.moc"
