#include "Fixture.h"

#include "prospects/EngineError.h"
#include "prospects/KeysetWindow.h"
#include "prospects/TableModel.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <optional>

class TstTable : public QObject {
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void longWalkCrossesCacheWindows();
    void findNearest_data();
    void findNearest();
    void findKey_data();
    void findKey();
    void range_data();
    void range();
    void rangeConversionErrorKeepsState();
    void rangeSelectsAsRowValues_data();
    void rangeSelectsAsRowValues();
    void locateIsExactAndCaseSensitive();
    void searchInsideABatchSeesNewRecords();
    void editPostCancel();
    void movingOffAnEditPostsIt();
    void duplicatePrimaryKeyFailsAndStaysInInsert();
    void textIsCutToFieldSize();
    void typedFields();
    void writeOutsideEditIsAnError();
    void bookmarks();
    void deleteMovesToNext();
    void handlerAbortEndsOperationSilently();
    void beforePostWritesRollBackWithFailedPost_data();
    void beforePostWritesRollBackWithFailedPost();
    void postsInsideABatch_data();
    void postsInsideABatch();
    void disabledViewsGetNoNotices();
    void recordCountUnderRangeAndFilter();
    void unknownIndexAndClosedTable();
    void modelFollowsTheVisibleRecords();
    void postedRecordIsAsStored();
};

void TstTable::order_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("names");
    // Case-sensitive order; equal keys fall back to the row number (insertion order).
    QTest::newRow("primary key") << ""
                                 << QStringList{"Ann", "Bob", "Cat", "Dan", "Eve", "Fay", "ann"};
    // Row order breaks the ties: Bob before Eve in Leeds, and Ann, Cat, Fay in York.
    QTest::newRow("city, empty city first, ties by row")
        << "CityNx" << QStringList{"Dan", "ann", "Bob", "Eve", "Ann", "Cat", "Fay"};
    QTest::newRow("odds, blank first")
        << "OddsNx" << QStringList{"Cat", "ann", "Bob", "Eve", "Ann", "Dan", "Fay"};
    // Within York, Cat's date is in the 1980s, Ann's is 1 May 1990 and Fay's comes later; Bob has
    // none and so goes before Eve.
    QTest::newRow("city then date, blank date first")
        << "CityBornNx" << QStringList{"Dan", "ann", "Bob", "Eve", "Cat", "Ann", "Fay"};
}

void TstTable::order() {
    QFETCH(QString, index);
    QFETCH(QStringList, names);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->setIndexName(index);
    QCOMPARE(t->indexName(), index);
    QCOMPARE(walkForward(*t), names);
    QCOMPARE(walkBackward(*t), names);
}

void TstTable::longWalkCrossesCacheWindows() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    QList<Fixture::Person> rows;
    // Odd numbers go to A and even ones to B, so under CityNx the odd rows come first: P001 up to
    // P099, then P000 up to P098.
    for (int i = 0; i < 100; ++i)
        rows.append(
            {QStringLiteral("P%1").arg(i, 3, 10, QChar('0')), i % 2 ? "A" : "B", i % 7, "", false});
    auto t = fx.peopleTable(rows);
    t->setIndexName("CityNx");
    const QStringList fwd = walkForward(*t);
    QCOMPARE(fwd.size(), 100);
    QCOMPARE(fwd.first(), "P001");
    QCOMPARE(fwd.last(), "P098");
    QCOMPARE(walkBackward(*t), fwd);
    // Direction changes in the middle of a window.
    t->first();
    // Forty steps from P001 reach P081; one back and one on must come to it again, even though the
    // direction changes twice.
    for (int i = 0; i < 40; ++i)
        t->next();
    const QString at = t->field("Name").asString();
    t->prior();
    t->next();
    QCOMPARE(t->field("Name").asString(), at);
}

void TstTable::findNearest_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QVariantList>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("eof");
    QTest::newRow("exact") << "" << QVariantList{"Cat"} << "Cat" << false;
    // No name is Bz; the first key not below it is Cat.
    QTest::newRow("between keys") << "" << QVariantList{"Bz"} << "Cat" << false;
    QTest::newRow("prefix") << "" << QVariantList{"E"} << "Eve" << false;
    QTest::newRow("empty text gives first") << "" << QVariantList{""} << "Ann" << false;
    // Past the last key the cursor rests on the last record, and eof() is set to tell this from a
    // find.
    QTest::newRow("after last goes to last") << "" << QVariantList{"zzz"} << "ann" << true;
    QTest::newRow("lower case sorts after upper") << "" << QVariantList{"a"} << "ann" << false;
    QTest::newRow("number as text") << "OddsNx" << QVariantList{"30"} << "Ann" << false;
    QTest::newRow("empty number gives first") << "OddsNx" << QVariantList{""} << "Cat" << false;
    // The York record before that date, Cat, is passed; Ann's 1 May 1990 is the first on or after
    // 1 January.
    QTest::newRow("two fields, short date")
        << "CityBornNx" << QVariantList{"York", "01/01/90"} << "Ann" << false;
    // An empty date sorts before the real ones, so this lands on the first York record.
    QTest::newRow("two fields, empty date")
        << "CityBornNx" << QVariantList{"York", ""} << "Cat" << false;
}

