/*
 * Checks how received faxes get their names on disk: month, day and a running number, with the
 * lowest unused number of the day taken first. The naming functions are tested alone with data
 * tables, then through a real writer that stores one-page faxes and returns the path it used. Each
 * test works in its own temporary directory, so what a test puts there decides which number comes
 * next. The later tests cover names already taken, numbers past 9999 and several threads storing
 * at once.
 */
#include "fax/FaxDocument.h"
#include "fax/FaxDocumentWriter.h"
#include "fax/FaxError.h"
#include "fax/FaxFileNames.h"
#include "fax/FaxPageBuilder.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

namespace {

// A failed QVERIFY here records the failure but returns only from this helper, so the calling test
// goes on to its next statement.
void touch(const QString &path, const QByteArray &content = "old") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that can't be opened reads as empty, so a missing file fails the comparisons with "old"
// or "new".
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// All rows are alike; the row count is what tells one fax from another when it is read back as the
// image height.
FaxPageBuilder onePage(int rows) {
    FaxPageBuilder page(FaxResolution::Standard);
    QByteArray row(FaxFormat::RowBytes, '\0');
    row[0] = char(0xF0);
    for (int i = 0; i < rows; ++i) {
        page.appendRow(row);
    }
    return page;
}

QString receiveFax(const QString &directory, const QDate &date, int rows = 3) {
    FaxDocumentWriter writer(directory, date);
    writer.addPage(onePage(rows));
    return writer.finish();
}

} // namespace

