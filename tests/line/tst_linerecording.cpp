#include "LineTestBench.h"

#include "config/PagingList.h"
#include "line/MessageFileNames.h"
#include "line/RecordingRecovery.h"
#include "line/WaveSpool.h"
#include "support/TinyDisk.h"

// Message and conversation recording: file names, the shared message number, the ways a
// recording ends, missing directories and the paging list.
class TestLineRecording : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void messageFileNames_data();
    void messageFileNames();
    void longNamesAreCut_data();
    void longNamesAreCut();
    void longCallerIdIsSaved();
    void callerInputNeverChoosesADirectory_data();
    void callerInputNeverChoosesADirectory();
    void recordingEnds_data();
    void recordingEnds();
    void speechWaitsForTheRecording_data();
    void speechWaitsForTheRecording();
    void mailboxOfTheOption_data();
    void mailboxOfTheOption();
    void missingMailboxLosesTheMessage();
    void conversationRecording();
    void conversationDirectoryMissing();
    void unfinishedRecordingsAreRecovered();
    void fullDiskKeepsWhatWasWritten();
    void messageAfterConversationUsesLineLimits();
    void overlappingRecordingsOnTwoLines();
    void pagingListAppend();
    void operatorMovesTheCallOnDuringARecording_data();
    void operatorMovesTheCallOnDuringARecording();
};

namespace {
// Line n has shown `count` "Saving Msg" texts.
bool saved(LineTestBench &bench, int count = 1, int n = 1) {
    // The texts add up over the life of the bench, so a test with several calls has to ask for a
    // count that rises with each call.
    return bench.shown[n].filter("Saving Msg ").size() >= count;
}
} // namespace

void TestLineRecording::initTestCase() {
    // The private mount namespace of the full-disk case is made while no thread runs yet.
    QTemporaryDir dir;
    const TinyDisk early(dir.filePath("early"), 4096);
}

// A name is built as "Call", the number, a space, the company, a space and the caller ID. The rows
// show which parts fall away, and with them which spaces.
void TestLineRecording::messageFileNames_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("callerId");
    QTest::addColumn<QString>("name");
    QTest::newRow("company and caller") << "Acme Ltd"
                                        << "01614960000"
                                        << "Call42 Acme Ltd 01614960000.wav";
    // "No Record" is the result of a lookup and not a company, so it is left out together with its
    // space.
    QTest::newRow("No Record") << "No Record"
                               << "01614960000"
                               << "Call42 01614960000.wav";
    // An empty company is not treated like "No Record": its space stays, which gives two in a row.
    // The recordings further down have that double space because no lookup ran for them.
    QTest::newRow("no lookup ran") << ""
                                   << "01614960000"
                                   << "Call42  01614960000.wav";
    // A nearest match is a guess at the caller, so neither company of the text gets into the file
    // name.
    QTest::newRow("nearest match") << "N/A Nearest: Acme Ltd OR Abbot plc"
                                   << "01614960000"
                                   << "Call42 01614960000.wav";
    // A missing caller ID is a single space and not an empty string, so two spaces stand before
    // ".wav".
    QTest::newRow("no caller ID") << "Acme Ltd"
                                  << " "
                                  << "Call42 Acme Ltd  .wav";
    QTest::newRow("no caller ID, no record") << "No Record"
                                             << " "
                                             << "Call42  .wav";
}

void TestLineRecording::messageFileNames() {
    QFETCH(QString, company);
    QFETCH(QString, callerId);
    QFETCH(QString, name);
    QCOMPARE(MessageFileNames::messageFile("/msgs/Sales", 42, company, callerId),
             "/msgs/Sales/" + name);
    QCOMPARE(MessageFileNames::messageStem("/msgs/Sales", 42), QString("/msgs/Sales/Call42"));
    QCOMPARE(MessageFileNames::conversationFile("/base/RecCall", 7),
             QString("/base/RecCall/Rec7.wav"));
}

