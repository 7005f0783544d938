/*
 * Runs whole calls against a line controller with a simulated device and caller, and checks its
 * phases, timers, prompts, status texts and files. Each test starts with a fresh bench, writes its
 * settings before the line is created and, when a call is to be answered, waits until the line is
 * armed before it rings. Waiting and measuring both use the bench's clock, so spans such as the
 * 1.5 s before a re-arm can be compared closely. Two tests build the controller themselves, one to
 * alter the device before creation and one to decide when the line is destroyed.
 */
#include "LineTestBench.h"

#include "line/OfficeHours.h"
#include "prospects/Table.h"

// Whole calls on one line: the road of an incoming call, the hold cycles, office hours,
// arming and hanging up, the time-out, and the creation steps.
class TestLineController : public QObject {
    Q_OBJECT
private slots:
    void roadOfOneIncomingCall();
    // Qt Test runs the slot with the _data suffix first to fill the table, then the slot of the
    // same name once for each row.
    void resultingCycles_data();
    void resultingCycles();
    void officeHours_data();
    void officeHours();
    void officeHoursFollowTheirChanges_data();
    void officeHoursFollowTheirChanges();
    void callerIdShown_data();
    void callerIdShown();
    void callerHangsUpDuringPrompt();
    void callerHangsUpWhileRinging();
    void callTimeoutEndsCall();
    void timeoutZeroCyclesUntilHangUp();
    void withoutAutoAnswerHangUpRepeats();
    void operatorHangsUpAndReArms();
    void pickUpCallStopsAutomaticHandling();
    void operatorActionsEndThePause_data();
    void operatorActionsEndThePause();
    void operatorHoldMusicRepeats();
    void missingPromptWaitsForKey();
    void promptNamesIgnoreCase();
    void badNumberSettingStopsCreation();
    void configModemWithoutReply();
    void configModemTakesEffectAtTheNextCreation();
    void unsupportedRecordingFormatFallsBack_data();
    void unsupportedRecordingFormatFallsBack();
    void unknownStateAbortsArming();
    void deviceWithoutVoiceIsNeverArmed();
    void closingShowsNothingAndDoesNotArm();
    void mediaReportsOtherThanFaxPostNothing();
    void workstationOnlyShows();
    void dialOutFromAnArmedLine();
    void destructionEndsTheCall();
};

// Takes one call through greeting, option 3, a message left with '*', saving, hang-up and re-arm,
// and compares every text shown on the way. It breaks if a step is added, dropped or moved, even
// when the call still ends well.
void TestLineController::roadOfOneIncomingCall() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("AutoCID", "True");
    // Messages left after option 3 go to this directory, so the path of the saved file also proves
    // that the option was remembered.
    bench.setTapi("MsgIn3", bench.path("Sales"));
    // Seconds: the recording has to end by itself after about 4000 ms, without a key or a hang-up
    // from the caller.
    bench.setTapi("MaxMsgLength", "4");
    QDir().mkpath(bench.path("Sales"));
    bench.addCompany("Acme Ltd", "01614960000");
    // The stored number is the last one used. From 41 the file becomes Call42, and 42 is stored
    // afterwards.
    bench.shared.setRecMsgNo(41);
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QCOMPARE(line.caption(), QString("Line 1 "));

    QVERIFY(bench.ringAndAnswer("01614960000"));
    QCOMPARE(bench.playing(), QString("Greeting.wav"));
    QCOMPARE(line.phase(), CallPhase::phMenu);
    QCOMPARE(line.callerCompany(), QString("Acme Ltd"));
    QVERIFY(bench.caller().pressKey('3'));
    QVERIFY(bench.waitForPrompt("Option3.wav"));
    QCOMPARE(line.optionDigit(), QChar('3'));
    QVERIFY(bench.runUntil([&] { return bench.playing().isEmpty(); }));
    // Inside the five-second pause the caller asks to leave a message.
    bench.clock.advance(2000);
    // Two of the five seconds have passed, so the pause timer must still run when '*' cuts the
    // pause short.
    QVERIFY(line.timerActive());
    QVERIFY(bench.caller().speak(bench.speechFile()));
    // Connected before the key is pressed, so that a message reported twice would be seen as well.
    QList<SavedRecording> saves;
    connect(&line, &LineController::messageSaved,
            [&](const SavedRecording &message) { saves.append(message); });
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phRecording; }));
    // The clock is read at each change of phase. The differences give the length of the recording,
    // the wait before the hang-up and the wait before the re-arm.
    const qint64 recording = bench.clock.nowMs();
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phSaving; }));
    const qint64 saved = bench.clock.nowMs();
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phIdle; }));
    const qint64 hungUp = bench.clock.nowMs();
    QVERIFY(bench.waitForArmed());
    const qint64 armed = bench.clock.nowMs();
    bench.clock.advance(100);

    // The recording ran its set length; the hang-up and the re-arm each come 1.5 s later.
    QVERIFY(saved - recording >= 3900 && saved - recording < 4200);
    QVERIFY(hungUp - saved >= 1500 && hungUp - saved < 1600);
    QVERIFY(armed - hungUp >= 1500 && armed - hungUp < 1600);

    // The name joins number, company and caller ID, while the status text "Saving Msg" shows the
    // path only as far as Call42.
    const QString file = bench.path("Sales/Call42 Acme Ltd 01614960000.wav");
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QCOMPARE(line.messageFile(), file);
    QVERIFY(WaveFile::info(file).durationMs() >= 3900);
    // The follow-up hears of the message once, with its caller and option.
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves[0].file, file);
    QCOMPARE(saves[0].line, 1);
    QCOMPARE(saves[0].option, QChar('3'));
    QCOMPARE(saves[0].caller.callerId, QStringLiteral("01614960000"));
    QCOMPARE(saves[0].caller.company, QStringLiteral("Acme Ltd"));
    QCOMPARE(bench.shared.recMsgNo(), 42);
    // Eleven texts in the order shown. The first comes from the arming before the call, and the
    // same text comes again when the line is re-armed.
    const QStringList expected{"Auto Answer Mode",
                               "Offering line...",
                               "Incomming Call 01614960000",
                               "Acme Ltd",
                               "Connected!",
                               "Playing Greeting",
                               "Playing Option Msg: Option#3",
                               "Recording Msg",
                               "Saving Msg " + bench.path("Sales/Call42"),
                               "Line is idle",
                               "Auto Answer Mode"};
    QCOMPARE(bench.shown[1], expected);
    // The list itself starts afresh at the new call; "Ringing" never reaches it.
    QCOMPARE(line.statusList(), expected.mid(1));
    // More goes out than the eleven texts shown, so the two lists cannot be compared entry by
    // entry.
    QVERIFY(bench.output.sent().size() > expected.size());
    QVERIFY(bench.prompts.shown().isEmpty());
}

