#include "LineTestBench.h"

#include "common/DateFormats.h"
#include "config/TerminalSettings.h"
#include "line/CallLog.h"
#include "line/CallerIdentification.h"

#include <QSignalSpy>

// Caller identification: the number reduced to its digits, the automatic lookup with its call
// record line, the manual lookup with its nearest match, the pop-up switch, and the two call
// log files byte for byte.
namespace {

// A database that did not answer the lookup in time.
class UnansweredProspects final : public ProspectsAccess {
public:
    std::optional<Caller> findByTelephone(const QString &) override { return std::nullopt; }
    std::optional<Caller> findByPin(const QString &) override { return std::nullopt; }
    std::optional<Nearest> nearestByTelephone(const QString &) override { return std::nullopt; }
    void setBookmarkToCurrent() override {}
    void showProspect(qint64) override {}
    bool lastLookupTimedOut() const override { return true; }
};

} // namespace

class TestCallerId : public QObject {
    Q_OBJECT
private slots:
    void lookupThatTimedOutSaysSoInTheCallRecord();
    void initTestCase() { DateFormats::setOrder(DateFormats::Order::DayMonthYear); }
    void digits_data();
    void digits();
    void logLines_data();
    void logLines();
    void appendCreatesAndAppends();
    void appendFailureIsReported();
    void automaticLookup_data();
    void automaticLookup();
    void internationalLookup_data();
    void internationalLookup();
    void manualLookup_data();
    void manualLookup();
    void lookupLeavesTheProspectsWindowAlone_data();
    void lookupLeavesTheProspectsWindowAlone();
    void popUpOnRing();
    void knownCallerPopsUpTheProspects_data();
    void knownCallerPopsUpTheProspects();
};

void TestCallerId::digits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");
    QTest::newRow("blanks and dash") << "0161-496 0000"
                                     << "01614960000";
    QTest::newRow("name after the number") << "01614960000JOHN SMITH"
                                           << "01614960000";
    QTest::newRow("last character a blank") << "0161 "
                                            << "0161";
    QTest::newRow("last character a letter") << "0161x"
                                             << "0161";
    QTest::newRow("last character a digit") << "(0161) 9"
                                            << "01619";
    // These are an Arabic-Indic three and a full-width five. Qt's `QChar::isDigit` accepts both,
    // so the reduction has to test for the range '0' to '9' itself to give "01".
    QTest::newRow("digits outside ASCII are no digits") << "01\u0663\uFF15"
                                                        << "01";
    // A text without digits gives an empty string, which the automatic lookup has to treat as
    // nothing to search for.
    QTest::newRow("withheld") << "WITHHELD"
                              << "";
}

void TestCallerId::digits() {
    QFETCH(QString, text);
    QFETCH(QString, digits);
    QCOMPARE(CallerIdentification::digitsOf(text), digits);
}

// Both line formats share one rule for the date and time, so each row gives the same moment to
// both. The seconds are cut off, not rounded: 14:05:31 is written as 14:05. The company's comma is
// written without quotes, so a reader can't simply split a record at its commas.
void TestCallerId::logLines_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("closing");
    const QDate day(2026, 12, 21);
    QTest::newRow("afternoon") << QDateTime(day, QTime(14, 5, 31))
                               << "21/12/26 14:05,01614960000,Acme, Ltd,2"
                               << "21/12/26 14:05 12";
    // A time of exactly zero is left out together with its blank, giving "21/12/26,0161..." with
    // the comma straight after the date.
    QTest::newRow("exactly midnight: the date alone")
        << QDateTime(day, QTime(0, 0)) << "21/12/26,01614960000,Acme, Ltd,2"
        << "21/12/26 12";
    // One millisecond past midnight is enough to bring the time back, although it prints as 00:00.
    // The choice therefore depends on the full time and not on the printed hours and minutes.
    QTest::newRow("a moment after midnight")
        << QDateTime(day, QTime(0, 0, 0, 1)) << "21/12/26 00:00,01614960000,Acme, Ltd,2"
        << "21/12/26 00:00 12";
}

void TestCallerId::logLines() {
    QFETCH(QDateTime, when);
    QFETCH(QString, record);
    QFETCH(QString, closing);
    QCOMPARE(CallLog::callRecordLine(when, "01614960000", "Acme, Ltd", 2), record);
    QCOMPARE(CallLog::closingLine(when, 12), closing);
}