void TstTable::findNearest() {
    QFETCH(QString, index);
    QFETCH(QVariantList, key);
    QFETCH(QString, expected);
    QFETCH(bool, eof);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->setIndexName(index);
    t->findNearest(key);
    QCOMPARE(t->field("Name").asString(), expected);
    QCOMPARE(t->eof(), eof);
}

void TstTable::findKey_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QVariantList>("key");
    QTest::addColumn<QString>("expected"); // empty: not found, cursor stays on "Bob"
    QTest::newRow("primary exact") << "" << QVariantList{"Eve"} << "Eve";
    QTest::newRow("case differs") << "" << QVariantList{"ANN"} << "";
    // findNearest takes a prefix; findKey needs the whole value.
    QTest::newRow("prefix is not a match") << "" << QVariantList{"Ev"} << "";
    QTest::newRow("first of equal keys") << "CityNx" << QVariantList{"York"} << "Ann";
    QTest::newRow("leading field of two") << "CityBornNx" << QVariantList{"Leeds"} << "Bob";
    QTest::newRow("both fields") << "CityBornNx" << QVariantList{"York", "01/05/90"} << "Ann";
    QTest::newRow("empty field") << "CityNx" << QVariantList{""} << "Dan";
}

void TstTable::findKey() {
    QFETCH(QString, index);
    QFETCH(QVariantList, key);
    QFETCH(QString, expected);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->setIndexName(index);
    // A failed search must leave the cursor here. Bob is not the first record, so a reset to the
    // start would show.
    t->locate({"Name"}, {"Bob"});
    QCOMPARE(t->findKey(key), !expected.isEmpty());
    QCOMPARE(t->field("Name").asString(), expected.isEmpty() ? QString("Bob") : expected);
}

void TstTable::range_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QVariantList>("start");
    QTest::addColumn<QVariantList>("end");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one city") << "CityNx" << QVariantList{"York"} << QVariantList{"York"}
                              << QStringList{"Ann", "Cat", "Fay"};
    QTest::newRow("empty text is the empty field")
        << "CityNx" << QVariantList{""} << QVariantList{""} << QStringList{"Dan"};
    QTest::newRow("span of names, both ends in") << "" << QVariantList{"Bob"} << QVariantList{"Eve"}
                                                 << QStringList{"Bob", "Cat", "Dan", "Eve"};
    QTest::newRow("city and dates, blanks out")
        << "CityBornNx" << QVariantList{"York", "01/01/80"} << QVariantList{"York", "31/12/89"}
        << QStringList{"Cat"};
    QTest::newRow("city and a span of dates")
        << "CityBornNx" << QVariantList{"York", "01/01/80"} << QVariantList{"York", "31/12/95"}
        << QStringList{"Cat", "Ann", "Fay"};
    QTest::newRow("city and one date, equal ends")
        << "CityBornNx" << QVariantList{"York", "01/05/90"} << QVariantList{"York", "01/05/90"}
        << QStringList{"Ann", "Fay"};
    QTest::newRow("cities differ, dates bound both ends")
        << "CityBornNx" << QVariantList{"Leeds", "01/01/79"} << QVariantList{"York", "31/12/85"}
        << QStringList{"Eve", "Cat"};
    QTest::newRow("city and blank date only") << "CityBornNx" << QVariantList{"Leeds", ""}
                                              << QVariantList{"Leeds", ""} << QStringList{"Bob"};
    QTest::newRow("date mask text is blank")
        << "CityBornNx" << QVariantList{"Leeds", "  /  /  "} << QVariantList{"Leeds", "  /  /  "}
        << QStringList{"Bob"};
    QTest::newRow("odds band") << "OddsNx" << QVariantList{"20"} << QVariantList{"50"}
                               << QStringList{"Bob", "Eve", "Ann"};
    QTest::newRow("nothing inside")
        << "" << QVariantList{"X"} << QVariantList{"Y"} << QStringList{};
}

