#include "shell/TerminalMessage.h"

#include <QTest>

// Lets the message variant be stored in a QTest data column.
Q_DECLARE_METATYPE(TerminalMessage)

namespace QTest {
// QCOMPARE calls this to print the two sides of a failed comparison, so a mismatch shows up as
// wire text such as "4,10". QTest releases the result with delete[], which is why it is copied
// with qstrdup.
template <> char *toString(const TerminalMessage &message) {
    return qstrdup(TerminalMessages::encode(message).toUtf8().constData());
}
} // namespace QTest

class TestTerminalMessage : public QObject {
    Q_OBJECT
private slots:
    // Every code: the typed message, its text on the wire, and back.
    void roundTrip_data() {
        QTest::addColumn<TerminalMessage>("message");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("1 line count request") << TerminalMessage(LineCountRequest{}) << "1" << 1;
        QTest::newRow("2 line count reply")
            << TerminalMessage(LineCountReply{.count = 3}) << "2,3" << 2;
        QTest::newRow("2 line count reply of no lines")
            << TerminalMessage(LineCountReply{.count = 0}) << "2,0" << 2;
        QTest::newRow("3 arm answer") << TerminalMessage(ArmAnswerCommand{.line = 1}) << "3,1" << 3;
        QTest::newRow("4 hang up") << TerminalMessage(HangUpCommand{.line = 10}) << "4,10" << 4;
        QTest::newRow("5 dial keeps the blank after the dot")
            << TerminalMessage(DialCommand{.line = 2, .number = " 01614960000"})
            << "5,2. 01614960000" << 5;
        QTest::newRow("5 dial with prefix")
            << TerminalMessage(DialCommand{.line = 2, .number = "9, 0161.496"}) << "5,2.9, 0161.496"
            << 5;
        QTest::newRow("6 stop wave") << TerminalMessage(StopWaveCommand{.line = 4}) << "6,4" << 6;
        QTest::newRow("7 hold music") << TerminalMessage(HoldMusicCommand{.line = 5}) << "7,5" << 7;
        QTest::newRow("8 transfer to 2")
            << TerminalMessage(TransferOption2Command{.line = 6}) << "8,6" << 8;
        QTest::newRow("9 transfer to 9")
            << TerminalMessage(TransferOption9Command{.line = 7}) << "9,7" << 9;
        QTest::newRow("10 record call")
            << TerminalMessage(RecordCallCommand{.line = 8}) << "10,8" << 10;
        QTest::newRow("11 stop record")
            << TerminalMessage(StopRecordCommand{.line = 9}) << "11,9" << 11;
        QTest::newRow("12 status")
            << TerminalMessage(LineStatus{.line = 3, .text = "Playing Options"})
            << "12,3.Playing Options" << 12;
        QTest::newRow("12 status whose text holds dots and commas")
            << TerminalMessage(LineStatus{.line = 3, .text = "Dialing: 01.23, then 4.5"})
            << "12,3.Dialing: 01.23, then 4.5" << 12;
        QTest::newRow("12 status with empty text")
            << TerminalMessage(LineStatus{.line = 1, .text = ""}) << "12,1." << 12;
        QTest::newRow("13 status request")
            << TerminalMessage(StatusRequest{.line = 2}) << "13,2" << 13;
        QTest::newRow("14 status reply")
            << TerminalMessage(StatusReply{.line = 1, .text = "Auto Answer Mode"})
            << "14,1.Auto Answer Mode" << 14;
        QTest::newRow("15 new call in")
            << TerminalMessage(NewCallNotice{.line = 2, .direction = "In"}) << "15,2.In" << 15;
        QTest::newRow("15 new call out")
            << TerminalMessage(NewCallNotice{.line = 2, .direction = "Out"}) << "15,2.Out" << 15;
        QTest::newRow("16 heartbeat")
            << TerminalMessage(Heartbeat{.digests = "0a1b2c3d - ffee0011"})
            << "16,0a1b2c3d - ffee0011" << 16;
        QTest::newRow("17 presence")
            << TerminalMessage(WorkstationPresence{.name = "desk-2, upstairs"})
            << "17,desk-2, upstairs" << 17;
    }
    void roundTrip() {
        QFETCH(TerminalMessage, message);
        QFETCH(QString, text);
        QFETCH(int, code);
        QCOMPARE(TerminalMessages::encode(message), text);
        QCOMPARE(TerminalMessages::code(message), code);
        QCOMPARE(TerminalMessages::codeOf(text), std::optional<int>(code));
        const auto parsed = TerminalMessages::parse(text);
        QVERIFY(parsed);
        QCOMPARE(*parsed, message);
    }

    // Splitting at the last dot would take "3.Dialing: 01" for the line number and lose the
    // status.
    void lineNumberEndsAtTheFirstDot() {
        const auto parsed = TerminalMessages::parse("12,3.Dialing: 01.23");
        QVERIFY(parsed);
        const auto *status = std::get_if<LineStatus>(&*parsed);
        QVERIFY(status);
        QCOMPARE(status->line, 3);
        QCOMPARE(status->text, QString("Dialing: 01.23"));
    }

    void onlyInIsAnIncomingCall() {
        // The additional parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QVERIFY((NewCallNotice{.line = 1, .direction = "In"}.incoming()));
        QVERIFY(!(NewCallNotice{.line = 1, .direction = "Out"}.incoming()));
        // The comparison is case sensitive, so "in" does not count as an incoming call.
        QVERIFY(!(NewCallNotice{.line = 1, .direction = "in"}.incoming()));
    }

    void malformedTextsAreRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("not a code") << "abc";
        QTest::newRow("code with a blank") << " 12,3.Ringing";
        QTest::newRow("negative code") << "-4,1";
        QTest::newRow("hexadecimal code") << "$C,3.Ringing";
        QTest::newRow("unknown code") << "18,1";
        QTest::newRow("heartbeat without a comma") << "16";
        QTest::newRow("code 0") << "0,1";
        QTest::newRow("request with fields") << "1,2";
        QTest::newRow("reply without count") << "2";
        QTest::newRow("reply with empty count") << "2,";
        QTest::newRow("reply with more than ten lines") << "2,11";
        QTest::newRow("reply count not a number") << "2,three";
        QTest::newRow("command without line") << "4";
        QTest::newRow("command with empty line") << "4,";
        QTest::newRow("command line 0") << "4,0";
        QTest::newRow("command line 11") << "4,11";
        QTest::newRow("command line with a blank") << "4, 1";
        QTest::newRow("command line followed by text") << "4,1.now";
        QTest::newRow("status without dot") << "12,3 Ringing";
        QTest::newRow("status line 11") << "12,11.Hanging Up";
        QTest::newRow("status line not a number") << "12,x.Ringing";
        QTest::newRow("status empty line") << "12,.Ringing";
        QTest::newRow("dial without dot") << "5,2";
        QTest::newRow("reply without dot") << "14,1";
        QTest::newRow("new call without direction") << "15,2";
        QTest::newRow("huge code") << "99999999999999999999,1";
    }
    void malformedTextsAreRefused() {
        QFETCH(QString, text);
        QVERIFY(!TerminalMessages::parse(text));
    }
};

QTEST_GUILESS_MAIN(TestTerminalMessage)
#include "tst_terminalmessage.moc"