namespace {
// Short names of the prompt texts, to write a cycle compactly.
QString shortName(const QString &text) {
    // A text that is not listed gives an empty name, and the recording slot skips it. Texts such
    // as "Connected!" therefore never count as a prompt.
    static const QHash<QString, QString> names{{"Playing Greeting", "Greeting"},
                                               {"Playing Hold", "Hold"},
                                               {"Playing Music", "Music"},
                                               {"Playing Busy Msg", "Busy"},
                                               {"Playing Very Busy Hold", "VeryBusy"},
                                               {"Playing No Selection", "NoSelect"},
                                               {"Playing Out Of Hours", "OutOfHrs"},
                                               {"Hanging Up", "HangUp"},
                                               {"Playing Option Msg: Option#4", "Option4"}};
    return names.value(text);
}
// Leads from a short name to the wave file whose length is needed. "HangUp" has no file; it can
// only be the last entry of a cycle, and lengths are looked up only for the entries before the
// last.
QString promptOf(const QString &name) {
    static const QHash<QString, QString> files{
        {"Greeting", "Greeting.wav"}, {"Hold", "Hold.wav"},       {"Music", "Music.wav"},
        {"Busy", "BusyMsg.wav"},      {"VeryBusy", "VBHold.wav"}, {"NoSelect", "NoSelect.wav"},
        {"OutOfHrs", "OutOfHrs.wav"}, {"Option4", "Option4.wav"}};
    return files.value(name);
}
} // namespace

// The rows read from left to right: "Greeting 5 Hold" means that Hold starts five seconds after
// the greeting has ended. A 0 means that the next prompt follows without a pause.
void TestLineController::resultingCycles_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("queCaller");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QChar>("key");
    // Prompts in order, with the seconds of silence between one's end and the next's start.
    QTest::addColumn<QString>("cycle");

    const QTime open(10, 0);
    // From the first Music on, two prompts take turns: Busy follows Music at once, and Music
    // follows Busy after five seconds. Six prompts are enough to see the turn twice.
    QTest::newRow("default") << QStringList{} << false << open << QChar()
                             << "Greeting 5 Hold 5 Music 0 Busy 5 Music 0 Busy";
    // Here Hold returns where Busy would stand, and no pause follows it.
    QTest::newRow("without AcceptMsg") << QStringList{"AcceptMsg=False"} << false << open << QChar()
                                       << "Greeting 5 Hold 0 Music 0 Hold 0 Music";
    // The flag belongs to the caller's company record and not to the line. VeryBusy then takes
    // Busy's place, and there is no pause after the greeting's own.
    QTest::newRow("QueCaller") << QStringList{} << true << open << QChar()
                               << "Greeting 5 Hold 0 Music 0 VeryBusy 0 Music 0 VeryBusy";
    // NoSelect takes Hold's place after the greeting; the rest of the cycle is the default one.
    QTest::newRow("canvass filter") << QStringList{"ExcludeCanvassCalls=True"} << false << open
                                    << QChar() << "Greeting 5 NoSelect 5 Music 0 Busy 5 Music";
    // Busy takes Hold's place, so it is heard before the first music as well as after it.
    QTest::newRow("AcceptMsgBeforeMusic")
        << QStringList{"AcceptMsgBeforeMusic=True"} << false << open << QChar()
        << "Greeting 5 Busy 5 Music 0 Busy 5 Music";
    // The greeting is replaced too, and the call ends instead of entering the cycle.
    QTest::newRow("out of hours") << QStringList{} << false << QTime(20, 0) << QChar()
                                  << "OutOfHrs 5 HangUp";
    QTest::newRow("after an option prompt") << QStringList{} << false << open << QChar('4')
                                            << "Greeting 0 Option4 5 Music 0 Busy 5 Music";
}