void TstTable::range() {
    QFETCH(QString, index);
    QFETCH(QVariantList, start);
    QFETCH(QVariantList, end);
    QFETCH(QStringList, names);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->setIndexName(index);
    t->setRange(start, end);
    QCOMPARE(walkForward(*t), names);
    QCOMPARE(walkBackward(*t), names);
    QCOMPARE(t->recordCount(), names.size());
    QCOMPARE(t->isEmpty(), names.isEmpty());
    t->cancelRange();
    QCOMPARE(t->recordCount(), 7);
}

void TstTable::rangeSelectsAsRowValues_data() {
    QTest::addColumn<QVariantList>("start");
    QTest::addColumn<QVariantList>("end");
    QTest::addColumn<int>("count");
    const QVariant null;
    const QVariant x = QString("x"), y = QString("y"), empty = QString("");
    const QVariant b1 = QString("1"), b2 = QString("2"), b3 = QString("3");
    const QVariant c1 = qint64(1), c2 = qint64(2);
    QTest::newRow("equal ends, one field") << QVariantList{x} << QVariantList{x} << 12;
    QTest::newRow("equal ends, two fields") << QVariantList{x, b2} << QVariantList{x, b2} << 3;
    QTest::newRow("first shared, second differs")
        << QVariantList{x, b1} << QVariantList{x, b3} << 9;
    QTest::newRow("first differs, second bounds both ends")
        << QVariantList{x, b2} << QVariantList{y, b2} << 12;
    QTest::newRow("two shared, third differs")
        << QVariantList{x, b2, c1} << QVariantList{x, b2, c2} << 2;
    QTest::newRow("start goes further") << QVariantList{x, b2} << QVariantList{x} << 6;
    QTest::newRow("end goes further") << QVariantList{x} << QVariantList{x, b2} << 6;
    QTest::newRow("start only") << QVariantList{y, b2} << QVariantList{} << 6;
    QTest::newRow("end only") << QVariantList{} << QVariantList{x, b1} << 15;
    QTest::newRow("null first bound") << QVariantList{null} << QVariantList{x} << 0;
    QTest::newRow("null on both ends") << QVariantList{x, null} << QVariantList{x, null} << 0;
    QTest::newRow("null at the field that differs")
        << QVariantList{x, null} << QVariantList{x, b3} << 0;
    QTest::newRow("null past the field that differs")
        << QVariantList{x, null} << QVariantList{y, b1} << 3;
    QTest::newRow("null at the end of shared fields")
        << QVariantList{x, b1, null} << QVariantList{x, b1, c2} << 0;
    QTest::newRow("empty text is not null")
        << QVariantList{empty, b2} << QVariantList{empty, b2} << 3;
    QTest::newRow("ends reversed") << QVariantList{y} << QVariantList{x} << 0;
    QTest::newRow("no bounds") << QVariantList{} << QVariantList{} << 48;
}

// The equalities and BETWEEN a range is asked with select what the row-value comparisons of
// its ends select, nulls included, on every store.
void TstTable::rangeSelectsAsRowValues() {
    QFETCH(QVariantList, start);
    QFETCH(QVariantList, end);
    QFETCH(int, count);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.db->exec("CREATE TABLE r (id INTEGER, a TEXT, b TEXT, c INTEGER)");
    const QVariantList as{QString(""), QString("x"), QString("y"), QVariant()};
    const QVariantList bs{QString("1"), QString("2"), QString("3"), QVariant()};
    const QVariantList cs{qint64(1), qint64(2), QVariant()};
    int id = 0;
    for (const QVariant &a : as)
        for (const QVariant &b : bs)
            for (const QVariant &c : cs)
                fx.db->exec("INSERT INTO r (id, a, b, c) VALUES (?, ?, ?, ?)", {++id, a, b, c});
    const QStringList columns{"a", "b", "c"};
    const auto ids = [&](const QString &where, const QVariantList &binds) {
        QSqlQuery &q =
            fx.db->prepared("SELECT id FROM r" + (where.isEmpty() ? QString() : " WHERE " + where) +
                            " ORDER BY id");
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
        QList<int> out;
        while (q.next())
            out.append(q.value(0).toInt());
        q.finish();
        return out;
    };
    QStringList rowValues;
    if (!start.isEmpty())
        rowValues.append("(" + columns.mid(0, start.size()).join(", ") +
                         ") >= " + KeysetWindow::placeholders(int(start.size())));
    if (!end.isEmpty())
        rowValues.append("(" + columns.mid(0, end.size()).join(", ") +
                         ") <= " + KeysetWindow::placeholders(int(end.size())));
    const QList<int> expected = ids(rowValues.join(" AND "), start + end);
    QCOMPARE(expected.size(), count);
    const KeysetWindow::Condition range = KeysetWindow::rangeCondition(columns, start, end);
    QCOMPARE(ids(range.sql, range.binds), expected);
}

