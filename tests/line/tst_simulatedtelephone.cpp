#include "LineTestSupport.h"
#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "line/FaxPageWriter.h"
#include "line/SimulatedDevice.h"
#include "line/ui/SimulatedTelephone.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture {
    // Members that depend on others stand below them: the device holds to the clock, the log to
    // both, and the window to the device's caller and the prompts. Construction follows this order
    // and destruction reverses it, so reordering them would hand out references to objects not yet
    // built.
    ManualClock clock;
    SimulatedDevice device{clock};
    EventLog log{device, clock};
    ScriptedPrompts prompts;
    SimulatedTelephone window{device.caller(), prompts};
    QTemporaryDir dir;

    template <typename T> T *child(const char *name) {
        // Object name and type T must both match. A miss ends the whole test program, which is why
        // callers use the pointer without checking it.
        T *widget = window.findChild<T *>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // The lookup by QAbstractButton lets one helper press push buttons and radio buttons alike.
    // Advancing by 0 adds no time, so a test's own advance() calls account for all that passes.
    void click(const char *name) {
        QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton);
        clock.advance(0);
    }
    QString lineState() { return child<QLabel>("lineState")->text(); }
    // Leaves the fixture in a connected call. Arming for ring 1 and typing the caller's details
    // both come before the ring button, as the line answers within that click.
    void ringAndAnswer() {
        device.setAnswerOnRing(1);
        device.ArmAnswer();
        child<QLineEdit>("callerId")->setText("01614960000");
        child<QLineEdit>("callerName")->setText("ACME LTD");
        click("ringButton");
    }
};

} // namespace

class TestSimulatedTelephone : public QObject {
    Q_OBJECT
private slots:
    void buttonsAndTypedKeysDriveTheCaller() {
        Fixture f;
        f.window.show();
        f.ringAndAnswer();
        QCOMPARE(f.log.texts(), QStringList({"state 1 first", "ring 1", "state 8", "connect"}));
        QCOMPARE(f.lineState(), QStringLiteral("Line: Connected"));
        QVERIFY(!f.child<QPushButton>("ringButton")->isEnabled());
        f.log.clear();

        f.click("key5");
        f.click("keyStar");
        // Typed keys press the keypad, except inside a text box.
        f.child<QPushButton>("hangUpButton")->setFocus();
        // The '#' goes to the window and must be logged; the '7' goes to the number box and must
        // not be. It lengthens the text instead, from 01614960000 to 016149600007.
        QTest::keyClick(&f.window, '#');
        QTest::keyClick(f.child<QLineEdit>("callerId"), '7');
        f.clock.advance(0);
        QCOMPARE(f.log.texts(), QStringList({"key 5", "key *", "key #"}));
        QCOMPARE(f.child<QLineEdit>("callerId")->text(), QStringLiteral("016149600007"));

        f.log.clear();
        f.click("hangUpButton");
        QCOMPARE(f.log.texts(), QStringList({"state 14 normal", "state 0 last"}));
        QCOMPARE(f.lineState(), QStringLiteral("Line: Call ended"));
        // The button was disabled during the call, so this shows that another call can be started
        // once the line has hung up.
        QVERIFY(f.child<QPushButton>("ringButton")->isEnabled());
    }

    void speakTakesAFileFromTheChooser() {
        Fixture f;
        f.ringAndAnswer();
        const QString speech = f.dir.filePath("Speech.wav");
        writeTone(speech, 3000);
        // Chosen before the line records, it waits for the recording, and the window says so.
        f.prompts.queueFileName(speech);
        f.click("speakButton");
        QVERIFY(f.device.caller().speaking().isEmpty());
        QCOMPARE(f.device.caller().queuedSpeech(), QStringLiteral("Speech.wav"));
        QCOMPARE(f.child<QLabel>("speaking")->text(),
                 QStringLiteral("Waiting for the line to record, then speaking Speech.wav"));
        f.clock.advance(5000);
        f.device.StartCapture();
        QCOMPARE(f.device.caller().speaking(), QStringLiteral("Speech.wav"));
        QCOMPARE(f.child<QLabel>("speaking")->text(), QStringLiteral("Speaking Speech.wav"));
        f.click("silenceButton");
        QVERIFY(f.device.caller().speaking().isEmpty());
        // While the line records, the test tone is spoken at once.
        f.click("toneButton");
        QCOMPARE(f.child<QLabel>("speaking")->text(), QStringLiteral("Speaking a test tone (3 s)"));
        f.click("silenceButton");

        // A file that is no wave file is reported; a cancelled chooser does nothing.
        const QString text = f.dir.filePath("Notes.wav");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not sound");
        file.close();
        f.prompts.queueFileName(text);
        f.click("speakButton");
        f.click("speakButton");
        QStringList kinds;
        for (const auto &shown : f.prompts.shown())
            kinds << shown.kind;
        QCOMPARE(kinds, QStringList({"file", "file", "error", "file"}));
        QVERIFY(f.prompts.shown().at(2).text.startsWith("Cannot read wave file"));
        QVERIFY(f.device.caller().speaking().isEmpty());
    }

