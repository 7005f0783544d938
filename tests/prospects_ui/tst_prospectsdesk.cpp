#include "support/DataModuleFixture.h"

#include "common/DateFormats.h"
#include "prospects/ProspectsDesk.h"

#include <QDir>
#include <QSqlQuery>

// The prospects window's logic: search orders, the search box, history refresh, bookmark,
// quick view and the lead operations.
class TestProspectsDesk : public QObject {
    Q_OBJECT

    struct Setup {
        // The fixture must stay declared above the desk: members are built in this order and
        // destroyed in reverse, and the desk takes the fixture's data, prompts and clock.
        DataModuleFixture f;
        ProspectsDesk desk{*f.data, f.prompts, f.clock};
        Setup() {
            // Acme appears twice with different postal codes, so a test that looks at the company
            // name alone can't tell the two apart. Crane and Bolt have no next contact date, and
            // AB1, EF3 and GH4 are marked.
            f.addCompanies({{"Acme", "AB1", "Ann", "05/03/26", true, "Zeta", "York"},
                            {"Bolt", "CD2", "Bob", "", false, "Young", "Bath"},
                            {"Crane", "EF3", "Ann", "", true, "Xu", "Leeds"},
                            {"Dune", "GH4", "Ann", "20/12/26", true, "Walsh", "Ayr"},
                            {"Acme", "ZZ9", "Ann", "01/01/27", false, "Vance", "Hull"}});
            // Runs what the inserts have queued, so a test starts without a history refresh left
            // over from its own setup.
            QCoreApplication::processEvents();
        }
    };

private slots:
    // Qt Test calls this before each test function and each data row. The order is global, and the
    // dates here need day first: 20/12/26 has no valid reading with the month in front.
    void init() { DateFormats::setOrder(DateFormats::Order::DayMonthYear); }

    // Each export and each emptying says what it wrote where; a failed one says only its error.
    void exportSaysWhatItWrote() {
        DataModuleFixture f;
        f.addCompanies({{"Caf\u00e9 M\u00fcller", "BA1"}});
        ProspectsDesk desk(*f.data, f.prompts, f.clock);
        f.company().first();
        QStringList told;
        connect(&desk, &ProspectsDesk::told, [&](const QString &text) { told << text; });
        const QString file = f.dir.filePath("Parlumen.csv");
        desk.setExportFile(file);
        QVERIFY(desk.exportCurrent());
        QVERIFY(desk.exportCurrent());
        QVERIFY(desk.emptyExportFile());
        desk.setExportFile(f.dir.filePath("no/such/Parlumen.csv"));
        QVERIFY(!desk.exportCurrent());
        const QString shown = QDir::toNativeSeparators(file);
        QCOMPARE(told, (QStringList{"Exported Caf\u00e9 M\u00fcller to " + shown + " — 1 line",
                                    "Exported Caf\u00e9 M\u00fcller to " + shown + " — 2 lines",
                                    "Emptied " + shown}));
        QCOMPARE(f.prompts.shown().size(), 1);
    }