// The first call has to create the file and the second has to keep what is there. The second line
// falls on midnight and has a count of 0, so it also shows the date alone and a zero that is still
// written.
void TestCallerId::appendCreatesAndAppends() {
    QTemporaryDir dir;
    const QString path = dir.filePath("CallLog.txt");
    CallLog::appendLine(path,
                        CallLog::closingLine(QDateTime(QDate(2026, 12, 21), QTime(17, 30)), 12));
    CallLog::appendLine(path, CallLog::closingLine(QDateTime(QDate(2026, 12, 22), QTime(0, 0)), 0));
    QFile file(path);
    // Opened without text mode, so the CR LF pairs reach the comparison untranslated.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("21/12/26 17:30 12\r\n22/12/26 0\r\n"));
}

// The folder "missing" is never created, so the file can't be opened for writing. The failure must
// come out as an exception instead of a silently lost line.
void TestCallerId::appendFailureIsReported() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             CallLog::appendLine(dir.filePath("missing/CallRec.txt"), "x"));
}

void TestCallerId::automaticLookup_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cidFix");
    QTest::addColumn<QString>("incoming"); // after "Incomming Call "
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("recordLine");

    // Begins at the time, because the test puts the date in front. The final 2 is the number of
    // the line that takes the call.
    const QString found = "10:00,01614960000,Acme, Ltd,2\r\n";
    QTest::newRow("stored number, company with a comma") << "01614960000"
                                                         << "" << false << "01614960000"
                                                         << "Acme, Ltd" << found;
    // With the setting on, number and name are joined before the search: "0161" and "4960000" give
    // "01614960000", which is the stored number.
    QTest::newRow("CIDFix: area code as the number, the rest as the name")
        << "0161"
        << "4960000" << true << "01614960000"
        << "Acme, Ltd" << found;
    // The joined text is shown with its letters, but the search and the record line use the digits
    // alone.
    QTest::newRow("CIDFix: a caller's name is searched without its letters")
        << "01614960000"
        << "JOHN SMITH" << true << "01614960000JOHN SMITH"
        << "Acme, Ltd" << found;
    QTest::newRow("name ignored without CIDFix") << "01614960000"
                                                 << "JOHN SMITH" << false << "01614960000"
                                                 << "Acme, Ltd" << found;
    QTest::newRow("blanks and dash in the number") << "0161 496-0000 "
                                                   << "" << false << "0161 496-0000 "
                                                   << "Acme, Ltd" << found;
    QTest::newRow("number not stored") << "0999"
                                       << "" << false << "0999"
                                       << "No Record"
                                       << "10:00,0999,No Record,2\r\n";
    // The record line is still written, with nothing between its two commas because the number has
    // no digits.
    QTest::newRow("no digit at all: No Record without a search") << "WITHHELD"
                                                                 << "" << false << "WITHHELD"
                                                                 << "No Record"
                                                                 << "10:00,,No Record,2\r\n";
}

void TestCallerId::automaticLookup() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(bool, cidFix);
    QFETCH(QString, incoming);
    QFETCH(QString, company);
    QFETCH(QString, recordLine);

    LineTestBench bench;
    bench.addCompany("Acme, Ltd", "01614960000", {}, true);
    bench.addCompany("Other", "01614960001");
    const QString recordFile = bench.path("CallRec.txt");
    bench.shared.setCallRecordFile(recordFile);
    bench.setLine("AutoAnswer", "True", 2);
    bench.setLine("AutoCID", "True", 2);
    bench.setLine("CIDFix", cidFix ? "True" : "False", 2);
    bench.setLine("Ring", "3", 2);
    LineController &line = bench.addLine(2);
    QVERIFY(bench.waitForArmed(2));
    QVERIFY(bench.caller(2).ring(id, name));
    // The record line is the sign that the lookup has run. The caller's details arrive some time
    // after the ring starts, so the test moves the clock until the file exists, for at most 20
    // simulated seconds.
    QVERIFY(bench.runUntil([&] { return QFile::exists(recordFile); }, 20000));
    bench.clock.advance(100);
    const QStringList &shown = bench.shown[2];
    // Looks for a whole list entry and not a part of one, so the text must show the number exactly
    // as received, blanks and dash included.
    const qsizetype at = shown.indexOf("Incomming Call " + incoming);
    QVERIFY2(at >= 0, qPrintable(shown.join(" | ")));
    // A found company must be the very next text after the incoming call. `value` gives an empty
    // string past the end of the list, so a missing text fails the comparison instead of reading
    // out of range.
    if (company != "No Record")
        QCOMPARE(shown.value(at + 1), company);
    QCOMPARE(line.callerCompany(), company);
    QCOMPARE(line.queCaller(), company != "No Record");
    // The line keeps the reduced number, although the terminal shows the received one.
    QCOMPARE(line.callerId(), CallerIdentification::digitsOf(incoming));
    QFile file(recordFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "21/12/26 " + recordLine.toUtf8());
    // The lookup leaves the table on its own index.
    QVERIFY(bench.data().TblData().indexName().compare("TelNx", Qt::CaseInsensitive) != 0);
}