void TstTable::rangeConversionErrorKeepsState() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->setIndexName("CityBornNx");
    t->setRange({"York"}, {"York"});
    // Under this index York runs Cat, Ann, Fay, so the cursor is now on Ann, away from the start
    // of the range.
    t->next();
    try {
        t->setRange({"York", "32/13/90"}, {"York", "01/01/99"});
        QFAIL("a bad date must fail");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), int(EngineError::Conversion));
    }
    // The refused range replaced nothing: York's three records and the place in them remain.
    QCOMPARE(t->recordCount(), 3);
    QCOMPARE(t->field("Name").asString(), "Ann");
    t->setIndexName("OddsNx");
    QVERIFY_THROWS_EXCEPTION(EngineError, t->findNearest({"lots"}));
    // Cat has blank odds and is first under OddsNx, where the cursor has to be after the index
    // change and the refused search.
    QCOMPARE(t->field("Name").asString(), "Cat");
}

void TstTable::locateIsExactAndCaseSensitive() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    // Both fields have to match. Cat and Fay are in York too, and the date picks out Ann.
    QVERIFY(t->locate({"City", "Born"}, {"York", QDate(1990, 5, 1)}));
    QCOMPARE(t->field("Name").asString(), "Ann");
    QVERIFY(!t->locate({"City"}, {"york"}));
    QVERIFY(!t->locate({"City"}, {"Yor"}));
    QCOMPARE(t->field("Name").asString(), "Ann");
    QVERIFY(t->locate({"Odds"}, {""}));
    QCOMPARE(t->field("Name").asString(), "Cat");
    // Field names are matched without regard to case, values with it: name finds the Name field,
    // but ann is not Ann.
    QVERIFY(t->locate({"name"}, {"ann"}));
    QCOMPARE(t->field("City").asString(), "Bath");
    QVERIFY_THROWS_EXCEPTION(EngineError, t->locate({"Nope"}, {"x"}));
}

// A search that found nothing is not asked again in the same transaction until the table
// changes: a record posted meanwhile, through this table or another, or a range given up, is
// found.
void TstTable::searchInsideABatchSeesNewRecords() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    // On the same Database, so its posts fall inside the batch below and t can see them before the
    // commit.
    Table other(*fx.db, Fixture::people());
    other.open();
    Database::Transaction batch(*fx.db);
    const auto add = [](Table &table, const QString &name) {
        table.insert();
        table.field("Name").setAsString(name);
        table.field("City").setAsString("Ely");
        table.post();
    };
    QVERIFY(!t->locate({"City"}, {"Ely"}));
    // Asked twice so that the second answer may come from the remembered miss; the post that
    // follows has to undo it.
    QVERIFY(!t->locate({"City"}, {"Ely"}));
    add(other, "Zed");
    QVERIFY(t->locate({"City"}, {"Ely"}));
    QCOMPARE(t->field("Name").asString(), "Zed");
    t->setIndexName("CityNx");
    t->setRange({"Bath"}, {"Bath"});
    // Zed is in Ely, outside the Bath range, so this miss holds only while the range does.
    QVERIFY(!t->locate({"Name"}, {"Zed"}));
    t->cancelRange();
    QVERIFY(t->locate({"Name"}, {"Zed"}));
    QVERIFY(!t->locate({"Name"}, {"Yan"}));
    add(*t, "Yan");
    QVERIFY(t->locate({"Name"}, {"Yan"}));
    batch.commit();
}

void TstTable::editPostCancel() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->locate({"Name"}, {"Cat"});
    t->edit();
    QCOMPARE(t->state(), Table::State::Edit);
    t->field("City").setAsString("Hull");
    QCOMPARE(t->field("City").asString(), "Hull");
    t->cancel();
    QCOMPARE(t->field("City").asString(), "York");
    t->edit();
    t->field("City").setAsString("Hull");
    t->post();
    QCOMPARE(t->state(), Table::State::Browse);
    // A second cursor (as another window would) reads what was committed.
    Table other(*fx.db, Fixture::people());
    other.open();
    QVERIFY(other.locate({"Name"}, {"Cat"}));
    QCOMPARE(other.field("City").asString(), "Hull");
    QVERIFY_THROWS_EXCEPTION(EngineError, t->post());
}

