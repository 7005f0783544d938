#include "LineTestBench.h"

#include "config/PagingList.h"
#include "line/CallLog.h"

// Remote voice mail over the telephone: the PIN order, playing a mailbox with its beeps,
// keys and hang-ups during playback, deleting the current mailbox, the paging-list reset.
class TestVoiceMail : public QObject {
    Q_OBJECT
private slots:
    void pinOrder_data();
    void pinOrder();
    void keySkipsMessage();
    void hangUpDuringPlayback();
    void deleteAfterPlaying();
    void deleteWithoutMailbox();
    void deleteMailboxChosenForMessage();
    void pagingListReset_data();
    void pagingListReset();
    void wrongPins_data();
    void wrongPins();
    void tenWrongPinsOnTwoLinesLockPinEntry();
};

namespace {

// Every option n has its mailbox "Box<n>" holding "m<n>a.wav" and "m<n>b.wav" (one second).
void makeMailboxes(LineTestBench &bench) {
    const std::vector<qint16> second(8000, 3000);
    for (int n = 0; n <= 9; ++n) {
        const QString box = bench.path(QString("Box%1").arg(n));
        QDir().mkpath(box);
        WaveFile::write(box + QString("/m%1b.wav").arg(n), second, 8000, 16);
        WaveFile::write(box + QString("/m%1a.wav").arg(n), second, 8000, 16);
        bench.setTapi(QString("MsgIn%1").arg(n), box);
    }
}

// What the caller hears, prompt by prompt.
struct Heard {
    explicit Heard(LineTestBench &bench) {
        QObject::connect(&bench.caller(), &SimulatedCaller::heard, [this](const QString &text) {
            if (text.startsWith("You hear "))
                prompts << text.mid(9);
        });
    }
    QStringList prompts;
};

// A call on line n (added and armed first), the greeting playing, '#' pressed.
void callToPinEntry(LineTestBench &bench, int n = 1) {
    QVERIFY(bench.waitForArmed(n));
    QVERIFY(bench.ringAndAnswer("01614960000", n));
    QVERIFY(bench.waitForPrompt("Greeting.wav", n));
    QVERIFY(bench.caller(n).pressKey('#'));
    QVERIFY(bench.runUntil([&] { return bench.line(n).phase() == CallPhase::phMailboxPin; }));
}

// Line 1 answered, the greeting playing, '#' pressed.
void startPinEntry(LineTestBench &bench) {
    bench.setLine("AutoAnswer", "True");
    bench.addLine();
    callToPinEntry(bench);
}

// Types the keys and '*' on line n, and runs until the line is back waiting for a PIN.
bool typePin(LineTestBench &bench, const QString &keys, int n = 1) {
    bool handled = false;
    const auto connection = QObject::connect(&bench.line(n), &LineController::messageHandling,
                                             [&](int message, CallPhase) {
                                                 if (message == LM_MAILBOX_PIN)
                                                     handled = true;
                                             });
    for (const QChar key : keys + '*') {
        if (!bench.caller(n).pressKey(key))
            return false;
        bench.clock.advance(10);
    }
    const bool done = bench.runUntil([&] {
        return handled && bench.line(n).phase() == CallPhase::phMailboxPin &&
               bench.device(n).WaveState() == Tapi::WaveState::Idle;
    });
    QObject::disconnect(connection);
    // Nothing more follows.
    bench.clock.advance(3000);
    return done;
}

// Types a wrong PIN that ends the call, and runs until the line is armed again.
bool typeLastWrongPin(LineTestBench &bench, const QString &keys, int n = 1) {
    for (const QChar key : keys + '*') {
        if (!bench.caller(n).pressKey(key))
            return false;
        bench.clock.advance(10);
    }
    return bench.runUntil([&] { return bench.caller(n).call() == SimulatedCaller::Call::Idle; },
                          20000) &&
           bench.waitForArmed(n, 10000);
}

// The call record file's lines.
QStringList recordLines(LineTestBench &bench) {
    QFile file(bench.path("CallRec.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

QStringList mailbox(int n) {
    return {QString("m%1a.wav").arg(n), "Beep.wav", QString("m%1b.wav").arg(n), "Beep.wav",
            "Beep.wav"};
}

} // namespace

void TestVoiceMail::pinOrder_data() {
    QTest::addColumn<QStringList>("pins");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<int>("mailbox"); // -1: none opened

    QTest::newRow("mailbox 3 plays every message, a beep after each and one more")
        << QStringList{"MailBox3Pin=123"} << "123" << mailbox(3) << 3;
    QTest::newRow("two mailboxes with one PIN: the lower option wins")
        << QStringList{"MailBox5Pin=55", "MailBox2Pin=55"} << "55" << mailbox(2) << 2;
    QTest::newRow("option 0 comes after option 9")
        << QStringList{"MailBox0Pin=77", "MailBox9Pin=77"} << "77" << mailbox(9) << 9;
    QTest::newRow("mailbox 0 alone") << QStringList{"MailBox0Pin=70"} << "70" << mailbox(0) << 0;
    QTest::newRow("'#' belongs to the PIN")
        << QStringList{"MailBox4Pin=4#4", "MailBox1Pin=44"} << "4#4" << mailbox(4) << 4;
    QTest::newRow("empty entry: empty settings never match")
        << QStringList{"MailBox1Pin=1"} << "" << QStringList{} << -1;
    QTest::newRow("no match") << QStringList{"MailBox1Pin=1"} << "12" << QStringList{} << -1;
    QTest::newRow("a PIN is matched whole, not by its start")
        << QStringList{"MailBox1Pin=1234"} << "123" << QStringList{} << -1;
    QTest::newRow("delete PIN before mailbox PINs")
        << QStringList{"MailBox1Pin=42", "MailBoxDeletePin=42"} << "42" << QStringList{"Beep.wav"}
        << -1;
}

void TestVoiceMail::pinOrder() {
    QFETCH(QStringList, pins);
    QFETCH(QString, typed);
    QFETCH(QStringList, heard);
    QFETCH(int, mailbox);
    LineTestBench bench;
    makeMailboxes(bench);
    for (const QString &pin : pins)
        bench.setTapi(pin.section('=', 0, 0), pin.section('=', 1));
    startPinEntry(bench);
    if (QTest::currentTestFailed())
        return;
    Heard caller(bench);
    QVERIFY(typePin(bench, typed));
    QCOMPARE(caller.prompts, heard);
    QCOMPARE(bench.line().phase(), CallPhase::phMailboxPin);
    QCOMPARE(bench.line().mailboxPinDigits(), QString());
    QCOMPARE(bench.line().currentMailbox(),
             mailbox < 0 ? QString() : bench.path(QString("Box%1").arg(mailbox)));
    if (mailbox >= 0) {
        const QString box = bench.path(QString("Box%1").arg(mailbox));
        QVERIFY(bench.shown[1].contains("Playing Voice Mail:" + box + "/m" +
                                        QString::number(mailbox) + "a.wav"));
        // Playing removes nothing.
        QCOMPARE(QDir(box).entryList(QDir::Files).size(), 2);
    }
    // The caller may go on with another PIN.
    caller.prompts.clear();
    bench.setTapi("MailBox8Pin", "8");
    QVERIFY(typePin(bench, "1"));
}

void TestVoiceMail::keySkipsMessage() {
    LineTestBench bench;
    makeMailboxes(bench);
    const QString box = bench.path("Box6");
    WaveFile::write(box + "/m6a.wav", std::vector<qint16>(8000 * 20, 3000), 8000, 16);
    bench.setTapi("MailBox6Pin", "6");
    startPinEntry(bench);
    if (QTest::currentTestFailed())
        return;
    Heard caller(bench);
    // The playback runs inside the PIN handler, so the key is pressed from the clock.
    qint64 started = -1;
    qint64 beepAt = -1;
    CallPhase phaseAtBeep = CallPhase::phIdle;
    connect(&bench.caller(), &SimulatedCaller::heard, [&](const QString &text) {
        if (text == "You hear m6a.wav") {
            started = bench.clock.nowMs();
            bench.clock.startTimer(2000, [&] { bench.caller().pressKey('5'); });
        } else if (text == "You hear Beep.wav" && beepAt < 0) {
            beepAt = bench.clock.nowMs();
            phaseAtBeep = bench.line().phase();
        }
    });
    QVERIFY(typePin(bench, "6"));
    // The key cut the twenty seconds short and was taken for no option: playback went on.
    QVERIFY(started >= 0);
    QVERIFY(beepAt - started < 3000);
    QCOMPARE(phaseAtBeep, CallPhase::phPlayingMail);
    QCOMPARE(caller.prompts, mailbox(6));
}

void TestVoiceMail::hangUpDuringPlayback() {
    LineTestBench bench;
    makeMailboxes(bench);
    bench.setTapi("MailBox1Pin", "1");
    startPinEntry(bench);
    if (QTest::currentTestFailed())
        return;
    Heard caller(bench);
    connect(&bench.caller(), &SimulatedCaller::heard, [&](const QString &text) {
        if (text == "You hear m1a.wav")
            bench.clock.startTimer(500, [&] { bench.caller().hangUp(); });
    });
    for (const QChar key : QString("1*"))
        QVERIFY(bench.caller().pressKey(key));
    QVERIFY(bench.waitForArmed(1, 20000));
    bench.clock.advance(10000);
    // The rest is not played, and the end of the call is left alone.
    QCOMPARE(caller.prompts, QStringList{"m1a.wav"});
    QCOMPARE(bench.line().phase(), CallPhase::phIdle);
    QVERIFY(bench.prompts.shown().isEmpty());
}

void TestVoiceMail::deleteAfterPlaying() {
    LineTestBench bench;
    makeMailboxes(bench);
    bench.setTapi("MailBox3Pin", "3");
    bench.setTapi("MailBoxDeletePin", "99");
    const QString box = bench.path("Box3");
    // Beside the messages: another file, a hidden one, a subdirectory with a message, and a
    // link to a message outside the mailbox.
    QFile notes(box + "/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    QFile::copy(box + "/m3a.wav", box + "/.hidden.wav");
    QVERIFY(QDir().mkpath(box + "/Old"));
    QVERIFY(QFile::copy(box + "/m3a.wav", box + "/Old/kept.wav"));
    const QString outside = bench.path("outside.wav");
    QVERIFY(QFile::copy(box + "/m3a.wav", outside));
    QVERIFY(QFile::link(outside, box + "/link.wav"));
    startPinEntry(bench);
    if (QTest::currentTestFailed())
        return;
    Heard caller(bench);
    QVERIFY(typePin(bench, "3"));
    caller.prompts.clear();
    QVERIFY(typePin(bench, "99"));
    QCOMPARE(caller.prompts, QStringList{"Beep.wav"});
    QVERIFY(bench.shown[1].contains("Deleting Voice Mail: " + box));
    QCOMPARE(QDir(box).entryList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"Old", "link.wav"}));
    QVERIFY(QFile::exists(box + "/Old/kept.wav"));
    QVERIFY(QFile::exists(outside));
    // Other mailboxes are untouched.
    QCOMPARE(QDir(bench.path("Box4")).entryList(QDir::Files).size(), 2);
    QCOMPARE(bench.line().phase(), CallPhase::phMailboxPin);
}

void TestVoiceMail::deleteWithoutMailbox() {
    LineTestBench bench;
    makeMailboxes(bench);
    bench.setTapi("MailBoxDeletePin", "99");
    startPinEntry(bench);
    if (QTest::currentTestFailed())
        return;
    Heard caller(bench);
    QVERIFY(typePin(bench, "99"));
    // Nothing is deleted anywhere; the caller hears the beep and may type a PIN again.
    QCOMPARE(caller.prompts, QStringList{"Beep.wav"});
    for (int n = 0; n <= 9; ++n)
        QCOMPARE(QDir(bench.path(QString("Box%1").arg(n))).entryList(QDir::Files).size(), 2);
    QVERIFY(bench.shown[1].filter("Deleting Voice Mail").isEmpty());
    QCOMPARE(bench.line().phase(), CallPhase::phMailboxPin);
}

void TestVoiceMail::deleteMailboxChosenForMessage() {
    LineTestBench bench;
    makeMailboxes(bench);
    bench.setTapi("MailBoxDeletePin", "99");
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    // A first caller leaves a message for option 5.
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(bench.caller().pressKey('5'));
    QVERIFY(
        bench.runUntil([&] { return line.phase() == CallPhase::phHolding && line.timerActive(); }));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil(
        [&] { return QDir(bench.path("Box5")).entryList(QDir::Files).size() == 3; }));
    QVERIFY(bench.waitForArmed(1, 10000));
    // The next caller types the delete PIN at once.
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(bench.caller().pressKey('#'));
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phMailboxPin; }));
    QVERIFY(typePin(bench, "99"));
    QVERIFY(QDir(bench.path("Box5")).entryList(QDir::Files).isEmpty());
    QCOMPARE(QDir(bench.path("Box4")).entryList(QDir::Files).size(), 2);
}