// The call goes on as for an unknown caller; its record says why nobody was found.
void TestCallerId::lookupThatTimedOutSaysSoInTheCallRecord() {
    LineTestBench bench;
    UnansweredProspects prospects;
    const QString recordFile = bench.path("CallRec.txt");
    bench.shared.setCallRecordFile(recordFile);
    bench.setLine("AutoAnswer", "True", 2);
    bench.setLine("AutoCID", "True", 2);
    LineController &line = bench.addLine(2, &prospects);
    QVERIFY(bench.waitForArmed(2));
    QVERIFY(bench.caller(2).ring("01614960000", ""));
    QVERIFY(bench.runUntil([&] { return QFile::exists(recordFile); }, 20000));
    QCOMPARE(line.callerCompany(), "No Record");
    QFile file(recordFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().endsWith(
                 ",01614960000,No Record (the database did not answer in time),2\r\n"),
             qPrintable(recordFile));
}

void TestCallerId::internationalLookup_data() {
    QTest::addColumn<QString>("region"); // the office's home region
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("international"); // found by the international lookup
    QTest::addColumn<QString>("digits");        // found by the lookup of digits alone
    const QString none = "No Record";
    const QString manchester = "Manchester Ltd";
    // Fixes the order of the four columns in one place, so a row can't swap the two expected
    // companies without it being visible in the call.
    auto row = [](const char *name, const char *region, const char *received,
                  const QString &international, const QString &digits) {
        QTest::newRow(name) << region << received << international << digits;
    };
    // Shows why the two lookups differ. The digits of "+441614960000" are "441614960000", which
    // are not the stored "01614960000", so only the international lookup sees the same number.
    row("plus and country code", "GB", "+441614960000", manchester, none);
    row("international prefix", "GB", "00441614960000", manchester, none);
    row("brackets and blanks", "GB", "(0161) 496 0000", manchester, manchester);
    row("national digits", "GB", "01614960000", manchester, manchester);
    row("a neighbour's number", "GB", "+441614960001", none, none);
    // The digits are enough here, because the stored "+1 212-555-0100" also reduces to
    // "12125550100". The next row adds the prefix 00 in front, and then the digits no longer
    // agree.
    row("foreign number stored with its plus", "GB", "+12125550100", "New York Inc",
        "New York Inc");
    row("foreign number dialled with the prefix", "GB", "0012125550100", "New York Inc", none);
    row("foreign number, another country", "GB", "0049301234567", "Berlin GmbH", none);
    // No valid number: both take the digits alone.
    row("local number without its area code", "GB", "4960000", "Corner Shop", "Corner Shop");
    row("number with a name", "GB", "01614960000JOHN SMITH", manchester, manchester);
    row("withheld", "GB", "WITHHELD", none, none);
    // A national number is read in the office's own region.
    row("national number abroad, received whole", "US", "+16175550123", "Boston Inc", none);
    row("national number abroad", "US", "6175550123", "Boston Inc", "Boston Inc");
    row("another region's national number is none", "GB", "+16175550123", none, none);
}

// Puts two lines on one bench, one for each lookup, and gives both the same received number. They
// search the same table, so a different result can only come from the algorithm.
void TestCallerId::internationalLookup() {
    QFETCH(QString, region);
    QFETCH(QString, received);
    QFETCH(QString, international);
    QFETCH(QString, digits);

    LineTestBench bench;
    TDMData &data = bench.data();
    // Set before the companies are posted, so storing and searching both happen under the row's
    // region.
    data.setHomeRegion(region);
    // Typed as the user types them, through the record rules.
    Table &company = data.TblData();
    const std::pair<const char *, const char *> stored[] = {
        {"Manchester Ltd", "(0161) 496 0000"}, {"New York Inc", "+1 212-555-0100"},
        {"Berlin GmbH", "+49 30 1234567"},     {"Corner Shop", "4960000"},
        {"Boston Inc", "(617) 555-0123"},
    };
    for (const auto &[name, tel] : stored) {
        company.insert();
        company.field("Company").setAsString(name);
        company.field("Tel").setAsString(tel);
        company.post();
    }
    bench.setTapi("CIDAlgorithm", "8");
    for (int n : {1, 2}) {
        bench.setLine("AutoAnswer", "True", n);
        bench.setLine("AutoCID", "True", n);
    }
    LineController &byInternational = bench.addLine(1);
    // A profile made before the international lookup has no CIDAlgorithm.
    bench.setTapi("CIDAlgorithm", "");
    LineController &byDigits = bench.addLine(2);
    // Confirms that the two lines really use different lookups. If both used the same one, rows
    // with equal expectations would still pass.
    QCOMPARE(byInternational.terminalSettings().callerIdAlgorithm,
             TerminalSettings::InternationalLookup);
    QCOMPARE(byDigits.terminalSettings().callerIdAlgorithm, TerminalSettings::DigitsLookup);
    for (int n : {1, 2}) {
        QVERIFY(bench.waitForArmed(n));
        QVERIFY(bench.ringAndAnswer(received, n));
    }
    QCOMPARE(byInternational.callerCompany(), international);
    QCOMPARE(byDigits.callerCompany(), digits);
}