void TestLineRecording::longNamesAreCut_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("callerId");
    QTest::addColumn<QString>("name");
    // A limit of 40 bytes leaves 29 for company, blank and caller ID beside "Call42 " and
    // ".wav".
    QTest::newRow("fits") << "Acme Ltd"
                          << "01614960000"
                          << "Call42 Acme Ltd 01614960000.wav";
    QTest::newRow("company cut first") << "Acme Industrial Holdings Ltd"
                                       << "01614960000"
                                       << "Call42 Acme Industrial H 01614960000.wav";
    QTest::newRow("then the caller ID")
        << "Acme" << QString(300, '7') << "Call42  " + QString(28, '7') + ".wav";
    QTest::newRow("no record, long caller ID")
        << "No Record" << QString(300, '7') << "Call42 " + QString(29, '7') + ".wav";
    // Each "ü" is two bytes: never cut in half.
    QTest::newRow("multi-byte company") << QString(20, QChar(0xfc)) << "0161"
                                        << "Call42 " + QString(12, QChar(0xfc)) + " 0161.wav";
}

void TestLineRecording::longNamesAreCut() {
    QFETCH(QString, company);
    QFETCH(QString, callerId);
    QFETCH(QString, name);
    const QString file = MessageFileNames::messageFile("/msgs", 42, company, callerId, 40);
    QCOMPARE(file, "/msgs/" + name);
    QVERIFY(file.mid(6).toUtf8().size() <= 40);
}

void TestLineRecording::longCallerIdIsSaved() {
    // 300 digits on a real file system: saved, under a name it takes.
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer(QString(300, '3')));
    QVERIFY(
        bench.runUntil([&] { return line.phase() == CallPhase::phHolding && line.timerActive(); }));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return saved(bench); }, 70000));
    QVERIFY2(QFileInfo(line.messageFile()).size() > 44, qPrintable(line.messageFile()));
    const QString name = QFileInfo(line.messageFile()).fileName();
    QVERIFY(name.startsWith("Call1  333"));
    QVERIFY(name.toUtf8().size() <= MessageFileNames::nameLimit(bench.path("MsgIn")));
}

// Company and caller ID come from outside the program. Each row puts something into them that has
// a meaning in a path or is not allowed in a file name on some system.
void TestLineRecording::callerInputNeverChoosesADirectory_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("callerId");
    QTest::newRow("climbing company") << "../../etc/passwd"
                                      << "0161";
    QTest::newRow("backslashes") << "Acme\\..\\..\\x"
                                 << "0161";
    QTest::newRow("absolute caller ID") << "Acme"
                                        << "/tmp/x";
    QTest::newRow("control characters") << "Ac\nme\t"
                                        << "01\r61";
    QTest::newRow("reserved characters") << "A<c>m:e\"|?*"
                                         << "0161";
    QTest::newRow("dots alone") << ".."
                                << "..";
}

void TestLineRecording::callerInputNeverChoosesADirectory() {
    QFETCH(QString, company);
    QFETCH(QString, callerId);
    const QString file = MessageFileNames::messageFile("/msgs/Sales", 42, company, callerId);
    // This start alone proves little, since "../" could still follow it; the checks below look at
    // the remainder.
    QVERIFY(file.startsWith("/msgs/Sales/Call42 "));
    const QString name = file.mid(QString("/msgs/Sales/").size());
    QVERIFY2(!name.contains('/') && !name.contains('\\'), qPrintable(name));
    // cleanPath resolves ".." steps, so an unchanged path has none. Put in as it stands, the first
    // row would give "/msgs/Sales/Call42 ../../etc/passwd 0161.wav", which cleans to
    // "/msgs/Sales/etc/passwd 0161.wav".
    QCOMPARE(QDir::cleanPath(file), file);
    // 0x20 is the space, the first character after the control characters, so tabs and line ends
    // fail here.
    for (const QChar c : name)
        QVERIFY(c.unicode() >= 0x20 && !QString("<>:\"|?*").contains(c));
    QVERIFY(name.endsWith(".wav"));
}

