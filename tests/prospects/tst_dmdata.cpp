#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "prospects/CallHistory.h"
#include "prospects/CsvImport.h"
#include "prospects/Database.h"
#include "prospects/EngineError.h"
#include "prospects/HistoryRefreshTarget.h"
#include "prospects/InternationalNumber.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Stands in for the prospects window: posts the refresh to itself like a window message.
class FakeWindow final : public QObject, public HistoryRefreshTarget {
public:
    bool historyRefreshPending() const override { return m_pending; }
    void setHistoryRefreshPending(bool pending) override { m_pending = pending; }
    // Queued, so the refresh runs only when events are processed: posted counts the requests and
    // refreshes those carried out. The pending flag is cleared here on delivery but not set;
    // setting it is up to the caller.
    void postHistoryRefresh() override {
        ++posted;
        QMetaObject::invokeMethod(
            this,
            [this] {
                ++refreshes;
                m_pending = false;
            },
            Qt::QueuedConnection);
    }
    int posted = 0;
    int refreshes = 0;

private:
    bool m_pending = false;
};

// Which import field fills each named table field; the others are not filled.
CsvImportMapping importMapping(std::initializer_list<std::pair<const char *, int>> numbers) {
    CsvImportMapping mapping;
    for (const auto &[name, number] : numbers) {
        // The position of the name in tableFields() is the position in numbers. The comparison is
        // case-sensitive, and a name that is not found changes nothing and gives no error.
        for (int i = 0; i < CsvImportMapping::Count; ++i) {
            if (qstrcmp(CsvImportMapping::tableFields()[size_t(i)], name) == 0)
                mapping.numbers[size_t(i)] = number;
        }
    }
    return mapping;
}

// The order of the members matters: they are destroyed from the last to the first, so dm goes
// before the database it refers to, and db before the clock and the folder.
struct DataFixture {
    QTemporaryDir dir;
    ManualClock clock;
    ScriptedPrompts prompts;
    QString location;
    QString problem;
    bool absent = false;
    std::unique_ptr<Database> db;
    std::unique_ptr<TDMData> dm;

    DataFixture() {
        // An empty location ends the construction with db and dm still null, so a test may use
        // them only once it knows that there is a database.
        location = TestDatabase::newLocation(dir.path(), &problem, &absent);
        if (location.isEmpty())
            return;
        db = std::make_unique<Database>(location, clock);
        ProspectsSchema::create(*db);
        dm = std::make_unique<TDMData>(*db, prompts);
        dm->openTables();
    }

    // Posts through TblData, so the rules for a new company run, including the one that hands it
    // orphan contact rows. The table stays on the new record, which tests rely on when they call
    // edit() right after. The contacts are dated from 1 January 2026, one day apart.
    void addCompany(const QString &company, const QString &postal, int contacts = 0) {
        Table &t = dm->TblData();
        t.insert();
        t.field("Company").setAsString(company);
        t.field("PostalCode").setAsString(postal);
        t.post();
        for (int i = 0; i < contacts; ++i)
            addContact(company, postal, QDate(2026, 1, 1 + i));
    }

    // Written by SQL and not through TblContact, so the row gets exactly the key given here, also
    // an empty one or one that no company has.
    void addContact(const QString &company, const QString &postal, const QDate &date) {
        db->exec("INSERT INTO contact (\"Company\", \"PostalCode\", \"ContactDate\", \"Remarks\") "
                 "VALUES (?, ?, ?, 'r')",
                 {company, postal, date.toString(Qt::ISODate)});
    }

    // Counts on a table of its own, which leaves the cursor and range of TblContact alone. The
    // index is chosen before the range, because the range values apply to the index's leading
    // fields; equal ends leave just the rows with this key.
    int contactsOf(const QString &company, const QString &postal) {
        Table probe(*db, ProspectsSchema::contact());
        probe.open();
        probe.setIndexFieldNames(ProspectsSchema::contactOrder());
        probe.setRange({company, postal}, {company, postal});
        return int(probe.recordCount());
    }
};

} // namespace

class TstDMData : public QObject {
    Q_OBJECT
private slots:
    void schemaAsDelivered();
    void telephoneRule_data();
    void telephoneRule();
    void internationalKey_data();
    void internationalKey();
    void importWorksNumbersOutAhead_data();
    void importWorksNumbersOutAhead();
    void homeRegionReadsEveryNumberAgain();
    void olderDatabaseGetsTheNewFields();
    void historyRemarksFitTheirField();
    void callerIdFindsDigitsOnTelNx();
    void changedKeyMovesContactRows();
    void unchangedKeyTouchesNoContactRow();
    void newCompanyTakesOrphanContactRows();
    void duplicateKeyLeavesContactRowsWithTheirCompany();
    void importedDuplicatesGoBackAlone();
    void importedKeysTakenBeforeOrInTheBatch();
    void newContactRowCarriesCompany();
    void timeRowsCannotBeAddedOrRemoved();
    void checkTableAccessKindOtherThanOne();
    void checkTableAccessSilentRetriesThenQuestion_data();
    void checkTableAccessSilentRetriesThenQuestion();
    void checkTableAccessSucceedsWhenHolderLetsGo();
    void confirmErrorMessage();
    void scrollsCoalesceIntoOneRefresh();
    void noRefreshBeforeWindowExists();
    void sampleProspects();
    void sampleNumbersAreRealNumbers();
    void regionChangeReadsEveryNumberAgain();
};