class TestFaxFileNames : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and again before each data row. Replacing the pointer deletes
    // the previous directory with its files, so numbers start again at 1.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void fileName_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        // The name is 1221 for the date, then 0001 for the number. The year is not part of it.
        QTest::newRow("21 December, first") << QDate(2026, 12, 21) << 1 << "12210001.fax";
        QTest::newRow("2 January, month and day padded")
            << QDate(2027, 1, 2) << 42 << "01020042.fax";
        QTest::newRow("29 February") << QDate(2028, 2, 29) << 9999 << "02299999.fax";
        // Four digits is a minimum width: 1005 followed by 10000 gives 100510000.
        QTest::newRow("past 9999 the number grows")
            << QDate(2026, 10, 5) << 10000 << "100510000.fax";
    }
    void fileName() {
        QFETCH(QDate, date);
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(FaxFileNames::fileName(date, number), name);
        // The way back must give the same number, also for the five-digit one.
        QCOMPARE(FaxFileNames::numberOf(name, date), number);
    }

    // All rows are read against 21 December. A result of 0 means the name is not a numbered fax of
    // that day, which is why 0 can't be a number itself.
    void numberOf_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("upper-case extension") << "12210007.FAX" << 7;
        QTest::newRow("other day") << "12220001.fax" << 0;
        QTest::newRow("other extension") << "12210001.tif" << 0;
        QTest::newRow("three digits") << "1221001.fax" << 0;
        // 1221 followed by 00001: five digits are accepted only without a leading zero, so each
        // number has just one spelling.
        QTest::newRow("padded past four digits") << "122100001.fax" << 0;
        QTest::newRow("number 0") << "12210000.fax" << 0;
        QTest::newRow("letters") << "1221000a.fax" << 0;
        QTest::newRow("temporary file") << ".fax-abc123.part" << 0;
    }
    void numberOf() {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(FaxFileNames::numberOf(name, QDate(2026, 12, 21)), number);
    }

    void firstFreeNumber_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty directory") << QStringList{} << "12210001.fax";
        QTest::newRow("after two") << QStringList{"12210001.fax", "12210002.fax"} << "12210003.fax";
        QTest::newRow("fills a gap")
            << QStringList{"12210001.fax", "12210003.fax"} << "12210002.fax";
        QTest::newRow("other days do not count")
            << QStringList{"12200001.fax", "12220001.fax", "01210001.fax"} << "12210001.fax";
        QTest::newRow("upper-case name counts") << QStringList{"12210001.FAX"} << "12210002.fax";
        // The trailing slash is this table's mark for a directory; the test cuts it off before
        // creating one.
        QTest::newRow("a directory with the name counts")
            << QStringList{"12210001.fax/"} << "12210002.fax";
    }
    void firstFreeNumber() {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        const QDate date(2026, 12, 21);
        for (const QString &name : existing) {
            if (name.endsWith('/')) {
                QVERIFY(QDir(m_dir->path()).mkdir(name.chopped(1)));
            } else {
                touch(m_dir->filePath(name));
            }
        }
        QCOMPARE(FaxFileNames::firstFreeName(m_dir->path(), date), expected);

        // Asking for the free name reserves nothing, so the fax stored next gets that same name.
        const QString stored = receiveFax(m_dir->path(), date);
        QCOMPARE(stored, m_dir->filePath(expected));
        QCOMPARE(FaxDocument(stored).pageCount(), 1);
        for (const QString &name : existing) {
            if (!name.endsWith('/')) {
                QCOMPARE(readBytes(m_dir->filePath(name)), QByteArray("old"));
            }
        }
    }

    void successiveFaxesCountUp() {
        const QDate date(2027, 3, 4);
        const QString faxes = m_dir->filePath("Faxes"); // made on the first fax
        QCOMPARE(receiveFax(faxes, date), faxes + "/03040001.fax");
        QCOMPARE(receiveFax(faxes, date), faxes + "/03040002.fax");
        QCOMPARE(receiveFax(faxes, date.addDays(1)), faxes + "/03050001.fax");
        // Hidden entries are listed too, so a temporary dot file left behind by the writer would
        // fail this comparison.
        QCOMPARE(QDir(faxes).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"03040001.fax", "03040002.fax", "03050001.fax"}));
    }

    // A name taken after the writer looked is not overwritten, even with publish() called
    // directly on a stale view.
    void publishNeverReplaces() {
        const QDate date(2026, 12, 21);
        const QString source = m_dir->filePath(".incoming");
        touch(source, "new");
        touch(m_dir->filePath("12210001.fax"));
        QCOMPARE(FaxFileNames::publish(source, m_dir->path(), date),
                 m_dir->filePath("12210002.fax"));
        QCOMPARE(readBytes(m_dir->filePath("12210001.fax")), QByteArray("old"));
        QCOMPARE(readBytes(m_dir->filePath("12210002.fax")), QByteArray("new"));
        // Publishing moves the source: its content is now under the new name and the old name is
        // gone.
        QVERIFY(!QFile::exists(source));
    }

    void afterNineThousandNineHundredNinetyNine() {
        const QDate date(2026, 12, 21);
        for (int number = 1; number <= 9999; ++number) {
            touch(m_dir->filePath(FaxFileNames::fileName(date, number)));
        }
        QCOMPARE(receiveFax(m_dir->path(), date), m_dir->filePath("122110000.fax"));
        // The second fax shows that five-digit names count as taken as well; otherwise 10000 would
        // be offered again.
        QCOMPARE(receiveFax(m_dir->path(), date), m_dir->filePath("122110001.fax"));
    }

    // Two lines of one terminal finishing faxes at the same moment never share a name.
    void linesFinishingTogether() {
        const QDate date(2026, 12, 21);
        constexpr int lines = 6;
        constexpr int faxesPerLine = 5;
        // Both vectors get their full size before any thread starts, and each thread touches only
        // the elements at its own index, so no lock is needed.
        std::vector<QStringList> stored(lines);
        std::vector<QString> failures(lines);
        std::vector<std::thread> threads;
        for (int line = 0; line < lines; ++line) {
            threads.emplace_back([&, line] {
                try {
                    for (int i = 0; i < faxesPerLine; ++i) {
                        stored[line].append(
                            receiveFax(m_dir->path(), date, 1 + line * faxesPerLine + i));
                    }
                } catch (const std::exception &error) {
                    // An exception that leaves a thread's function ends the whole program, so its
                    // text is kept and checked after the join.
                    failures[line] = QString::fromUtf8(error.what());
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        for (const QString &failure : failures) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QSet<QString> names;
        QSet<int> rowCounts;
        for (const QStringList &paths : stored) {
            for (const QString &path : paths) {
                names.insert(path);
                rowCounts.insert(FaxDocument(path).page(0).image.height());
            }
        }
        // Sets drop duplicates, so 30 entries mean that no path was returned twice.
        QCOMPARE(names.size(), lines * faxesPerLine);
        QCOMPARE(rowCounts.size(), lines * faxesPerLine); // every fax kept its own content
        // The numbers must also be exactly 1 to 30: a collision between threads may not leave a
        // gap.
        for (int number = 1; number <= lines * faxesPerLine; ++number) {
            QVERIFY(names.contains(m_dir->filePath(FaxFileNames::fileName(date, number))));
        }
    }

    void invalidArguments() {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FaxFileNames::fileName(QDate(), 1));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 FaxFileNames::fileName(QDate(2026, 1, 1), 0));
        // The writer refuses an invalid date on construction, before any page is added.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FaxDocumentWriter(m_dir->path(), QDate()));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestFaxFileNames)
#include "tst_faxfilenames.moc"