// The bounds hold the time from the recorder's start to the saved text. In the first row that is 3
// seconds of speech plus 2 of silence, so about 5000 ms.
void TestLineRecording::recordingEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("trimSeconds");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    // Speech lasts 3 s; MaxMsgLength is 10 s.
    QTest::newRow("silence after the speech") << "silence" << 2 << 4900 << 5300;
    // Zero switches the silence rule off instead of ending at the first quiet moment, so the
    // recording runs to its 10-second limit.
    QTest::newRow("TrimSeconds 0: only the length") << "silence" << 0 << 9900 << 10200;
    // The caller hangs up 2000 ms after the start, before either the silence or the length could
    // have ended the recording.
    QTest::newRow("caller hangs up while recording") << "hangup" << 2 << 1900 << 2300;
    // The minute may run out at any point of the recording, so the lower bound is only a formality
    // and the length limit gives the upper one.
    QTest::newRow("line time-out while recording") << "timeout" << 0 << 1 << 10200;
}

void TestLineRecording::recordingEnds() {
    QFETCH(QString, how);
    QFETCH(int, trimSeconds);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    if (how == "timeout")
        bench.setLine("TimeOut", "1");
    bench.setTapi("MaxMsgLength", "10");
    bench.setTapi("TrimSeconds", QString::number(trimSeconds));
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(bench.waitForPrompt("Hold.wav"));
    QVERIFY(bench.runUntil([&] { return line.timerActive(); }));
    if (how == "timeout") // the call's minute runs out during the recording
        QVERIFY(bench.runUntil(
            [&] { return line.timeoutTimerActive() && bench.clock.nowMs() > 55000; }));
    QVERIFY(bench.caller().speak(bench.speechFile(3)));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(
        bench.runUntil([&] { return bench.device().WaveState() == Tapi::WaveState::Recording; }));
    // Time is counted from the moment the device reports that it is recording, so whatever passes
    // between the key and that moment is not part of the length.
    const qint64 started = bench.clock.nowMs();
    // Connected once the recorder runs, so the list starts with the messages that belong to the
    // end of the recording.
    QList<int> handled;
    connect(&line, &LineController::messageHandling,
            [&](int message, CallPhase) { handled.append(message); });
    if (how == "hangup") {
        bench.clock.advance(2000);
        bench.caller().hangUp();
    }
    QVERIFY(bench.runUntil([&] { return saved(bench); }, 60000));
    const qint64 length = bench.clock.nowMs() - started;
    QVERIFY2(length >= minMs && length <= maxMs, qPrintable(QString::number(length)));
    const QString file = bench.path("MsgIn/Call1  01614960000.wav");
    QVERIFY2(QFile::exists(file), qPrintable(bench.shown[1].join('|')));
    QCOMPARE(line.messageFile(), file);
    QVERIFY(bench.waitForArmed(1, 10000));
    QVERIFY(bench.caller().call() == SimulatedCaller::Call::Idle);
    // Counted after the line is armed again, so a second save set off by the hang-up would be
    // noticed.
    QCOMPARE(bench.shown[1].filter("Saving Msg ").size(), 1);
    // The recording is saved before the call is hung up; a disconnect while recording stops
    // the recorder instead of hanging up.
    QVERIFY(handled.indexOf(LM_SAVE_MESSAGE) >= 0);
    // indexOf gives -1 for a message that never came. The check before this one keeps a missing
    // save from passing as an early one, and a missing hang-up fails here.
    QVERIFY(handled.indexOf(LM_SAVE_MESSAGE) < handled.indexOf(LM_HANG_UP));
    QCOMPARE(handled.contains(LM_STOP_RECORD), how == "hangup");
}

// The caller may choose what to say at any time in the call; it is spoken once the line
// records, however long the hold music ran before the caller pressed '*'.
void TestLineRecording::speechWaitsForTheRecording_data() {
    QTest::addColumn<QString>("when"); // "ringing" or "holding"
    QTest::addColumn<bool>("tone");
    QTest::newRow("wave chosen while ringing") << "ringing" << false;
    QTest::newRow("wave chosen during the hold music") << "holding" << false;
    QTest::newRow("test tone during the hold music") << "holding" << true;
}

