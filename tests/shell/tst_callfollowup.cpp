#include "line/LineTestBench.h"

#include "browsers/FaxPageReader.h"
#include "browsers/IncomingMessages.h"
#include "browsers/MissedCallList.h"
#include "browsers/ReceivedFaxes.h"
#include "line/FaxFileWriter.h"
#include "line/LineCommands.h"
#include "line/RecordingRecovery.h"
#include "prospects/CallHistory.h"
#include "prospects/MissedCalls.h"
#include "shell/CallFollowUp.h"
#include "support/FakeWavePlayer.h"
#include "support/MemoryDeskSettings.h"
#include "support/RecordedCommands.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// A snapshot of one contact row, not a live view: after a rename or delete the test has to call
// historyOf again. The order of the members matters, because historyOf fills them by position.
struct HistoryRow {
    QString kind, file, remarks, date, time;
    qint64 length = 0;
    bool gone = false;
};

} // namespace

// The follow-up of what whole calls on a simulated line leave: typed rows on the caller's
// contact history that follow their files through the browsers' renames and deletes, and the
// missed calls of callers who hung up before they got anywhere.
class TestCallFollowUp : public QObject {
    Q_OBJECT
private slots:
    void historyOfAWholeDay();
    void interruptedMessageGoesOnTheHistory();
    void missedCalls_data();
    void missedCalls();
    void missedCallsListOfEveryDesk();
};

namespace {

// The follow-up of a bench's line 1, with the line's own signals.
struct FollowedLine {
    // The history works on the bench's tables and the missed calls on its database, so both see
    // what the simulated calls write there.
    explicit FollowedLine(LineTestBench &bench)
        : history(bench.data())
        , missed(bench.database())
        , followUp(&history, &missed, bench.prompts) {}

    // To be called before the first call is played, since a signal sent earlier reaches nobody.
    // Each of the first three signals brings a saved file; callEnded is the one a missed call is
    // judged by.
    void follow(LineController &line) {
        QObject::connect(&line, &LineController::messageSaved, &followUp,
                         &CallFollowUp::messageSaved);
        QObject::connect(&line, &LineController::conversationSaved, &followUp,
                         &CallFollowUp::conversationSaved);
        QObject::connect(&line, &LineController::faxReceived, &followUp,
                         &CallFollowUp::faxReceived);
        QObject::connect(&line, &LineController::callEnded, &followUp, &CallFollowUp::callEnded);
    }

    // The follow-up holds pointers to the history and the missed calls, so these two stand before
    // it: members are built in this order and destroyed in reverse.
    CallHistory history;
    MissedCalls missed;
    CallFollowUp followUp;
};

// Reads the company's rows straight from the database, in rising Index order. The tests rely on
// this to find the message at 0, the fax at 1 and the recording at 2. A failed query gives an
// empty list, which the check for three rows reports.
QList<HistoryRow> historyOf(LineTestBench &bench, const QString &company) {
    QSqlQuery q(bench.database().connection());
    // Index is an SQL keyword, hence the quotes. The columns are read below by position, so a
    // change here has to be made there too.
    q.prepare("SELECT Kind, File, Remarks, ContactDate, ContactTime, Length, FileGone "
              "FROM contact WHERE Company = ? ORDER BY \"Index\"");
    q.addBindValue(company);
    QList<HistoryRow> rows;
    if (!q.exec())
        return rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString(), q.value(5).toLongLong(),
                     q.value(6).toBool()});
    return rows;
}

} // namespace

