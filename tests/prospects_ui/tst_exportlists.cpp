/*
 * Checks the text files that the prospects code writes and reads: the export file, which grows by
 * one line for the current company, and the lists of lookup entries. Expected contents are
 * compared as raw bytes, so separators and line ends count as well. The list tests write files
 * into a temporary directory, load them, save them back and compare again. Prompts are scripted,
 * so a failure is seen both in the return value and in the number of messages shown.
 */
#include "support/DataModuleFixture.h"
#include "support/ScriptedPrompts.h"

#include "prospects/CsvExport.h"
#include "prospects/GeneralDefaults.h"
#include "prospects/LookupLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The mail-merge export file, byte for byte, and the lookup list files.
class TestExportLists : public QObject {
    Q_OBJECT

    static void addCompany(DataModuleFixture &f, const QStringList &nine, const QString &address2) {
        // The order of the exported columns; nine[i] is stored in names[i]. Address2 is passed
        // separately because the export leaves it out, and exportLines() gives it a text that
        // would show up if that changed.
        static const char *const names[] = {"Title",   "FirstName",  "Contact",
                                            "Company", "Address1",   "City",
                                            "County",  "PostalCode", "Country"};
        Table &t = f.company();
        t.insert();
        for (int i = 0; i < 9; ++i)
            t.field(QLatin1String(names[i])).setAsString(nine[i]);
        t.field("Address2").setAsString(address2);
        t.post();
    }

    // A file that cannot be opened gives "<missing>", so it is not mistaken for an empty one.
    static QByteArray bytes(const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    static void writeFile(const QString &file, const QByteArray &data) {
        // The file is closed when this object goes out of scope, so the bytes are there once the
        // helper returns. A failed QVERIFY leaves only the helper; the calling test goes on.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
    }

private slots:
    void exportLines() {
        DataModuleFixture f;
        const QString file = f.dir.filePath("Parlumen.csv");
        addCompany(f, {"Mr", "Al", "Ng", "Quay, Ltd", "1 Road", "York", "Yorks", "Y1", "UK"},
                   "not exported");
        QVERIFY(CsvExport::appendCurrent(file, f.company(), f.prompts)); // creates the file
        addCompany(f, {"", "", "Roe", "=cmd|x", "", "Ayr", "", "A1", ""}, "");
        QVERIFY(CsvExport::appendCurrent(file, f.company(), f.prompts));
        // Values are joined by commas without quoting, so the comma in "Quay, Ltd" makes the first
        // line split into ten pieces instead of nine. Empty values keep their commas: the second
        // line has eight, the last one with nothing after it.
        QCOMPARE(bytes(file), QByteArray("Mr,Al,Ng,Quay, Ltd,1 Road,York,Yorks,Y1,UK\r\n"
                                         ",,Roe,=cmd|x,,Ayr,,A1,\r\n"));
        // Emptying leaves the file in place with no bytes. The next append starts at its beginning
        // and writes the Roe line again, because exporting does not move the table off its current
        // company.
        QVERIFY(CsvExport::emptyFile(file, f.prompts));
        QCOMPARE(bytes(file), QByteArray());
        QVERIFY(CsvExport::appendCurrent(file, f.company(), f.prompts));
        QCOMPARE(bytes(file), QByteArray(",,Roe,=cmd|x,,Ayr,,A1,\r\n"));
    }

    void exportToMissingDirectoryIsReported() {
        DataModuleFixture f;
        addCompany(f, {"", "", "", "X", "", "", "", "", ""}, "");
        // The directory does not exist and is not created: the call returns false and shows
        // exactly one error.
        QVERIFY(!CsvExport::appendCurrent(f.dir.filePath("no/such/Parlumen.csv"), f.company(),
                                          f.prompts));
        QCOMPARE(f.prompts.shown().size(), 1);
        QCOMPARE(f.prompts.shown().first().kind, QString("error"));
    }

    void listFiles_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("CR LF") << QByteArray("Ann\r\nBob\r\n") << QStringList{"Ann", "Bob"};
        QTest::newRow("last line without end")
            << QByteArray("Ann\r\nBob") << QStringList{"Ann", "Bob"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("blank entry kept")
            << QByteArray("Ann\r\n\r\nBob\r\n") << QStringList{"Ann", "", "Bob"};
    }
    void listFiles() {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, entries);
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        const QString file = dir.filePath("Sales.txt");
        writeFile(file, data);
        // read() gives no value on failure and an empty list for an empty file. The "<failed>"
        // list keeps the two apart, which the "empty file" row needs.
        QCOMPARE(LookupLists::read(file, prompts).value_or(QStringList{"<failed>"}), entries);
        // Writing the entries and reading them again must give the same list, blank entries
        // included, even where the original file had no end on its last line.
        QVERIFY(LookupLists::write(file, entries, prompts));
        QCOMPARE(LookupLists::read(file, prompts).value_or(QStringList{"<failed>"}), entries);
    }