// Notes the moment and the short name of each prompt as its status text is shown, then rebuilds
// the cycle as text. The silence is the next start minus this start minus the length of the file:
// a 3 s prompt at 0 and the next one at 8 s give 8 - 3 = 5.
void TestLineController::resultingCycles() {
    QFETCH(QStringList, settings);
    QFETCH(bool, queCaller);
    QFETCH(QTime, now);
    QFETCH(QChar, key);
    QFETCH(QString, cycle);

    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("AutoCID", "True");
    // Splits at the first '=' only: "AcceptMsg=False" gives the name AcceptMsg and the value
    // False, and a value may itself contain '='.
    for (const QString &s : settings)
        bench.setLine(s.section('=', 0, 0), s.section('=', 1));
    bench.addCompany("Queue Co", "01614960000", {}, queCaller);
    bench.clock.setDateTime(QDateTime(QDate(2026, 12, 21), now));
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());

    QList<QPair<qint64, QString>> prompts;
    // Connected after arming and before the ring, so the first entry is the prompt that answers
    // the call.
    connect(&line, &LineController::statusTextShown, [&](const QString &text) {
        const QString name = shortName(text);
        if (!name.isEmpty())
            prompts.append({bench.clock.nowMs(), name});
    });
    QVERIFY(bench.ringAndAnswer());
    // Shows that the flag came over from the company record before the cycle that depends on it is
    // judged.
    QCOMPARE(line.queCaller(), queCaller);
    if (!key.isNull()) {
        QVERIFY(bench.caller().pressKey(key));
        // The key stops the greeting at once: no pause follows it.
    }
    // A cycle of n prompts has n names and n - 1 numbers between them, so 2n - 1 words. The
    // default row has 11 words, and (11 + 1) / 2 = 6 prompts.
    const int wanted = int(cycle.split(' ').size() + 1) / 2;
    QVERIFY(bench.runUntil(
        [&] {
            // After "HangUp" no further prompt is due, so the wait ends there even if fewer
            // prompts came than wanted. The comparison then fails with the cycle that was really
            // heard.
            return prompts.size() >= wanted ||
                   (!prompts.isEmpty() && prompts.last().second == "HangUp");
        },
        300000));

    QStringList got;
    // Bounded by the number wanted as well, because more prompts may have been noted by the time
    // the wait ends.
    for (int i = 0; i < prompts.size() && i < wanted; ++i) {
        if (i > 0) {
            const auto &[at, name] = prompts[i - 1];
            qint64 played = WaveFile::info(bench.path("MsgOut/" + promptOf(name))).durationMs();
            // The key cuts the greeting short, so the length of its file says nothing about the
            // time it played. The real time is used instead, which makes this first number 0 by
            // calculation; only the later numbers are measured.
            if (i == 1 && !key.isNull())
                played = prompts[i].first - at; // stopped by the key
            // Rounding to whole seconds absorbs the few milliseconds between the end of a wave and
            // the next step: 5020 ms still counts as 5.
            got << QString::number(qRound(double(prompts[i].first - at - played) / 1000.0));
        }
        got << prompts[i].second;
    }
    QCOMPARE(got.join(' '), cycle);
}

void TestLineController::officeHours_data() {
    QTest::addColumn<QStringList>("day"); // start, start break, finish break, finish
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("closedDate");
    QTest::addColumn<bool>("open");

    // The rows pin down the limits. The office is open after 09:00:00 up to and including
    // 12:30:00, and from 13:30:00 until just before 17:30:00. The day's own ends are closed, while
    // both ends of the break are open.
    const QStringList day{"09:00:00", "12:30:00", "13:30:00", "17:30:00"};
    QTest::newRow("exactly StartDay") << day << QTime(9, 0) << false << false;
    QTest::newRow("just after StartDay") << day << QTime(9, 0, 1) << false << true;
    QTest::newRow("exactly FinishDay") << day << QTime(17, 30) << false << false;
    QTest::newRow("just before FinishDay") << day << QTime(17, 29, 59) << false << true;
    QTest::newRow("exactly StartBreak") << day << QTime(12, 30) << false << true;
    QTest::newRow("inside the break") << day << QTime(13, 0) << false << false;
    QTest::newRow("exactly FinishBreak") << day << QTime(13, 30) << false << true;
    QTest::newRow("closed date") << day << QTime(10, 0) << true << false;
    QTest::newRow("empty FinishDay")
        << QStringList{"09:00:00", "", "", ""} << QTime(10, 0) << false << false;
    QTest::newRow("no break") << QStringList{"09:00:00", "", "", "17:30:00"} << QTime(13, 0)
                              << false << true;
}

// Asks the office-hours function directly first and then lets a real call decide, so that a row
// failing only in the second half points to the line and not to the calculation.
void TestLineController::officeHours() {
    QFETCH(QStringList, day);
    QFETCH(QTime, now);
    QFETCH(bool, closedDate);
    QFETCH(bool, open);

    LineTestBench bench;
    const QDate monday(2026, 12, 21);
    bench.setOfficeDay(2, day[0], day[1], day[2], day[3]); // Monday is 2 in Time.db
    if (closedDate)
        bench.addClosedDate(monday);
    bench.data();
    DataModuleLineAccess access(bench.data());
    QCOMPARE(inOfficeHours(access, QDateTime(monday, now)), open);

    // A whole call on the line agrees.
    bench.setLine("AutoAnswer", "True");
    bench.addLine();
    // Arming and ringing move the clock on, so it is not set to the row's time beforehand. One
    // second past 09:00:00 would already turn the expected "closed" into "open".
    QVERIFY(bench.waitForArmed());
    // The office hours are read when the call connects: that moment is `now`.
    connect(&bench.device(), &TelephonyDevice::OnTapiConnect,
            [&] { bench.clock.setDateTime(QDateTime(monday, now)); });
    QVERIFY(bench.ringAndAnswer());
    QCOMPARE(bench.playing(), QString(open ? "Greeting.wav" : "OutOfHrs.wav"));
}

