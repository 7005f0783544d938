#include "prospects/ProspectsSchema.h"

#include "prospects/Database.h"
#include "prospects/EngineError.h"
#include "prospects/InternationalNumber.h"
#include "prospects/TDMData.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace ProspectsSchema {

namespace {

// A display width of 0 means as wide as the size: text("TelIndex", 20) shows 20 characters,
// text("Company", 50, 33) stores 50 and shows 33.
FieldDef text(const QString &name, int size, int display = 0, bool hidden = false) {
    return {name, FieldType::Text, size, display ? display : size, hidden};
}

// The size stays 0, as only text fields are given a length here.
FieldDef typed(const QString &name, FieldType type, int display, bool hidden = false) {
    return {name, type, 0, display, hidden};
}

// Blank text is the empty text, never NULL.
QString blank(const QString &text) {
    // Qt SQL binds a null QString as NULL but an empty one as text, although the two compare equal
    // in C++.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

// The order of the fields counts: the filter window offers those before QueCaller, so a field
// placed after it, such as TelE164, stays out of that list.
TableSchema company() {
    TableSchema s;
    s.name = "Company.DB";
    s.sqlName = "company";
    s.fields = {
        text("Company", 50, 33),
        text("PostalCode", 10, 12),
        text("TelIndex", 20),
        text("Contact", 20),
        text("City", 25, 11),
        text("County", 25, 10),
        text("MailShotType", 10, 13),
        text("SalesPerson", 20),
        typed("NextContact", FieldType::Date, 12, true),
        typed("OrderOdds", FieldType::Integer, 10),
        text("ExistingProduct", 15),
        typed("LastContact", FieldType::Date, 12, true),
        text("Source", 15),
        text("Timescale", 3),
        typed("ExistingCustomer", FieldType::Bool, 5),
        typed("LastMailed", FieldType::Date, 12),
        text("Title", 3, 4, true),
        text("FirstName", 15, 8, true),
        text("Address1", 50, 31),
        text("Address2", 35, 42, true),
        text("Fax", 15, 11),
        text("Tel", 20),
        text("Country", 25),
        typed("Value", FieldType::Currency, 12),
        typed("ActivelyLooking", FieldType::Bool, 5),
        text("Category", 25),
        typed("Selected", FieldType::Bool, 5),
        text("Email", 100),
        typed("Remarks", FieldType::Memo, 12, true),
        text("PIN", 5),
        typed("QueCaller", FieldType::Bool, 5),
        // The international form of Tel, kept beside TelIndex by the telephone rule; the key
        // of the caller lookup that matches a number however it is written.
        text("TelE164", 16, 16, true),
    };
    // The unnamed primary key has to stay first, because addSampleProspects() skips one entry when
    // it drops the others. The names are used as plain text by the search orders and by
    // ProspectsDesk, so a rename has to be made there too. BellingNx puts SalesPerson before
    // NextContact so that a range can hold the person fixed and span dates.
    s.indexes = {
        {"", {"Company", "PostalCode"}, true},
        {"CompanyNX", {"Company"}},
        {"ContactNx", {"Contact"}},
        {"CityNx", {"City"}},
        {"CountyNx", {"County"}},
        {"PostCodeNx", {"PostalCode"}},
        {"TelNx", {"TelIndex"}},
        {"ExistingNx", {"ExistingProduct"}},
        {"MailshotNx", {"MailShotType"}},
        {"SourceNx", {"Source"}},
        {"ChanceNx", {"OrderOdds"}},
        {"BellingNx", {"SalesPerson", "NextContact"}},
        {"PinNx", {"PIN"}},
        {"TelE164Nx", {"TelE164"}},
    };
    return s;
}

// Company and PostalCode lead, so a key of these two values picks out one company's rows;
// ContactDate then puts the latest of them last.
QStringList contactOrder() {
    return {"Company", "PostalCode", "ContactDate"};
}

TableSchema contact() {
    TableSchema s;
    s.name = "Contact.DB";
    s.sqlName = "contact";
    s.fields = {
        typed("Index", FieldType::AutoInc, 6),
        {"Company", FieldType::Text, 50, 33, true},
        text("PostalCode", 10, 12),
        typed("ContactDate", FieldType::Date, 10),
        text("Remarks", 255, 58),
        // A row a call left (a voice message, a fax, a recorded conversation): its kind, the
        // time of day, the file, its length (seconds, or pages of a fax), and whether the file
        // is gone. Empty for a row typed by hand.
        typed("ContactTime", FieldType::Time, 8, true),
        text("Kind", 10, 10, true),
        // A path of any length.
        typed("File", FieldType::Memo, 40, true),
        typed("Length", FieldType::Integer, 6, true),
        typed("FileGone", FieldType::Bool, 5, true),
    };
    // Index alone identifies a row, since a company may have several contacts on the same day.
    // ContactOrderNx is there for reading them company by company.
    s.indexes = {{"", {"Index"}, true}, {"ContactOrderNx", contactOrder()}};
    s.rowIdField = "Index";
    return s;
}

TableSchema time() {
    TableSchema s;
    s.name = "Time.db";
    s.sqlName = "office_time";
    // Index is a plain integer and not a counter, because create() supplies the numbers 1 for
    // Sunday to 7 for Saturday itself.
    s.fields = {
        typed("Index", FieldType::Integer, 5),  text("Day", 3, 5),
        typed("StartDay", FieldType::Time, 8),  typed("StartBreak", FieldType::Time, 8),
        typed("FinishDay", FieldType::Time, 8), typed("FinishBreak", FieldType::Time, 8),
    };
    s.indexes = {{"", {"Index"}, true}};
    s.rowIdField = "Index";
    s.settings = true;
    return s;
}

TableSchema homeRegion() {
    TableSchema s;
    s.name = "Region.db";
    s.sqlName = "home_region";
    s.fields = {text("Region", 2)};
    s.indexes = {{"", {"Region"}, true}};
    s.settings = true;
    return s;
}

TableSchema missedCalls() {
    TableSchema s;
    s.name = "Missed.db";
    s.sqlName = "missed_call";
    s.fields = {
        typed("Index", FieldType::AutoInc, 6),
        typed("CallDate", FieldType::Date, 10),
        typed("CallTime", FieldType::Time, 8),
        text("Number", 30),
        text("Company", 50, 33),
        typed("CompanyRow", FieldType::Integer, 8, true),
        typed("Line", FieldType::Integer, 4),
        text("Reached", 20),
    };
    s.indexes = {{"", {"Index"}, true}};
    s.rowIdField = "Index";
    return s;
}

TableSchema date() {
    TableSchema s;
    s.name = "Date.db";
    s.sqlName = "closed_date";
    s.fields = {typed("Date", FieldType::Date, 10)};
    // The date is its own primary key, so a day can be entered only once.
    s.indexes = {{"", {"Date"}, true}};
    return s;
}

// create() and provision() both walk this list, so a schema left out of it is neither created nor
// looked for.
QList<TableSchema> tables() {
    return {company(), contact(), time(), date(), homeRegion(), missedCalls()};
}

namespace {

// The schema's own version, in a table of its own; a database made before it has no such
// table and is taken as version 1 once its tables pass the check.
constexpr int CurrentVersion = 1;
constexpr char VersionTable[] = "telvoran_schema";

// A table of ours must number its rows as we do and hold its first field: a table of the same
// name made by another program does neither.
bool ours(Database &db, const TableSchema &s) {
    const QString rowColumn = s.rowIdField.isEmpty() ? QStringLiteral("_rid") : s.rowIdField;
    return db.hasColumn(s.sqlName, rowColumn) && db.hasColumn(s.sqlName, s.fields.first().name);
}

[[noreturn]] void refuse(Database &db, const QStringList &foreign) {
    throw EngineError(EngineError::DatabaseFailure,
                      QStringLiteral("The database %1 holds tables that are not a Telvoran "
                                     "office database (%2). Nothing was changed in it.")
                          .arg(db.filePath(), foreign.join(QStringLiteral(", "))));
}

void checkVersion(Database &db) {
    if (!db.hasTable(QLatin1String(VersionTable)))
        return;
    QSqlQuery &q = db.prepared(
        QStringLiteral("SELECT MAX(\"version\") FROM \"%1\"").arg(QLatin1String(VersionTable)));
    if (!q.exec())
        db.fail(q);
    const int version = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    if (version > CurrentVersion)
        throw EngineError(EngineError::DatabaseFailure,
                          QStringLiteral("The database %1 was set up by a newer Telvoran "
                                         "(schema %2; this program knows %3). Nothing was "
                                         "changed in it.")
                              .arg(db.filePath())
                              .arg(version)
                              .arg(CurrentVersion));
}

void writeVersion(Database &db) {
    if (!db.hasTable(QLatin1String(VersionTable)))
        db.exec(QStringLiteral("CREATE TABLE \"%1\" (\"version\" INTEGER NOT NULL)")
                    .arg(QLatin1String(VersionTable)));
    QSqlQuery &q = db.prepared(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE \"version\" = ?")
                                   .arg(QLatin1String(VersionTable)));
    q.bindValue(0, CurrentVersion);
    if (!q.exec())
        db.fail(q);
    const bool present = q.next() && q.value(0).toInt() > 0;
    q.finish();
    if (!present)
        db.exec(QStringLiteral("INSERT INTO \"%1\" (\"version\") VALUES (?)")
                    .arg(QLatin1String(VersionTable)),
                {CurrentVersion});
}

} // namespace

void check(Database &db) {
    QStringList foreign;
    for (const TableSchema &s : tables()) {
        if (db.hasTable(s.sqlName) && !ours(db, s))
            foreign << s.sqlName;
    }
    if (!foreign.isEmpty())
        refuse(db, foreign);
    checkVersion(db);
}

void create(Database &db) {
    // Nothing is added to a database of another program, nor to a newer one of ours.
    check(db);
    const bool newTime = !db.hasTable(time().sqlName);
    // A database made before the international key gets it, filled in, here.
    const bool fillInternational =
        db.hasTable(company().sqlName) && !db.hasColumn(company().sqlName, "TelE164");
    for (const TableSchema &s : tables())
        db.createTable(s);
    if (fillInternational)
        refreshInternationalNumbers(db, officeRegion(db));
    writeVersion(db);
    if (!newTime)
        return;
    // Weekdays 09:00-17:30 with a lunch break 12:30-13:30; the weekend has no closing time,
    // which closes the whole day.
    Database::Transaction tx(db);
    const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int i = 1; i <= 7; ++i) {
        const bool weekend = i == 1 || i == 7;
        db.exec("INSERT INTO \"office_time\" (\"Index\", \"Day\", \"StartDay\", \"StartBreak\", "
                "\"FinishDay\", \"FinishBreak\") VALUES (?, ?, ?, ?, ?, ?)",
                {i, QString::fromLatin1(days[i - 1]), weekend ? "" : "09:00:00",
                 weekend ? "" : "12:30:00", weekend ? "" : "17:30:00", weekend ? "" : "13:30:00"});
    }
    tx.commit();
}