    void missingListIsReported() {
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        // A missing file gives no value and one message, unlike an empty file, which is a valid
        // list without entries.
        QVERIFY(!LookupLists::read(dir.filePath("Category.txt"), prompts));
        QCOMPARE(prompts.shown().size(), 1);
    }

    void defaultsKeepTheFilesTheyCouldNotRead_data() {
        QTest::addColumn<QString>("unreadable"); // "missing" or "a directory"
        QTest::newRow("Sales.txt missing: created on saving") << "missing";
        QTest::newRow("Sales.txt unreadable: left as it is") << "a directory";
    }

    // One list file that cannot be read is shown; the other four are read, shown and written
    // back with their contents, and the unreadable one is only created when it was missing.
    void defaultsKeepTheFilesTheyCouldNotRead() {
        QFETCH(QString, unreadable);
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        // A directory of that name exists but cannot be read as a file, which makes the second
        // case differ from a missing file. In the "missing" case nothing is created here.
        if (unreadable == "a directory")
            QVERIFY(QDir(dir.path()).mkdir("Sales.txt"));
        writeFile(dir.filePath("Source.txt"), "Fair\r\n");
        writeFile(dir.filePath("Products.txt"), "");
        writeFile(dir.filePath("Category.txt"), "A\r\nB\r\n");
        writeFile(dir.filePath("Filter.txt"), "City = 'York'\r\nOdds > 50\r\n");
        const GeneralDefaults::Lists lists = GeneralDefaults::load(dir.path(), prompts);
        QVERIFY(!lists.complete);
        QCOMPARE(prompts.shown().size(), 1);
        // Index 0 belongs to Sales.txt, 1 to Source.txt and 4 to Filter.txt. One failure clears
        // complete but does not stop the other files from being read.
        QCOMPARE(lists.read, (std::array<bool, 5>{false, true, true, true, true}));
        QCOMPARE(lists.entries[1], QStringList{"Fair"});
        QCOMPARE(lists.entries[4], (QStringList{"City = 'York'", "Odds > 50"}));

        // Passing lists.read back tells save() which entries came from a file. Without it, the
        // empty entry of an unread list would look like a list the user had emptied.
        QVERIFY(GeneralDefaults::save(dir.path(), lists.entries, lists.read, prompts));
        QCOMPARE(bytes(dir.filePath("Source.txt")), QByteArray("Fair\r\n"));
        QCOMPARE(bytes(dir.filePath("Products.txt")), QByteArray());
        QCOMPARE(bytes(dir.filePath("Category.txt")), QByteArray("A\r\nB\r\n"));
        QCOMPARE(bytes(dir.filePath("Filter.txt")), QByteArray("City = 'York'\r\nOdds > 50\r\n"));
        if (unreadable == "missing")
            QCOMPARE(bytes(dir.filePath("Sales.txt")), QByteArray());
        else
            QVERIFY(QFileInfo(dir.filePath("Sales.txt")).isDir());
        // Still the one message from loading: saving succeeds in both cases and reports nothing
        // more.
        QCOMPARE(prompts.shown().size(), 1);
    }

    void directoryOfFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("directory");
        QTest::newRow("plain") << "/home/u/Parlumen.csv"
                               << "/home/u";
        // The part before the last slash is empty here, so the result is an empty string and not
        // "/".
        QTest::newRow("root") << "/Parlumen.csv"
                              << "";
        // The name is removed only when it is the expected one; otherwise the path comes back
        // unchanged.
        QTest::newRow("other name kept") << "/home/u/other.csv"
                                         << "/home/u/other.csv";
    }
    void directoryOfFile() {
        QFETCH(QString, path);
        QFETCH(QString, directory);
        QCOMPARE(GeneralDefaults::directoryOfFile(path, "Parlumen.csv"), directory);
    }
};

QTEST_GUILESS_MAIN(TestExportLists)
#include "tst_exportlists.moc"