// Four calls on one line, three from a known company and one from an unknown number, then the
// desk's work on the files they left. The later steps use the files and rows of the earlier ones,
// so their order cannot be changed freely.
void TestCallFollowUp::historyOfAWholeDay() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("AutoCID", "True");
    bench.setLine("AcceptFaxes", "True");
    // The limit is below the 6 asked of speechFile further down, and the row is expected to show
    // the limit: length 4, written as 0:04.
    bench.setTapi("MaxMsgLength", "4");
    bench.setTapi("FaxPath", bench.path("Faxes"));
    bench.addCompany("Acme Ltd", "01614960000");
    FollowedLine followed(bench);
    LineController &line = bench.addLine();
    followed.follow(line);
    FaxFileWriter writer;
    bench.device().setFaxPageWriter(&writer);
    QVERIFY(bench.waitForArmed());

    // 10:00 a message of four seconds in option 3's mailbox.
    QVERIFY(bench.ringAndAnswer("01614960000"));
    QVERIFY(bench.caller().pressKey('3'));
    QVERIFY(bench.waitForPrompt("Option3.wav"));
    // The caller speaks only once the line's timer runs; the prompt having started is not enough.
    QVERIFY(bench.runUntil([&] { return line.timerActive(); }));
    QVERIFY(bench.caller().speak(bench.speechFile(6)));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phSaving; }, 20000));
    // Read while the line is still saving this message, before it arms again and takes the next
    // call.
    const QString message = line.messageFile();
    QVERIFY(bench.waitForArmed());
    // A fax from the same caller.
    QVERIFY(bench.ringAndAnswer("01614960000"));
    QVERIFY(bench.caller().sendFaxTone());
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phFax; }, 5000));
    QVERIFY(bench.waitForArmed(1, 120000));
    // Fetched before the unknown caller sends a fax too, after which the device's last fax would
    // be another one.
    const QString fax = bench.device().lastFaxFile();
    QVERIFY(!fax.isEmpty());
    // The operator records a conversation of ten seconds with the caller.
    QVERIFY(bench.ringAndAnswer("01614960000"));
    line.startCallRecording();
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phRecordingCall; }, 1000));
    // The bench's clock is moved, so no real time passes: 10000 milliseconds become the row's
    // length of 10 and the 0:10 in its remarks.
    bench.clock.advance(10000);
    line.stopCallRecording();
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phSavingCall; }, 1000));
    bench.caller().hangUp();
    QVERIFY(bench.waitForArmed());
    const QStringList recordings = QDir(bench.path("RecCall")).entryList({"*.wav"});
    // Exactly one file, so the first entry below can only be this conversation.
    QCOMPARE(recordings.size(), 1);
    const QString recording = bench.path("RecCall/" + recordings.first());
    // A caller the table does not know leaves a message too: no company, no history.
    QVERIFY(bench.ringAndAnswer("0999"));
    QVERIFY(bench.caller().sendFaxTone());
    QVERIFY(bench.waitForArmed(1, 120000));
    QVERIFY2(bench.prompts.shown().isEmpty(), qPrintable(bench.prompts.texts().join(" | ")));

    QList<HistoryRow> rows = historyOf(bench, "Acme Ltd");
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].kind, "Message");
    QCOMPARE(rows[0].file, message);
    QCOMPARE(rows[0].length, 4);
    // The remarks are built from the row itself: a time of 10:00:xx gives "10:00 Voice message
    // 0:04 " and then the file's name without its path.
    QCOMPARE(rows[0].remarks,
             rows[0].time.left(5) + " Voice message 0:04 " + QFileInfo(message).fileName());
    QCOMPARE(rows[0].date, "2026-12-21");
    QVERIFY2(rows[0].time.startsWith("10:00:"), qPrintable(rows[0].time));
    QCOMPARE(rows[1].kind, "Fax");
    QCOMPARE(rows[1].file, fax);
    QCOMPARE(rows[1].length, 1);
    QCOMPARE(rows[1].remarks, rows[1].time.left(5) + " Fax of 1 page " + QFileInfo(fax).fileName());
    QCOMPARE(rows[2].kind, "Recording");
    QCOMPARE(rows[2].file, recording);
    QCOMPARE(rows[2].length, 10);
    // The times are compared as text, which follows the clock as long as they are written with
    // leading zeros. The bench's clock has to move between the calls, or two times would be equal.
    QVERIFY(rows[1].time > rows[0].time && rows[2].time > rows[1].time);
    for (const HistoryRow &row : rows)
        QVERIFY(!row.gone);
    // The unknown caller must not be filed under this name either.
    QCOMPARE(historyOf(bench, "No Record").size(), 0);
    // The prospects window's history grid finds the row as a typed one.
    Table &contact = bench.data().TblContact();
    // The table is read again before the search; rowOf then looks at the record the table stands
    // on, so each locate has to succeed first.
    contact.refresh();
    QVERIFY(contact.locate({"Kind"}, {"Fax"}));
    const std::optional<CallHistory::Row> shown = CallHistory::rowOf(contact);
    QVERIFY(shown);
    QCOMPARE(shown->kind, CallHistory::Kind::Fax);
    QCOMPARE(shown->file, fax);
    QVERIFY(contact.locate({"Remarks"}, {rows[0].remarks}));
    // Only the kind is emptied; file and remarks stay. This shows that rowOf goes by the kind and
    // does not guess from the text. The message's row keeps its place, so the indexes used below
    // still hold.
    contact.edit();
    contact.field("Kind").setAsString("");
    contact.post();
    QVERIFY(!CallHistory::rowOf(contact)); // as a row typed by hand

    // The desk renames the message and deletes the fax; the rows follow.
    MemoryDeskSettings settings;
    // The desk has prompts of its own, apart from the bench's, so the question about deleting can
    // be checked alone further down.
    ScriptedPrompts deskPrompts;
    RecMsgCounter counter;
    FakeWavePlayer player;
    IncomingMessages messages(settings, bench.base(), true, counter, deskPrompts, player);
    // The browser knows nothing of the history; this connection carries the old and the new path
    // over. The lambda holds a reference to followed, which is declared earlier and so outlives
    // the browser.
    QObject::connect(
        &messages, &IncomingMessages::fileRenamed,
        [&](const QString &from, const QString &to) { followed.history.fileRenamed(from, to); });
    messages.setDirectory(QFileInfo(recording).absolutePath());
    messages.select(recording);
    const QString renamed = bench.path("RecCall/Acme conversation.wav");
    // The callback stands in for the user's entry of a new name and returns the full target path.
    messages.renameSelected([&](const QString &, const QString &) { return renamed; });
    QVERIFY(QFile::exists(renamed));
    FaxDocumentPageReader reader;
    ReceivedFaxes faxes(settings, bench.base(), true, deskPrompts, reader);
    QObject::connect(&faxes, &ReceivedFaxes::fileDeleted,
                     [&](const QString &file) { followed.history.fileDeleted(file); });
    faxes.openFaxFile(fax);
    // The answer has to be queued before the delete, which asks its question at once.
    deskPrompts.queueAnswer(UserPrompts::Answer::Yes);
    faxes.deleteFile();
    QVERIFY(!QFile::exists(fax));

    rows = historyOf(bench, "Acme Ltd");
    QCOMPARE(rows.size(), 3);
    // A deleted file's row keeps its path and gains a mark, while a renamed file's row takes the
    // new path and the new name in its remarks. Time and length stay as they were.
    QCOMPARE(rows[1].file, fax);
    QVERIFY(rows[1].gone);
    QCOMPARE(rows[1].remarks,
             rows[1].time.left(5) + " Fax of 1 page " + QFileInfo(fax).fileName() + " (file gone)");
    QCOMPARE(rows[2].file, renamed);
    QCOMPARE(rows[2].remarks,
             rows[2].time.left(5) + " Recorded conversation 0:10 Acme conversation.wav");
    QVERIFY(!rows[2].gone);
    // A file deleted after its row was marked, or never on the history, changes nothing.
    followed.history.fileDeleted(fax);
    followed.history.fileDeleted(bench.path("MsgIn/other.wav"));
    // The remarks must not gain a second "(file gone)".
    QCOMPARE(historyOf(bench, "Acme Ltd")[1].remarks, rows[1].remarks);
    // The delete's question, and no error.
    QCOMPARE(deskPrompts.texts(), QStringList{"Are You Sure you want to Delete " + fax + " ?"});
    // "Delete All" of the conversations' directory: each file's row is marked.
    QObject::connect(&messages, &IncomingMessages::fileDeleted,
                     [&](const QString &file) { followed.history.fileDeleted(file); });
    deskPrompts.queueAnswer(UserPrompts::Answer::Yes);
    // Works on the directory set above, which by now holds the conversation under its new name.
    // The row is found only because the rename had updated its path.
    messages.deleteAll();
    QVERIFY(!QFile::exists(renamed));
    rows = historyOf(bench, "Acme Ltd");
    QVERIFY(rows[2].gone);
    QVERIFY(rows[2].remarks.endsWith("Acme conversation.wav (file gone)"));
    QVERIFY(!rows[0].gone); // the message in its mailbox stays
}