void TstDMData::schemaAsDelivered() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    const TableSchema c = fx.dm->TblData().schema();
    // Fields 0 to 30 are the 31 delivered ones, and TelE164 at position 31 makes 32.
    QCOMPARE(c.fields.size(), 32);
    QCOMPARE(c.fields.first().name, "Company");
    QCOMPARE(c.fields[30].name, "QueCaller");
    // The international key follows the delivered fields, hidden from field lists.
    QCOMPARE(c.fields.last().name, "TelE164");
    QVERIFY(c.fields.last().hidden);
    QCOMPARE(c.fields[8].name, "NextContact");
    QVERIFY(c.fields[8].hidden);
    QCOMPARE(c.fields[0].displayWidth, 33);
    QCOMPARE(c.indexes.size(), 14);
    QCOMPARE(c.index("BellingNx")->fields, (QStringList{"SalesPerson", "NextContact"}));
    QCOMPARE(fx.dm->TblContact().indexFields(), ProspectsSchema::contactOrder());
    Table &time = fx.dm->TblTime();
    // Seven rows, with Sunday first. Its FinishDay is null and not midnight, and that is how a
    // closed day is told from one with hours.
    QCOMPARE(time.recordCount(), 7);
    time.first();
    QCOMPARE(time.field("Day").asString(), "Sun");
    QVERIFY(time.field("FinishDay").isNull()); // closed all day
    time.next();
    QCOMPARE(time.field("StartDay").asTime(), QTime(9, 0));
    QCOMPARE(time.field("FinishDay").asTime(), QTime(17, 30));
    fx.dm->closeTables();
    QVERIFY(!fx.dm->TblData().isOpen() && !fx.dm->TblContact().isOpen());
    fx.dm->closeTables(); // each only if open
}

// The expected values assume that TelIndex held 999 before, which telephoneRule sets up. Empty
// text and a single space leave it alone, while longer text replaces it, even with nothing when it
// has no digits.
void TstDMData::telephoneRule_data() {
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("telIndex");
    QTest::newRow("brackets, spaces, hyphens") << "(01632) 960-123"
                                               << "01632960123";
    QTest::newRow("leading plus") << "+44 1632 960123"
                                  << "441632960123";
    QTest::newRow("no digits") << "ask reception"
                               << "";
    QTest::newRow("emptied keeps old") << ""
                                       << "999";
    QTest::newRow("one space keeps old") << " "
                                         << "999";
    QTest::newRow("two spaces clear") << "  "
                                      << "";
    QTest::newRow("single digit") << "7"
                                  << "7";
    QTest::newRow("non-ASCII digits dropped") << "٣12"
                                              << "12";
}

void TstDMData::telephoneRule() {
    QFETCH(QString, tel);
    QFETCH(QString, telIndex);
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1");
    Table &t = fx.dm->TblData();
    t.edit();
    // The first assignment gives TelIndex a value to keep or to lose. Both happen in one edit, so
    // the second must not depend on a post in between.
    t.field("Tel").setAsString("999");
    t.field("Tel").setAsString(tel);
    QCOMPARE(t.field("TelIndex").asString(), telIndex);
    t.post();
    // Checked again after the post, which must neither work the index out anew nor clear it.
    QCOMPARE(t.field("TelIndex").asString(), telIndex);
}

// Three ways of writing one number must end in the same key: the leading 0, +44 and 0044 all
// become +44. Text that gives no valid number clears the key, unlike empty text or one space,
// which keep the old one. So "7" has a TelIndex but no TelE164.
void TstDMData::internationalKey_data() {
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("telE164");
    const QString leeds = "+441134960000";
    QTest::newRow("national form") << "GB"
                                   << "(0113) 496-0000" << leeds;
    QTest::newRow("with the country code") << "GB"
                                           << "+44 113 496 0000" << leeds;
    QTest::newRow("with the international prefix") << "GB"
                                                   << "0044 113 496 0000" << leeds;
    QTest::newRow("no number") << "GB"
                               << "ask reception"
                               << "";
    QTest::newRow("too short to be one") << "GB"
                                         << "7"
                                         << "";
    QTest::newRow("emptied keeps old") << "GB"
                                       << "" << leeds;
    QTest::newRow("one space keeps old") << "GB"
                                         << " " << leeds;
    QTest::newRow("another region's national form") << "GB"
                                                    << "(617) 555-0123"
                                                    << "";
    QTest::newRow("read in the home region") << "US"
                                             << "(617) 555-0123"
                                             << "+16175550123";
}

