// The kept record count, the count in the background and the filtered pages of larger tables.
#include "Fixture.h"

#include "prospects/EngineError.h"
#include "prospects/TableModel.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <optional>

namespace {

// `count` people P00000, P00001, ...; City "York" for those that `york` picks, else "Leeds";
// Odds is the number. Written in one transaction, straight into the table.
std::unique_ptr<Table> numberedPeople(Fixture &fx, int count,
                                      const std::function<bool(int)> &york) {
    fx.db->createTable(Fixture::people());
    {
        Database::Transaction tx(*fx.db);
        QSqlQuery q(fx.db->connection());
        q.prepare("INSERT INTO people (\"Name\", \"City\", \"Odds\") VALUES (?, ?, ?)");
        for (int i = 0; i < count; ++i) {
            q.bindValue(0, QStringLiteral("P%1").arg(i, 5, 10, QChar('0')));
            q.bindValue(1, york(i) ? "York" : "Leeds");
            q.bindValue(2, i);
            q.exec();
        }
        tx.commit();
    }
    auto t = std::make_unique<Table>(*fx.db, Fixture::people());
    t->open();
    return t;
}

QStringList names(const QList<QVariantList> &rows) {
    QStringList out;
    for (const QVariantList &r : rows)
        out.append(r.value(0).toString());
    return out;
}

QStringList expectedNames(Database &db, const QString &where) {
    QStringList out;
    QSqlQuery q(db.connection());
    q.exec("SELECT \"Name\" FROM people WHERE " + where + " ORDER BY \"Name\"");
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

constexpr int Large = int(Table::SyncCountRows) + 500;

} // namespace

class TstTableCounts : public QObject {
    Q_OBJECT
private slots:
    void keptCountFollowsEveryChange_data();
    void keptCountFollowsEveryChange();
    void largeTableIsCountedInTheBackground();
    void countOvertakenByAnotherCopyIsCountedAgain();
    void countOvertakenAndCountedAgainAtOnceIsTold_data();
    void countOvertakenAndCountedAgainAtOnceIsTold();
    void filteredPagesInIndexOrder_data();
    void filteredPagesInIndexOrder();
    void modelShowsPagesBeforeTheCount();
};

void TstTableCounts::keptCountFollowsEveryChange_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("expected");
    // The standard people: 7, three in York, Odds >= 50 for Ann, Dan, Fay.
    QTest::newRow("own insert") << "insert" << qint64(8);
    QTest::newRow("own delete") << "delete" << qint64(6);
    QTest::newRow("filter on") << "filter" << qint64(3);
    QTest::newRow("range set") << "range" << qint64(3);
    QTest::newRow("insert by another copy") << "otherInsert" << qint64(8);
    QTest::newRow("delete by another copy") << "otherDelete" << qint64(6);
    QTest::newRow("change rolled back") << "rollback" << qint64(7);
}

void TstTableCounts::keptCountFollowsEveryChange() {
    QFETCH(QString, change);
    QFETCH(qint64, expected);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    Database other(fx.location, fx.clock);
    QCOMPARE(t->recordCount(), 7);
    QCOMPARE(t->knownRecordCount(), std::optional<qint64>(7));
    if (change == "insert") {
        t->insert();
        t->field("Name").setAsString("Gus");
        t->post();
    } else if (change == "delete") {
        t->first();
        t->deleteRecord();
    } else if (change == "filter") {
        t->setFilter("Odds >= 50");
        t->setFiltered(true);
    } else if (change == "range") {
        t->setIndexName("CityNx");
        t->setRange({"York"}, {"York"});
    } else if (change == "otherInsert") {
        other.exec("INSERT INTO people (\"Name\") VALUES ('Gus')");
    } else if (change == "otherDelete") {
        other.exec("DELETE FROM people WHERE \"Name\" = 'Bob'");
    } else if (change == "rollback") {
        Database::Transaction tx(*fx.db);
        t->insert();
        t->field("Name").setAsString("Gus");
        t->post();
        QCOMPARE(t->recordCount(), 8); // seen inside the transaction
    }
    // Another copy's commit on a server is heard within a second; a file tells it at once.
    QTRY_COMPARE_WITH_TIMEOUT(t->knownRecordCount(), std::nullopt, 1000);
    QCOMPARE(t->recordCount(), expected);
    QCOMPARE(t->knownRecordCount(), std::optional<qint64>(expected));
}

void TstTableCounts::largeTableIsCountedInTheBackground() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = numberedPeople(fx, Large, [](int i) { return i % 3 == 0; });
    t->setFilter("City = 'York'");
    t->setFiltered(true);
    QSignalSpy known(t.get(), &Table::recordCountKnown);
    QCOMPARE(t->requestRecordCount(), std::nullopt);
    QCOMPARE(t->requestRecordCount(), std::nullopt); // the same count is not asked twice
    QVERIFY(known.wait(20000));
    const qint64 york = (Large + 2) / 3;
    QCOMPARE(known.count(), 1);
    QCOMPARE(known.first().first().toLongLong(), york);
    QCOMPARE(t->knownRecordCount(), std::optional<qint64>(york));
    QCOMPARE(t->requestRecordCount(), std::optional<qint64>(york));

    // A count for a filter no longer in force is dropped.
    t->setFilter("City = 'Leeds'");
    QCOMPARE(t->requestRecordCount(), std::nullopt);
    t->setFilter("Odds < 10");
    QCOMPARE(t->requestRecordCount(), std::nullopt);
    QVERIFY(known.wait(20000));
    QCOMPARE(known.last().first().toLongLong(), 10);
    QTest::qWait(50);
    QCOMPARE(known.count(), 2);
}

