/*
 * Checks how filter text becomes an SQL condition with bound values, and which texts are refused.
 * The tables of good and bad expressions run through setFilter on the seven people of the fixture,
 * so parser, SQL and table are tested together; two tests call parse directly to look at its
 * result and its depth limit. A refused text must raise a FilterError and leave the table as it
 * was.
 */
#include "Fixture.h"

#include "prospects/EngineError.h"
#include "prospects/FilterExpression.h"

class TstFilterExpression : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void constantsAreBoundNeverSpliced();
    void rejected_data();
    void rejected();
    void nestingLimit();
};

void TstFilterExpression::matches_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("names"); // in primary-key order
    QTest::newRow("text equal, case-sensitive")
        << "City = 'York'" << QStringList{"Ann", "Cat", "Fay"};
    QTest::newRow("lower-case keywords and field names")
        << "city = 'York' and odds > 60" << QStringList{"Fay"};
    // Dan has an empty City and counts as different from York, whereas a blank number is left out
    // of a comparison such as Odds < 30.
    QTest::newRow("not equal") << "City <> 'York'" << QStringList{"Bob", "Dan", "Eve", "ann"};
    QTest::newRow("empty text") << "City = ''" << QStringList{"Dan"};
    QTest::newRow("number, blank left out") << "Odds < 30" << QStringList{"Bob", "Eve", "ann"};
    // Empty quotes compared with a number or date field ask for blank values and are not read as a
    // constant.
    QTest::newRow("blank number") << "Odds = ''" << QStringList{"Cat"};
    QTest::newRow("number on the left") << "50 <= Odds" << QStringList{"Ann", "Dan", "Fay"};
    QTest::newRow("yes/no with TRUE") << "Active = TRUE" << QStringList{"Ann", "Cat", "Eve"};
    QTest::newRow("yes/no with 'False'")
        << "Active = 'False'" << QStringList{"Bob", "Dan", "Fay", "ann"};
    QTest::newRow("yes/no field alone") << "Active" << QStringList{"Ann", "Cat", "Eve"};
    QTest::newRow("short date compared as a date")
        << "Born >= '01/01/90'" << QStringList{"Ann", "Dan", "Fay"};
    QTest::newRow("ISO date") << "Born = '1990-05-01'" << QStringList{"Ann", "Fay"};
    QTest::newRow("blank date") << "Born = ''" << QStringList{"Bob", "ann"};
    QTest::newRow("before a date leaves blanks out") << "Born < '01/01/80'" << QStringList{"Eve"};
    // Read as City = 'Bath' OR (City = 'York' AND Odds > 80). Grouped the other way it would lose
    // ann, whose Odds are below 30.
    QTest::newRow("AND binds tighter than OR")
        << "City = 'Bath' OR City = 'York' AND Odds > 80" << QStringList{"Fay", "ann"};
    QTest::newRow("parentheses") << "(City = 'Bath' OR City = 'York') AND Odds > 40"
                                 << QStringList{"Ann", "Fay"};
    // Nobody has this name; the point is that the doubled quote is accepted as one quote and does
    // not end the constant.
    QTest::newRow("quote inside a constant") << "Name = 'O''Neil'" << QStringList{};
    QTest::newRow("TRUE alone") << "TRUE"
                                << QStringList{"Ann", "Bob", "Cat", "Dan", "Eve", "Fay", "ann"};
    QTest::newRow("FALSE OR") << "FALSE OR Name = 'Dan'" << QStringList{"Dan"};
    // Text compares by character code, so "ann" is greater than "Bath" because small letters come
    // after capitals. The same rule puts ann last in key order. Dan is greater than his empty
    // City.
    QTest::newRow("two fields") << "Name > City" << QStringList{"Dan", "ann"};
    QTest::newRow("money exact") << "Worth = 0" << QStringList{};
    QTest::newRow("text over two lines") << "City = 'York'\r\nAND Odds >= 90" << QStringList{"Fay"};
}

void TstFilterExpression::matches() {
    QFETCH(QString, expression);
    QFETCH(QStringList, names);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->setFilter(expression);
    t->setFiltered(true);
    // Walking through the rows and counting them are separate ways to the result, and the filter
    // must hold for both.
    QCOMPARE(walkForward(*t), names);
    QCOMPARE(t->recordCount(), names.size());
}

void TstFilterExpression::constantsAreBoundNeverSpliced() {
    // Doubled quotes stay inside the constant, so everything up to the last quote before AND is
    // one value: x' OR '1'='1. It appears in binds and not in the SQL. Binds keep the order of the
    // text, and 5 becomes an integer because Odds is a number field.
    const FilterExpression fx =
        FilterExpression::parse("City = 'x'' OR ''1''=''1' AND Odds >= 5", Fixture::people());
    QVERIFY(!fx.sql.contains("OR '"));
    QCOMPARE(fx.binds, (QVariantList{"x' OR '1'='1", qint64(5)}));
}