// The lines keep the office hours they read until the database changes: every way the hours
// change between two calls is seen at the second call's connect.
void TestLineController::officeHoursFollowTheirChanges_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("open"); // at 10:00 on Monday, after the change
    QTest::newRow("nothing changes") << "" << true;
    QTest::newRow("Monday ends at 09:30, edited in the data module's table") << "table" << false;
    QTest::newRow("Monday ends at 09:30, written by this copy") << "sql" << false;
    QTest::newRow("Monday ends at 09:30, written by another copy") << "other copy" << false;
    QTest::newRow("today a closed date") << "closed date" << false;
    QTest::newRow("a change rolled back after a call saw it") << "rolled back" << true;
}

// Reads the hours once, changes them in one of several ways and reads them again through the same
// access. The second answer must follow the change without anyone telling the access about it.
void TestLineController::officeHoursFollowTheirChanges() {
    QFETCH(QString, change);
    QFETCH(bool, open);
    LineTestBench bench;
    const QDateTime now(QDate(2026, 12, 21), QTime(10, 0));
    DataModuleLineAccess access(bench.data());
    // This first read is needed: without hours already kept, an answer that had gone stale could
    // not show up.
    QVERIFY(inOfficeHours(access, now));
    // With the end at 09:30 the test's time, 10:00, falls outside the hours, so one changed field
    // is enough to turn the answer.
    const QString shorterMonday =
        QStringLiteral("UPDATE \"office_time\" SET \"FinishDay\" = '09:30:00' WHERE \"Index\" = 2");
    if (change == "table") {
        Table &time = bench.data().TblTime();
        QVERIFY(time.findKey({2}));
        time.edit();
        time.field("FinishDay").setAsTime(QTime(9, 30));
        time.post();
    } else if (change == "sql") {
        bench.database().exec(shorterMonday);
    } else if (change == "other copy") {
        // A second database object on the same directory plays the other running copy. The change
        // does not pass through the bench's own object, so it has to be noticed in the database
        // itself.
        Database other(QFileInfo(bench.database().filePath()).absolutePath(), bench.clock);
        other.exec(shorterMonday);
    } else if (change == "closed date") {
        bench.addClosedDate(now.date());
    } else if (change == "rolled back") {
        // The transaction leaves its scope without a commit, which rolls the change back. The read
        // inside it sees the shortened Monday, and those hours must not outlive the rollback.
        Database::Transaction transaction(bench.database());
        bench.database().exec(shorterMonday);
        QVERIFY(!inOfficeHours(access, now));
    }
    QCOMPARE(inOfficeHours(access, now), open);
}

void TestLineController::callerIdShown_data() {
    QTest::addColumn<QString>("cidFix");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("number only") << "False"
                                 << "JOHN SMITH"
                                 << "Incomming Call 0161";
    // With CIDFix the name is appended to the number: "0161" and "4960000" give 01614960000.
    // Without it the name is left out.
    QTest::newRow("name added") << "True"
                                << "4960000"
                                << "Incomming Call 01614960000";
}

void TestLineController::callerIdShown() {
    QFETCH(QString, cidFix);
    QFETCH(QString, name);
    QFETCH(QString, text);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("CIDFix", cidFix);
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.caller().ring("0161", name));
    QVERIFY(bench.runUntil([&] { return line.statusList().contains(text); }, 10000));
    // "Incomming Call " is 15 characters long, so the rest of the text is the caller ID that the
    // line must hold.
    QCOMPARE(line.callerId(), text.mid(15));
}

// A hang-up by the caller must leave the line ready for another call, so the test ends with a
// second call that has to reach the greeting again.
void TestLineController::callerHangsUpDuringPrompt() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    bench.clock.advance(1000);
    bench.caller().hangUp();
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phIdle; }));
    QVERIFY(bench.waitForArmed(1, 5000));
    bench.clock.advance(100);
    // A pause timer left over from the ended call would bring the next prompt onto a line that has
    // no caller.
    QVERIFY(!line.anyTimerActive());
    // Accepts the text with the reason "Normal", or otherwise exactly one disconnect text with
    // another reason.
    QVERIFY(bench.shown[1].contains("Call disconnected (Normal)") ||
            bench.shown[1].filter("Call disconnected").size() == 1);
    QCOMPARE(bench.shown[1].last(), QString("Auto Answer Mode"));
    // A second call on the re-armed line is answered as the first.
    QVERIFY(bench.ringAndAnswer());
    QCOMPARE(bench.playing(), QString("Greeting.wav"));
}