    void lineStateShowsWhatTheLineDoes_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ringing") << "ringing"
                                 << "Line: Ringing (ring 1)";
        QTest::newRow("playing a prompt") << "playing"
                                          << "Line: Connected - playing Greeting.wav";
        QTest::newRow("recording") << "recording"
                                   << "Line: Connected - recording";
        QTest::newRow("dialling") << "dialling"
                                  << "Line: Dialling 9 0161 496 0000";
        QTest::newRow("waiting to redial") << "redial"
                                           << "Line: Waiting to dial 9 0161 496 0000 again";
    }
    void lineStateShowsWhatTheLineDoes() {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        Fixture f;
        if (situation == "ringing") {
            // Answering is put off to ring 3, so the line is still ringing after the single ring
            // and the label can be read.
            f.device.setAnswerOnRing(3);
            f.device.ArmAnswer();
            f.click("ringButton");
        } else if (situation == "dialling" || situation == "redial") {
            if (situation == "redial")
                f.click("outcomeBusy");
            // Both rows dial the same number. At 1000 the attempt is still under way; with the
            // busy outcome chosen beforehand, 4000 is enough for it to fail and the wait for the
            // next attempt to begin.
            f.device.DialNumber("9 0161 496 0000");
            f.clock.advance(situation == "redial" ? 4000 : 1000);
        } else {
            f.ringAndAnswer();
            if (situation == "playing") {
                const QString greeting = f.dir.filePath("Greeting.wav");
                writeTone(greeting, 5000);
                f.device.PlayPrompt(greeting);
            } else {
                f.device.StartCapture();
            }
        }
        QCOMPARE(f.lineState(), expected);
    }

    void theLinesCallIsTakenAsTheRadiosSay() {
        Fixture f;
        QCOMPARE(f.device.caller().dialOutcome(), SimulatedCaller::DialOutcome::Answer);
        f.click("outcomeNoAnswer");
        QCOMPARE(f.device.caller().dialOutcome(), SimulatedCaller::DialOutcome::NoAnswer);
        QVERIFY(!f.child<QPushButton>("answerButton")->isEnabled());
        f.device.DialNumber("123");
        f.clock.advance(4000);
        // It rings here; answering by hand connects the line's call.
        QVERIFY(f.child<QPushButton>("answerButton")->isEnabled());
        f.click("answerButton");
        // Compares the last two entries, since dialling has already logged others before the call
        // is answered.
        QCOMPARE(f.log.texts().mid(f.log.texts().size() - 2), QStringList({"state 8", "connect"}));
    }

    void faxToneButtonSoundsTheFaxTone() {
        Fixture f;
        f.ringAndAnswer();
        f.device.WatchMedia(Tapi::MediaG3Fax | Tapi::MediaAutomatedVoice);
        f.log.clear();
        f.click("faxToneButton");
        QCOMPARE(f.log.texts(), QStringList{"media 32"});
    }

    // The chosen document is what the line's fax receiver is given to write.
    void faxDocumentButtonSendsTheChosenFile() {
        // Records the pages it is given and returns a path without creating a file. It is declared
        // before the fixture so that it outlives the device, which is handed its address.
        struct Writer final : FaxPageWriter {
            QStringList pages;
            QString writeFax(const QString &directory, const QDate &,
                             const QStringList &p) override {
                pages = p;
                return directory + "/12210001.fax";
            }
        } writer;
        Fixture f;
        f.device.setFaxPageWriter(&writer);
        f.device.setFaxDirectory(f.dir.path());
        f.ringAndAnswer();
        f.device.WatchMedia(Tapi::MediaG3Fax | Tapi::MediaAutomatedVoice);
        f.prompts.queueFileName(f.dir.filePath("letter.tif"));
        f.click("faxDocumentButton");
        QVERIFY(f.log.texts().contains("media 32"));
        f.device.SwitchToData();
        f.device.StartFaxReceive();
        f.clock.runUntilIdle(120000);
        // The document is never created on disk: the test follows its name from the chooser to the
        // writer, and the writer's returned path back to lastFaxFile().
        QCOMPARE(writer.pages, QStringList{f.dir.filePath("letter.tif")});
        QCOMPARE(f.device.lastFaxFile(), f.dir.path() + "/12210001.fax");
    }

    // No name is queued, so the chooser gives none. Media is watched all the same, so a tone sent
    // by mistake would show in the log.
    void cancelledDocumentChoiceSendsNothing() {
        Fixture f;
        f.ringAndAnswer();
        f.device.WatchMedia(Tapi::MediaG3Fax | Tapi::MediaAutomatedVoice);
        f.log.clear();
        f.click("faxDocumentButton");
        QVERIFY(f.log.texts().isEmpty());
    }
};

QTEST_MAIN(TestSimulatedTelephone)
#include "tst_simulatedtelephone.moc"