void TstTable::movingOffAnEditPostsIt() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->first();
    t->edit();
    t->field("City").setAsString("Ripon");
    // next() posts the edit first and then moves, so Ann is written and the cursor lands on Bob.
    t->next();
    QCOMPARE(t->state(), Table::State::Browse);
    QCOMPARE(t->field("Name").asString(), "Bob");
    t->prior();
    QCOMPARE(t->field("City").asString(), "Ripon");
    // An insert left untouched is dropped, not posted.
    t->insert();
    t->first();
    QCOMPARE(t->recordCount(), 7);
}

void TstTable::duplicatePrimaryKeyFailsAndStaysInInsert() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->insert();
    t->field("Name").setAsString("Bob");
    try {
        t->post();
        QFAIL("duplicate key posted");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), int(EngineError::KeyViolation));
    }
    // The failed post keeps the state and the typed values, so the key can be put right and posted
    // again.
    QCOMPARE(t->state(), Table::State::Insert);
    QCOMPARE(t->field("Name").asString(), "Bob");
    t->field("Name").setAsString("Bo");
    t->post();
    QCOMPARE(t->recordCount(), 8);
    QCOMPARE(t->field("Name").asString(), "Bo");
}

void TstTable::textIsCutToFieldSize() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->first();
    t->edit();
    t->field("City").setAsString("Middlesbrough"); // 13 characters into 10
    // The cut shows at once, before the post: the tenth letter is the last one kept.
    QCOMPARE(t->field("City").asString(), "Middlesbro");
    const QString longNote(5000, 'n');
    t->field("Notes").setAsString(longNote); // memo: no limit
    t->post();
    t->refresh();
    QCOMPARE(t->field("City").asString(), "Middlesbro");
    QCOMPARE(t->field("Notes").asString(), longNote);
}

void TstTable::typedFields() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->insert();
    t->field("Name").setAsString("Gus");
    // 2024 is a leap year, so this date exists; the two-digit year is read as 2024.
    t->field("Born").setAsString("29/02/24");
    t->field("Active").setAsString("True");
    t->field("Worth").setAsString("1234567.89");
    t->field("Odds").setAsInteger(35);
    t->post();
    Table other(*fx.db, Fixture::people());
    other.open();
    QVERIFY(other.locate({"Name"}, {"Gus"}));
    QCOMPARE(other.field("Born").asDate(), QDate(2024, 2, 29));
    QCOMPARE(other.field("Born").asString(), "29/02/24");
    QCOMPARE(other.value(3).toString(), "2024-02-29"); // real ISO dates in the file
    QVERIFY(other.field("Active").asBoolean());
    QCOMPARE(other.field("Active").asString(), "True");
    QCOMPARE(other.field("Worth").asCurrency().cents(), 123456789);
    QCOMPARE(other.field("Worth").asString(), "1234567.89");
    QCOMPARE(other.field("Odds").asInteger(), 35);
    // typeof() is a function of SQLite, the file database, so this part is left out on a server.
    if (!fx.db->isServer()) {
        // A new record is written past the driver: each value is stored as the driver stores
        // it when the same record is edited (a number as a number, text as text).
        const auto storedTypes = [&fx](const QString &name) {
            QSqlQuery q(fx.db->connection());
            q.prepare("SELECT typeof(\"Name\"), typeof(\"City\"), typeof(\"Odds\"), "
                      "typeof(\"Born\"), typeof(\"Active\"), typeof(\"Worth\"), "
                      "typeof(\"Notes\") FROM people WHERE \"Name\" = ?");
            q.addBindValue(name);
            QStringList types;
            // If the query fails or finds no row the list stays empty, and the comparison with
            // seven types fails.
            if (q.exec() && q.next()) {
                for (int i = 0; i < 7; ++i)
                    types.append(q.value(i).toString());
            }
            return types;
        };
        const QStringList inserted = storedTypes("Gus");
        QCOMPARE(inserted,
                 (QStringList{"text", "text", "integer", "text", "integer", "integer", "text"}));
        // An edit of one field goes by the other way of writing; afterwards all seven stored types
        // must be as the insert left them.
        other.edit();
        other.field("Notes").setAsString("edited");
        other.post();
        QCOMPARE(storedTypes("Gus"), inserted);
    }
    // Exact money: ten times 0.10 is 1.00, stored as whole cents.
    other.edit();
    Currency sum;
    for (int i = 0; i < 10; ++i)
        sum = sum + *Currency::parse("0.10");
    other.field("Worth").setAsCurrency(sum);
    other.post();
    // Adding 0.10 ten times in binary floating point would not come to exactly 1; in cents it is
    // 10 times 10.
    QCOMPARE(other.value(5).toLongLong(), 100);
    // Blank values read as blank.
    QVERIFY(other.locate({"Name"}, {"Bob"}));
    QVERIFY(other.field("Born").isNull());
    QVERIFY(!other.field("Born").asDate().isValid());
    QVERIFY(other.field("Worth").isNull());
    other.edit();
    // Each text breaks its field's own rule: February has no 31st, a letter follows the number,
    // money has three decimals, and the word is neither true nor false.
    for (const auto &[field, text] : {std::pair{"Born", "31/02/24"},
                                      {"Odds", "12x"},
                                      {"Worth", "1.234"},
                                      {"Active", "maybe"}}) {
        try {
            other.field(field).setAsString(text);
            QFAIL(qPrintable(QString("accepted ") + text));
        } catch (const EngineError &e) {
            QCOMPARE(e.code(), int(EngineError::Conversion));
        }
    }
    other.cancel();
}

