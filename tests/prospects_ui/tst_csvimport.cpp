#include "support/DataModuleFixture.h"

#include "prospects/CsvHeader.h"
#include "prospects/CsvImport.h"
#include "prospects/Database.h"
#include "prospects/ProspectsDesk.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

// Cutting import lines into fields, and the import loop with its per-record rules.
class TestCsvImport : public QObject {
    Q_OBJECT

    static CsvImportMapping mapping(std::initializer_list<std::pair<const char *, int>> pairs) {
        // Builds a mapping from name and number pairs by looking each name up in tableFields(). A
        // name not found there changes nothing, so a misspelt field in a test goes unnoticed here
        // and shows only as an empty column later.
        CsvImportMapping m;
        for (const auto &[field, number] : pairs) {
            for (int i = 0; i < CsvImportMapping::Count; ++i) {
                if (QLatin1String(CsvImportMapping::tableFields()[size_t(i)]) ==
                    QLatin1String(field))
                    m.numbers[size_t(i)] = number;
            }
        }
        return m;
    }

    static QString value(DataModuleFixture &f, const QString &sql) {
        QSqlQuery q(f.db->connection());
        if (!q.exec(sql) || !q.next())
            return "<none>";
        return q.value(0).toString();
    }

private slots:
    void split_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << "a,b,c" << QStringList{"a", "b", "c"};
        QTest::newRow("nothing trimmed") << " a , b" << QStringList{" a ", " b"};
        QTest::newRow("quotes stay, comma splits")
            << "\"Smith, Jones\",x" << QStringList{"\"Smith", " Jones\"", "x"};
        QTest::newRow("no comma is one field") << "alone" << QStringList{"alone"};
        QTest::newRow("empty line is one empty field") << "" << QStringList{""};
        // Three commas make four fields: a comma at the end of the line still opens an empty one
        // after it.
        QTest::newRow("empty fields between commas") << ",,x," << QStringList{"", "", "x", ""};
        QTest::newRow("formula text is data")
            << "=cmd|' /C calc'!A0,b" << QStringList{"=cmd|' /C calc'!A0", "b"};
    }
    void split() {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        const CsvLine l(line);
        QCOMPARE(l.fieldCount(), fields.size());
        // Field numbers start at 1 while the list starts at 0, so field(1) is compared with
        // fields[0].
        for (int k = 1; k <= fields.size(); ++k)
            QCOMPARE(l.field(k), fields[k - 1]);
        // Number 0 and the number after the last field both give an empty string. The import
        // relies on this when a line is shorter than the mapping expects.
        QCOMPARE(l.field(0), QString());
        QCOMPARE(l.field(fields.size() + 1), QString());
    }

    // Field k holds the text of k, so reading "254" from field 254 shows that the kept fields stay
    // in place. Field 255 was in the line but reads as empty, like a number past the end.
    void moreThan254FieldsKeepsTheFirst254() {
        QStringList parts;
        for (int i = 1; i <= 300; ++i)
            parts.append(QString::number(i));
        const CsvLine l(parts.join(','));
        QCOMPARE(l.fieldCount(), 254);
        QCOMPARE(l.field(254), QString("254"));
        QCOMPARE(l.field(255), QString());
    }

    void numberedList() {
        QCOMPARE(CsvLine("Name,Town,Phone").numberedFields(),
                 QStringList({"1: Name", "2: Town", "3: Phone"}));
    }

    // Five lines give four records: the title line, Acme in York, the line starting with a quote,
    // and Zed. The second Acme has the same Company and an equally empty PostalCode as the first,
    // so it is refused, recordError is set, and the loop still goes on to Zed.
    void importRules() {
        DataModuleFixture f;
        // The region supplies the country code: "(01904) 123-456" becomes 01904123456 in TelIndex,
        // and TelE164 replaces the leading 0 with +44 to give +441904123456.
        f.data->setHomeRegion("GB");
        CsvImport import(f.company(), f.prompts);
        const QByteArray data = "Name,Town,Phone\r\n"
                                "Acme,York,(01904) 123-456\r\n"
                                "\"Smith, Jones\"\r\n"
                                "Acme,Hull,999\r\n" // duplicate Company + PostalCode (both empty)
                                "Zed,Ayr,1";        // last line without an end
        // Email asks for field 300 of lines with at most three fields. That is no error; the
        // column stays empty, as the check on Zed shows.
        const CsvImport::Result r = import.run(
            data, mapping({{"Company", 1}, {"City", 2}, {"Tel", 3}, {"Fax", 0}, {"Email", 300}}));
        QCOMPARE(r.lines, 5);
        QCOMPARE(r.imported, 4);
        QVERIFY(r.recordError);
        QVERIFY(!r.readError);
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), 4);
        // The title line is a record too.
        QCOMPARE(value(f, "SELECT City FROM company WHERE Company = 'Name'"), QString("Town"));
        QCOMPARE(value(f, "SELECT TelIndex FROM company WHERE Company = 'Acme'"),
                 QString("01904123456"));
        QCOMPARE(value(f, "SELECT TelE164 FROM company WHERE Company = 'Acme'"),
                 QString("+441904123456"));
        QCOMPARE(value(f, "SELECT City FROM company WHERE Company = 'Acme'"), QString("York"));
        // Split at the comma inside quotes; the missing third field leaves Tel empty.
        QCOMPARE(value(f, "SELECT City FROM company WHERE Company = '\"Smith'"),
                 QString(" Jones\""));
        QCOMPARE(value(f, "SELECT Tel FROM company WHERE Company = '\"Smith'"), QString());
        QCOMPARE(value(f, "SELECT Email FROM company WHERE Company = 'Zed'"), QString());
        // One record failed on the way, yet the table must be back in browse state with its views
        // enabled and the prompts free, or the window using them would stay blocked.
        QCOMPARE(f.company().state(), Table::State::Browse);
        QVERIFY(!f.company().viewsDisabled());
        QVERIFY(!f.prompts.busy());
    }

    // A first line of column names: told from a record, and mapped by name.
    void header_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("mapped"); // table field=column, by the names' mapping
        QTest::newRow("spreadsheet names")
            << "Name,Town,Phone,E-mail" << true << "Contact=1 City=2 Tel=3 Email=4";
        QTest::newRow("case, blanks and dots")
            << "COMPANY NAME, Post Code ,Tel. No" << true << "Company=1 PostalCode=2 Tel=3";
        QTest::newRow("the first of two columns of one name")
            << "Phone,Company,Telephone" << true << "Company=2 Tel=1";
        QTest::newRow("a record") << "Acme,York,(01904) 123-456" << false << "";
        QTest::newRow("a record with a name-like field")
            << "Company,Town,01904 123456" << false << "";
        QTest::newRow("one name alone") << "Company,Acme Ltd" << false << "";
    }

    void header() {
        QFETCH(QString, line);
        QFETCH(bool, header);
        QFETCH(QString, mapped);
        const CsvLine first(line);
        QCOMPARE(CsvHeader::looksLikeHeader(first), header);
        if (!header)
            return;
        QStringList got;
        const CsvImportMapping m = CsvHeader::mappingFrom(first);
        for (int i = 0; i < CsvImportMapping::Count; ++i)
            if (m.numbers[size_t(i)] > 0)
                got << QStringLiteral("%1=%2")
                           .arg(QLatin1String(CsvImportMapping::tableFields()[size_t(i)]))
                           .arg(m.numbers[size_t(i)]);
        QCOMPARE(got.join(' '), mapped);
    }

    // Said to hold column names, the first line is read past: not a record, not a line.
    void headerLineIsNotImported() {
        DataModuleFixture f;
        CsvImport import(f.company(), f.prompts);
        CsvImportMapping m = mapping({{"Company", 1}, {"City", 2}});
        m.firstLineIsHeader = true;
        const CsvImport::Result r = import.run(QByteArray("Company,Town\r\nAcme,York\r\n"), m);
        QCOMPARE(r.lines, 1);
        QCOMPARE(r.imported, 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), 1);
        QCOMPARE(value(f, "SELECT City FROM company WHERE Company = 'Acme'"), QString("York"));
    }

    // Only a file that says it is UTF-8 can have lines that are not.
    void unreadableLineIsSkippedAndReported() {
        DataModuleFixture f;
        CsvImport import(f.company(), f.prompts);
        // The bytes FF and FE cannot occur in UTF-8, and the byte-order mark rules out falling
        // back to a code page. The line is dropped before it becomes a record, so readError is
        // set, recordError is not, and One and Two remain.
        const CsvImport::Result r = import.run("\xEF\xBB\xBFOne,P1\r\nBad\xff\xfe,P2\r\nTwo,P3\r\n",
                                               mapping({{"Company", 1}, {"PostalCode", 2}}));
        QVERIFY(r.readError);
        QVERIFY(!r.recordError);
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), 2);
    }

    // The rules of a mapped field are told what it will be given, block by block, before those
    // lines are posted; lines that cannot be read are left out; the end is told, also when the
    // import is cancelled.
    void rulesAreToldTheComingLines_data() {
        QTest::addColumn<int>("cancelAt"); // 0: never
        QTest::newRow("whole file") << 0;
        QTest::newRow("cancelled") << 300;
    }
    void rulesAreToldTheComingLines() {
        QFETCH(int, cancelAt);
        DataModuleFixture f;
        QByteArray data = "\xEF\xBB\xBF";
        QStringList readable;
        // Two full blocks and a remainder, so the handler has to be told more than once and the
        // last block is a short one.
        const int lines = 2 * CsvImport::LookAheadLines + 100;
        for (int i = 0; i < lines; ++i) {
            if (i == 7) {
                data += "Bad\xff,P,x\r\n";
                continue;
            }
            data += "L" + QByteArray::number(i) + ",P,T" + QByteArray::number(i) + "\r\n";
            readable.append("T" + QString::number(i));
        }
        QList<QStringList> told;
        QList<int> postedWhenTold;
        int posted = 0;
        // Keeps each list of values together with the number of lines the progress callback had
        // last reported at that moment. The two lists grow in step, so index b means the same
        // block in both.
        f.company().setFieldLookAhead("City", [&](const QStringList &values) {
            told.append(values);
            postedWhenTold.append(posted);
        });
        // Fax is not in the mapping, so its handler must stay silent.
        bool faxTold = false;
        f.company().setFieldLookAhead("Fax", [&](const QStringList &) { faxTold = true; });
        CsvImport import(f.company(), f.prompts);
        const CsvImport::Result r =
            import.run(data, mapping({{"Company", 1}, {"PostalCode", 2}, {"City", 3}}),
                       [&](const CsvImport::Step &s) {
                           posted = s.lines;
                           return cancelAt == 0 || s.lines < cancelAt;
                       });
        QVERIFY(!faxTold);
        QVERIFY(told.size() >= 2);
        // The closing call passes an empty list, after a cancelled import too. It is taken off
        // here so that what remains is blocks of values.
        QCOMPARE(told.last(), QStringList());
        told.removeLast();
        QStringList all;
        int linesBefore = 0; // lines of the file before the block, the unreadable one included
        for (qsizetype b = 0; b < told.size(); ++b) {
            QVERIFY(told[b].size() <= CsvImport::LookAheadLines);
            // A block has to be told before its first line is posted, so the lines posted by then
            // may not exceed the lines that come before the block.
            QVERIFY2(postedWhenTold[b] <= linesBefore, qPrintable(QString::number(b)));
            linesBefore += int(told[b].size()) + (b == 0 ? 1 : 0);
            all += told[b];
        }
        if (cancelAt == 0) {
            QCOMPARE(r.lines, lines);
            QCOMPARE(all, readable);
        } else {
            QVERIFY(r.cancelled);
            // A cancelled import has told only the leading part of the readable values, in file
            // order and without gaps.
            QCOMPARE(all, readable.first(all.size()));
            QVERIFY(all.size() >= cancelAt);
        }
    }

    // Cancelled in the middle of a batch: what was posted is committed, none of it lost.
    void cancelKeepsPostedRecords() {
        DataModuleFixture f;
        CsvImport import(f.company(), f.prompts);
        // The callback returns false once two lines are done, which stops the import before C is
        // posted. A and B belong to a batch still open at that point; it has to be committed, not
        // rolled back, and no transaction may stay open.
        const CsvImport::Result r =
            import.run("A,1\r\nB,2\r\nC,3\r\n", mapping({{"Company", 1}, {"PostalCode", 2}}),
                       [](const CsvImport::Step &step) { return step.lines < 2; });
        QVERIFY(r.cancelled);
        QCOMPARE(r.imported, 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), 2);
        QVERIFY(!f.company().database().inTransaction());
    }

    // A batch is committed once CommitMs have passed since it began: what the progress
    // reports as settled and imported is on disk, the open batch is not, and a failed record
    // goes back alone.
    void batchesCommitByTime() {
        DataModuleFixture f;
        const qint64 perLine = 10;
        // Each step takes perLine; a batch begins with the line after a step and holds every
        // line that began before CommitMs had passed.
        const int perBatch = int(CsvImport::CommitMs / perLine) + 1;
        // Two full batches and five lines left for the end of the import to commit. As an
        // illustration, a CommitMs of 100 would give 100 / 10 + 1 = 11 lines a batch: they begin
        // at 0, 10 and so on up to 100, and the one at 100 finds the time used up.
        const int lines = 2 * perBatch + 5;
        QByteArray data;
        for (int i = 0; i < lines; ++i)
            data += (i == 30 ? QByteArray("L0,P") : "L" + QByteArray::number(i) + ",P") +
                    "\r\n"; // line 30 repeats line 0
        QList<int> settledSeen;
        bool reportedUnsaved = false;
        // A connection of its own sees only committed records.
        QSqlDatabase::addDatabase("QSQLITE", "reader");
        // Declared outside the block below, so it runs after the connection object and its queries
        // are gone. Qt wants no user of a connection left when removeDatabase() is called.
        const auto drop = qScopeGuard([] { QSqlDatabase::removeDatabase("reader"); });
        {
            // The false keeps database() from opening the connection at once; the file name and
            // the read-only option have to be set first.
            QSqlDatabase other = QSqlDatabase::database("reader", false);
            other.setDatabaseName(f.db->filePath());
            other.setConnectOptions("QSQLITE_OPEN_READONLY");
            QVERIFY(other.open());
            CsvImport import(f.company(), f.prompts);
            const CsvImport::Result r = import.run(
                data, mapping({{"Company", 1}, {"PostalCode", 2}}), [&](const CsvImport::Step &s) {
                    // Notes a settled count only when it changes, which leaves one entry per
                    // commit after the starting 0.
                    if (settledSeen.isEmpty() || settledSeen.last() != s.settled)
                        settledSeen.append(s.settled);
                    QSqlQuery q(other);
                    q.exec("SELECT COUNT(*) FROM company");
                    // Compares the committed rows with the imported count of this step. Once a
                    // difference is seen the flag stays true, so a later step that agrees cannot
                    // hide it.
                    reportedUnsaved =
                        reportedUnsaved || !q.next() || q.value(0).toInt() != s.imported;
                    // Time is advanced by hand, so the batch size follows from the number of lines
                    // and not from the speed of the machine.
                    f.clock.advance(perLine);
                    return true;
                });
            QVERIFY(!reportedUnsaved);
            QVERIFY(r.recordError);
            QCOMPARE(r.lines, lines);
            QCOMPARE(r.imported, lines - 1);
            QCOMPARE(f.count("SELECT COUNT(*) FROM company"), lines - 1);
            // Settled counts lines, the refused one included, so the list ends at the full number
            // of lines although one record fewer was imported.
            QCOMPARE(settledSeen, (QList<int>{0, perBatch, 2 * perBatch, lines}));
        }
    }

    // On a clock that stands still no batch ends by time: a long import still commits every
    // MaxBatchRows lines, and reports those as imported.
    void batchesEndAtTheirRowLimit() {
        DataModuleFixture f;
        const int lines = CsvImport::MaxBatchRows + 3;
        QByteArray data;
        data.reserve(lines * 12);
        for (int i = 0; i < lines; ++i)
            data += "L" + QByteArray::number(i) + ",P\r\n";
        QList<int> settledSeen;
        CsvImport import(f.company(), f.prompts);
        const CsvImport::Result r = import.run(
            data, mapping({{"Company", 1}, {"PostalCode", 2}}), [&](const CsvImport::Step &s) {
                if (settledSeen.isEmpty() || settledSeen.last() != s.imported)
                    settledSeen.append(s.imported);
                return true;
            });
        QCOMPARE(r.imported, lines);
        QCOMPARE(settledSeen, (QList<int>{0, CsvImport::MaxBatchRows, lines}));
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), lines);
    }

    // Handlers that run during the import never run inside a batch.
    void handlersRunBetweenBatchesOnly() {
        DataModuleFixture f;
        // The sleeps below pass real time, so this test opens its own database on the fixture's
        // directory with the system clock.
        SystemClock clock;
        Database db(f.dir.path(), clock);
        TDMData data(db, f.prompts);
        data.openTables();
        QList<int> depths;
        bool watching = true;
        // Queues itself again each time it runs, so it looks at the transaction depth whenever the
        // import lets events through. It holds its variables by reference, so they must outlive
        // the last queued call.
        std::function<void()> watch = [&] {
            if (!watching)
                return;
            depths.append(db.transactionDepth());
            QMetaObject::invokeMethod(qApp, watch, Qt::QueuedConnection);
        };
        QMetaObject::invokeMethod(qApp, watch, Qt::QueuedConnection);
        QByteArray lines;
        for (int i = 0; i < 30; ++i)
            lines += "L" + QByteArray::number(i) + ",P\r\n";
        CsvImport import(data.TblData(), f.prompts);
        // About three batches of real time.
        const CsvImport::Result r = import.run(lines, mapping({{"Company", 1}, {"PostalCode", 2}}),
                                               [&](const CsvImport::Step &) {
                                                   // Thirty lines at a tenth of CommitMs each take
                                                   // about three times CommitMs.
                                                   QThread::msleep(CsvImport::CommitMs / 10);
                                                   return true;
                                               });
        // Stops the watch from queuing itself again; the call still in the queue then returns at
        // once when events are processed, while the locals it refers to still exist.
        watching = false;
        QCoreApplication::processEvents(); // the last watch ends
        QCOMPARE(r.imported, 30);
        // Without this minimum, an import that let no events through would pass the next check
        // with an empty list.
        QVERIFY(depths.size() >= 3);
        QCOMPARE(depths.count(0), depths.size());
        QVERIFY(!db.inTransaction());
    }

    // A running copy killed in the middle of an import: every record it reported as imported
    // is in the file, and the batch it had open is not.
    void reportedRecordsSurviveACrash() {
        DataModuleFixture f;
        const QString file = f.dir.filePath("big.csv");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const int lines = 5000;
        for (int i = 0; i < lines; ++i)
            out.write("L" + QByteArray::number(i) + ",P\r\n");
        out.close();
        QProcess child;
        // The importer runs as its own process, so that killing it ends it without destructors, a
        // commit or a rollback. It works on the fixture's directory and prints a count on a line
        // of its own for each report.
        child.start(IMPORTER_PATH, {f.dir.path(), file});
        QVERIFY2(child.waitForStarted(10'000), qPrintable(child.errorString()));
        int reported = 0;
        int reports = 0;
        QByteArray pending;
        QElapsedTimer limit;
        limit.start();
        // Ends after three reports, after 20 seconds, or when the child stops by itself; the
        // checks after the loop tell these apart.
        while (reports < 3 && limit.elapsed() < 20'000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            pending += child.readAllStandardOutput();
            // Takes whole lines only and leaves the rest in pending. If "12" and "0\n" arrive in
            // separate reads, the number is read once, as 120.
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
                reported = pending.left(end).toInt();
                ++reports;
            }
        }
        QCOMPARE(child.state(), QProcess::Running);
        child.kill();
        QVERIFY(child.waitForFinished(10'000));
        QCOMPARE(reports, 3);
        QVERIFY(reported > 0);
        // The fixture's own tables and connection are closed first, so the counts below come from
        // a fresh opening of the database the killed process left behind.
        f.data->closeTables();
        f.db.reset();
        SystemClock clock;
        Database after(f.dir.path(), clock);
        QSqlQuery q(after.connection());
        // SUBSTR from 2 drops the "L", and the cast makes MAX compare numbers; as text, "999"
        // would rank above "4999".
        QVERIFY(q.exec("SELECT COUNT(*), MAX(CAST(SUBSTR(Company, 2) AS INTEGER)) FROM company"));
        QVERIFY(q.next());
        const int kept = q.value(0).toInt();
        // More may be kept than was reported, since a batch can be committed after the last report
        // read here. Fewer would mean that a reported record was lost.
        QVERIFY2(kept >= reported, qPrintable(QString("%1 < %2").arg(kept).arg(reported)));
        QVERIFY2(kept < lines, "the import ended before it was killed");
        // The records kept are the first lines of the file, in order: nothing in between lost.
        QCOMPARE(q.value(1).toInt(), kept - 1);
    }

    void commandAsksAndShowsClosingMessages() {
        DataModuleFixture f;
        const QString file = f.dir.filePath("in.csv");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("Acme,P1\r\nAcme,P1\r\n");
        out.close();
        CsvImport import(f.company(), f.prompts);
        const CsvImportMapping m = mapping({{"Company", 1}, {"PostalCode", 2}});

        // The answer has to be queued before importFile() asks. After No, the question is the only
        // text shown and the table stays empty.
        f.prompts.queueAnswer(UserPrompts::Answer::No);
        import.importFile(file, m);
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), 0);
        QCOMPARE(f.prompts.texts(), QStringList({"Import " + file + "?"}));

        // Drops the texts of the refused run, so the two counted below are the question and the
        // closing message. The file repeats one record, so the closing message is the one for
        // record errors.
        f.prompts.clear();
        f.prompts.queueAnswer(UserPrompts::Answer::Yes);
        import.importFile(file, m);
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), 1);
        QCOMPARE(f.prompts.texts().size(), 2);
        QCOMPARE(f.prompts.texts().last(), QString::fromLatin1(CsvImport::RecordErrorText));
    }

    void missingFileReportedNothingInserted() {
        DataModuleFixture f;
        CsvImport import(f.company(), f.prompts);
        f.prompts.queueAnswer(UserPrompts::Answer::Yes);
        import.importFile(f.dir.filePath("none.csv"), mapping({{ "Company", 1 }}));
        QCOMPARE(f.prompts.shown().last().kind, QString("error"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), 0);

        QString line = "kept";
        // On failure the caller's string keeps its old value, so the result has to be checked
        // before the line is used.
        QVERIFY(!import.readFirstLine(f.dir.filePath("none.csv"), line));
        QCOMPARE(f.prompts.texts().last(), QString("File I/O error."));
        QCOMPARE(line, QString("kept"));
    }

    void oneHistoryRefreshForTheWholeImport() {
        DataModuleFixture f;
        ProspectsDesk desk(*f.data, f.prompts, f.clock);
        // Runs whatever building the desk has queued, so that a refresh from the start-up is not
        // counted as one from the import.
        QCoreApplication::processEvents();
        const int before = desk.historyRefreshCount();
        CsvImport import(f.company(), f.prompts);
        import.setRefreshTarget(&desk);
        import.run("A,1\r\nB,2\r\nC,3\r\n", mapping({{"Company", 1}, { "PostalCode", 2 }}));
        QCoreApplication::processEvents();
        // Three records were posted but the count rises by one, and it is compared after events
        // have run because the refresh may be waiting in the queue.
        QCOMPARE(desk.historyRefreshCount(), before + 1);
        QVERIFY(!desk.historyRefreshPending());
    }

    // The file's encoding: a byte-order mark, else UTF-8 when every byte of the file is, else
    // the code page given. Every line is imported either way.
    void encodings_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("companies");
        const QStringList cafe{"Caf\u00e9", "Na\u00efve \u20ac"};
        QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9,1\r\nNa\xc3\xafve \xe2\x82\xac,2\r\n")
                               << "Windows-1252"
                               << "UTF-8" << cafe;
        // E9 starts a three-byte UTF-8 sequence, but a comma follows, so the file is not UTF-8 and
        // the code page applies.
        QTest::newRow("Windows-1252, the accent in the first line")
            << QByteArray("Caf\xe9,1\r\nNa\xefve \x80,2\r\n") << "Windows-1252"
            << "Windows-1252" << cafe;
        QTest::newRow("Windows-1252 after valid UTF-8 lines")
            << QByteArray("Caf\xc3\xa9,1\r\nNa\xefve \x80,2\r\n") << "Windows-1252"
            << "Windows-1252" << QStringList{"Caf\u00c3\u00a9", "Na\u00efve \u20ac"};
        QTest::newRow("a cut-off UTF-8 sequence at the end")
            << QByteArray("Caf\xe9,1\r\nNa\xefve \x80,2\r\n\xc3") << "Windows-1252"
            << "Windows-1252" << QStringList{"Caf\u00e9", "Na\u00efve \u20ac", "\u00c3"};
        // The literal is split after the mark because the C of "Caf" is a hex digit and would be
        // taken into the \xBF escape.
        QTest::newRow("UTF-8 with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF"
                          "Caf\xc3\xa9,1\r\nNa\xc3\xafve \xe2\x82\xac,2")
            << "Windows-1252"
            << "UTF-8 (byte-order mark)" << cafe;
        QByteArray le("\xFF\xFE");
        QByteArray be("\xFE\xFF");
        // Writes each UTF-16 unit in both byte orders: the euro sign, 20AC, goes out as AC 20 in
        // le and as 20 AC in be.
        for (const QChar c : QStringLiteral("Caf\u00e9,1\r\nNa\u00efve \u20ac,2\r\n")) {
            const char lo = char(c.unicode() & 0xff);
            const char hi = char(c.unicode() >> 8);
            le.append(lo).append(hi);
            be.append(hi).append(lo);
        }
        QTest::newRow("UTF-16LE") << le << "Windows-1252"
                                  << "UTF-16LE" << cafe;
        QTest::newRow("UTF-16BE") << be << "Windows-1252"
                                  << "UTF-16BE" << cafe;
        // The second literal starts at "d" for the sake of the escape before it, since "d" is a
        // hex digit too.
        QTest::newRow("the code page of the setting")
            << QByteArray("Gda\xf1sk,1\r\n\xa3\xf3"
                          "d\xbc,2\r\n")
            << "ISO-8859-2"
            << "ISO-8859-2" << QStringList{"Gda\u0144sk", "\u0141\u00f3d\u017a"};
        QTest::newRow("an unknown code page reads as Windows-1252")
            << QByteArray("Caf\xe9,1\r\nNa\xefve \x80,2\r\n") << "Klingon"
            << "Windows-1252" << cafe;
        // The file is read in chunks: a sequence and a line end cut by a chunk's end.
        QByteArray big(1 << 20, 'x');
        // The last byte of the first 1 MiB is C3 and its partner A9 comes next. Joined properly
        // they are one character, which leaves 2^20 - 1 times "x" followed by an accented e.
        big[(1 << 20) - 1] = '\xc3';
        big += "\xa9,1\r\nNa\xc3\xafve \xe2\x82\xac,2\r\n";
        QTest::newRow("long UTF-8 line across chunks")
            << big << "Windows-1252"
            << "UTF-8"
            << QStringList{QString((1 << 20) - 1, u'x') + u'\u00e9', "Na\u00efve \u20ac"};
    }
    void encodings() {
        QFETCH(QByteArray, data);
        QFETCH(QString, codePage);
        QFETCH(QString, encoding);
        QFETCH(QStringList, companies);
        DataModuleFixture f;
        CsvImport import(f.company(), f.prompts, codePage);
        const CsvImport::Result r = import.run(data, mapping({{"Company", 1}, {"PostalCode", 2}}));
        QCOMPARE(import.encoding().name(), encoding);
        QVERIFY(!r.readError);
        QVERIFY(!r.recordError);
        QCOMPARE(r.imported, companies.size());
        QSqlQuery q(f.db->connection());
        // Row order is the order of insertion, so the names can be compared with the lines of the
        // file.
        QVERIFY(q.exec("SELECT Company FROM company ORDER BY rowid"));
        QStringList got;
        while (q.next())
            got.append(q.value(0).toString());
        // The table cuts a company to its field size.
        const TableSchema &schema = f.company().schema();
        const int size = schema.fields[schema.fieldIndex("Company")].size;
        // The expected names are cut in the same way, which matters for the row with a name of a
        // million characters.
        for (QString &c : companies)
            c.truncate(size);
        QCOMPARE(got, companies);
    }

    // Reading the first line of a Windows file no longer fails; the dialog learns the
    // encoding from it.
    void firstLineOfCodePageFile() {
        DataModuleFixture f;
        const QString file = f.dir.filePath("win.csv");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("Soci\xe9t\xe9,Ville\r\nA,B\r\n");
        out.close();
        CsvImport import(f.company(), f.prompts);
        QString line;
        // E9 followed by "t" is not UTF-8, and with no code page passed to the constructor the
        // reading falls to Windows-1252.
        QVERIFY(import.readFirstLine(file, line));
        QCOMPARE(line, QString("Soci\u00e9t\u00e9,Ville"));
        QCOMPARE(import.encoding().name(), QString("Windows-1252"));
        QVERIFY(f.prompts.shown().isEmpty());
    }

    // The file is read a chunk at a time, never whole: memory stays the same whatever its size.
    void readsTheFileInChunks() {
        // A buffer that remembers the largest number of bytes a single read returned, which is how
        // the test sees the chunk size from outside.
        class WatchedBuffer final : public QBuffer {
        public:
            qint64 largestRead = 0;

        protected:
            qint64 readData(char *data, qint64 maxSize) override {
                const qint64 got = QBuffer::readData(data, maxSize);
                largestRead = std::max(largestRead, got);
                return got;
            }
        };
        QByteArray data;
        for (int i = 0; data.size() < 4 * 1024 * 1024; ++i)
            data +=
                "Line " + QByteArray::number(i) + ",P,Caf\xc3\xa9 " + QByteArray(80, 'x') + "\r\n";
        WatchedBuffer device;
        device.setData(data);
        // Unbuffered keeps QIODevice's own buffer out of the way, so readData() sees the sizes the
        // importer asks for.
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        DataModuleFixture f;
        CsvImport import(f.company(), f.prompts);
        // The mapping is empty because only the line count, the encoding and the read sizes matter
        // here.
        const CsvImport::Result r = import.run(device, mapping({}));
        QCOMPARE(r.lines, data.count('\n'));
        QCOMPARE(import.encoding().name(), QString("UTF-8"));
        // The data is at least 4 MiB, so reading it whole would break this 1 MiB limit.
        QVERIFY2(device.largestRead <= 1024 * 1024,
                 qPrintable(QString::number(device.largestRead)));
    }

    // No bytes means no line at all, unlike an empty line, which CsvLine takes as one empty field.
    void emptyFileImportsNothing() {
        DataModuleFixture f;
        CsvImport import(f.company(), f.prompts);
        const CsvImport::Result r = import.run(QByteArray(), mapping({{"Company", 1}}));
        QCOMPARE(r.lines, 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), 0);
    }
};

QTEST_GUILESS_MAIN(TestCsvImport)
#include "tst_csvimport.moc"