void TstDMData::internationalKey() {
    QFETCH(QString, region);
    QFETCH(QString, tel);
    QFETCH(QString, telE164);
    DataFixture fx;
    // The region comes before the numbers, because a national form can only be read within a
    // region: (617) 555-0123 gives a key in US and none in GB.
    fx.dm->setHomeRegion(region);
    fx.addCompany("Acme", "LS1");
    Table &t = fx.dm->TblData();
    t.edit();
    t.field("Tel").setAsString("0113 496 0000");
    t.field("Tel").setAsString(tel);
    t.post();
    QCOMPARE(t.field("TelE164").asString(), telE164);
    // An empty key is not looked up, since it names no number to find.
    if (!telE164.isEmpty()) {
        t.setIndexName("TelE164Nx");
        QVERIFY(t.findKey({telE164}));
    }
}

// The forms an import works out ahead of its lines are the ones the rule gives, also where a
// batch is done again.
void TstDMData::importWorksNumbersOutAhead_data() {
    QTest::addColumn<bool>("duplicates");
    QTest::newRow("every line new") << false;
    QTest::newRow("duplicates among them") << true;
}

void TstDMData::importWorksNumbersOutAhead() {
    QFETCH(bool, duplicates);
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.dm->setHomeRegion("GB");
    const CsvImportMapping mapping = importMapping({{"Company", 1}, {"PostalCode", 2}, {"Tel", 3}});
    // Two full stretches of look-ahead and 50 lines of a third, so the passage from one to the
    // next and an incomplete last one are both covered.
    const int lines = 2 * CsvImport::LookAheadLines + 50;
    QHash<QString, QString> telOf;
    QByteArray data;
    for (int i = 0; i < lines; ++i) {
        const QString tel = i % 4 == 0   ? QStringLiteral("(0113) 496 %1").arg(i, 4, 10, QChar('0'))
                            : i % 4 == 1 ? QStringLiteral("+1 617 555 %1").arg(i, 4, 10, QChar('0'))
                            : i % 4 == 2 ? QStringLiteral("ask for %1").arg(i)
                                         : QStringLiteral("01904 %1").arg(100000 + i);
        const QString company =
            duplicates && i % 100 == 99 ? QStringLiteral("C0") : QStringLiteral("C%1").arg(i);
        // The first line with a key is the one that stays, so a later number for C0 must not
        // replace the expected one.
        if (!telOf.contains(company))
            telOf.insert(company, tel);
        data += (company + QStringLiteral(",P,") + tel + QStringLiteral("\r\n")).toUtf8();
    }
    CsvImport import(fx.dm->TblData(), fx.prompts);
    const CsvImport::Result r = import.run(data, mapping, [&fx](const CsvImport::Step &) {
        fx.clock.advance(1);
        return true;
    });
    QCOMPARE(r.imported, int(telOf.size()));
    // A plain query reads what was stored, independent of the table that the import worked on.
    QSqlQuery q(fx.db->connection());
    QVERIFY(q.exec("SELECT \"Company\", \"Tel\", \"TelE164\" FROM company"));
    int checked = 0;
    while (q.next()) {
        const QString company = q.value(0).toString();
        QCOMPARE(q.value(1).toString(), telOf.value(company));
        // The expected key is worked out from the text alone, so a number mixed up with that of a
        // neighbouring line shows here.
        QCOMPARE(q.value(2).toString(), InternationalNumber::e164(telOf.value(company), "GB"));
        ++checked;
    }
    // Without this count the test would also pass if the query gave no rows.
    QCOMPARE(checked, int(telOf.size()));
    // The count is held to 0 only where no batch is done again.
    if (!duplicates)
        QCOMPARE(fx.dm->numbersAhead().unexpectedCount(), 0);
}