// A message an interruption left behind: what the line wrote as it went, recovered at the next
// start, goes on its caller's history as any other message, saying how it was kept.
void TestCallFollowUp::interruptedMessageGoesOnTheHistory() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("AutoCID", "True");
    bench.addCompany("Acme Ltd", "01614960000");
    FollowedLine followed(bench);
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer("01614960000"));
    QVERIFY(bench.caller().pressKey('3'));
    QVERIFY(bench.waitForPrompt("Option3.wav"));
    QVERIFY(bench.runUntil([&] { return line.timerActive(); }));
    QVERIFY(bench.caller().speak(bench.speechFile(6)));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phRecording; }, 5000));
    bench.clock.advance(3000);
    // What a crash at this moment leaves on disk.
    const QStringList parts = QDir(bench.path("MsgIn")).entryList({"*.wav.part"});
    QCOMPARE(parts.size(), 1);
    QVERIFY(QFile::copy(bench.path("MsgIn/" + parts.first()), bench.path("left.part")));
    bench.caller().hangUp();
    QVERIFY(bench.waitForArmed());
    QVERIFY(historyOf(bench, "Acme Ltd").isEmpty()); // the line's own save is not followed here
    for (const QString &name : QDir(bench.path("MsgIn")).entryList({"*.wav"}))
        QVERIFY(QFile::remove(bench.path("MsgIn/" + name)));
    QVERIFY(QFile::rename(bench.path("left.part"), bench.path("MsgIn/" + parts.first())));

    QStringList problems;
    const auto found = RecordingRecovery::recover({bench.path("MsgIn")}, problems);
    QCOMPARE(found.size(), 1);
    QVERIFY(problems.isEmpty());
    followed.followUp.messageSaved(found.first().recording);
    const QList<HistoryRow> rows = historyOf(bench, "Acme Ltd");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].kind, "Message");
    QCOMPARE(rows[0].file, found.first().recording.file);
    QVERIFY2(rows[0].remarks.endsWith(QFileInfo(rows[0].file).fileName() +
                                      ", recovered after an interruption"),
             qPrintable(rows[0].remarks));
    QVERIFY2(rows[0].length >= 2 && rows[0].length <= 3,
             qPrintable(QString::number(rows[0].length)));
}