void TestLineRecording::speechWaitsForTheRecording() {
    QFETCH(QString, when);
    QFETCH(bool, tone);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setTapi("MaxMsgLength", "20");
    bench.setTapi("TrimSeconds", "2");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    SimulatedCaller &caller = bench.caller();
    const auto speak = [&] {
        return tone ? caller.toneIntoRecording(3000)
                    : caller.speakIntoRecording(bench.speechFile(3));
    };
    QVERIFY(!speak()); // no call yet
    QVERIFY(caller.ring("01614960000"));
    if (when == "ringing")
        QVERIFY(speak());
    QVERIFY(bench.runUntil([&] { return !bench.playing().isEmpty(); }));
    QVERIFY(bench.waitForPrompt("Hold.wav"));
    if (when == "holding")
        QVERIFY(speak());
    QVERIFY(!caller.queuedSpeech().isEmpty());
    bench.clock.advance(8000); // longer than the speech: spoken at once it would be over
    QVERIFY(caller.pressKey('*'));
    QVERIFY(bench.runUntil([&] { return saved(bench); }, 60000));
    QVERIFY(caller.queuedSpeech().isEmpty());
    const WaveFile::Samples message = WaveFile::readMono(line.messageFile());
    const qint64 ms = qint64(message.samples.size()) * 1000 / message.sampleRate;
    QVERIFY2(ms >= 3000 && ms <= 6000, qPrintable(QString::number(ms)));
    int loud = 0;
    for (qint16 s : message.samples)
        loud += std::abs(int(s)) > 3000 ? 1 : 0;
    QVERIFY2(loud > message.sampleRate, qPrintable(QString::number(loud))); // a second and more
}

// A caller who chose nothing ends up in the same mailbox as one who pressed 0.
void TestLineRecording::mailboxOfTheOption_data() {
    QTest::addColumn<QString>("keys"); // pressed at the menu before the recording
    QTest::addColumn<QString>("mailbox");
    QTest::newRow("option 3") << "3"
                              << "Box3";
    QTest::newRow("option 0") << "0"
                              << "Box0";
    QTest::newRow("no option chosen") << ""
                                      << "Box0";
}

void TestLineRecording::mailboxOfTheOption() {
    QFETCH(QString, keys);
    QFETCH(QString, mailbox);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    // Each digit gets a directory of its own, created beforehand, so a message in the wrong
    // mailbox shows in its path and no save fails for want of a directory.
    for (int d = 0; d < 10; ++d) {
        bench.setTapi(QString("MsgIn%1").arg(d), bench.path(QString("Box%1").arg(d)));
        QDir().mkpath(bench.path(QString("Box%1").arg(d)));
    }
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    // With no keys the loop does nothing, and the call reaches the hold phase by itself when the
    // menu gets no answer.
    for (const QChar key : keys)
        QVERIFY(bench.caller().pressKey(key));
    QVERIFY(
        bench.runUntil([&] { return line.phase() == CallPhase::phHolding && line.timerActive(); }));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return saved(bench); }));
    QCOMPARE(line.currentMailbox(), bench.path(mailbox));
    QVERIFY(QFile::exists(bench.path(mailbox + "/Call1  01614960000.wav")));
}

void TestLineRecording::missingMailboxLosesTheMessage() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    // The caller presses no option, so mailbox 0 is used, and its directory is never created.
    bench.setTapi("MsgIn0", bench.path("Gone"));
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(
        bench.runUntil([&] { return line.phase() == CallPhase::phHolding && line.timerActive(); }));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return !bench.shown[1].filter("Dir does not exist").isEmpty(); }));
    QCOMPARE(bench.shown[1].filter("Dir does not exist").last(),
             bench.path("Gone") + " Dir does not exist! Can not save message.");
    // Saving must not create the directory on its own, or a mistyped setting would quietly collect
    // messages where nobody looks.
    QVERIFY(!QFileInfo::exists(bench.path("Gone")));
    // Losing the message must not hold up the line, which has to be ready for the next caller.
    QVERIFY(bench.waitForArmed(1, 70000));
}