// The caller gives up before the line answers. One hang-up must be handled and no more, and the
// line has to stay armed for the next caller.
void TestLineController::callerHangsUpWhileRinging() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.caller().ring("01614960000"));
    bench.clock.advance(3000);
    int hangUps = 0;
    // The comparison yields 1 for a hang-up and 0 for any other message, so the sum counts the
    // hang-ups.
    connect(&line, &LineController::messageHandling,
            [&](int message, CallPhase) { hangUps += message == LM_HANG_UP; });
    bench.caller().hangUp();
    bench.clock.advance(100);
    QVERIFY(bench.waitForArmed(1, 1000));
    QVERIFY(bench.shown[1].contains(
        "No Connection - If Auto Answer is setting, it may report Mode incorrectly!"));
    // With TimeOut 0 the call time-out never runs, so the armed line stays as it is.
    bench.clock.advance(60000);
    QCOMPARE(hangUps, 1);
    QVERIFY(!line.anyTimerActive());
    QVERIFY(line.answerArmed());
    // The failure that the line's own DropCall brings is no failed call of the armed line.
    QCOMPARE(line.phase(), CallPhase::phIdle);
    // Counted again after the long wait: a second text would mean that dropping the call had been
    // taken for another failed call.
    QCOMPARE(bench.shown[1].filter("No Connection").size(), 1);
    QVERIFY(bench.ringAndAnswer());
}

// TimeOut is given in minutes: with 1 the call has to end between 60000 and 60100 ms after it
// connected, although the caller stays on the line.
void TestLineController::callTimeoutEndsCall() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("TimeOut", "1");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    const qint64 connected = bench.clock.nowMs();
    QVERIFY(line.timeoutTimerActive());
    // A CallState() of zero is taken as the end of the call.
    QVERIFY(bench.runUntil([&] { return !line.device().CallState(); }, 120000));
    const qint64 ended = bench.clock.nowMs();
    QVERIFY(ended - connected >= 60000 && ended - connected < 60100);
    QVERIFY(bench.waitForArmed(1, 5000));
}

void TestLineController::timeoutZeroCyclesUntilHangUp() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(!line.timeoutTimerActive());
    // Half an hour without a TimeOut setting. The call must still be connected and in the hold
    // phase, and only the caller's hang-up ends it.
    bench.clock.advance(30 * 60000);
    QCOMPARE(line.device().CallState(), int(Tapi::StateConnected));
    QCOMPARE(line.phase(), CallPhase::phHolding);
    bench.caller().hangUp();
    QVERIFY(bench.waitForArmed(1, 5000));
}

// Without AutoAnswer the line is armed only on request, and after a call it stays unarmed. Until
// someone arms it, the hang-up is repeated, and a new request has to stop that.
void TestLineController::withoutAutoAnswerHangUpRepeats() {
    LineTestBench bench;
    LineController &line = bench.addLine();
    int hangUps = 0;
    connect(&line, &LineController::messageHandling, [&](int message, CallPhase) {
        if (message == LM_HANG_UP)
            ++hangUps;
    });
    bench.clock.advance(10000);
    QVERIFY(!line.answerArmed());
    QCOMPARE(hangUps, 0); // nothing happens before a call

    line.requestAutoAnswer();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    bench.caller().hangUp();
    QVERIFY(bench.runUntil([&] { return hangUps > 0; }));
    // Counting starts afresh, so the hang-up that was just seen is not among the four expected
    // below.
    hangUps = 0;
    bench.clock.advance(6000 - 1);
    // Unarmed after the call: the hang-up comes back every 1.5 s.
    QCOMPARE(hangUps, 4);
    QVERIFY(line.reArmTimerActive());
    line.requestAutoAnswer();
    QVERIFY(bench.waitForArmed(1, 2000));
    bench.clock.advance(6000);
    // The count stays at four over another 6 s, which shows that arming ended the repetition and
    // did not merely delay it.
    QCOMPARE(hangUps, 4);
    QVERIFY(!line.reArmTimerActive());
}

// Measures the time between the operator's hang-up and the re-arm, and checks that the caller's
// side sees the end of the call as well.
void TestLineController::operatorHangsUpAndReArms() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    // In the pause after the greeting, so that no stopped prompt ends the call as well.
    QVERIFY(bench.runUntil([&] { return line.timerActive(); }));
    qint64 hungUp = -1;
    qint64 armed = -1;
    connect(&line, &LineController::messageHandling, [&](int message, CallPhase) {
        // Only the first hang-up is kept, since later ones would shorten the span. The slot is
        // connected after the first arming, so that one is not noted.
        if (message == LM_HANG_UP && hungUp < 0)
            hungUp = bench.clock.nowMs();
        if (message == LM_ARM_ANSWER)
            armed = bench.clock.nowMs();
    });
    line.hangUpByOperator();
    // The phase changes and the timers stop within the call itself; the line becomes idle only
    // when the hang-up has been handled.
    QCOMPARE(line.phase(), CallPhase::phEnding);
    QVERIFY(!line.anyTimerActive());
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phIdle; }, 1000));
    QCOMPARE(bench.caller().call(), SimulatedCaller::Call::Idle);
    QVERIFY(bench.waitForArmed(1, 5000));
    QCOMPARE(armed - hungUp, 1500);
    QVERIFY(bench.shown[1].contains("Hanging Up"));
}

// Once the operator has picked up, the call belongs to a person. Neither the prompts nor the
// time-out may touch it any more.
void TestLineController::pickUpCallStopsAutomaticHandling() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("TimeOut", "1");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    line.pickUpCall();
    QCOMPARE(line.phase(), CallPhase::phIdle);
    QVERIFY(!line.timeoutTimerActive());
    // Five times the one-minute time-out: if picking up had left that timer running, the call
    // would be gone by now.
    bench.clock.advance(5 * 60000);
    QVERIFY(bench.playing().isEmpty());
    QCOMPARE(line.device().CallState(), int(Tapi::StateConnected));
    QCOMPARE(bench.shown[1].last(), QString("Wave/Music Stopped"));
}