// The phase is a plain word that missedCalls compares to choose the caller's steps, so a new word
// needs a branch there. Without one the caller just hangs up after the answer, as "greeting" and
// "out of hours" do on purpose.
void TestCallFollowUp::missedCalls_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("reached"); // empty: no missed call
    QTest::newRow("while ringing") << "ringing"
                                   << "Hung up while ringing";
    QTest::newRow("during the greeting") << "greeting"
                                         << "Heard the greeting";
    QTest::newRow("during the options") << "options"
                                        << "Heard the options";
    QTest::newRow("on hold without a choice") << "holding"
                                              << "Waited on hold";
    QTest::newRow("out of hours") << "out of hours"
                                  << "Heard the greeting";
    QTest::newRow("after choosing an option") << "option"
                                              << "";
    QTest::newRow("after leaving a message") << "message"
                                             << "";
    QTest::newRow("taken by the operator") << "operator"
                                           << "";
    QTest::newRow("transferred by the operator") << "transfer"
                                                 << "";
}

void TestCallFollowUp::missedCalls() {
    QFETCH(QString, phase);
    QFETCH(QString, reached);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True", 2);
    bench.setLine("AutoCID", "True", 2);
    bench.setLine("Ring", "2", 2);
    bench.setTapi("MaxMsgLength", "3");
    bench.addCompany("Acme Ltd", "01614960000");
    // The bench's day itself is closed, so the same steps as for "greeting" run out of hours.
    if (phase == "out of hours")
        bench.addClosedDate(QDate(2026, 12, 21));
    FollowedLine followed(bench);
    QList<EndedCall> ended;
    LineController &line = bench.addLine(2);
    followed.follow(line);
    connect(&line, &LineController::callEnded, [&](const EndedCall &call) { ended.append(call); });
    QVERIFY(bench.waitForArmed(2));
    SimulatedCaller &caller = bench.caller(2);

    if (phase == "ringing") {
        QVERIFY(caller.ring("01614960000"));
        // Waits until the caller's company is known, but not for an answer. A hang-up before that
        // would leave the entry without the company checked below.
        QVERIFY(bench.runUntil([&] { return line.callerCompany() == "Acme Ltd"; }, 5000));
    } else {
        QVERIFY(bench.ringAndAnswer("01614960000", 2));
        if (phase == "options") {
            QVERIFY(caller.pressKey('*'));
            QVERIFY(bench.waitForPrompt("Options.wav", 2));
        } else if (phase == "holding") {
            // No key is pressed: the line gets to the hold prompt by itself, hence the long limit.
            QVERIFY(bench.waitForPrompt("Hold.wav", 2, 60000));
        } else if (phase == "option") {
            QVERIFY(caller.pressKey('3'));
            QVERIFY(bench.waitForPrompt("Option3.wav", 2));
        } else if (phase == "message") {
            QVERIFY(caller.pressKey('3'));
            QVERIFY(bench.waitForPrompt("Option3.wav", 2));
            QVERIFY(bench.runUntil([&] { return line.timerActive(); }));
            QVERIFY(caller.speak(bench.speechFile(5)));
            QVERIFY(caller.pressKey('*'));
            QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phSaving; }, 20000));
        } else if (phase == "operator") {
            line.pickUpCall();
        } else if (phase == "transfer") {
            line.transferToOption9();
            QVERIFY(bench.waitForPrompt("Option9.wav", 2));
        }
    }
    bench.clock.advance(500);
    // After a message the line ends the call itself once it has saved, so here it must arm again
    // without a hang-up.
    if (phase != "message")
        caller.hangUp();
    QVERIFY(bench.waitForArmed(2));
    // Every phase, missed or not, has to report exactly one ended call; only the entry in the
    // missed calls depends on how far the caller got.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended[0].line, 2);
    QCOMPARE(ended[0].caller.callerId, "01614960000");
    QCOMPARE(ended[0].caller.company, "Acme Ltd");
    QVERIFY(ended[0].caller.companyRow > 0);
    QVERIFY(ended[0].startedAt <= ended[0].endedAt);

    const QList<MissedCalls::Entry> entries = followed.missed.entries();
    // For example "holding" expects one open call reading "Waited on hold", while "option" expects
    // none, because the caller had made a choice.
    QCOMPARE(followed.missed.openCount(), reached.isEmpty() ? 0 : 1);
    if (reached.isEmpty())
        return;
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].reached, reached);
    QCOMPARE(entries[0].number, "01614960000");
    QCOMPARE(entries[0].company, "Acme Ltd");
    QCOMPARE(entries[0].line, 2);
    QCOMPARE(entries[0].companyRow, ended[0].caller.companyRow);
    QCOMPARE(entries[0].at.date(), QDate(2026, 12, 21));
}