void TestVoiceMail::pagingListReset_data() {
    QTest::addColumn<QString>("msgPaging");
    QTest::newRow("paging on") << "True";
    QTest::newRow("paging off") << "False";
}

void TestVoiceMail::pagingListReset() {
    QFETCH(QString, msgPaging);
    LineTestBench bench;
    makeMailboxes(bench);
    bench.setTapi("PageBoxDeletePin", "5");
    bench.setTapi("MailBoxDeletePin", "5");
    bench.setLine("MsgPaging", msgPaging);
    PagingList list(bench.path("PageMsg.ini"));
    list.appendMessage(bench.path("Box1/m1a.wav"));
    list.appendMessage(bench.path("Box1/m1b.wav"));
    startPinEntry(bench);
    if (QTest::currentTestFailed())
        return;
    for (const QChar key : QString("5*"))
        QVERIFY(bench.caller().pressKey(key));
    QVERIFY(bench.runUntil([&] { return bench.shown[1].contains("Hanging Up"); }));
    const QStringList &shown = bench.shown[1];
    QVERIFY(shown.contains("Voice Mail Waiting Reset Remotely"));
    QVERIFY(shown.indexOf("Voice Mail Waiting Reset Remotely") < shown.indexOf("Hanging Up"));
    QFile file(bench.path("PageMsg.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[MsgNo]\r\nCount=0\r\n"));
    // The reset deletes no mailbox and ends the call; no page follows.
    QCOMPARE(QDir(bench.path("Box1")).entryList(QDir::Files).size(), 2);
    QVERIFY(bench.waitForArmed(1, 10000));
    QVERIFY(!bench.line().mailWaiting());
    QVERIFY(bench.shown[1].filter("Paging: ").isEmpty());
}