void TstTable::writeOutsideEditIsAnError() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    try {
        t->field("City").setAsString("Hull");
        QFAIL("write in browse accepted");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), int(EngineError::NotEditing));
    }
}

void TstTable::bookmarks() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    Table::Bookmark none;
    t->locate({"Name"}, {"Dan"});
    t->gotoBookmark(none); // nothing moves
    QCOMPARE(t->field("Name").asString(), "Dan");
    Table::Bookmark mark = t->bookmark();
    QVERIFY(!mark.isEmpty());
    // The mark was taken under the primary key and must still find Dan under another index.
    t->setIndexName("CityNx");
    t->last();
    t->gotoBookmark(mark);
    QCOMPARE(t->field("Name").asString(), "Dan");
    t->next(); // navigation continues in the index order from the bookmark
    // By city, Dan's empty one is first and ann's Bath second; by name the next would have been
    // Eve.
    QCOMPARE(t->field("Name").asString(), "ann");
    t->freeBookmark(mark);
    QVERIFY(mark.isEmpty());
    // A bookmark of a record that is gone is an engine error.
    Table::Bookmark eve = (t->locate({"Name"}, {"Eve"}), t->bookmark());
    // Takes Eve away; the mark itself is not empty, so going to it is refused rather than ignored.
    t->deleteRecord();
    QVERIFY_THROWS_EXCEPTION(EngineError, t->gotoBookmark(eve));
}

void TstTable::deleteMovesToNext() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->locate({"Name"}, {"Cat"});
    t->deleteRecord();
    QCOMPARE(t->field("Name").asString(), "Dan");
    t->last();
    // ann is last, with no record after it, so the cursor falls back to Fay.
    t->deleteRecord();
    QCOMPARE(t->field("Name").asString(), "Fay");
    QCOMPARE(t->recordCount(), 5);
    // No name lies between Q and R, so there is no current record to delete.
    t->setRange({"Q"}, {"R"});
    QVERIFY_THROWS_EXCEPTION(EngineError, t->deleteRecord());
}

void TstTable::handlerAbortEndsOperationSilently() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    // The Abort thrown in a handler ends its operation and reaches the caller as it is; state and
    // record count must be untouched.
    t->setBeforeInsert([](Table &) { throw Abort(); });
    t->setBeforeDelete([](Table &) { throw Abort(); });
    t->setBeforeEdit([](Table &) { throw Abort(); });
    t->first();
    QVERIFY_THROWS_EXCEPTION(Abort, t->insert());
    QVERIFY_THROWS_EXCEPTION(Abort, t->deleteRecord());
    QVERIFY_THROWS_EXCEPTION(Abort, t->edit());
    QCOMPARE(t->state(), Table::State::Browse);
    QCOMPARE(t->recordCount(), 7);
    // No lock was left behind by the refused edit.
    Fixture::Person p;
    // isLockedByOther is asked from a second Database, for which a lock held by the first would
    // count as another's.
    Database second(fx.location, fx.clock);
    QVERIFY(!second.isLockedByOther("people", t->rowId()));
}

void TstTable::beforePostWritesRollBackWithFailedPost_data() {
    QTest::addColumn<bool>("inBatch");
    QTest::newRow("a post of its own") << false;
    // Where a post inside a transaction takes its savepoint only once something writes.
    QTest::newRow("inside a batch") << true;
}

