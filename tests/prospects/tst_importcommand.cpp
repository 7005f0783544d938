// telvoran-import: a CSV file into the profile's database or the one named, with the desk's
// counts and an exit status that tells whether every line went in.
#include "common/ManualClock.h"
#include "prospects/CsvImport.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

Run importCommand(const QStringList &args, const QString &configHome = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(IMPORT_COMMAND), args);
    if (!p.waitForFinished(60'000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

QStringList companies(const QString &location) {
    ManualClock clock;
    Database db(location, clock);
    QSqlQuery q(db.connection());
    q.exec("SELECT \"Company\" FROM company ORDER BY \"Company\"");
    QStringList out;
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

} // namespace

class TstImportCommand : public QObject {
    Q_OBJECT
private slots:
    void importsAndTells_data();
    void importsAndTells();
    void sameCountsAsTheDesk();
    void intoTheProfilesDatabase();
    void refusesWhatItCannotDo_data();
    void refusesWhatItCannotDo();
};

void TstImportCommand::importsAndTells_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("every line") << QByteArray("Acme,LS1\r\nBolt,LS2\r\n") << "Company,PostalCode"
                                << 0 << "2 lines read, 2 records imported, 0 not imported\n"
                                << QStringList{"Acme", "Bolt"};
    QTest::newRow("a duplicate key")
        << QByteArray("Acme,LS1\r\nAcme,LS1\r\nBolt,LS2\r\n") << "Company,PostalCode" << 1
        << "3 lines read, 2 records imported, 1 not imported\n"
        << QStringList{"Acme", "Bolt"};
    QTest::newRow("a column skipped, names in any case")
        << QByteArray("x,Acme,LS1\r\n") << ",company,POSTALCODE" << 0
        << "1 lines read, 1 records imported, 0 not imported\n"
        << QStringList{"Acme"};
    QTest::newRow("empty file") << QByteArray() << "Company" << 0
                                << "0 lines read, 0 records imported, 0 not imported\n"
                                << QStringList{};
}

void TstImportCommand::importsAndTells() {
    QFETCH(QByteArray, data);
    QFETCH(QString, fields);
    QFETCH(int, code);
    QFETCH(QString, told);
    QFETCH(QStringList, stored);
    QTemporaryDir dir;
    QString problem;
    bool absent = false;
    const QString location = TestDatabase::newLocation(dir.filePath("db"), &problem, &absent);
    if (location.isEmpty()) {
        if (absent)
            QSKIP(qPrintable(problem));
        QFAIL(qPrintable(problem));
    }
    QDir().mkpath(dir.filePath("db"));
    const QString file = writeFile(dir.filePath("in.csv"), data);
    const Run r = importCommand({"--database", location, "--fields", fields, file});
    QCOMPARE(r.code, code);
    QCOMPARE(r.out, told);
    QCOMPARE(companies(location), stored);
}

// A larger file with duplicates within it and of records already there: the command's counts
// are those of the desk's own import of the same file into the same records.
void TstImportCommand::sameCountsAsTheDesk() {
    QTemporaryDir dir;
    QString problem;
    bool absent = false;
    const QString ours = TestDatabase::newLocation(dir.filePath("ours"), &problem, &absent);
    const QString desks = TestDatabase::newLocation(dir.filePath("desk"), &problem, &absent);
    if (ours.isEmpty() || desks.isEmpty()) {
        if (absent)
            QSKIP(qPrintable(problem));
        QFAIL(qPrintable(problem));
    }
    QDir().mkpath(dir.filePath("ours"));
    QDir().mkpath(dir.filePath("desk"));
    QByteArray data;
    for (int i = 0; i < 700; ++i)
        data += "C" + QByteArray::number(i % 600) + ",P,(0113) 496 " +
                QByteArray::number(1000 + i) + "\r\n";
    const QString file = writeFile(dir.filePath("in.csv"), data);
    CsvImportMapping mapping;
    mapping.numbers = {0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 3, 0, 0};
    CsvImport::Result desk;
    for (const QString &location : {ours, desks}) {
        ManualClock clock;
        ScriptedPrompts prompts;
        Database db(location, clock);
        ProspectsSchema::create(db);
        TDMData tables(db, prompts);
        tables.openTables();
        CsvImport import(tables.TblData(), prompts);
        QCOMPARE(import.run("C5,P,x\r\nC6,P,y\r\n", mapping, {}).imported, 2);
        if (location == desks)
            desk = import.run(data, mapping, {});
    }
    QCOMPARE(desk.lines, 700);
    QCOMPARE(desk.imported, 598);
    const Run r = importCommand({"--database", ours, "--fields", "Company,PostalCode,Tel", file});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QStringLiteral("%1 lines read, %2 records imported, %3 not imported\n")
                        .arg(desk.lines)
                        .arg(desk.imported)
                        .arg(desk.lines - desk.imported));
    QCOMPARE(companies(ours), companies(desks));
}

void TstImportCommand::intoTheProfilesDatabase() {
    QTemporaryDir dir;
    QString problem;
    bool absent = false;
    const QString location = TestDatabase::newLocation(dir.filePath("db"), &problem, &absent);
    if (location.isEmpty()) {
        if (absent)
            QSKIP(qPrintable(problem));
        QFAIL(qPrintable(problem));
    }
    QDir().mkpath(dir.filePath("db"));
    QDir().mkpath(dir.filePath("config/Telvoran"));
    writeFile(dir.filePath("config/Telvoran/aliases.ini"),
              "[ParlumenData]\nPATH=" + location.toUtf8() + "\n\n");
    const QString file = writeFile(dir.filePath("in.csv"), "Acme,LS1\r\n");
    const Run r = importCommand({"--fields", "Company,PostalCode", file}, dir.filePath("config"));
    QCOMPARE(r.code, 0);
    QCOMPARE(companies(location), QStringList{"Acme"});
}

void TstImportCommand::refusesWhatItCannotDo_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("told");
    QTest::newRow("no file") << QStringList{"--database", "DB"} << 2 << "usage: telvoran-import";
    QTest::newRow("two files") << QStringList{"--database", "DB", "IN", "IN"} << 2
                               << "usage: telvoran-import";
    QTest::newRow("a field of no name")
        << QStringList{"--database", "DB", "--fields", "Company,Nonsense", "IN"} << 2
        << "\"Nonsense\" is no field of the company table";
    QTest::newRow("an unknown option") << QStringList{"--nonsense", "IN"} << 2 << "nonsense";
    QTest::newRow("a file not there")
        << QStringList{"--database", "DB", "MISSING"} << 3 << "cannot read";
    QTest::newRow("a profile without a database")
        << QStringList{"IN"} << 3 << "Alias ParlumenData not Found!";
}

void TstImportCommand::refusesWhatItCannotDo() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, told);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("db"));
    const QString file = writeFile(dir.filePath("in.csv"), "Acme,LS1\r\n");
    for (QString &a : args)
        a = a == "DB"        ? dir.filePath("db")
            : a == "IN"      ? file
            : a == "MISSING" ? dir.filePath("no.csv")
                             : a;
    const Run r = importCommand(args, dir.filePath("config"));
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(told), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TstImportCommand)
#include "tst_importcommand.moc"