void TestLineController::operatorActionsEndThePause_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("thenPlaying");
    QTest::addColumn<CallPhase>("phase");
    QTest::newRow("pick up") << "pickup"
                             << "" << CallPhase::phIdle;
    QTest::newRow("hold music") << "music"
                                << "Music.wav" << CallPhase::phHoldMusic;
    QTest::newRow("conversation recording") << "record"
                                            << "" << CallPhase::phRecordingCall;
}

// The operator acts in the pause after the greeting; the pause's end must not take the call
// back into the hold cycle.
void TestLineController::operatorActionsEndThePause() {
    QFETCH(QString, action);
    QFETCH(QString, thenPlaying);
    QFETCH(CallPhase, phase);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    // The pause timer starts when the greeting has ended, so this is the moment at which the
    // operator steps in.
    QVERIFY(bench.runUntil([&] { return line.timerActive(); }));
    if (action == "pickup")
        line.pickUpCall();
    else if (action == "music")
        line.startHoldMusic();
    else
        line.startCallRecording();
    QVERIFY(!line.timerActive());
    // Twice the five-second pause. A pause that had not been cancelled would have brought the hold
    // prompt by then and changed the phase.
    bench.clock.advance(10000);
    QCOMPARE(bench.playing(), thenPlaying);
    QCOMPARE(line.phase(), phase);
}

// Music started by the operator goes on until the operator takes the call. Neither the end of the
// file nor a key from the caller leads back to the menu.
void TestLineController::operatorHoldMusicRepeats() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    line.startHoldMusic();
    QVERIFY(bench.waitForPrompt("Music.wav"));
    QCOMPARE(line.phase(), CallPhase::phHoldMusic);
    bench.clock.advance(5 * 16000);
    QCOMPARE(bench.playing(), QString("Music.wav"));
    // A key ends the music for a moment; it starts again.
    QVERIFY(bench.caller().pressKey('5'));
    bench.clock.advance(100);
    QCOMPARE(bench.playing(), QString("Music.wav"));
    // The text comes again with each new start: the first one, the repeats during the 80 s and the
    // one after the key.
    QVERIFY(bench.shown[1].count("Playing Holding Music") >= 6);
    line.pickUpCall();
    bench.clock.advance(100);
    QVERIFY(bench.playing().isEmpty());
    // Picking up stops the music, and that stop must not count as an ending that starts it again.
    bench.clock.advance(60000);
    QVERIFY(bench.playing().isEmpty());
}

// A missing greeting is reported once and the call stays in the menu phase. Since the pause starts
// at the end of a prompt, nothing else moves this call until a key comes.
void TestLineController::missingPromptWaitsForKey() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    QFile::remove(bench.path("MsgOut/Greeting.wav"));
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.caller().ring("01614960000"));
    // Waits for the phase and not for a prompt, because none will play.
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phMenu; }));
    bench.clock.advance(100);
    QCOMPARE(bench.prompts.shown().size(), 1);
    QVERIFY(!bench.shown[1].contains("Playing Greeting"));
    // No prompt ends, so no timer runs; a key moves the call on.
    bench.clock.advance(60000);
    QCOMPARE(line.phase(), CallPhase::phMenu);
    QVERIFY(bench.caller().pressKey('1'));
    QVERIFY(bench.waitForPrompt("Option1.wav"));
}

// Prompts are found even if the case of the file name on disk differs. This matters on file
// systems that distinguish case.
void TestLineController::promptNamesIgnoreCase() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    QFile::rename(bench.path("MsgOut/Greeting.wav"), bench.path("MsgOut/GREETING.WAV"));
    QFile::rename(bench.path("MsgOut/Hold.wav"), bench.path("MsgOut/hold.wav"));
    LineController &line = bench.addLine();
    // The answer carries the name as it stands on disk and not as it was asked for, which is why
    // the checks below expect GREETING.WAV and hold.wav.
    QCOMPARE(line.promptPath("greeting.wav"), bench.path("MsgOut/GREETING.WAV"));
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    QCOMPARE(bench.playing(), QString("GREETING.WAV"));
    QVERIFY(bench.waitForPrompt("hold.wav"));
    QVERIFY(bench.prompts.shown().isEmpty());
}

// A setting that is not a number ends the creation with a single message. The device is never
// opened, so AutoAnswer has no effect either.
void TestLineController::badNumberSettingStopsCreation() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("Ring", "abc");
    LineController &line = bench.addLine();
    bench.clock.advance(10000);
    QCOMPARE(bench.prompts.texts(), QStringList{"'abc' is not a valid integer value"});
    QVERIFY(!line.answerArmed());
    QCOMPARE(bench.device().line(), SimulatedDevice::Line::Closed);
}