// A wrong PIN is traced (caller, never the digits) and counted; the third of a call hangs up
// after the busy prompt. The right PIN after wrong ones still opens the mailbox, and an empty
// entry is no guess.
void TestVoiceMail::wrongPins_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("hangsUp");
    QTest::addColumn<int>("traced");
    QTest::newRow("the third wrong PIN hangs up") << QStringList{"1", "2", "9"} << true << 3;
    QTest::newRow("the right PIN after two wrong ones plays the mailbox")
        << QStringList{"1", "2", "123"} << false << 2;
    QTest::newRow("empty entries are no guesses") << QStringList{"", "", "", "123"} << false << 0;
}

void TestVoiceMail::wrongPins() {
    QFETCH(QStringList, typed);
    QFETCH(bool, hangsUp);
    QFETCH(int, traced);
    LineTestBench bench;
    makeMailboxes(bench);
    bench.setTapi("MailBox3Pin", "123");
    bench.shared.setCallRecordFile(bench.path("CallRec.txt"));
    startPinEntry(bench);
    if (QTest::currentTestFailed())
        return;
    Heard caller(bench);
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (hangsUp && i == typed.size() - 1)
            QVERIFY(typeLastWrongPin(bench, typed[i]));
        else
            QVERIFY2(typePin(bench, typed[i]), qPrintable(typed[i]));
    }
    if (hangsUp) {
        QCOMPARE(caller.prompts.last(), QString("BusyMsg.wav"));
        QVERIFY(bench.shown[1].contains("Too many wrong PINs - Hanging Up"));
    } else {
        QCOMPARE(caller.prompts, mailbox(3));
        QCOMPARE(bench.line().phase(), CallPhase::phMailboxPin);
    }
    const QStringList lines = recordLines(bench);
    QCOMPARE(lines.size(), traced);
    for (const QString &line : lines) {
        QVERIFY2(line.endsWith(",01614960000,Wrong PIN,1"), qPrintable(line));
        QVERIFY(!line.contains("123"));
    }
    // Nothing on this terminal is locked by three.
    QVERIFY(!bench.pinGuard().isLocked());
}