    // The five leads are set up without telephone, source or odds, so those rows mainly prove the
    // index and the shown field. The contact and city rows also prove the sorting, since their
    // first record differs from the last one in key order.
    void searchOrders_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("firstCompany");
        QTest::newRow("contact name") << 0 << "ContactNx"
                                      << "Contact"
                                      << "Acme"; // Vance
        QTest::newRow("company") << 1 << "CompanyNX"
                                 << "Company"
                                 << "Acme";
        QTest::newRow("city") << 2 << "CityNx"
                              << "City"
                              << "Dune"; // Ayr
        QTest::newRow("telephone shows Tel") << 5 << "TelNx"
                                             << "Tel"
                                             << "Acme";
        QTest::newRow("lead source shows what it searches") << 8 << "SourceNx"
                                                            << "Source"
                                                            << "Acme";
        QTest::newRow("odds") << 9 << "ChanceNx"
                              << "OrderOdds"
                              << "Acme";
    }
    void searchOrders() {
        QFETCH(int, order);
        QFETCH(QString, index);
        QFETCH(QString, shown);
        QFETCH(QString, firstCompany);
        Setup s;
        // Starts on Dune, so finding the first record of the index afterwards shows that choosing
        // an order also moves the cursor.
        s.f.company().last();
        s.desk.chooseSearchOrder(order);
        QCOMPARE(s.f.company().indexName(), index);
        QCOMPARE(s.desk.searchOrder().shownField, shown);
        QCOMPARE(s.f.company().field("Company").asString(), firstCompany);
    }

    // An index of -1 means no order has been chosen. The table then has no named index, yet the
    // search still has a field to show.
    void beforeAnyChoiceCompanyInPrimaryKeyOrder() {
        Setup s;
        QCOMPARE(s.desk.searchOrderIndex(), -1);
        QCOMPARE(s.desk.searchOrder().shownField, QString("Company"));
        QCOMPARE(s.f.company().indexName(), QString());
    }

    void typingFindsNearestAndHistoryFollowsLatestLast() {
        Setup s;
        // The remarks are added out of date order on purpose: second, first, third. Bolt gets a
        // row of its own so that a count of 3 proves the history is limited to Crane.
        s.f.addContacts("Crane", "EF3", {"03/02/26|second", "01/01/26|first", "09/09/26|third"});
        s.f.addContacts("Bolt", "CD2", {"01/05/26|other"});
        s.desk.chooseSearchOrder(1);
        QVERIFY(s.desk.searchFor("Cr"));
        // The move to Crane only queues the history refresh; without this the contact table could
        // still hold the rows of the record before.
        QCoreApplication::processEvents();
        QCOMPARE(s.f.company().field("Company").asString(), QString("Crane"));
        QCOMPARE(s.f.contact().recordCount(), 3);
        QCOMPARE(s.f.contact().field("Remarks").asString(), QString("third"));
        // Emptied again: the first record of that order.
        s.desk.searchFor("");
        QCOMPARE(s.f.company().field("Company").asString(), QString("Acme"));
        // Past the last key: the last record.
        s.desk.searchFor("Zz");
        QCOMPARE(s.f.company().field("Company").asString(), QString("Dune"));
    }

    void textTheOddsIndexCannotTakeLeavesCursor() {
        Setup s;
        s.desk.chooseSearchOrder(9);
        // Leaves the first record, so a failed search that jumped to the start would show up as a
        // changed row id.
        s.f.company().last();
        const qint64 row = s.f.company().rowId();
        // Drops earlier messages, so the single error counted below can only come from this
        // search.
        s.f.prompts.clear();
        QVERIFY(!s.desk.searchFor("ten"));
        QCOMPARE(s.f.company().rowId(), row);
        QCOMPARE(s.f.prompts.shown().size(), 1);
        QCOMPARE(s.f.prompts.shown().first().kind, QString("error"));
    }

    void manyMovesGiveOneRefresh() {
        Setup s;
        QCoreApplication::processEvents();
        // The counter has already moved during setup, so the test compares against this value and
        // not against zero.
        const int before = s.desk.historyRefreshCount();
        // Twenty moves in ten rounds, with no event processed between them: the first leaves a
        // refresh pending and the others must join it.
        for (int i = 0; i < 10; ++i) {
            s.f.company().first();
            s.f.company().next();
        }
        QVERIFY(s.desk.historyRefreshPending());
        QCoreApplication::processEvents();
        QCOMPARE(s.desk.historyRefreshCount(), before + 1);
        QVERIFY(!s.desk.historyRefreshPending());
    }

    void bookmark() {
        Setup s;
        s.f.company().last();
        const qint64 last = s.f.company().rowId();
        s.desk.gotoBookmark(); // nothing set: nothing moves
        QCOMPARE(s.f.company().rowId(), last);
        // The bookmark is taken on the last record; going to the first one in between makes the
        // return visible.
        s.desk.setBookmark();
        s.f.company().first();
        s.desk.gotoBookmark();
        QCOMPARE(s.f.company().rowId(), last);
    }

    // Each first or last name that isn't empty brings its own space in front, and the title brings
    // none. Hence an empty title gives " Al Ng", while three empty names give just the line break.
    // Empty address parts, such as the city here, take no line at all.
    void quickView_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all names") << "Mr"
                                   << "Al"
                                   << "Ng"
                                   << "Mr Al Ng\nQuay\nQ1\n0123";
        QTest::newRow("no title starts with a space") << ""
                                                      << "Al"
                                                      << "Ng"
                                                      << " Al Ng\nQuay\nQ1\n0123";
        QTest::newRow("no names gives an empty first line") << ""
                                                            << ""
                                                            << ""
                                                            << "\nQuay\nQ1\n0123";
    }
    // Uses the bare fixture instead of Setup, so the posted record is the sole one and the text is
    // built from it.
    void quickView() {
        QFETCH(QString, title);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        DataModuleFixture f;
        ProspectsDesk desk(*f.data, f.prompts, f.clock);
        Table &t = f.company();
        t.insert();
        t.field("Title").setAsString(title);
        t.field("FirstName").setAsString(first);
        t.field("Contact").setAsString(last);
        t.field("Company").setAsString("Quay");
        t.field("PostalCode").setAsString("Q1");
        t.field("Tel").setAsString("0123");
        t.post();
        QCOMPARE(desk.quickViewText(), expected);
    }

    void deleteRemovesHistoryOfThatKeyOnly() {
        Setup s;
        s.f.addContacts("Acme", "AB1",
                        {"01/01/26|a", "02/01/26|b", "03/01/26|c", "04/01/26|d", "05/01/26|e"});
        // Same company name, other postal code: this row is lost if the history is deleted by name
        // instead of by the whole key.
        s.f.addContacts("Acme", "ZZ9", {"01/01/26|keep"});
        QVERIFY(s.f.company().findKey({"Acme", "AB1"}));
        // Answering No must leave all six history rows, five of AB1 and one of ZZ9, and the call
        // reports that nothing was deleted.
        s.f.prompts.queueAnswer(UserPrompts::Answer::No);
        QVERIFY(!s.desk.deleteCompany());
        QCOMPARE(s.f.count("SELECT COUNT(*) FROM contact"), 6);
        s.f.prompts.queueAnswer(UserPrompts::Answer::Yes);
        QVERIFY(s.desk.deleteCompany());
        QCOMPARE(s.f.count("SELECT COUNT(*) FROM contact WHERE PostalCode = 'AB1'"), 0);
        QCOMPARE(s.f.count("SELECT COUNT(*) FROM contact WHERE PostalCode = 'ZZ9'"), 1);
        // Of the two Acme records only ZZ9 is left.
        QCOMPARE(s.f.count("SELECT COUNT(*) FROM company WHERE Company = 'Acme'"), 1);
    }

    void salesPersonRangeDefaultsAndOrder() {
        Setup s;
        // Blank date masks count as not given, so both ends take their defaults. Ann's ZZ9 is due
        // on 01/01/27, after the default end of 21/12/26, and falls out; 05/03/26 and 20/12/26
        // stay.
        const std::optional<ProspectsDesk::Range> r =
            s.desk.setSalesPersonRange("Ann", "  /  /  ", "  /  /  ");
        QVERIFY(r);
        QCOMPARE(r->from, QString("01/01/90"));
        QCOMPARE(r->to, QString("21/12/26")); // the clock's today
        // Ann's leads with a NextContact up to today, by date; none without a date.
        QCOMPARE(s.f.companyNames(), QStringList({"Acme", "Dune"}));
        QCOMPARE(r->count, 2);
        QCOMPARE(s.f.company().indexName(), QString("BellingNx"));
    }

    void salesPersonRangeWithBadDateChangesNothing() {
        Setup s;
        // A wider range first, which takes in ZZ9 as well. The refused call for Bob must leave
        // these three leads in view, with one message shown.
        QVERIFY(s.desk.setSalesPersonRange("Ann", "01/01/90", "31/12/27"));
        s.f.prompts.clear();
        QVERIFY(!s.desk.setSalesPersonRange("Bob", "45/99/26", ""));
        QCOMPARE(s.f.prompts.shown().size(), 1);
        QCOMPARE(s.f.companyNames(), QStringList({"Acme", "Dune", "Acme"}));
    }

    void unattachedLeadsThenClear() {
        Setup s;
        // Unattached means a lead of that person without a next contact date. Bolt has none either
        // but belongs to Bob, so Crane alone is found.
        const std::optional<qint64> n = s.desk.locateUnattachedLeads("Ann");
        QVERIFY(n);
        QCOMPARE(*n, 1);
        QCOMPARE(s.f.companyNames(), QStringList({"Crane"}));
        s.desk.clearLeads();
        QCOMPARE(s.f.company().recordCount(), 5);
        // Clearing brings back all five records but keeps the index that the search for leads had
        // set.
        QCOMPARE(s.f.company().indexName(), QString("BellingNx"));
    }

    void clearSelectedUnderFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("endsOn"); // postal code of the current record afterwards
        QTest::addColumn<int>("stillMarked");
        // Acme/AB1 lies in York, outside the filter: it keeps its mark.
        QTest::newRow("back to the record") << "City <> 'York'"
                                            << "GH4" << 1;
        // The record's mark was what kept it in the view: the first record instead.
        QTest::newRow("the record left the filter") << "Selected = TRUE OR City = 'Bath'"
                                                    << "CD2" << 0;
    }

    void clearSelectedUnderFilter() {
        QFETCH(QString, filter);
        QFETCH(QString, endsOn);
        QFETCH(int, stillMarked);
        Setup s;
        s.f.company().setFilter(filter);
        s.f.company().setFiltered(true);
        // Dune is in view under both filters, so the start is the same and only the filter decides
        // where the cursor ends.
        QVERIFY(s.f.company().findKey({"Dune", "GH4"}));
        s.f.prompts.clear();
        s.desk.clearSelectedMarks();
        QCOMPARE(s.f.company().field("PostalCode").asString(), endsOn);
        // No edit may be left open on a record, no message may have been shown, and the busy state
        // has to be ended by the time the call returns.
        QCOMPARE(s.f.company().state(), Table::State::Browse);
        QCOMPARE(s.f.count("SELECT COUNT(*) FROM company WHERE Selected = 1"), stillMarked);
        QVERIFY2(s.f.prompts.texts().isEmpty(), qPrintable(s.f.prompts.texts().join('|')));
        QVERIFY(!s.f.prompts.busy());
    }

    void callBackDateRefusedWhileAnotherCopyHoldsTheRecord() {
        Setup s;
        QVERIFY(s.f.company().findKey({"Bolt", "CD2"}));
        // Another running copy on the same database directory edits the record.
        Database otherDb(s.f.dir.path(), s.f.clock);
        Table other(otherDb, ProspectsSchema::company());
        other.open();
        QVERIFY(other.findKey({"Bolt", "CD2"}));
        // Starting the edit is what holds the record; the desk's own attempt on the same record
        // then fails until this one ends.
        other.edit();
        s.f.prompts.clear();
        // The answer must be waiting before the call, as the question comes up inside it. Cancel
        // ends the attempts.
        s.f.prompts.queueAnswer(UserPrompts::Answer::Cancel);
        QVERIFY(!s.desk.setCallBackDate(QDate(2027, 2, 3)));
        QCOMPARE(s.f.prompts.shown().size(), 1); // asked once, after the silent retries
        QVERIFY(s.f.prompts.shown().first().text.endsWith("   Retry? "));
        // A refusal leaves no half-begun edit: the table browses and Bolt's date is still empty.
        QCOMPARE(s.f.company().state(), Table::State::Browse);
        QVERIFY(!s.f.company().field("NextContact").asDate().isValid());
        other.cancel();
    }

    void callBackDateStaysInEdit() {
        Setup s;
        QVERIFY(s.f.company().findKey({"Bolt", "CD2"}));
        QVERIFY(s.desk.setCallBackDate(QDate(2027, 2, 3)));
        // The date is only put into the open record. Whoever calls this has to post it, or cancel
        // to drop it.
        QCOMPARE(s.f.company().state(), Table::State::Edit);
        s.f.company().post();
        QCOMPARE(s.f.company().field("NextContact").asDate(), QDate(2027, 2, 3));
    }
};

// The guiless main creates a QCoreApplication, which is enough for the queued refreshes. The moc
// include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProspectsDesk)
#include "tst_prospectsdesk.moc"