// Two missed calls are seen from a second desk, and clearing one there has to reach the first desk
// through the shared database.
void TestCallFollowUp::missedCallsListOfEveryDesk() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("AutoCID", "True");
    FollowedLine followed(bench);
    LineController &line = bench.addLine();
    followed.follow(line);
    QVERIFY(bench.waitForArmed());
    // A caller the table does not know, and one who withholds the number.
    for (const char *number : {"01614960000", ""}) {
        QVERIFY(bench.ringAndAnswer(number));
        bench.caller().hangUp();
        QVERIFY(bench.waitForArmed());
    }
    // Another desk on the same database, with a list window of its own.
    Database otherDesk(QFileInfo(bench.database().filePath()).absolutePath(), bench.clock);
    MissedCalls otherCalls(otherDesk);
    RecordedCommands commands;
    MissedCallList list(otherCalls, commands);
    QCOMPARE(list.entries().size(), 2);
    // The company cell is empty because no company was added for this number. The entries come in
    // the order of the calls, so index 1 is the caller without a number.
    QCOMPARE(list.cells(0),
             (QStringList{"21/12/26 10:00", "01614960000", "", "1", "Heard the greeting"}));
    QCOMPARE(list.entries()[1].number, QString());
    QVERIFY(list.callBack(0));
    QVERIFY(!list.callBack(1)); // no number to dial
    QCOMPARE(commands.dialled, (QList<std::pair<int, QString>>{{1, "01614960000"}}));
    // "Done" on that desk clears the call for this one too, which hears of it at its next look.
    QSignalSpy changed(&followed.missed, &MissedCalls::changed);
    list.done(0);
    QCOMPARE(list.entries().size(), 1);
    // The first desk learns of the other's change by polling: the first poll finds one call fewer
    // and signals once, the second finds nothing new and stays silent.
    followed.missed.poll();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(followed.missed.openCount(), 1);
    followed.missed.poll();
    QCOMPARE(changed.size(), 1); // nothing new
}

// The fax test page draws text, which needs the fonts of a GUI application.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    TestCallFollowUp test;
    // The result is zero only if no test failed, and as the exit code it tells the test runner so.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_callfollowup.moc"