bool provision(Database &db) {
    check(db);
    bool any = false;
    for (const TableSchema &s : tables())
        any = any || db.hasTable(s.sqlName);
    if (any)
        return false;
    // A new office database goes only where no other program keeps its tables.
    QStringList others = db.connection().tables(QSql::Tables);
    others.removeIf([](const QString &name) {
        // The engine's own: SQLite's and our lock rows.
        return name.startsWith(QLatin1String("sqlite_")) || name.startsWith(u'_') ||
               name == QLatin1String(VersionTable);
    });
    if (!others.isEmpty())
        refuse(db, others);
    create(db);
    return true;
}

QString officeRegion(Database &db) {
    const auto stored = [&db] {
        QSqlQuery &q =
            db.prepared("SELECT \"Region\" FROM \"home_region\" ORDER BY \"_rid\" LIMIT 1");
        if (!q.exec())
            db.fail(q);
        const QString region = q.next() ? q.value(0).toString() : QString();
        // The query is borrowed from the Database by reference, so its result is closed here and
        // not left open for the next user.
        q.finish();
        return region;
    };
    if (const QString region = stored(); !region.isEmpty())
        return region;
    // Terminals that share a database may start at once: the first one's region holds.
    db.exec("INSERT INTO \"home_region\" (\"Region\") VALUES (?) ON CONFLICT DO NOTHING",
            {InternationalNumber::systemRegion()});
    // Read back instead of returning the region just offered, since another terminal may have
    // stored its own first. If "US" went in before this terminal's "GB", the lower _rid wins and
    // both terminals get "US".
    return stored();
}