void TestLineRecording::conversationRecording() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.shared.setRecMsgNo(6);
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    line.startCallRecording();
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phRecordingCall; }, 1000));
    QCOMPARE(bench.device().TrimSeconds(), 240);
    QCOMPARE(bench.device().MaxMsgLength(), 3600);
    QVERIFY(bench.caller().speak(bench.speechFile(3)));
    bench.clock.advance(30000);
    // Written into RecCall as it is made: a crash would keep all but the last second.
    const QString part = bench.path("RecCall/Rec7.wav.part");
    QVERIFY(QFile::exists(part));
    QVERIFY2(WaveFile::info(part).durationMs() >= 28900,
             qPrintable(QString::number(WaveFile::info(part).durationMs())));
    line.stopCallRecording();
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phSavingCall; }, 1000));
    const QString file = bench.path("RecCall/Rec7.wav");
    QVERIFY(QFile::exists(file));
    QVERIFY(WaveFile::info(file).durationMs() >= 29900);
    QVERIFY(!QFile::exists(part));
    bench.clock.advance(100);
    QCOMPARE(bench.shown[1].last(), "Saving Call " + bench.path("RecCall/Rec7"));
    // Shown on this terminal only; "Recording Call" went to every terminal.
    QStringList sent;
    for (const LoopbackLineOutput::Sent &message : bench.output.sent())
        sent << message.text;
    QVERIFY(sent.contains("Recording Call"));
    QVERIFY(!sent.contains(bench.shown[1].last()));
    // The call goes on without automatic handling.
    bench.clock.advance(60000);
    QCOMPARE(line.phase(), CallPhase::phSavingCall);
    QCOMPARE(bench.device().CallState(), int(Tapi::StateConnected));
    bench.caller().hangUp();
    QVERIFY(bench.waitForArmed(1, 5000));
}

void TestLineRecording::conversationDirectoryMissing() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    // Removed before the line is added, so the directory is missing from the start of the
    // recording to the save.
    QDir(bench.path("RecCall")).removeRecursively();
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    line.startCallRecording();
    bench.clock.advance(5000);
    line.stopCallRecording();
    // The phase moves on although nothing could be written, so the operator is left with the same
    // state as after a successful save.
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phSavingCall; }, 1000));
    QCOMPARE(bench.shown[1].last(),
             bench.path("RecCall") + " Dir does not exist! Can not save call.");
    QVERIFY(!QFileInfo::exists(bench.path("RecCall")));
}

void TestLineRecording::messageAfterConversationUsesLineLimits() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    // Both values differ from the conversation's 3600 and 240, so limits left on the device by the
    // first recording would show in the second.
    bench.setTapi("MaxMsgLength", "7");
    bench.setTapi("TrimSeconds", "3");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    line.startCallRecording();
    bench.clock.advance(2000);
    line.stopCallRecording();
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phSavingCall; }, 1000));
    // The call is still connected after the conversation, so nothing may be counting down to arm
    // the line again.
    QVERIFY(!line.reArmTimerActive());
    // The operator hands the caller back to the attendant, who then leaves a message.
    line.transferToOption9();
    QVERIFY(bench.waitForPrompt("Option9.wav"));
    QVERIFY(bench.runUntil([&] { return line.timerActive(); }));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phRecording; }));
    bench.clock.advance(100);
    QCOMPARE(bench.device().MaxMsgLength(), 7);
    QCOMPARE(bench.device().TrimSeconds(), 3);
    QVERIFY(bench.runUntil([&] { return saved(bench); }));
    // The conversation took number 1, so the message that follows it is Call2.
    QVERIFY(QFile::exists(bench.path("MsgIn/Call2  01614960000.wav")));
}