void TstDMData::homeRegionReadsEveryNumberAgain() {
    DataFixture fx;
    fx.dm->setHomeRegion("GB");
    fx.addCompany("Leeds Ltd", "LS1");
    fx.addCompany("Boston Inc", "MA1");
    fx.addCompany("Kept", "K1");
    Table &t = fx.dm->TblData();
    const auto setTel = [&](const QString &company, const QString &tel) {
        QVERIFY(t.locate({"Company"}, {company}));
        t.edit();
        t.field("Tel").setAsString(tel);
        t.post();
    };
    setTel("Leeds Ltd", "(0113) 496-0000");
    setTel("Boston Inc", "(617) 555-0123");
    // Tel emptied after it was typed: the key stays that of the digits kept.
    setTel("Kept", "+1 617 555 0199");
    setTel("Kept", "");
    // The table is read afresh first, because a change of region rewrites keys in rows it may
    // already hold. "?" stands for a missing company, so that it is not mistaken for an empty key.
    const auto e164Of = [&](const QString &company) {
        t.refresh();
        return t.locate({"Company"}, {company}) ? t.field("TelE164").asString() : "?";
    };
    QCOMPARE(e164Of("Boston Inc"), QString());
    try {
        fx.dm->setHomeRegion("US");
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    // The same texts now read as American: (0113) 496-0000 is no number there and loses its key,
    // while (617) 555-0123 gains one. Kept has no Tel any more, so its key has to come from the
    // digits in TelIndex, 16175550199.
    QCOMPARE(e164Of("Leeds Ltd"), QString());
    QCOMPARE(e164Of("Boston Inc"), "+16175550123");
    QCOMPARE(e164Of("Kept"), "+16175550199");
    // Every desk reads the numbers in the region the database keeps.
    ScriptedPrompts prompts;
    TDMData other(*fx.db, prompts);
    QCOMPARE(other.homeRegion(), "US");
}

void TstDMData::olderDatabaseGetsTheNewFields() {
    QTemporaryDir dir;
    ManualClock clock;
    {
        // Company.DB and Contact.DB as a version before the international key and the typed
        // history rows made them, with the office's region already known.
        Database db(dir.path(), clock);
        TableSchema company = ProspectsSchema::company();
        // The newest field and its index stand last in the schema, so removing the last of each
        // gives the older table. A field appended later to company() must be removed here too.
        company.fields.removeLast();
        company.indexes.removeLast();
        TableSchema contact = ProspectsSchema::contact();
        // The first five fields are the old ones; Length and FileGone, checked below, come after
        // them.
        contact.fields = contact.fields.mid(0, 5);
        db.createTable(company);
        db.createTable(contact);
        // The region is stored beforehand, as the numbers already in the table cannot be turned
        // into international keys without it.
        db.createTable(ProspectsSchema::homeRegion());
        db.exec("INSERT INTO home_region (Region) VALUES ('GB')");
        db.exec("INSERT INTO company (Company, PostalCode, Tel, TelIndex) VALUES "
                "('Typed', 'A', '(0113) 496-0000', '01134960000'), "
                "('Digits only', 'B', '', '01134960001')");
        db.exec("INSERT INTO contact (Company, PostalCode, ContactDate, Remarks) VALUES "
                "('Typed', 'A', '2026-01-02', 'old')");
    }
    Database db(dir.path(), clock);
    // Run on tables that exist, this adds what they lack and keeps their rows.
    ProspectsSchema::create(db);
    ScriptedPrompts prompts;
    TDMData dm(db, prompts);
    dm.openTables();
    Table &t = dm.TblData();
    t.setIndexName("TelE164Nx");
    // The first key comes from Tel. The second record has an empty Tel, so its key can only come
    // from TelIndex.
    QVERIFY(t.findKey({"+441134960000"}));
    QCOMPARE(t.field("Company").asString(), "Typed");
    QVERIFY(t.findKey({"+441134960001"}));
    QCOMPARE(t.field("Company").asString(), "Digits only");
    Table &c = dm.TblContact();
    c.first();
    QCOMPARE(c.field("Remarks").asString(), "old");
    // A row from before the new fields has no length and reads as a file that is still there.
    QVERIFY(c.field("Length").isNull());
    QVERIFY(!c.field("FileGone").asBoolean());
    dm.closeTables();
}

void TstDMData::historyRemarksFitTheirField() {
    const QTime at(9, 5);
    // For a conversation the number is in seconds and is shown as minutes and seconds without
    // hours: 3725 = 62 * 60 + 5, so 62:05. For a fax the same argument is the number of pages.
    QCOMPARE(CallHistory::remarks(CallHistory::Kind::Recording, at, "/x/Rec1.wav", 3725, false),
             "09:05 Recorded conversation 62:05 Rec1.wav");
    QCOMPARE(CallHistory::remarks(CallHistory::Kind::Fax, at, "/x/1.fax", 2, false),
             "09:05 Fax of 2 pages 1.fax");
    // A name too long for the field is cut; the mark of a gone file is always there.
    const QString longName = "/x/" + QString(300, u'n') + ".wav";
    const QString kept = CallHistory::remarks(CallHistory::Kind::Message, at, longName, 4, false);
    QCOMPARE(kept.size(), 255);
    // The mark " (file gone)" takes 12 of the 255 characters, so the name is cut that much shorter
    // and the mark stays whole.
    const QString gone = CallHistory::remarks(CallHistory::Kind::Message, at, longName, 4, true);
    QCOMPARE(gone.size(), 255);
    QVERIFY(gone.endsWith("n (file gone)"));
    // Such a row is stored whole: its path in File, its remarks within Remarks' size.
    DataFixture fx;
    fx.addCompany("Acme", "LS1");
    CallHistory history(*fx.dm);
    // The row is tied to the company by its rowId, here that of Acme, which is still the current
    // record after addCompany.
    QVERIFY(
        history.add(fx.dm->TblData().rowId(),
                    {CallHistory::Kind::Message, QDateTime(QDate(2026, 12, 21), at), longName, 4}));
    QVERIFY(!history.add(987654, {CallHistory::Kind::Fax, {}, "/x/1.fax", 1})); // no such record
    // The row is found by its path alone. Its remarks are then written anew, which must give the
    // same text as remarks() gives with the mark.
    history.fileDeleted(longName);
    Table &contact = fx.dm->TblContact();
    // The history wrote the row, so the table is read again before the search.
    contact.refresh();
    QVERIFY(contact.locate({"File"}, {longName}));
    QCOMPARE(contact.field("Remarks").asString(), gone);
    QVERIFY(contact.field("FileGone").asBoolean());
}

void TstDMData::callerIdFindsDigitsOnTelNx() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1");
    fx.addCompany("Bolt", "LS2");
    Table &t = fx.dm->TblData();
    // Bolt was added last and is the current record, so the number goes to Bolt and not to Acme.
    t.edit();
    t.field("Tel").setAsString("(0113) 496-0000");
    t.post();
    // The index in use is kept and set again after the search, because a lookup by number must not
    // leave the user's list in another order.
    const QString saved = t.indexName();
    t.setIndexName("TelNx");
    QVERIFY(t.findKey({"01134960000"}));
    QCOMPARE(t.field("Company").asString(), "Bolt");
    // Only the whole run of digits matches; the area code by itself finds nobody.
    QVERIFY(!t.findKey({"0113"}));
    t.setIndexName(saved);
    QCOMPARE(t.indexName(), QString());
}

