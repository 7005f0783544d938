#include "shell/FakeTerminal.h"
#include "shell/TerminalMessageRouter.h"

#include <QTest>

using Outcome = TerminalMessageRouter::Outcome;
// Makes the outcome usable as a data column type.
Q_DECLARE_METATYPE(Outcome)

class TestTerminalMessageRouter : public QObject {
    Q_OBJECT
private slots:
    // One message on each role: what the terminal does and what it sends back.
    void dispatchByRole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isMain");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("sent");
        const QStringList none;
        auto row = [&](const char *name, const QString &text, bool isMain, Outcome outcome,
                       const QStringList &calls, const QStringList &sent) {
            QTest::newRow(name) << text << isMain << outcome << calls << sent;
        };
        row("main answers a line count request", "1", true, Outcome::Handled, none, {"2,3"});
        row("workstation ignores a line count request", "1", false, Outcome::Ignored, none, none);
        row("workstation takes the line count", "2,2", false, Outcome::Handled, {"lineCount 2"},
            none);
        row("main ignores a line count reply", "2,2", true, Outcome::Ignored, none, none);
        row("main arms", "3,1", true, Outcome::Handled, {"arm 1"}, none);
        row("main hangs up", "4,2", true, Outcome::Handled, {"hangUp 2"}, none);
        row("main dials blank and number", "5,2. 01614960000", true, Outcome::Handled,
            {"dial 2 [ 01614960000]"}, none);
        row("workstation ignores a dial", "5,2. 01614960000", false, Outcome::Ignored, none, none);
        row("main picks up", "6,3", true, Outcome::Handled, {"pickUp 3"}, none);
        row("main plays hold music", "7,1", true, Outcome::Handled, {"music 1"}, none);
        row("main transfers to 2", "8,1", true, Outcome::Handled, {"transfer2 1"}, none);
        row("main transfers to 9", "9,1", true, Outcome::Handled, {"transfer9 1"}, none);
        row("main records", "10,2", true, Outcome::Handled, {"record 2"}, none);
        row("main stops recording", "11,2", true, Outcome::Handled, {"stopRecord 2"}, none);
        row("workstation ignores every line command", "4,1", false, Outcome::Ignored, none, none);
        row("main shows a status", "12,3.Playing Options", true, Outcome::Handled,
            {"show 3 [Playing Options]"}, none);
        row("workstation shows a status", "12,3.Playing Options", false, Outcome::Handled,
            {"show 3 [Playing Options]"}, none);
        row("line number ends at the first dot", "12,3.Dialing: 01.23", false, Outcome::Handled,
            {"show 3 [Dialing: 01.23]"}, none);
        row("main replies with the last status", "13,1", true, Outcome::Handled, none,
            {"14,1.Auto Answer Mode"});
        row("main sends nothing for an empty status list", "13,2", true, Outcome::Dropped, none,
            none);
        row("workstation ignores a status request", "13,1", false, Outcome::Ignored, none, none);
        row("workstation takes the reply while waiting", "14,2.Ringing", false, Outcome::Handled,
            {"statusReply 2 [Ringing]"}, none);
        row("workstation ignores the reply after its first status", "14,1.Auto Answer Mode", false,
            Outcome::Ignored, none, none);
        row("main ignores a status reply", "14,2.Ringing", true, Outcome::Ignored, none, none);
        row("incoming call pops the window up", "15,2.In", false, Outcome::Handled,
            {"clear 2", "front 2"}, none);
        row("incoming call on the main terminal too", "15,2.In", true, Outcome::Handled,
            {"clear 2", "front 2"}, none);
        row("outgoing call only clears", "15,2.Out", true, Outcome::Handled, {"clear 2"}, none);
        row("line without a window", "12,4.Ringing", false, Outcome::Dropped, none, none);
        row("line out of range", "12,11.Hanging Up", true, Outcome::Dropped, none, none);
        row("command for a line without a window", "4,4", true, Outcome::Dropped, none, none);
        row("not a code", "abc", true, Outcome::Dropped, none, none);
        row("unknown code", "18,1", true, Outcome::Ignored, none, none);
        row("heartbeat on a workstation", "16,0a1b2c3d -", false, Outcome::Handled, none, none);
        row("main ignores heartbeats", "16,0a1b2c3d -", true, Outcome::Ignored, none, none);
        row("presence on the main terminal", "17,desk-2", true, Outcome::Handled, none, none);
        row("workstation ignores presence", "17,desk-2", false, Outcome::Ignored, none, none);
        row("malformed for the role", "12,x.Ringing", false, Outcome::Dropped, none, none);
        row("malformed for the other role is not parsed", "4,x", false, Outcome::Ignored, none,
            none);
    }
    void dispatchByRole() {
        QFETCH(QString, text);
        QFETCH(bool, isMain);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, sent);
        FakeTerminal terminal;
        terminal.awaiting = {2};
        TerminalMessageRouter router(isMain, terminal, terminal);
        QCOMPARE(router.dispatch(text), outcome);
        QCOMPARE(terminal.calls, calls);
        QCOMPARE(terminal.sent, sent);
    }

    void incomingCallStaysPutWithoutPopUp() {
        FakeTerminal terminal;
        // With this setting off the call still clears the line's list; only the step to the front
        // is left out.
        terminal.bringToFront = false;
        TerminalMessageRouter router(false, terminal, terminal);
        QCOMPARE(router.dispatch("15,1.In"), Outcome::Handled);
        QCOMPARE(terminal.calls, QStringList{"clear 1"});
    }

    // A reply to another workstation's request serves a window still waiting here, once.
    void onlyTheFirstStatusReplyIsTaken() {
        FakeTerminal terminal;
        terminal.awaiting = {1};
        TerminalMessageRouter router(false, terminal, terminal);
        QCOMPARE(router.dispatch("14,1.Ringing"), Outcome::Handled);
        QCOMPARE(router.dispatch("14,1.Auto Answer Mode"), Outcome::Ignored);
        QCOMPARE(terminal.calls, QStringList{"statusReply 1 [Ringing]"});
    }

    void handlerErrorDropsOnlyThatMessage() {
        FakeTerminal terminal;
        // The fake throws when asked to hang up, and dispatch has to catch that and turn it into
        // Dropped. The failed call leaves no record, so calls holds just the later "arm 1".
        terminal.throwOn = "hangUp";
        TerminalMessageRouter router(true, terminal, terminal);
        QCOMPARE(router.dispatch("4,1"), Outcome::Dropped);
        QCOMPARE(router.dispatch("3,1"), Outcome::Handled);
        QCOMPARE(terminal.calls, QStringList{"arm 1"});
    }

    // Two terminals both set as main: each performs every command it receives.
    void twoMainTerminalsBothPerform() {
        FakeTerminal first, second;
        // Each router has its own fake and shares no state with the other, so neither can tell
        // that the command was already carried out.
        TerminalMessageRouter a(true, first, first), b(true, second, second);
        a.dispatch("4,1");
        b.dispatch("4,1");
        QCOMPARE(first.calls, QStringList{"hangUp 1"});
        QCOMPARE(second.calls, QStringList{"hangUp 1"});
    }
};

QTEST_GUILESS_MAIN(TestTerminalMessageRouter)
#include "tst_terminalmessagerouter.moc"