// Three numbers are stored: Alpha 0100, Bravo 0200 and Charlie 0300. When the number is missing,
// the answer names the record after the gap first and the one before it second, and the table
// stays on the second.
void TestCallerId::manualLookup_data() {
    QTest::addColumn<QString>("callerId");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("current"); // the record the table ends on
    QTest::newRow("stored") << "0200"
                            << "Bravo"
                            << "Bravo";
    QTest::newRow("between two stored numbers") << "0250"
                                                << "N/A Nearest: Charlie OR Bravo"
                                                << "Bravo";
    // There is no record before Alpha, so stepping back stays there and the same name appears
    // twice.
    QTest::newRow("below every stored number") << "0050"
                                               << "N/A Nearest: Alpha OR Alpha"
                                               << "Alpha";
    // There is no record after 0400, so the last one, Charlie, takes the first place and Bravo,
    // the one before it, the second.
    QTest::newRow("above every stored number") << "0400"
                                               << "N/A Nearest: Charlie OR Bravo"
                                               << "Bravo";
    QTest::newRow("digits only are searched") << "02-50 x"
                                              << "N/A Nearest: Charlie OR Bravo"
                                              << "Bravo";
    // Without digits there is no nearest match either. The empty last column tells the test to
    // skip the check of the table's position.
    QTest::newRow("single blank") << " "
                                  << "No Record"
                                  << "";
}

// The companies are added out of number order, so Bravo and Charlie are neighbours of 0250 only if
// the search goes by telephone number and not by order of entry.
void TestCallerId::manualLookup() {
    QFETCH(QString, callerId);
    QFETCH(QString, company);
    QFETCH(QString, current);
    LineTestBench bench;
    bench.addCompany("Charlie", "0300");
    bench.addCompany("Alpha", "0100");
    bench.addCompany("Bravo", "0200");
    bench.shared.setCallRecordFile(bench.path("CallRec.txt"));
    LineController &line = bench.addLine();
    // Gives the line its caller through the status text alone, with no ringing device involved.
    line.statusArrived(LineEvent::decode("Incomming Call " + callerId));
    // Drops whatever the incoming call has sent, so the check below judges the manual lookup only.
    bench.output.clearSent();
    line.findCallerId();
    QCOMPARE(line.callerCompany(), company);
    QCOMPARE(bench.shown[1].last(), company);
    // This terminal only, and no call record line.
    QVERIFY(bench.output.sent().isEmpty());
    QVERIFY(!QFile::exists(bench.path("CallRec.txt")));
    if (!current.isEmpty())
        QCOMPARE(bench.data().TblData().field("Company").asString(), current);
}

// The lookup is a query of its own: the window's table keeps its index and, when the caller is
// not found, its record; a found caller is shown unless the window's filter hides the record,
// and the line knows the company either way.
void TestCallerId::lookupLeavesTheProspectsWindowAlone_data() {
    QTest::addColumn<QString>("callerId");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("shown"); // the window's record afterwards
    QTest::newRow("found: the window shows it") << "0200"
                                                << ""
                                                << "Bravo"
                                                << "Bravo";
    QTest::newRow("not found: the window stays") << "0999"
                                                 << ""
                                                 << "No Record"
                                                 << "Charlie";
    // The company is known to the line although the window can't show its record, so the lookup
    // must not search through the window's filter.
    QTest::newRow("found but filtered out: the window stays") << "0200"
                                                              << "Company <> 'Bravo'"
                                                              << "Bravo"
                                                              << "Charlie";
}