void TstFilterExpression::rejected_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("reason"); // part of the message
    QTest::newRow("statement after a condition") << "Name = 'x'; DROP TABLE people"
                                                 << "unexpected character ';'";
    // The 1=1 alone would be refused too, as the next row shows, but the character that belongs to
    // no filter is reported first.
    QTest::newRow("always-true with comment") << "Name = 'a' OR 1=1 --"
                                              << "unexpected character '-'";
    QTest::newRow("always-true without field") << "Name = 'a' OR 1=1"
                                               << "names no field";
    QTest::newRow("comment alone") << "Name = 'a' --"
                                   << "unexpected character '-'";
    QTest::newRow("unknown field") << "Colour = 'red'"
                                   << "unknown field name 'Colour'";
    // There are no functions: a name in front of a parenthesis is taken for a field and looked up
    // as one.
    QTest::newRow("SQL function") << "lower(Name) = 'ann'"
                                  << "unknown field name 'lower'";
    QTest::newRow("unclosed parenthesis") << "(Name = 'Ann'"
                                          << "is not closed";
    QTest::newRow("extra closing parenthesis") << "Name = 'Ann')"
                                               << "has no matching '('";
    QTest::newRow("unclosed quote") << "Name = 'Ann"
                                    << "no closing quote";
    QTest::newRow("missing right side") << "Name ="
                                        << "ends too early";
    QTest::newRow("missing comparison") << "Name 'Ann'"
                                        << "comparison is missing";
    QTest::newRow("dangling AND") << "Name = 'Ann' AND"
                                  << "ends too early";
    QTest::newRow("double quotes are not constants") << "Name = \"Ann\""
                                                     << "unexpected character '\"'";
    QTest::newRow("text for a number") << "Odds > 'many'"
                                       << "is not a whole number";
    QTest::newRow("not a date") << "Born = '31/02/90'"
                                << "is not a date";
    // TRUE is a value of its own and not the text 'TRUE', so it fits a yes/no field only.
    QTest::newRow("TRUE for text") << "Name = TRUE"
                                   << "is not text";
    QTest::newRow("text field alone") << "Name"
                                      << "not a yes/no field";
    // LIKE is no keyword here, so it is just a word standing where the comparison should be.
    QTest::newRow("LIKE is not ours") << "Name LIKE 'A%'"
                                      << "comparison is missing";
    // 40 KB of text, as typed or read from Filter.txt; the parser must not overflow its stack.
    QTest::newRow("20,000 nested parentheses")
        << QString(20000, '(') + "Active" + QString(20000, ')') << "nested deeper than 1000";
}

void TstFilterExpression::nestingLimit() {
    // With depth 3 this gives (((Active))), valid at every depth, so only the limit can refuse it.
    auto nested = [](int depth) { return QString(depth, '(') + "Active" + QString(depth, ')'); };
    QVERIFY(FilterExpression::parse(nested(1000), Fixture::people()).sql.contains("Active"));
    try {
        FilterExpression::parse(nested(1001), Fixture::people());
        QFAIL("1001 levels accepted");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), int(EngineError::FilterError));
        // Positions count from 1, so 1001 is the first parenthesis beyond the limit.
        QVERIFY2(e.message().contains("position 1001"), qPrintable(e.message()));
    }
}

void TstFilterExpression::rejected() {
    QFETCH(QString, expression);
    QFETCH(QString, reason);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->setFilter("City = 'York'");
    t->setFiltered(true);
    // York leaves Ann, Cat and Fay, and the cursor goes to Fay. A filter that was dropped or
    // applied anew would show by a cursor back on Ann or by a count other than 3.
    t->last();
    try {
        t->setFilter(expression);
        QFAIL("expression accepted");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), int(EngineError::FilterError));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // The filter in force, the cursor and the data are as they were.
    QCOMPARE(t->filter(), "City = 'York'");
    QCOMPARE(t->field("Name").asString(), "Fay");
    QCOMPARE(t->recordCount(), 3);
    // Without the filter all seven must be back, and the table must still exist after the text
    // that contains DROP TABLE.
    t->setFiltered(false);
    QCOMPARE(t->recordCount(), 7);
    QVERIFY(fx.db->hasTable("people"));
}

QTEST_GUILESS_MAIN(TstFilterExpression)
#include "tst_filterexpression.moc"