void TestLineRecording::overlappingRecordingsOnTwoLines() {
    LineTestBench bench;
    for (int n : {1, 2}) {
        bench.setLine("AutoAnswer", "True", n);
    }
    bench.setTapi("MaxMsgLength", "20");
    bench.setTapi("TrimSeconds", "0");
    LineController &one = bench.addLine(1);
    LineController &two = bench.addLine(2);
    QVERIFY(bench.waitForArmed(1) && bench.waitForArmed(2));
    QVERIFY(bench.caller(1).ring("0111"));
    QVERIFY(bench.caller(2).ring("0222"));
    QVERIFY(
        bench.runUntil([&] { return one.timerActive() && one.phase() == CallPhase::phHolding; }));
    QVERIFY(bench.caller(1).pressKey('*'));
    QVERIFY(bench.runUntil([&] { return one.phase() == CallPhase::phRecording; }));
    QVERIFY(
        bench.runUntil([&] { return two.timerActive() && two.phase() == CallPhase::phHolding; }));
    QVERIFY(bench.caller(2).pressKey('*'));
    QVERIFY(bench.runUntil([&] { return two.phase() == CallPhase::phRecording; }));
    // Line 1 saves after line 2 has started: each keeps the number taken at its start.
    QVERIFY(bench.runUntil([&] { return saved(bench, 1, 1) && saved(bench, 1, 2); }));
    QCOMPARE(bench.shared.recMsgNo(), 2);
    QVERIFY(QFile::exists(bench.path("MsgIn/Call1  0111.wav")));
    QVERIFY(QFile::exists(bench.path("MsgIn/Call2  0222.wav")));
}

void TestLineRecording::pagingListAppend() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("MsgPaging", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    // The second round shows that its entry is added behind the first one and does not replace it.
    for (int call = 1; call <= 2; ++call) {
        QVERIFY(bench.caller().ring("0161"));
        QVERIFY(bench.runUntil(
            [&] { return line.phase() == CallPhase::phHolding && line.timerActive(); }));
        QVERIFY(bench.caller().pressKey('*'));
        QVERIFY(bench.runUntil([&] { return saved(bench, call); }));
        // The flag is raised by the saved message and must be down again once the page is over, or
        // it would still be set when the next call comes in.
        QVERIFY(line.mailWaiting());
        // Silence ended the call and the line pages; the paged person answers and lets the
        // offer time out, after which the line is armed again for the next caller.
        QVERIFY(bench.runUntil(
            [&] { return bench.caller().call() == SimulatedCaller::Call::BeingCalled; }, 10000));
        QVERIFY(bench.caller().answer());
        QVERIFY(bench.waitForArmed(1, 60000));
        QVERIFY(!line.mailWaiting());
    }
    // A new list is made from the file's path, so the check covers what was written and not what
    // the line remembers. The order is that of the calls.
    PagingList list(bench.path("PageMsg.ini"));
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.messagePaths(), (QStringList{bench.path("MsgIn/Call1  0161.wav"),
                                               bench.path("MsgIn/Call2  0161.wav")}));
}

void TestLineRecording::operatorMovesTheCallOnDuringARecording_data() {
    QTest::addColumn<QString>("recording"); // "message", "conversation"
    QTest::addColumn<QString>("action");    // "dial", "transfer"
    QTest::addColumn<QString>("saved");     // the one wave file the recording leaves
    QTest::newRow("dial during a message") << "message"
                                           << "dial"
                                           << "MsgIn/Call1  0161.wav";
    QTest::newRow("dial during a conversation") << "conversation"
                                                << "dial"
                                                << "RecCall/Rec1.wav";
    QTest::newRow("transfer during a message") << "message"
                                               << "transfer"
                                               << "MsgIn/Call1  0161.wav";
    QTest::newRow("transfer during a conversation") << "conversation"
                                                    << "transfer"
                                                    << "RecCall/Rec1.wav";
}

