// Moving a prospects database between the file of a directory and a PostgreSQL server.
#include "common/ManualClock.h"
#include "prospects/Database.h"
#include "prospects/DatabaseCopy.h"
#include "prospects/EngineError.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/Table.h"
#include "support/PostgresServer.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Walks the company table in the order of `index` and gives one line of four fields per record.
// Comparing two such lists checks the sort order of both stores as well as the values, including
// how blanks are read.
QStringList companiesInOrder(Database &db, const QString &index) {
    Table t(db, ProspectsSchema::company());
    t.open();
    t.setIndexName(index);
    QStringList out;
    for (t.first(); !t.eof(); t.next())
        out.append(t.field("Company").asString() + u'|' + t.field("OrderOdds").asString() + u'|' +
                   t.field("NextContact").asString() + u'|' + t.field("Value").asString());
    return out;
}

// One "checksum:rows" entry per table, in the order of the schema, so two databases can be
// compared as a whole with a single string. It is worked out from the stored data each time and
// does not depend on what a copy reported.
QByteArray checksums(Database &db) {
    QByteArray all;
    for (const TableSchema &s : ProspectsSchema::tables()) {
        qint64 rows = 0;
        all += DatabaseCopy::checksum(db, s, &rows) + ':' + QByteArray::number(rows) + ' ';
    }
    return all;
}

// Posts a new contact and returns the number it was given. This leaves a record behind, so
// checksums have to be compared before it is called.
qint64 newContactIndex(Database &db) {
    Table contact(db, ProspectsSchema::contact());
    contact.open();
    contact.insert();
    contact.field("Company").setAsString("New");
    contact.post();
    return contact.field("Index").asInteger();
}

} // namespace

// Copies prospects databases between a directory and a PostgreSQL server and compares both sides
// by checksum, row count and index order. One test goes to the server and back again; the other
// checks when a target may be written to at all. The server is shared by the tests, but each copy
// to it gets a database of its own from createDatabase().
class TstDatabaseCopy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTripKeepsEveryRecord();
    void targetWithRecordsIsRefused_data();
    void targetWithRecordsIsRefused();

private:
    PostgresServer *m_server = nullptr;
    ManualClock m_clock;
};

void TstDatabaseCopy::initTestCase() {
    // Runs once before the other tests, which all call m_server without checking it for null.
    TELVORAN_SHARED_SERVER(m_server);
}

void TstDatabaseCopy::roundTripKeepsEveryRecord() {
    QTemporaryDir first, back;
    Database source(first.path(), m_clock);
    ProspectsSchema::create(source);
    ProspectsSchema::addSampleProspects(source, 300, 5, 3);
    // The closed date and the changed opening time make tables other than the companies differ
    // from a new database, so a copy that left them out would be noticed.
    source.exec("INSERT INTO \"closed_date\" (\"Date\") VALUES ('2026-12-25')");
    source.exec("UPDATE \"office_time\" SET \"StartDay\" = '08:15:00' WHERE \"Index\" = 2");
    // A blank number, a blank date and text that sorts by byte.
    source.exec("INSERT INTO \"company\" (\"Company\", \"PostalCode\") VALUES ('aardvark', '')");
    const QString address = m_server->createDatabase();
    QVERIFY(!address.isEmpty());
    QStringList expectedOrder;
    {
        Database server(address, m_clock);
        // The server database is brand new and no schema is created in it first, so the copy has
        // to make the tables as well.
        const QList<DatabaseCopy::TableResult> results =
            DatabaseCopy(source, server, ProspectsSchema::tables()).run();
        QCOMPARE(results.size(), ProspectsSchema::tables().size());
        for (const DatabaseCopy::TableResult &r : results)
            QVERIFY2(r.matches(), qPrintable(r.table));
        // 300 sample companies and the added "aardvark" make 301.
        QCOMPARE(results.first().targetRows, 301);
        QCOMPARE(checksums(server), checksums(source));
        // Equal checksums do not prove equal sorting. Lower-case "aardvark" goes after capitals
        // when sorted by byte but before them in many language orders, so a server with its own
        // collation would show up here.
        for (const QString &index : {QString(), QStringLiteral("CompanyNX"),
                                     QStringLiteral("ChanceNx"), QStringLiteral("BellingNx")})
            QCOMPARE(companiesInOrder(server, index), companiesInOrder(source, index));
        Database again(back.path(), m_clock);
        for (const DatabaseCopy::TableResult &r :
             DatabaseCopy(server, again, ProspectsSchema::tables()).run())
            QVERIFY2(r.matches(), qPrintable(r.table));
        QCOMPARE(checksums(again), checksums(source));
        // New rows are numbered after the copied ones on both stores.
        const qint64 next = newContactIndex(source);
        QCOMPARE(newContactIndex(server), next);
        QCOMPARE(newContactIndex(again), next);
    }
}

void TstDatabaseCopy::targetWithRecordsIsRefused_data() {
    // SQL run on the target before the copy; empty leaves the target as it was created.
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a company") << "INSERT INTO \"company\" (\"Company\") VALUES ('Kept')" << true;
    QTest::newRow("a closed date")
        << "INSERT INTO \"closed_date\" (\"Date\") VALUES ('2027-01-01')" << true;
    // The office hours a new database is made with are replaced by the source's.
    QTest::newRow("only the seven day rows it was made with") << "" << false;
}

void TstDatabaseCopy::targetWithRecordsIsRefused() {
    QFETCH(QString, held);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    Database source(dir.path(), m_clock);
    ProspectsSchema::create(source);
    ProspectsSchema::addSampleProspects(source, 20, 2, 1);
    // Makes the source's office hours differ from a new database's, so the accepted case shows
    // that the target's day rows were really replaced.
    source.exec("UPDATE \"office_time\" SET \"StartDay\" = '07:00:00' WHERE \"Index\" = 3");
    Database target(m_server->createDatabase(), m_clock);
    ProspectsSchema::create(target);
    if (!held.isEmpty())
        target.exec(held);
    // Taken after the extra record is in, as the state a refused copy must leave behind.
    const QByteArray before = checksums(target);
    try {
        DatabaseCopy(source, target, ProspectsSchema::tables()).run();
        // Reached only when the copy did not throw, so a row that expects a refusal fails here.
        QVERIFY(!refused);
        QCOMPARE(checksums(target), checksums(source));
    } catch (const EngineError &e) {
        QVERIFY2(refused, e.what());
        QVERIFY(e.message().contains("already holds records"));
        // A refusal must come before anything is changed, or undo what was: the target still has
        // exactly its earlier contents.
        QCOMPARE(checksums(target), before);
    }
}

QTEST_GUILESS_MAIN(TstDatabaseCopy)
#include "tst_databasecopy.moc"