void TstDMData::changedKeyMovesContactRows() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1", 3);
    fx.addCompany("Acme", "LS9", 2); // same name, other postal code
    Table &t = fx.dm->TblData();
    QVERIFY(t.findKey({"Acme", "LS1"}));
    t.edit();
    t.field("PostalCode").setAsString("LS2");
    t.post();
    QVERIFY(fx.dm->keyChanged());
    // Contact rows follow the pair of Company and PostalCode. The three rows of LS1 move to LS2,
    // while those of LS9 stay although the name is the same.
    QCOMPARE(fx.contactsOf("Acme", "LS1"), 0);
    QCOMPARE(fx.contactsOf("Acme", "LS2"), 3);
    QCOMPARE(fx.contactsOf("Acme", "LS9"), 2);
    // Views must be enabled again once the rows have been moved, or the contact list would stay
    // frozen.
    QVERIFY(!fx.dm->TblContact().viewsDisabled());
}

void TstDMData::unchangedKeyTouchesNoContactRow() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1", 2);
    // A contact row whose key only differs in case is another company's.
    fx.addContact("ACME", "LS1", QDate(2026, 2, 2));
    Table &t = fx.dm->TblData();
    t.first();
    t.edit();
    t.field("City").setAsString("Leeds");
    t.post();
    QVERIFY(!fx.dm->keyChanged());
    QCOMPARE(fx.contactsOf("Acme", "LS1"), 2);
    // Now the key does change, and the move must match upper and lower case exactly: the two rows
    // of Acme go along and the one of ACME stays.
    t.edit();
    t.field("Company").setAsString("Acme Ltd");
    t.post();
    QCOMPARE(fx.contactsOf("Acme Ltd", "LS1"), 2);
    QCOMPARE(fx.contactsOf("ACME", "LS1"), 1);
}

void TstDMData::newCompanyTakesOrphanContactRows() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    // An empty Company and PostalCode make a contact row an orphan. The next new company takes all
    // such rows, here both.
    fx.addContact("", "", QDate(2026, 3, 1));
    fx.addContact("", "", QDate(2026, 3, 2));
    fx.addCompany("Fresh", "YO1");
    QCOMPARE(fx.contactsOf("", ""), 0);
    QCOMPARE(fx.contactsOf("Fresh", "YO1"), 2);
}