// Ten wrong PINs within an hour on any line lock PIN entry for fifteen minutes: the right PIN
// is then refused without being compared, and works again once the lock has run out.
void TestVoiceMail::tenWrongPinsOnTwoLinesLockPinEntry() {
    LineTestBench bench;
    makeMailboxes(bench);
    bench.setTapi("MailBox3Pin", "123");
    bench.shared.setCallRecordFile(bench.path("CallRec.txt"));
    bench.setLine("AutoAnswer", "True", 1);
    bench.setLine("AutoAnswer", "True", 2);
    bench.addLine(1);
    bench.addLine(2);
    // Nine wrong PINs in three calls, on both lines; each third one hangs up.
    for (int n : {1, 2, 1}) {
        callToPinEntry(bench, n);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(typePin(bench, "1", n));
        QVERIFY(typePin(bench, "2", n));
        QVERIFY(typeLastWrongPin(bench, "3", n));
    }
    QVERIFY(!bench.pinGuard().isLocked());
    callToPinEntry(bench, 2);
    QVERIFY(typePin(bench, "4", 2));
    QVERIFY(bench.pinGuard().isLocked());
    const QDateTime until = bench.pinGuard().lockedUntil();
    // Fifteen minutes from the tenth wrong PIN, a few seconds ago.
    const qint64 left = bench.clock.currentDateTime().secsTo(until);
    QVERIFY2(left > 15 * 60 - 10 && left <= 15 * 60, qPrintable(QString::number(left)));
    const QString locked =
        "PIN entry locked after repeated wrong PINs until " + CallLog::dateTimeText(until);
    QVERIFY2(bench.shown[2].contains(locked), qPrintable(bench.shown[2].join(" | ")));
    // The right PIN is now wrong: nothing plays, it is traced.
    Heard caller(bench);
    QObject::connect(&bench.caller(2), &SimulatedCaller::heard, [&](const QString &text) {
        if (text.startsWith("You hear "))
            caller.prompts << text.mid(9);
    });
    QVERIFY(typePin(bench, "123", 2));
    QVERIFY(caller.prompts.isEmpty());
    QCOMPARE(recordLines(bench).size(), 11);
    bench.caller(2).hangUp();
    QVERIFY(bench.waitForArmed(2, 20000));

    // Once the lock has run out the mailbox opens again.
    bench.clock.advance(left * 1000 + 1000);
    QVERIFY(!bench.pinGuard().isLocked());
    callToPinEntry(bench, 1);
    caller.prompts.clear();
    QVERIFY(typePin(bench, "123", 1));
    QCOMPARE(caller.prompts, mailbox(3));
}

QTEST_GUILESS_MAIN(TestVoiceMail)
#include "tst_voicemail.moc"