void TstTableCounts::countOvertakenByAnotherCopyIsCountedAgain() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = numberedPeople(fx, Large, [](int i) { return i % 2 == 0; });
    t->setFilter("City = 'York'");
    t->setFiltered(true);
    Database other(fx.location, fx.clock);
    QSignalSpy known(t.get(), &Table::recordCountKnown);
    QCOMPARE(t->requestRecordCount(), std::nullopt);
    // Before the result can arrive (it comes through the event loop), another copy adds one.
    other.exec("INSERT INTO people (\"Name\", \"City\") VALUES ('Zed', 'York')");
    QVERIFY(known.wait(20000));
    QCOMPARE(known.first().first().toLongLong(), Large / 2 + 1);
}

void TstTableCounts::countOvertakenAndCountedAgainAtOnceIsTold_data() {
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<qint64>("expected");
    // Counted again when the stale result comes, the count is taken there and then (a table
    // left small, or this copy inside a transaction): it must still be told.
    QTest::newRow("another copy leaves the table small") << false << qint64(9500);
    QTest::newRow("own transaction open when the result comes") << true << qint64(Large / 2 + 1);
}

void TstTableCounts::countOvertakenAndCountedAgainAtOnceIsTold() {
    QFETCH(bool, inTransaction);
    QFETCH(qint64, expected);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = numberedPeople(fx, Large, [](int i) { return i % 2 == 0; });
    t->setFilter("City = 'York'");
    t->setFiltered(true);
    Database other(fx.location, fx.clock);
    QSignalSpy known(t.get(), &Table::recordCountKnown);
    QCOMPARE(t->requestRecordCount(), std::nullopt);
    std::optional<Database::Transaction> tx;
    if (inTransaction) {
        other.exec("INSERT INTO people (\"Name\", \"City\") VALUES ('Zed', 'York')");
        tx.emplace(*fx.db);
    } else {
        other.exec("DELETE FROM people WHERE \"Odds\" >= 19000");
    }
    QVERIFY(known.wait(20000));
    QCOMPARE(known.last().first().toLongLong(), expected);
    QCOMPARE(t->knownRecordCount(), std::optional<qint64>(expected));
}

void TstTableCounts::filteredPagesInIndexOrder_data() {
    QTest::addColumn<int>("every");    // York: every n-th person ...
    QTest::addColumn<int>("fromName"); // ... from this number on
    QTest::newRow("dense: found among the first in order") << 2 << 0;
    QTest::newRow("sparse: beyond the first in order") << 1 << 4500;
    QTest::newRow("one in a thousand") << 1000 << 0;
    QTest::newRow("none") << 1 << 1000000;
}

void TstTableCounts::filteredPagesInIndexOrder() {
    QFETCH(int, every);
    QFETCH(int, fromName);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = numberedPeople(fx, 5000, [&](int i) { return i >= fromName && i % every == 0; });
    t->setFilter("City = 'York'");
    t->setFiltered(true);
    const QStringList all = expectedNames(*fx.db, "\"City\" = 'York'");
    QCOMPARE(walkForward(*t), all);
    QCOMPARE(walkBackward(*t), all);
    QCOMPARE(names(t->rowsAt(0, 64)), all.mid(0, 64));
    QCOMPARE(names(t->rowsAt(64, 64)), all.mid(64, 64));
    QCOMPARE(t->recordCount(), all.size());
    // Under a range on another index the pages follow that index.
    t->setIndexName("OddsNx");
    t->setRange({"100"}, {"4999"});
    const QStringList ranged =
        expectedNames(*fx.db, "\"City\" = 'York' AND \"Odds\" BETWEEN 100 AND 4999");
    QCOMPARE(walkForward(*t), ranged);
    QCOMPARE(names(t->rowsAt(10, 64)), ranged.mid(10, 64));
}

void TstTableCounts::modelShowsPagesBeforeTheCount() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = numberedPeople(fx, Large, [](int i) { return i % 2 == 0; });
    t->setFilter("City = 'York'");
    t->setFiltered(true);
    TableModel model(*t, {"Name"});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.rowCount(), TableModel::PageRows);
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    QCOMPARE(model.rowCount(), 2 * TableModel::PageRows);
    QCOMPARE(model.data(model.index(2 * TableModel::PageRows - 1, 0)).toString(), "P00254");
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), Large / 2, 20000);
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(model.data(model.index(Large / 2 - 1, 0)).toString(),
             QStringLiteral("P%1").arg(Large - 2, 5, 10, QChar('0')));

    // Asked for the end before the count is known, the model counts at once.
    t->setFilter("City = 'Leeds'");
    QCOMPARE(model.rowCount(), TableModel::PageRows);
    model.ensureCounted();
    QCOMPARE(model.rowCount(), Large / 2);
    QVERIFY(model.isCounted());

    // A filter that leaves less than a page is counted by its first page.
    t->setFilter("Odds < 5");
    QCOMPARE(model.rowCount(), 5);
    QVERIFY(model.isCounted());
}

QTEST_GUILESS_MAIN(TstTableCounts)
#include "tst_tablecounts.moc"