// An import's batch with duplicates in it, the first after orphan contact rows were given to
// it: each duplicate goes back alone (on a server the batch is done again record by record),
// every other line is in exactly once, and the orphans belong to the first new company.
void TstDMData::importedDuplicatesGoBackAlone() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1");
    // The orphans are written after Acme was added, otherwise Acme would have taken them and none
    // would be left for the import.
    fx.addContact("", "", QDate(2026, 3, 1));
    fx.addContact("", "", QDate(2026, 3, 2));
    const CsvImportMapping mapping = importMapping({{"Company", 1}, {"PostalCode", 2}});
    // Lines 100 ms apart: batches of three, the second duplicate spoils the first batch; the
    // last duplicate comes once batches are replayable again.
    QByteArray data = "Acme,LS1\r\nBolt,LS2\r\nAcme,LS1\r\n";
    // At 100 ms a line these lines let CarefulMs pass on the clock, which is what brings the
    // import back to replayable batches.
    const int fillers = int(CsvImport::CarefulMs / 100);
    for (int i = 0; i < fillers; ++i)
        data += "F" + QByteArray::number(i) + ",P\r\n";
    data += "Acme,LS1\r\nDunn,LS4\r\n";
    CsvImport import(fx.dm->TblData(), fx.prompts);
    const CsvImport::Result r = import.run(data, mapping, [&fx](const CsvImport::Step &) {
        fx.clock.advance(100);
        return true;
    });
    // Three lines before the fillers and two after them make fillers + 5. Three of these are Acme
    // and are refused, which leaves the fillers with Bolt and Dunn. The table holds one row more,
    // the Acme from before.
    QCOMPARE(r.lines, fillers + 5);
    QCOMPARE(r.imported, fillers + 2);
    QVERIFY(r.recordError);
    // Going back and doing a batch again must not leave a transaction open.
    QVERIFY(!fx.db->inTransaction());
    Table check(*fx.db, ProspectsSchema::company());
    check.open();
    QCOMPARE(check.recordCount(), fillers + 3);
    for (const char *name : {"Bolt", "F0", "Dunn"})
        QVERIFY2(check.locate({"Company"}, {QString::fromLatin1(name)}), name);
    QCOMPARE(fx.contactsOf("", ""), 0);
    // The refused Acme had taken the orphans first. Its return must free them again, so that Bolt,
    // the first company really added, gets both.
    QCOMPARE(fx.contactsOf("Bolt", "LS2"), 2);
    QCOMPARE(fx.contactsOf("Acme", "LS1"), 0);
}

// Records whose key a record already holds, or one earlier in the same batch, are left out and
// reported, the first of each key kept with its own fields, as one by one (on a server the
// batch's records are written together).
void TstDMData::importedKeysTakenBeforeOrInTheBatch() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1");
    const CsvImportMapping mapping =
        importMapping({{"Company", 1}, {"PostalCode", 2}, {"City", 3}});
    const QByteArray data = "Acme,LS1,Again\r\nBolt,LS2,First\r\nCole,LS3,Own\r\n"
                            "Bolt,LS2,Second\r\nAcme,LS9,Other\r\nDunn,LS4,\r\n";
    CsvImport import(fx.dm->TblData(), fx.prompts);
    const CsvImport::Result r = import.run(data, mapping, {});
    QCOMPARE(r.lines, 6);
    QCOMPARE(r.imported, 4);
    QVERIFY(r.recordError);
    QVERIFY(!fx.db->inTransaction());
    Table check(*fx.db, ProspectsSchema::company());
    check.open();
    QCOMPARE(check.recordCount(), 5);
    const QList<std::pair<QStringList, QString>> expected{{{"Acme", "LS1"}, ""},
                                                          {{"Bolt", "LS2"}, "First"},
                                                          {{"Cole", "LS3"}, "Own"},
                                                          {{"Acme", "LS9"}, "Other"},
                                                          {{"Dunn", "LS4"}, ""}};
    for (const auto &[key, city] : expected) {
        QVERIFY2(check.locate({"Company", "PostalCode"}, {key[0], key[1]}),
                 qPrintable(key.join(' ')));
        QCOMPARE(check.field("City").asString(), city);
    }
    // A field a record leaves blank holds the blank, as its column's default would.
    QSqlQuery q(fx.db->connection());
    QVERIFY(q.exec("SELECT COUNT(*) FROM company WHERE \"City\" IS NULL OR \"Tel\" IS NULL"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TstDMData::duplicateKeyLeavesContactRowsWithTheirCompany() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1", 3);
    fx.addCompany("Bolt", "LS2", 2);
    Table &t = fx.dm->TblData();
    QVERIFY(t.findKey({"Bolt", "LS2"}));
    t.edit();
    t.field("Company").setAsString("Acme");
    t.field("PostalCode").setAsString("LS1");
    try {
        t.post();
        QFAIL("duplicate key posted");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), int(EngineError::KeyViolation));
    }
    // A failed post keeps the record in edit with the values typed. Company is therefore still
    // Acme below, and changing the postal code alone gives the key Acme, LS3.
    QCOMPARE(t.state(), Table::State::Edit);
    // Bolt's rows were re-keyed before the company's write failed: all of that went back.
    QCOMPARE(fx.contactsOf("Bolt", "LS2"), 2);
    QCOMPARE(fx.contactsOf("Acme", "LS1"), 3);
    QVERIFY(!fx.dm->TblContact().viewsDisabled());
    // Fixing the key and posting again moves Bolt's rows, and only those.
    t.field("PostalCode").setAsString("LS3");
    t.post();
    QCOMPARE(fx.contactsOf("Acme", "LS3"), 2);
    QCOMPARE(fx.contactsOf("Acme", "LS1"), 3);
    QCOMPARE(fx.contactsOf("Bolt", "LS2"), 0);
}