void setOfficeRegion(Database &db, const QString &region, const RecomputeProgress &progress) {
    if (region == officeRegion(db))
        return;
    Database::Transaction tx(db);
    db.exec("UPDATE \"home_region\" SET \"Region\" = ?", {region});
    refreshInternationalNumbers(db, region, progress);
    tx.commit();
}

void refreshInternationalNumbers(Database &db, const QString &region,
                                 const RecomputeProgress &progress) {
    // Told every so many rows: often enough for a bar to move, rarely enough to cost nothing.
    constexpr qint64 ProgressStep = 2000;
    Database::Transaction tx(db);
    qint64 total = 0;
    if (progress) {
        QSqlQuery count(db.connection());
        if (!count.exec("SELECT COUNT(*) FROM \"company\""))
            db.fail(count);
        total = count.next() ? count.value(0).toLongLong() : 0;
        progress(0, total);
    }
    QSqlQuery rows(db.connection());
    rows.setForwardOnly(true);
    if (!rows.exec("SELECT \"_rid\", \"Tel\", \"TelIndex\", \"TelE164\" FROM \"company\""))
        db.fail(rows);
    QList<std::pair<qint64, QString>> changed;
    qint64 read = 0;
    while (rows.next()) {
        if (progress && ++read % ProgressStep == 0)
            progress(read, total);
        const QString e164 = InternationalNumber::forRecord(rows.value(1).toString(),
                                                            rows.value(2).toString(), region);
        if (e164 != rows.value(3).toString())
            changed.append({rows.value(0).toLongLong(), blank(e164)});
    }
    rows.finish();
    for (const auto &[row, e164] : changed)
        db.exec("UPDATE \"company\" SET \"TelE164\" = ? WHERE \"_rid\" = ?", {e164, row});
    tx.commit();
    if (progress)
        progress(total, total);
    db.touch(company().sqlName);
}