void TestLineController::configModemWithoutReply() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("ConfigModem", "True");
    // The first device replies at once; this one never does.
    auto device = std::make_unique<SimulatedDevice>(bench.clock);
    device->setModemReplies(false);
    // Taken before the device is moved into the line. Moving the pointer leaves the object where
    // it is, so the reference stays usable while the line keeps the device.
    SimulatedDevice &sim = *device;
    bench.data();
    // The line works with pointers to this access, so it is declared before the line and is
    // destroyed after it.
    DataModuleLineAccess access(bench.data());
    const LineContext context = bench.lineContext(&access, &access);
    LineController line(1, std::move(device), context);
    bench.output.addLine(&line);
    const qint64 start = bench.clock.nowMs();
    line.create();
    // create() itself waits out the full ten seconds for a reply, and the bench's clock shows them
    // when it returns.
    QCOMPARE(bench.clock.nowMs() - start, 10000);
    QCOMPARE(bench.prompts.texts(),
             QStringList{"ERROR! No Reply from Modem - Unable to Configure on Startup."});
    // Without a reply the creation still goes on: after the message the line is armed as usual.
    QVERIFY(bench.runUntil([&] { return line.answerArmed(); }, 1000));

    // The first call that connects only answers the configuration: no greeting.
    QVERIFY(sim.caller().ring("01614960000"));
    QVERIFY(bench.runUntil([&] { return line.modemReady(); }, 20000));
    bench.clock.advance(10000);
    QVERIFY(sim.playingPrompt().isEmpty());
    QCOMPARE(line.phase(), CallPhase::phIdle);
}

// The line's dialog switches ConfigModem on: the running line keeps answering callers; only the
// next creation waits for the modem.
void TestLineController::configModemTakesEffectAtTheNextCreation() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    // A copy is changed and handed back, so the line sees both new values at once.
    LineSettings values = line.lineSettings();
    values.configModem = true;
    values.ring = 3;
    line.takeOverLineSettings(values);
    // The number of rings reaches the device immediately, unlike ConfigModem, which would make the
    // next call pass without a greeting.
    QCOMPARE(bench.device().AnswerOnRing(), 3);
    QVERIFY(bench.ringAndAnswer());
    QCOMPARE(bench.playing(), "Greeting.wav");
    QCOMPARE(line.phase(), CallPhase::phMenu);
}

void TestLineController::unsupportedRecordingFormatFallsBack_data() {
    QTest::addColumn<QString>("sampleRate");
    QTest::addColumn<QString>("bitRate");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("recordedRate");
    // Only the bits are at fault here, so the rate of 11025 is kept.
    QTest::newRow("24 bits") << "11025"
                             << "24"
                             << "Recording with 24 bits per sample is not supported." << 11025;
    // The rate is at fault and falls back to 8000. The recording uses 16 bits in this row too,
    // although 8 were asked for.
    QTest::newRow("a rate no device takes")
        << "500"
        << "8"
        << "Recording at 500 samples per second is not supported." << 8000;
}

// A recording format the device cannot take is reported once; the line records 16 bits (at
// the default rate when the rate is the fault) and answers its calls.
void TestLineController::unsupportedRecordingFormatFallsBack() {
    QFETCH(QString, sampleRate);
    QFETCH(QString, bitRate);
    QFETCH(QString, error);
    QFETCH(int, recordedRate);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setTapi("SampleRate", sampleRate);
    bench.setTapi("BitRate", bitRate);
    LineController &line = bench.addLine();
    // Compared right after creation: the message appears then, and not at the first recording.
    QCOMPARE(bench.prompts.texts(), QStringList{error});
    QCOMPARE(bench.device().captureFormat(), (TelephonyDevice::CaptureFormat{1, recordedRate, 16}));
    QVERIFY(bench.waitForArmed(1, 10000));
    // The creation did not stop at the message, as the steps that follow, such as finding the
    // prompts, were carried out.
    QVERIFY(line.promptDirectory().endsWith("MsgOut"));
    QVERIFY(bench.ringAndAnswer());
    QCOMPARE(bench.playing(), "Greeting.wav");
}

void TestLineController::unknownStateAbortsArming() {
    LineTestBench bench;
    LineController &line = bench.addLine();
    bench.device().reportUnknownState();
    // Gives the line time to handle the report, so that the unknown state is in place before
    // arming is requested.
    bench.clock.advance(100);
    QCOMPARE(line.lastTapiState(), int(Tapi::StateUnknown));
    line.requestAutoAnswer();
    bench.clock.advance(100);
    QCOMPARE(bench.prompts.texts(), QStringList{"Tapi State Unknown - Aborting"});
    QVERIFY(!line.answerArmed());
}

void TestLineController::deviceWithoutVoiceIsNeverArmed() {
    LineTestBench bench;
    LineController &line = bench.addLine();
    // Switched off after creation. This is early enough because AutoAnswer is not set and the line
    // has not tried to arm itself.
    bench.device().setVoiceSupported(false);
    line.requestAutoAnswer();
    bench.clock.advance(100);
    QVERIFY(!line.answerArmed());
    QCOMPARE(bench.shown[1], QStringList{"The Selected device does not support Voice Extensions."});
}

// While the program closes, three ways of reaching the display are tried: arming, a direct text
// and a posted status. None may enter the list or be sent out.
void TestLineController::closingShowsNothingAndDoesNotArm() {
    LineTestBench bench;
    LineController &line = bench.addLine();
    bench.shared.setClosing();
    line.requestAutoAnswer();
    line.showStatusText("Auto Answer Mode");
    line.post(LM_SHOW_STATUS, ST_HANGING_UP);
    bench.clock.advance(100);
    QVERIFY(!line.answerArmed());
    QVERIFY(line.statusList().isEmpty());
    QVERIFY(bench.output.sent().isEmpty());
}