void TstDMData::newContactRowCarriesCompany() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1");
    Table &c = fx.dm->TblContact();
    // The key of the current company is filled in at insert, before anything is typed; date and
    // remarks stay blank.
    c.insert();
    QCOMPARE(c.field("Company").asString(), "Acme");
    QCOMPARE(c.field("PostalCode").asString(), "LS1");
    QVERIFY(c.field("ContactDate").isNull());
    QVERIFY(c.field("Remarks").isNull());
    c.field("Remarks").setAsString("called");
    c.post();
    // Index is given by the database and is there to read right after the post.
    QVERIFY(c.field("Index").asInteger() > 0);
    QCOMPARE(fx.contactsOf("Acme", "LS1"), 1);
}

void TstDMData::timeRowsCannotBeAddedOrRemoved() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    Table &time = fx.dm->TblTime();
    // Both changes are refused with Abort, which ends the action without a message: the prompts
    // stay empty below.
    QVERIFY_THROWS_EXCEPTION(Abort, time.insert());
    QCOMPARE(time.state(), Table::State::Browse);
    // Moves to an existing row first, so that the refusal concerns a record that could otherwise
    // be deleted.
    QVERIFY(time.findKey({3}));
    QVERIFY_THROWS_EXCEPTION(Abort, time.deleteRecord());
    QCOMPARE(time.recordCount(), 7);
    QVERIFY(fx.prompts.shown().isEmpty());
    // The times themselves can be edited.
    time.edit();
    time.field("StartDay").setAsString("08:30");
    time.post();
    QCOMPARE(time.field("StartDay").asTime(), QTime(8, 30));
}

void TstDMData::checkTableAccessKindOtherThanOne() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1");
    // For a kind other than 1 the answer is yes without an attempt to lock, so the record stays in
    // browse. Kind 1 puts it in edit when it succeeds.
    QVERIFY(fx.dm->CheckTableAccess(2));
    QVERIFY(fx.dm->CheckTableAccess(0));
    QCOMPARE(fx.dm->TblData().state(), Table::State::Browse);
}

void TstDMData::checkTableAccessSilentRetriesThenQuestion_data() {
    QTest::addColumn<QList<UserPrompts::Answer>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("attempts");
    using A = UserPrompts::Answer;
    // 150 silent attempts and one more, whose failure brings the question, make 151. OK starts the
    // same round again, so a cancel at the second question comes after 2 * 151 = 302.
    QTest::newRow("cancel at the first question") << QList<A>{A::Cancel} << 1 << 151;
    QTest::newRow("OK gives another 150 silent attempts") << QList<A>{A::Ok, A::Cancel} << 2 << 302;
}

void TstDMData::checkTableAccessSilentRetriesThenQuestion() {
    QFETCH(QList<UserPrompts::Answer>, answers);
    QFETCH(int, questions);
    QFETCH(int, attempts);
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1");
    // A second Database on the same location plays the other user. Its table stays in edit for the
    // whole test, so no attempt can succeed.
    Database otherCopy(fx.location, fx.clock);
    Table held(otherCopy, ProspectsSchema::company());
    held.open();
    held.edit();
    for (UserPrompts::Answer a : answers)
        fx.prompts.queueAnswer(a);
    QVERIFY(!fx.dm->CheckTableAccess(1));
    QCOMPARE(fx.dm->lastAccessAttempts(), attempts);
    QCOMPARE(fx.prompts.shown().size(), questions);
    for (const ScriptedPrompts::Shown &s : fx.prompts.shown()) {
        QCOMPARE(s.kind, "okcancel");
        // The holder is named: the embedded store knows its machine.
        QCOMPARE(s.text, " Record locked by another user. User: " + QSysInfo::machineHostName() +
                             ".   Retry? ");
    }
    // After the cancel neither the busy sign nor an edit may be left behind.
    QVERIFY(!fx.prompts.busy());
    QCOMPARE(fx.dm->TblData().state(), Table::State::Browse);
}

void TstDMData::checkTableAccessSucceedsWhenHolderLetsGo() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1");
    // The table is declared after its database and so is destroyed before it.
    auto otherCopy = std::make_unique<Database>(fx.location, fx.clock);
    auto held = std::make_unique<Table>(*otherCopy, ProspectsSchema::company());
    held->open();
    held->edit();
    // The other copy lets go while pending messages run between attempts.
    int ticks = 0;
    // Each tick sets up the next with a zero timer, so the ticks advance only while
    // CheckTableAccess processes events. The 40th releases the record and sets up no other, so
    // none is left to call the function once it has gone.
    std::function<void()> tick = [&] {
        if (++ticks == 40)
            held->cancel();
        else
            QTimer::singleShot(0, tick);
    };
    QTimer::singleShot(0, tick);
    QVERIFY(fx.dm->CheckTableAccess(1));
    // More than one attempt shows that the record was really held; at most 150 shows that it came
    // free within the silent attempts, before a question was due.
    QVERIFY(fx.dm->lastAccessAttempts() > 1);
    QVERIFY(fx.dm->lastAccessAttempts() <= 150);
    QVERIFY(fx.prompts.shown().isEmpty());
    QCOMPARE(fx.dm->TblData().state(), Table::State::Edit);
    // The key from before the edit is noted as the edit begins; the move of the contact rows needs
    // it later.
    QCOMPARE(fx.dm->previousCompany(), "Acme");
}