void TestCallerId::lookupLeavesTheProspectsWindowAlone() {
    QFETCH(QString, callerId);
    QFETCH(QString, filter);
    QFETCH(QString, company);
    QFETCH(QString, shown);
    LineTestBench bench;
    bench.addCompany("Alpha", "0100");
    bench.addCompany("Bravo", "0200");
    bench.addCompany("Charlie", "0300");
    bench.setLine("AutoCID", "True");
    LineController &line = bench.addLine();
    Table &table = bench.data().TblData();
    table.setIndexName("CityNx");
    if (!filter.isEmpty()) {
        table.setFilter(filter);
        table.setFiltered(true);
    }
    // Done last, because changing the index or filter can move the current record. No row looks up
    // Charlie, so a window that moved, or failed to move, shows in the final comparison.
    QVERIFY(table.locate({"Company"}, {"Charlie"}));
    line.statusArrived(LineEvent::decode("Incomming Call " + callerId));
    QCOMPARE(line.callerCompany(), company);
    QCOMPARE(table.indexName(), QString("CityNx"));
    QCOMPARE(table.field("Company").asString(), shown);
    QVERIFY(bench.prompts.texts().isEmpty());
}

void TestCallerId::knownCallerPopsUpTheProspects_data() {
    QTest::addColumn<bool>("popUp");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("company"); // whose record comes up; empty: none
    QTest::newRow("known caller, pop-up on") << true << "01614960000"
                                             << "Acme";
    QTest::newRow("known caller, pop-up off") << false << "01614960000" << QString();
    QTest::newRow("unknown caller") << true << "0999" << QString();
}

void TestCallerId::knownCallerPopsUpTheProspects() {
    QFETCH(bool, popUp);
    QFETCH(QString, id);
    QFETCH(QString, company);
    LineTestBench bench;
    bench.addCompany("Other", "01614960001");
    bench.addCompany("Acme", "01614960000");
    bench.shared.setBringWindowToFront(popUp);
    const QString recordFile = bench.path("CallRec.txt");
    bench.shared.setCallRecordFile(recordFile);
    bench.setLine("AutoAnswer", "True", 1);
    bench.setLine("AutoCID", "True", 1);
    LineController &line = bench.addLine(1);
    QSignalSpy popped(&line, &LineController::callerPoppedUp);
    QVERIFY(bench.waitForArmed(1));
    QVERIFY(bench.caller(1).ring(id));
    QVERIFY(bench.runUntil([&] { return QFile::exists(recordFile); }, 20000));
    if (company.isEmpty()) {
        QVERIFY(popped.isEmpty());
        return;
    }
    QCOMPARE(popped.size(), 1);
    Table &table = bench.data().TblData();
    QCOMPARE(table.field("Company").asString(), company);
    QCOMPARE(popped.first().first().toLongLong(), table.bookmark().rowId);
}

// `togglePopUpOnRing` takes the checked state before the click and returns the new one. Each
// toggle must change both the shared flag, which decides about the next call, and the stored
// setting, which is read back through `loadStartup`.
void TestCallerId::popUpOnRing() {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("telvoran.reg"));
    LineShared shared;
    shared.setBringWindowToFront(true);
    QVERIFY(CallerIdentification::popsUpOnNewCall("In", shared));
    QVERIFY(!CallerIdentification::popsUpOnNewCall("Out", shared));
    QVERIFY(!CallerIdentification::togglePopUpOnRing(true, shared, store));
    QVERIFY(!shared.bringWindowToFront());
    QVERIFY(!CallerIdentification::popsUpOnNewCall("In", shared));
    TerminalSettings read = TerminalSettings::defaults(dir.path());
    read.loadStartup(store.open(TopKey::SoftwareQuillmere));
    QVERIFY(!read.bringWindowToFront);
    QVERIFY(CallerIdentification::togglePopUpOnRing(false, shared, store));
    read.loadStartup(store.open(TopKey::SoftwareQuillmere));
    QVERIFY(read.bringWindowToFront);
    // Another window, still checked after this one cleared the flag, clears it again.
    shared.setBringWindowToFront(false);
    // The new state comes from the window's own check mark and not from the shared flag. Flipping
    // the flag, already false here, would switch the pop-up on again.
    QVERIFY(!CallerIdentification::togglePopUpOnRing(true, shared, store));
    QVERIFY(!shared.bringWindowToFront());
    read.loadStartup(store.open(TopKey::SoftwareQuillmere));
    QVERIFY(!read.bringWindowToFront);
}

// Runs without a GUI application object. The moc file is included below because the class with
// `Q_OBJECT` is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCallerId)
#include "tst_callerid.moc"