// The operator's stop of a recording leaves a call that goes on (the dialled one, or the
// transferred caller): the recording is saved as what it was, and nothing cuts the call off.
void TestLineRecording::operatorMovesTheCallOnDuringARecording() {
    QFETCH(QString, recording);
    QFETCH(QString, action);
    // This local name hides the helper function saved() for the rest of the test.
    QFETCH(QString, saved);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    // With paging on and a number to call, a line that took the saved message for the end of the
    // call would go on to dial the pager. The checks below would then find the wrong number or a
    // second dialled call.
    bench.setLine("MsgPaging", "True");
    bench.setLine("PageNumber", "0700 900123");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer("0161"));
    QVERIFY(bench.caller().speak(bench.speechFile(20)));
    if (recording == "message") {
        QVERIFY(bench.waitForPrompt("Hold.wav"));
        QVERIFY(bench.runUntil([&] { return line.timerActive(); }));
        QVERIFY(bench.caller().pressKey('*'));
    } else {
        line.startCallRecording();
    }
    QVERIFY(
        bench.runUntil([&] { return bench.device().WaveState() == Tapi::WaveState::Recording; }));
    bench.clock.advance(2000);

    if (action == "dial") {
        // Lets the dialled party pick up after one ring, so that the new call connects.
        bench.caller().setAnswerAfterRings(1);
        line.dialNumber("9 0161 496 0000");
        QVERIFY(bench.runUntil([&] { return bench.device().CallState() == Tapi::StateConnected; },
                               60000));
    } else {
        line.transferToOption2();
    }
    // Twenty seconds leave time for a late hang-up, page or re-arming that the stopped recording
    // might have set off. The checks that follow need the call to have come through all of it.
    bench.clock.advance(20000);
    QCOMPARE(bench.device().CallState(), int(Tapi::StateConnected));
    QCOMPARE(bench.caller().call(), SimulatedCaller::Call::Talking);
    QVERIFY(!line.answerArmed());
    if (action == "dial") {
        QCOMPARE(bench.device().CurrentNumber(), "9 0161 496 0000");
        // One dialled call means the operator's own and none to the pager.
        QCOMPARE(bench.shared.callsDialled(), 1);
    } else {
        QVERIFY(line.phase() == CallPhase::phHolding);
    }

    // Both directories are searched, so a recording saved as the wrong kind, saved twice or not at
    // all makes the list differ from the one expected file.
    QStringList files;
    for (const QString dir : {"MsgIn", "RecCall"})
        for (const QString &name : QDir(bench.path(dir)).entryList({"*.wav"}, QDir::Files))
            files << dir + "/" + name;
    QCOMPARE(files, QStringList{saved});
    // Only a caller's message waits for the pager.
    QCOMPARE(PagingList(bench.path("PageMsg.ini")).count(), recording == "message" ? 1 : 0);
}