void TstTable::beforePostWritesRollBackWithFailedPost() {
    QFETCH(bool, inBatch);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    // log shares the Database with t, so what the handler writes belongs to the same transaction
    // as the post that sets it off.
    Table log(*fx.db, Fixture::people());
    log.open();
    // Stays empty in the first row, where the post stands on its own; in the second it spans the
    // failed post and a good one.
    std::optional<Database::Transaction> batch;
    if (inBatch)
        batch.emplace(*fx.db);
    // The handler writes another record, then the post itself fails on the key.
    t->setBeforePost([&log](Table &) {
        log.insert();
        log.field("Name").setAsString("Log");
        log.post();
    });
    t->insert();
    t->field("Name").setAsString("Ann");
    // Ann is taken. By the time the key fails, the handler has already posted Log, which must go
    // back with it.
    QVERIFY_THROWS_EXCEPTION(EngineError, t->post());
    t->cancel();
    // Without this the post of Zoe would write a Log record too and spoil the check.
    t->setBeforePost({});
    if (batch) {
        t->insert();
        t->field("Name").setAsString("Zoe");
        t->post();
        batch->commit();
    }
    Table check(*fx.db, Fixture::people());
    check.open();
    QVERIFY(!check.locate({"Name"}, {"Log"}));
    // The batch adds Zoe to the seven, which shows it was still usable after the failed post.
    QCOMPARE(check.recordCount(), inBatch ? 8 : 7);
}

void TstTable::postsInsideABatch_data() {
    QTest::addColumn<bool>("commit");
    QTest::addColumn<QStringList>("names");
    // Posts inside an import's batch, one of them failing on the key: it alone goes back.
    QTest::newRow("batch committed") << true << QStringList{"Ann", "Bob", "Cat", "Dan", "Eve",
                                                            "Fay", "Gus", "Hal", "Ivy", "ann"};
    QTest::newRow("batch rolled back")
        << false << QStringList{"Ann", "Bob", "Cat", "Dan", "Eve", "Fay", "ann"};
}

void TstTable::postsInsideABatch() {
    QFETCH(bool, commit);
    QFETCH(QStringList, names);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    {
        // Lives to the end of this block. If commit() has not been called by then, its destructor
        // rolls the posts back.
        Database::Transaction batch(*fx.db);
        for (const char *name : {"Gus", "Hal", "Bob", "Ivy"}) {
            t->insert();
            t->field("Name").setAsString(QString::fromLatin1(name));
            try {
                t->post();
            } catch (const EngineError &e) {
                QCOMPARE(e.code(), int(EngineError::KeyViolation));
                QCOMPARE(QString::fromLatin1(name), "Bob");
                // Leaves the Insert state the failed post kept, so that the next name starts a new
                // record.
                t->cancel();
            }
        }
        QCOMPARE(t->recordCount(), 10);
        if (commit)
            batch.commit();
    }
    // A separate Database sees just what was committed, so it tells the two rows of the test
    // apart.
    Database other(fx.location, fx.clock);
    Table check(other, Fixture::people());
    check.open();
    QCOMPARE(walkForward(check), names);
}

void TstTable::disabledViewsGetNoNotices() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    QSignalSpy current(t.get(), &Table::currentChanged);
    QSignalSpy data(t.get(), &Table::dataChanged);
    // The calls nest: two to disable, so one to enable leaves the views off.
    t->disableViews();
    t->disableViews();
    t->next();
    t->edit();
    t->field("City").setAsString("Hull");
    t->post();
    t->enableViews();
    QVERIFY(t->viewsDisabled());
    QCOMPARE(current.count() + data.count(), 0);
    t->enableViews();
    QVERIFY(!t->viewsDisabled());
    // The move, the edit and the post come out as one notice when the views go on again.
    QCOMPARE(data.count(), 1);
    t->next();
    // One in all: enabling sent no currentChanged, and moving works as before.
    QCOMPARE(current.count(), 1);
}

void TstTable::recordCountUnderRangeAndFilter() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->setIndexName("CityNx");
    t->setRange({"York"}, {"York"});
    t->setFilter("Odds >= 60");
    QCOMPARE(t->recordCount(), 3); // filter text alone does nothing while off
    t->setFiltered(true);
    // Range and filter both apply: of the three in York only Fay has odds of 60 or more.
    QCOMPARE(t->recordCount(), 1);
    QCOMPARE(walkForward(*t), QStringList{"Fay"});
    // The filter is already on, so new text takes effect at once.
    t->setFilter("Active = TRUE");
    QCOMPARE(walkForward(*t), (QStringList{"Ann", "Cat"}));
    t->setFiltered(false);
    QCOMPARE(t->recordCount(), 3);
}