void TstDMData::confirmErrorMessage() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.prompts.queueAnswer(UserPrompts::Answer::Ok);
    const EngineError e(
        QList<EngineError::Entry>{{9729, "Key violation."}, {0, "Table: Company.DB"}});
    // The text is one space, then each entry with a space after it, then the question. The two
    // spaces the question starts with thus become three after Company.DB. The code 9729 is not
    // shown.
    QCOMPARE(fx.dm->ShowDBEConfirmError("  Retry? ", e), UserPrompts::Answer::Ok);
    QCOMPARE(fx.prompts.shown().first().text, " Key violation. Table: Company.DB   Retry? ");
}

void TstDMData::scrollsCoalesceIntoOneRefresh() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    // Twelve records leave room for one real move at the end: first() and ten steps reach C10, and
    // the step after the refresh goes to C11.
    for (int i = 0; i < 12; ++i)
        fx.addCompany(QStringLiteral("C%1").arg(i, 2, 10, QChar('0')), "X");
    FakeWindow window;
    fx.dm->setProspectsWindow(&window);
    Table &t = fx.dm->TblData();
    t.first();
    for (int i = 0; i < 10; ++i)
        t.next();
    // The first move posts the refresh and marks it as pending; the others see the mark and post
    // nothing. Events must not run before this line, as the refresh would clear the mark.
    QCOMPARE(window.posted, 1);
    QCoreApplication::processEvents();
    QCOMPARE(window.refreshes, 1);
    t.next(); // a move after the refresh asks again
    QCoreApplication::processEvents();
    QCOMPARE(window.refreshes, 2);
}

void TstDMData::noRefreshBeforeWindowExists() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.addCompany("Acme", "LS1");
    fx.dm->TblData().first();
    FakeWindow window;
    // A move made before the window was set is forgotten and not delivered later.
    fx.dm->setProspectsWindow(&window);
    QCoreApplication::processEvents();
    QCOMPARE(window.posted, 0);
}

void TstDMData::sampleProspects() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    ProspectsSchema::addSampleProspects(*fx.db, 50, 7, 3);
    Table &t = fx.dm->TblData();
    // The samples went straight into the database, so the open table has to read them before it
    // counts.
    t.refresh();
    QCOMPARE(t.recordCount(), 50);
    t.first();
    // The samples pass by the field rule that fills TelIndex on typing, so the stored digits are
    // compared with that rule. The first sample must have a number that gives an index.
    QCOMPARE(t.field("TelIndex").asString(), *TDMData::telIndexFor(t.field("Tel").asString()));
    QVERIFY(fx.dm->TblContact().recordCount() > 0);
}

// The generated companies' numbers are valid British numbers, each its own, so a lookup of
// "+44 161 496 0000" finds one on a first-run profile.
void TstDMData::sampleNumbersAreRealNumbers() {
    QSet<QString> seen;
    for (int n = 0; n < 14000; ++n) {
        const QString e164 =
            InternationalNumber::e164(ProspectsSchema::sampleTelephone(n, 0, 0), "GB");
        QVERIFY2(e164.startsWith("+44"), qPrintable(ProspectsSchema::sampleTelephone(n, 0, 0)));
        seen.insert(e164);
    }
    QCOMPARE(seen.size(), 14000);
    QCOMPARE(ProspectsSchema::sampleTelephone(9, 0, 0), "0161 496 0000");
}

// A new home region reads every company's number again, and says how far it has got.
void TstDMData::regionChangeReadsEveryNumberAgain() {
    DataFixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    fx.dm->setHomeRegion("US");
    ProspectsSchema::addSampleProspects(*fx.db, 4500, 7, 0);
    const auto keyed = [&] {
        QSqlQuery q(fx.db->connection());
        q.exec("SELECT COUNT(*) FROM \"company\" WHERE \"TelE164\" LIKE '+44%'");
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    QCOMPARE(keyed(), 0); // British numbers are no American ones
    QList<std::pair<qint64, qint64>> told;
    fx.dm->setHomeRegion("GB", [&](qint64 done, qint64 total) { told.append({done, total}); });
    QCOMPARE(keyed(), 4500);
    QCOMPARE(told.first(), (std::pair<qint64, qint64>{0, 4500}));
    QCOMPARE(told.last(), (std::pair<qint64, qint64>{4500, 4500}));
    QVERIFY(told.size() >= 4);
    for (qsizetype i = 1; i < told.size(); ++i)
        QVERIFY(told[i].first >= told[i - 1].first);
}

QTEST_GUILESS_MAIN(TstDMData)
#include "tst_dmdata.moc"