void TestLineController::mediaReportsOtherThanFaxPostNothing() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("AcceptFaxes", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QList<int> handled;
    connect(&line, &LineController::messageHandling,
            [&](int message, CallPhase) { handled.append(message); });
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(handled.contains(LM_WATCH_MEDIA));
    // The messages of answering are dropped here, so the list afterwards holds only what the tone
    // has caused.
    handled.clear();
    QVERIFY(bench.caller().sendFaxTone());
    bench.clock.advance(100);
    // An exact comparison: any message posted for another kind of media would appear as an extra
    // entry.
    QCOMPARE(handled, QList<int>{LM_RECEIVE_FAX});
}

// A workstation has no call of its own. It leaves the device closed, does not arm in spite of
// AutoAnswer, and fills its list only with the texts handed to it.
void TestLineController::workstationOnlyShows() {
    LineTestBench bench;
    bench.setTapi("Line1Device", "Modem One");
    bench.setLine("AutoAnswer", "True");
    bench.shared.setMainTerminal(false);
    LineController &line = bench.addLine();
    bench.clock.advance(1000);
    QVERIFY(!line.answerArmed());
    QCOMPARE(bench.device().line(), SimulatedDevice::Line::Closed);
    // No device is selected on a workstation: the caption ends with a blank.
    QCOMPARE(line.caption(), QString("Line 1 "));
    // What arrives from the main terminal is shown; an incoming call names the caller.
    line.statusArrived(LineEvent::decode("Ringing"));
    line.statusArrived(LineEvent::decode("Incomming Call 0161 496 0000"));
    // "Ringing" leaves no entry, just as on the line that takes the call itself.
    QCOMPARE(line.statusList(), QStringList{"Incomming Call 0161 496 0000"});
    QCOMPARE(line.callerId(), QString("0161 496 0000"));
    line.clearStatusList();
    QVERIFY(line.statusList().isEmpty());
    // Texts that arrive must not be sent on again, or they would travel in a circle between the
    // terminals.
    QVERIFY(bench.output.sent().isEmpty());
}

void TestLineController::dialOutFromAnArmedLine() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    int dialled = 0;
    connect(&line, &LineController::numberDialled, [&] { ++dialled; });
    // Outcome and rings are set before dialling, since the simulated caller decides by them how
    // the outgoing call goes.
    bench.caller().setDialOutcome(SimulatedCaller::DialOutcome::Answer);
    bench.caller().setAnswerAfterRings(1);
    line.dialNumber("9 01614960000");
    QCOMPARE(dialled, 1);
    QVERIFY(!line.dialling());
    QVERIFY(
        bench.runUntil([&] { return line.device().CallState() == Tapi::StateConnected; }, 60000));
    // Longer than the pauses between prompts, so an outgoing call mistaken for an incoming one
    // would be heard by now.
    bench.clock.advance(10000);
    // An outgoing call plays no prompts and takes no caller ID.
    QVERIFY(bench.playing().isEmpty());
    QVERIFY(bench.shown[1].contains("Dialing: 9 01614960000"));
    QVERIFY(bench.shown[1].contains("Connected!"));
    // Either the text never came, or its last appearance lies before the dialling: the line must
    // not arm itself during its own outgoing call.
    QVERIFY(!bench.shown[1].contains("Auto Answer Mode") ||
            bench.shown[1].lastIndexOf("Auto Answer Mode") <
                bench.shown[1].indexOf("Dialing: 9 01614960000"));
    bool outgoingNotice = false;
    // The notice may stand anywhere among the things sent, so all of them are searched for one
    // with the text "Out".
    for (const LoopbackLineOutput::Sent &sent : bench.output.sent())
        outgoingNotice |= sent.kind == "NewCallNotice" && sent.text == "Out";
    QVERIFY(outgoingNotice);
    bench.caller().hangUp();
    QVERIFY(bench.waitForArmed(1, 10000));
}

void TestLineController::destructionEndsTheCall() {
    LineTestBench bench;
    bench.setTapi("Line1Device", "Modem One");
    bench.setLine("AutoAnswer", "True");
    auto device = std::make_unique<SimulatedDevice>(bench.clock);
    SimulatedDevice &sim = *device;
    bench.data();
    DataModuleLineAccess access(bench.data());
    const LineContext context = bench.lineContext(&access, &access);
    // Declared outside the block because the slot still adds to it while the line is being
    // destroyed.
    QStringList heard;
    QObject::connect(&sim.caller(), &SimulatedCaller::heard,
                     [&](const QString &text) { heard << text; });
    {
        // The block decides when the destructor runs: at its closing brace, in the middle of the
        // greeting.
        LineController line(1, std::move(device), context);
        line.create();
        QCOMPARE(line.caption(), QString("Line 1 Modem One"));
        QVERIFY(bench.runUntil([&] { return line.answerArmed(); }, 1000));
        QVERIFY(sim.caller().ring("0161"));
        QVERIFY(bench.runUntil([&] { return !sim.playingPrompt().isEmpty(); }));
        bench.clock.advance(100);
        // Drops what was heard during the call, so the first two entries afterwards come from
        // closing the line.
        heard.clear();
    }
    // Closing the line stops the prompt and ends the call before the device goes.
    QCOMPARE(heard.mid(0, 2), (QStringList{"The prompt stopped", "The line hung up"}));
    // A timer or a posted message that outlived the line would run during this minute and reach a
    // destroyed object.
    bench.clock.advance(60000);
}

// These tests draw nothing, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestLineController)
#include "tst_linecontroller.moc"