namespace {

// A spool as a crash leaves it: its header as the last update wrote it (or never), a frame
// cut in half at the end.
void leaveUnfinished(const QString &path, const QByteArray &note, qint64 frames, bool headerSeen) {
    {
        WaveSpool spool;
        QVERIFY(spool.open(path, 8000, 16, 1, note, 0));
        std::vector<qint16> block(800, 3000);
        for (qint64 done = 0; done < frames; done += 800)
            spool.append(block, headerSeen ? done / 8 : 0);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (!headerSeen) { // the lengths as open() wrote them
        file.seek(4);
        file.write(QByteArray(4, '\0'));
        const qint64 dataSize = file.size() - frames * 2 - 4;
        file.seek(dataSize);
        file.write(QByteArray(4, '\0'));
    }
    file.seek(file.size());
    file.write("x");
}

} // namespace

void TestLineRecording::unfinishedRecordingsAreRecovered() {
    QTemporaryDir dir;
    const QString box = dir.filePath("MsgIn");
    const QString recCall = dir.filePath("RecCall");
    QDir().mkpath(box);
    QDir().mkpath(recCall);
    SavedRecording message{2, {}, {"01614960000", "Acme Ltd", 7}, u'3', {}, {}};
    leaveUnfinished(box + "/Call5 Acme Ltd 01614960000.wav.part",
                    RecordingRecovery::note(message, false), 12000, false);
    SavedRecording conversation{1, {}, {"0161", "", 0}, QChar(), {}, {}};
    leaveUnfinished(recCall + "/Rec6.wav.part", RecordingRecovery::note(conversation, true), 16000,
                    true);
    // A finished Rec6 exists already: the recovered one takes a name of its own.
    WaveFile::write(recCall + "/Rec6.wav", std::vector<qint16>(800, 0), 8000, 16);
    QFile junk(box + "/Call9 x.wav.part");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a recording at all");
    junk.close();

    QStringList problems;
    // A mailbox named twice is looked at once.
    const QList<RecordingRecovery::Recovered> found =
        RecordingRecovery::recover({box, box + "/", recCall}, problems);
    QCOMPARE(found.size(), 2);
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains("Call9 x.wav.part: not a recording"),
             qPrintable(problems.first()));
    QVERIFY(QFile::exists(box + "/Call9 x.wav.part"));

    const RecordingRecovery::Recovered &m = found.at(0);
    QCOMPARE(m.recording.file, box + "/Call5 Acme Ltd 01614960000.wav");
    QCOMPARE(m.number, 5);
    QVERIFY(!m.conversation);
    QCOMPARE(m.recording.line, 2);
    QCOMPARE(m.recording.option, QChar(u'3'));
    QCOMPARE(m.recording.caller.companyRow, 7);
    QCOMPARE(m.recording.caller.company, QString("Acme Ltd"));
    QCOMPARE(m.recording.note, QString("recovered after an interruption"));
    // The lengths come from the data on disk; the half frame is dropped.
    QCOMPARE(WaveFile::info(m.recording.file).frames, 12000);
    QCOMPARE(WaveFile::readMono(m.recording.file).samples.back(), qint16(3000));

    const RecordingRecovery::Recovered &c = found.at(1);
    QCOMPARE(c.recording.file, recCall + "/Rec6 (recovered).wav");
    QVERIFY(c.conversation);
    QCOMPARE(c.number, 6);
    QCOMPARE(WaveFile::info(c.recording.file).frames, 16000);
    QCOMPARE(WaveFile::info(recCall + "/Rec6.wav").frames, 800);
    QVERIFY(QDir(recCall).entryList({"*.part"}).isEmpty());
}

void TestLineRecording::fullDiskKeepsWhatWasWritten() {
    LineTestBench bench;
    const TinyDisk disk(bench.path("Small"), 96 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    bench.setLine("AutoAnswer", "True");
    bench.setTapi("MsgIn0", bench.path("Small"));
    bench.setTapi("MaxMsgLength", "20");
    bench.setTapi("TrimSeconds", "0");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(
        bench.runUntil([&] { return line.phase() == CallPhase::phHolding && line.timerActive(); }));
    QVERIFY(bench.caller().speak(bench.speechFile(20)));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return !bench.prompts.shown().isEmpty(); }, 60000));
    // 20 s are 320 kB; the disk takes 96 kB. Told, with the cause and what was kept.
    const QString shown = bench.prompts.texts().join(" | ");
    QVERIFY2(shown.contains("the disk is full") && shown.contains("seconds are kept in"),
             qPrintable(shown));
    const QStringList kept = QDir(bench.path("Small")).entryList({"Call1 *.wav"});
    QCOMPARE(kept.size(), 1);
    const qint64 keptMs = WaveFile::info(bench.path("Small/" + kept.first())).durationMs();
    QVERIFY2(keptMs > 3000 && keptMs < 6200, qPrintable(QString::number(keptMs)));
    QVERIFY(QDir(bench.path("Small")).entryList({"*.part"}).isEmpty());
}

QTEST_GUILESS_MAIN(TestLineRecording)
#include "tst_linerecording.moc"