QString sampleTelephone(int n, int areaDraw, int localDraw) {
    // Ofcom's numbers for drama: valid British numbers that ring nobody, a thousand in each.
    // Nottingham's and the fictional 01632 are left out: the numbering plan reads neither as
    // a valid number, so neither would be found by its international form.
    static const char *reserved[] = {"0113 496 0", "0114 496 0", "0116 496 0", "0117 496 0",
                                     "0118 496 0", "0121 496 0", "0131 496 0", "0141 496 0",
                                     "0151 496 0", "0161 496 0", "0191 498 0", "020 7946 0",
                                     "028 9649 6", "029 2018 0"};
    constexpr int Areas = int(std::size(reserved));
    if (n < Areas * 1000)
        return QString::fromLatin1(reserved[n % Areas]) +
               QStringLiteral("%1").arg(n / Areas, 3, 10, QChar('0'));
    // Beyond them a large table gets numbers of the right shape only.
    return QStringLiteral("(0%1) %2-%3")
        .arg(areaDraw)
        .arg(localDraw)
        .arg(n % 10000, 4, 10, QChar('0'));
}

void addSampleProspects(Database &db, int count, quint32 seed, int maxContacts) {
    static const char *names[] = {"Acme",  "Globex",    "Initech", "Umbrella",  "Hooli",
                                  "Stark", "Wayne",     "Tyrell",  "Cyberdyne", "Soylent",
                                  "Wonka", "Gringotts", "Oscorp",  "Vandelay",  "Dunder"};
    static const char *kinds[] = {"Ltd", "plc", "Trading", "Services", "Holdings", "& Sons"};
    static const char *cities[] = {"Leeds", "York",   "Bristol", "Bath",
                                   "Derby", "Exeter", "Norwich", "Chester"};
    static const char *counties[] = {"West Yorkshire", "North Yorkshire", "Avon",    "Somerset",
                                     "Derbyshire",     "Devon",           "Norfolk", "Cheshire"};
    static const char *sales[] = {"Alice", "Bob", "Carol", "Dave", ""};
    static const char *sources[] = {"Web", "Mailshot", "Referral", "Exhibition", "Telephone"};
    static const char *products[] = {"", "Desk", "Switchboard", "Voicemail"};
    static const char *mailshots[] = {"", "Replied", "No reply", "Returned"};
    static const char *lastNames[] = {"Smith",  "Jones", "Taylor", "Brown",
                                      "Wilson", "Evans", "Thomas", "Roberts"};
    static const char *months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    QRandomGenerator rng(seed);
    // Blank text is the empty text, never NULL.
    auto pick = [&rng](const auto &list) {
        const QString s = QString::fromUtf8(list[rng.bounded(int(std::size(list)))]);
        return s.isNull() ? QString(QLatin1String("")) : s;
    };
    const TableSchema cs = company();
    const QString region = officeRegion(db);
    const bool bulk = count > 10000;
    if (bulk) {
        for (const IndexDef &ix : cs.indexes.mid(1))
            db.exec("DROP INDEX IF EXISTS " + sqlIndexName(cs, ix));
    }
    Database::Transaction tx(db);
    QSqlQuery co(db.connection());
    co.prepare("INSERT INTO \"company\" (\"Company\", \"PostalCode\", \"TelIndex\", "
               "\"Contact\", \"City\", \"County\", \"MailShotType\", \"SalesPerson\", "
               "\"NextContact\", \"OrderOdds\", \"ExistingProduct\", \"Source\", \"Timescale\", "
               "\"ExistingCustomer\", \"Title\", \"FirstName\", \"Address1\", \"Tel\", "
               "\"Country\", \"Value\", \"ActivelyLooking\", \"Email\", \"PIN\", \"TelE164\") "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QSqlQuery ct(db.connection());
    ct.prepare("INSERT INTO \"contact\" (\"Company\", \"PostalCode\", \"ContactDate\", "
               "\"Remarks\") VALUES (?, ?, ?, ?)");
    const QDate base(2025, 1, 1);
    for (int n = 0; n < count; ++n) {
        const QString companyName = QStringLiteral("%1 %2 %3")
                                        .arg(pick(names))
                                        .arg(n + 1 + qint64(seed) * 10000000, 8, 10, QChar('0'))
                                        .arg(pick(kinds));
        const QString postal =
            QStringLiteral("%1%2 %3%4")
                .arg(QChar('A' + rng.bounded(26)))
                .arg(rng.bounded(1, 30))
                .arg(rng.bounded(10))
                .arg(QString(QChar('A' + rng.bounded(26))) + QChar('A' + rng.bounded(26)));
        // Drawn as before, so every other generated field stays as it was for a seed.
        const int area = rng.bounded(1000, 2000);
        const int local = rng.bounded(100, 1000);
        const QString tel = sampleTelephone(n, area, local);
        const QString nextContact = rng.bounded(5) == 0
                                        ? QString(QLatin1String(""))
                                        : base.addDays(rng.bounded(1000)).toString(Qt::ISODate);
        const QString last = pick(lastNames);
        const QVariantList values{companyName,
                                  postal,
                                  TDMData::telIndexFor(tel).value_or(QString()),
                                  last,
                                  pick(cities),
                                  pick(counties),
                                  pick(mailshots),
                                  pick(sales),
                                  nextContact,
                                  qint64(rng.bounded(11) * 10),
                                  pick(products),
                                  pick(sources),
                                  pick(months),
                                  int(rng.bounded(2)),
                                  QStringLiteral("Mr"),
                                  QStringLiteral("Sam"),
                                  QStringLiteral("%1 High Street").arg(rng.bounded(1, 300)),
                                  tel,
                                  QStringLiteral("United Kingdom"),
                                  qint64(rng.bounded(100000)) * 100,
                                  int(rng.bounded(2)),
                                  last.toLower() + "@example.com",
                                  QStringLiteral("%1").arg(rng.bounded(10000, 100000)),
                                  blank(InternationalNumber::e164(tel, region))};
        for (int i = 0; i < values.size(); ++i)
            co.bindValue(i, values[i]);
        if (!co.exec())
            db.fail(co);
        const int contacts = maxContacts > 0 ? rng.bounded(maxContacts + 1) : 0;
        for (int c = 0; c < contacts; ++c) {
            ct.bindValue(0, companyName);
            ct.bindValue(1, postal);
            ct.bindValue(2, base.addDays(rng.bounded(700)).toString(Qt::ISODate));
            ct.bindValue(3, QStringLiteral("Call %1: spoke to %2").arg(c + 1).arg(last));
            if (!ct.exec())
                db.fail(ct);
        }
    }
    co.finish();
    ct.finish();
    tx.commit();
    if (bulk)
        db.createTable(cs); // puts the dropped indexes back
    db.touch(cs.sqlName);
    db.touch(contact().sqlName);
}

} // namespace ProspectsSchema