void TstTable::unknownIndexAndClosedTable() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    QVERIFY_THROWS_EXCEPTION(EngineError, t->setIndexName("NoSuchNx"));
    QCOMPARE(t->indexName(), QString());
    t->close();
    QVERIFY(!t->isOpen());
    try {
        t->first();
        QFAIL("closed table moved");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), int(EngineError::NotOpen));
    }
    // The usual schema under a table name the database does not have; making the Table is allowed,
    // and open() is what fails.
    Table missing(*fx.db, [] {
        TableSchema s = Fixture::people();
        s.sqlName = "nowhere";
        return s;
    }());
    QVERIFY_THROWS_EXCEPTION(EngineError, missing.open());
}

void TstTable::modelFollowsTheVisibleRecords() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    QList<Fixture::Person> rows;
    for (int i = 0; i < 150; ++i) // more than two pages
        rows.append(
            {QStringLiteral("P%1").arg(i, 3, 10, QChar('0')), i < 100 ? "A" : "B", i, "", false});
    auto t = fx.peopleTable(rows);
    TableModel model(*t, {"Name", "Odds", "Active"});
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.rowCount(), 150);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), "Name");
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::UserRole).toInt(), 10);
    QCOMPARE(model.data(model.index(149, 0)).toString(), "P149");
    QCOMPARE(model.data(model.index(70, 1)).toString(), "70");
    QCOMPARE(model.data(model.index(3, 2)).toString(), "False");
    t->setIndexName("CityNx");
    t->setRange({"B"}, {"B"});
    QCOMPARE(model.rowCount(), 50);
    QCOMPARE(model.data(model.index(0, 0)).toString(), "P100");
    // Row 10 of the range is P110. Setting a cell moves the table to that record and puts it in
    // edit, without a call to edit() here.
    QVERIFY(model.setData(model.index(10, 1), "7"));
    QCOMPARE(t->state(), Table::State::Edit);
    QCOMPARE(model.currentRow(), 10);
    t->post();
    // Odds are no part of CityNx, so the record keeps its row after the post.
    QCOMPARE(model.data(model.index(10, 1)).toString(), "7");
}

// The record in view after a post is taken from what was written, not read back: it must read,
// and move on, exactly as the stored one does.
// What a post keeps in memory is what was stored, blanks included: a new record's blank
// fields are left to the columns' defaults, a record with no field given too.
void TstTable::postedRecordIsAsStored() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    // Ordered by odds, so blank and given numbers land in different places and a wrongly kept
    // blank could give a different neighbour.
    t->setIndexName("OddsNx");
    enum class Given { Name, Everything, Nothing, SetThenCleared };
    for (const Given given :
         {Given::Name, Given::Everything, Given::Nothing, Given::SetThenCleared}) {
        // The names are 0, 1 and 3, unlike any other and so free of key violations; Nothing leaves
        // the key itself blank.
        const QString name = given == Given::Nothing ? QString() : QString::number(int(given));
        t->insert();
        if (given != Given::Nothing)
            t->field("Name").setAsString(name);
        if (given == Given::Everything || given == Given::SetThenCleared) {
            t->field("City").setAsString("York");
            t->field("Odds").setAsInteger(20);
            t->field("Born").setAsString("02/03/1999");
            t->field("Active").setAsBoolean(true);
            t->field("Worth").setAsString("12.50");
            t->field("Notes").setAsString("memo");
        }
        if (given == Given::SetThenCleared) {
            for (const char *field : {"City", "Odds", "Born", "Worth", "Notes"})
                t->field(field).setAsString(QString());
            t->field("Active").setAsBoolean(false);
        }
        t->post();
        // Copied before the cursor moves, while the record in view is still the one kept from the
        // post.
        QVariantList posted;
        for (int i = 0; i < t->fieldCount(); ++i)
            posted.append(t->value(i));
        t->next();
        // The neighbour reached from the kept values; an empty string stands for the end of the
        // table.
        const QString after = t->eof() ? QString() : t->field("Name").asString();
        t->refresh();
        // After the refresh this reads the stored record, to be set against the copy.
        QVERIFY(t->locate({"Name"}, {name}));
        for (int i = 0; i < t->fieldCount(); ++i) {
            // Nulls are compared apart, since a null and an empty text both read as an empty
            // string.
            QCOMPARE(posted[i].isNull(), t->value(i).isNull());
            QCOMPARE(posted[i].toString(), t->value(i).toString());
        }
        if (given == Given::SetThenCleared) {
            QVERIFY(t->value(t->schema().fieldIndex("Odds")).isNull());
            QCOMPARE(t->value(t->schema().fieldIndex("City")).toString(), QString(""));
        }
        t->next();
        // The stored record has to lead to the same neighbour as the kept one did.
        QCOMPARE(t->eof() ? QString() : t->field("Name").asString(), after);
    }
}

QTEST_GUILESS_MAIN(TstTable)
#include "tst_table.moc"
