#include "common/UserPrompts.h"
#include "config/SettingsStore.h"
#include "config/TapiDefaultsValues.h"
#include "config/ui/TTapiDefaults.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The template key. Key names ignore case, so the line keys "Tapi\LINE1" and so on lie below this
// same key.
const QString Tapi = QStringLiteral("TAPI");
QString lineKey(int n) {
    return QStringLiteral("Tapi\\LINE%1").arg(n);
}

// A fresh settings store and the dialog's surroundings: the prompts, the main window's line
// count and the help topics asked for.
struct Fixture {
    // Declared before the store because the store's path is built from it. Members are destroyed
    // in reverse order, so the folder also outlives the store.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("telvoran.reg")};
    ScriptedPrompts prompts;
    // The main window's count as handed to the dialog; a test sets it before calling dialog().
    int lineCount = 0;
    // Collects each count the dialog reports, so a test can see both the number and how often it
    // was reported.
    QList<int> newLineCounts;
    QList<int> helpTopics;

    std::unique_ptr<TTapiDefaults> dialog(bool main, const QString &mode, int line = 0) {
        TTapiDefaults::Context context{
            .settings = store,
            .prompts = prompts,
            .isMainTerminal = main,
            .lineCount = lineCount,
            .lineCountChanged = [this](int n) { newLineCounts.append(n); },
            .showHelpTopic = [this](int t) { helpTopics.append(t); }};
        auto d = std::make_unique<TTapiDefaults>(context);
        d->setMode(mode);
        if (line)
            d->setLineNumber(QString::number(line));
        d->show();
        return d;
    }
    void set(const QString &key, const QString &name, const QString &value) {
        store.writeText(TopKey::SoftwareQuillmere, key, name, value);
    }
    // The marker "<absent>" tells a value that was not stored from one stored as empty text.
    QString get(const QString &key, const QString &name) const {
        return store.readText(TopKey::SoftwareQuillmere, key, name, QStringLiteral("<absent>"));
    }
    bool keyExists(const QString &key) const {
        return store.open(TopKey::SoftwareQuillmere).keyExists(key);
    }
};

enum class CloseBy { CloseButton, Escape, CloseBox };

// The button and Escape go through simulated input events, so the dialog's own wiring is tested
// too; the close box is stood in for by close().
void closeDialog(TTapiDefaults &d, CloseBy how) {
    switch (how) {
    case CloseBy::CloseButton:
        QTest::mouseClick(d.BtnClose, Qt::LeftButton);
        break;
    case CloseBy::Escape:
        QTest::keyClick(&d, Qt::Key_Escape);
        break;
    case CloseBy::CloseBox:
        d.close();
        break;
    }
}

} // namespace

class TestTapiDefaults : public QObject {
    Q_OBJECT
private slots:
    void everyCloseStores_data();
    void everyCloseStores();
    void closingUnchangedStoresNothing_data();
    void closingUnchangedStoresNothing();
    void allLinesWritesTemplateToEveryLine_data();
    void allLinesWritesTemplateToEveryLine();
    void freshStoreShowsDefaultsAndWindowCount();
    void oneLineModeTouchesOnlyItsKey();
    void acceptOnHoldRule();
    void acceptOnHoldClearedWithYesStoredLoadsDisabledYes();
    void workstationEditsOnlyDialPrefix_data();
    void workstationEditsOnlyDialPrefix();
    void badNumberStopsLoadingThere();
    void helpButtonOpensTopic5();
    void modeText_data();
    void modeText();
};

void TestTapiDefaults::everyCloseStores_data() {
    QTest::addColumn<CloseBy>("how");
    QTest::newRow("close button") << CloseBy::CloseButton;
    QTest::newRow("escape key") << CloseBy::Escape;
    QTest::newRow("window close box") << CloseBy::CloseBox;
}

// None of the three ways of closing discards the edits; Escape stores them just as the button
// does. The line key does not exist beforehand, so the values found in it come from the dialog.
void TestTapiDefaults::everyCloseStores() {
    QFETCH(CloseBy, how);
    Fixture f;
    f.lineCount = 1;
    auto d = f.dialog(true, "CtF", 1);
    d->Ring->setValue(4);
    d->DialPrefix->setText("9");
    d->CBAutoAnswer->setChecked(true);
    closeDialog(*d, how);
    QVERIFY(!d->isVisible());
    QCOMPARE(f.get(lineKey(1), "Ring"), "4");
    QCOMPARE(f.get(lineKey(1), "DialPrefix"), "9");
    QCOMPARE(f.get(lineKey(1), "AutoAnswer"), "True");
    // One-line mode says nothing.
    QVERIFY(f.prompts.shown().isEmpty());
}

void TestTapiDefaults::closingUnchangedStoresNothing_data() {
    QTest::addColumn<bool>("main");
    QTest::addColumn<QString>("mode");
    QTest::newRow("all lines, lines set one by one, no template") << true << "MF";
    QTest::newRow("one line") << true << "CtF";
    QTest::newRow("workstation") << false << "CtF";
}

void TestTapiDefaults::closingUnchangedStoresNothing() {
    QFETCH(bool, main);
    QFETCH(QString, mode);
    Fixture f;
    f.lineCount = 2;
    f.set(lineKey(1), "AutoAnswer", "True");
    f.set(lineKey(2), "AutoAnswer", "True");
    f.set(lineKey(2), "Ring", "4");
    QFile file(f.dir.filePath("telvoran.reg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    auto d = f.dialog(main, mode, 2);
    QTest::keyClick(d.get(), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(f.prompts.shown().isEmpty());
    QVERIFY(f.newLineCounts.isEmpty());
}

// "from" is the count the main window has at first, "to" the one entered in the dialog.
void TestTapiDefaults::allLinesWritesTemplateToEveryLine_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("2 to 4 lines") << 2 << 4;
    QTest::newRow("3 to 0 lines writes no line key") << 3 << 0;
}

void TestTapiDefaults::allLinesWritesTemplateToEveryLine() {
    QFETCH(int, from);
    QFETCH(int, to);
    Fixture f;
    f.lineCount = from;
    f.set(Tapi, "PageNumber", "0800 123"); // the hidden paging values reach every line
    f.set(Tapi, "MsgPaging", "True");
    auto d = f.dialog(true, "MF");
    QCOMPARE(d->windowTitle(), "Telephony Defaults - For All Lines");
    QCOMPARE(d->Lines->value(), from);
    d->Lines->setValue(to);
    // Ring is a value of a line and must reach the line keys, while SampleRate, set next, must
    // stay in the template.
    d->Ring->setValue(5);
    d->SampleRate->setValue(11025);
    QTest::mouseClick(d->BtnClose, Qt::LeftButton);

    QCOMPARE(f.get(Tapi, "Lines"), QString::number(to));
    QCOMPARE(f.get(Tapi, "SampleRate"), "11025");
    QCOMPARE(f.get(Tapi, "Ring"), "5");
    // Runs to 10, the largest count the dialog allows, to catch keys written past the new count.
    // For 4, LINE1 to LINE4 exist and LINE5 to LINE10 do not; for 0 there are none.
    for (int n = 1; n <= 10; ++n) {
        QCOMPARE(f.keyExists(lineKey(n)), n <= to);
        if (n <= to) {
            QCOMPARE(f.get(lineKey(n), "Ring"), "5");
            QCOMPARE(f.get(lineKey(n), "PageNumber"), "0800 123");
            QCOMPARE(f.get(lineKey(n), "MsgPaging"), "True");
            // Terminal-wide values stay in the template.
            QCOMPARE(f.get(lineKey(n), "SampleRate"), "<absent>");
        }
    }
    // Exactly one report with the new count, even where that count is 0.
    QCOMPARE(f.newLineCounts, QList<int>{to});
    QCOMPARE(f.prompts.texts(),
             QStringList{"Exit and Restart the Program for new setting to take effect"});
}

void TestTapiDefaults::freshStoreShowsDefaultsAndWindowCount() {
    Fixture f;
    f.set(Tapi, "Lines", "7"); // the stored count is not what the dialog shows
    auto d = f.dialog(true, "MF");
    const TapiDefaultsValues shown = d->values();
    // Except for the line count, a fresh store must show what a default-built TapiDefaultsValues
    // holds. lines is 0 because that is the fixture's window count, though 7 is stored.
    TapiDefaultsValues expected;
    expected.lines = 0;
    QCOMPARE(shown, expected);
    QVERIFY(d->CbAcceptMsg->isChecked());
    QVERIFY(d->CBAcceptMsgOutOfHours->isChecked());
    QVERIFY(d->RGAcceptMsgBeforeMusicNo->isChecked());
    QVERIFY(d->RGAcceptMsgBeforeMusic->isEnabled());
    QCOMPARE(d->focusWidget(), d->Lines);
    // The paging controls stay hidden, but their stored values are still carried to the line keys,
    // as the all-lines test shows.
    QVERIFY(!d->cbMsgPaging->isVisible() && !d->cbMsgPaging->isEnabled());
    QVERIFY(!d->EditPageNumber->isVisible() && !d->cbPlayPagingWave->isVisible());
    QCOMPARE(d->SilenceThreshold->minimum(), 1);
    QCOMPARE(d->SilenceThreshold->maximum(), 400);
    QCOMPARE(d->Lines->maximum(), 10);
}

void TestTapiDefaults::oneLineModeTouchesOnlyItsKey() {
    Fixture f;
    f.lineCount = 3;
    // Seeds the line under test, the template and a neighbouring line with different values, so
    // that reading from or writing to the wrong key would show.
    f.set(lineKey(3), "DialPrefix", "0");
    f.set(lineKey(3), "TimeOut", "7");
    f.set(Tapi, "DialPrefix", "template");
    f.set(lineKey(2), "Ring", "9");
    auto d = f.dialog(true, "CtF", 3);
    QCOMPARE(d->windowTitle(), "Telephony Defaults - Line 3 Specific");
    QCOMPARE(d->DialPrefix->text(), "0");
    QCOMPARE(d->TimeOut->value(), 7);
    QCOMPARE(d->Lines->value(), 3);
    d->MaxMsgLength->setValue(99); // a terminal value: not stored in this mode
    d->CbCanvass->setChecked(true);
    d->accept();
    QCOMPARE(f.get(lineKey(3), "ExcludeCanvassCalls"), "True");
    // TimeOut was not edited, so it must come through loading and storing unchanged.
    QCOMPARE(f.get(lineKey(3), "TimeOut"), "7");
    QCOMPARE(f.get(lineKey(3), "MaxMsgLength"), "<absent>");
    QCOMPARE(f.get(lineKey(2), "Ring"), "9");
    QCOMPARE(f.get(lineKey(2), "DialPrefix"), "<absent>");
    QCOMPARE(f.get(Tapi, "DialPrefix"), "template");
    QCOMPARE(f.get(Tapi, "Lines"), "<absent>");
    QVERIFY(f.newLineCounts.isEmpty());
}

void TestTapiDefaults::acceptOnHoldRule() {
    Fixture f;
    f.set(lineKey(1), "AcceptMsgBeforeMusic", "True");
    auto d = f.dialog(true, "CtF", 1);
    QVERIFY(d->RGAcceptMsgBeforeMusicYes->isChecked());
    QVERIFY(d->RGAcceptMsgBeforeMusic->isEnabled());
    // Clearing the box sets the dependent choice to No and disables it. Checking it again only
    // enables the choice; the earlier Yes does not come back. The third click clears it once more,
    // so both values are stored as False.
    d->CbAcceptMsg->click();
    QVERIFY(d->RGAcceptMsgBeforeMusicNo->isChecked());
    QVERIFY(!d->RGAcceptMsgBeforeMusic->isEnabled());
    d->CbAcceptMsg->click();
    QVERIFY(d->RGAcceptMsgBeforeMusic->isEnabled());
    QVERIFY(d->RGAcceptMsgBeforeMusicNo->isChecked());
    d->CbAcceptMsg->click();
    d->close();
    QCOMPARE(f.get(lineKey(1), "AcceptMsg"), "False");
    QCOMPARE(f.get(lineKey(1), "AcceptMsgBeforeMusic"), "False");
}

// The reset to No belongs to the user's click, not to loading. A stored Yes with the box cleared
// is shown as a disabled Yes and is written back as True.
void TestTapiDefaults::acceptOnHoldClearedWithYesStoredLoadsDisabledYes() {
    Fixture f;
    f.set(lineKey(2), "AcceptMsg", "False");
    f.set(lineKey(2), "AcceptMsgBeforeMusic", "True");
    auto d = f.dialog(true, "CtF", 2);
    QVERIFY(!d->CbAcceptMsg->isChecked());
    QVERIFY(!d->RGAcceptMsgBeforeMusic->isEnabled());
    QVERIFY(d->RGAcceptMsgBeforeMusicYes->isChecked());
    d->close();
    QCOMPARE(f.get(lineKey(2), "AcceptMsgBeforeMusic"), "True");
}

void TestTapiDefaults::workstationEditsOnlyDialPrefix_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("key");
    QTest::newRow("one-line mode writes the line key") << "CtF" << lineKey(2);
    QTest::newRow("all-lines mode writes TAPI") << "MF" << Tapi;
}

void TestTapiDefaults::workstationEditsOnlyDialPrefix() {
    QFETCH(QString, mode);
    QFETCH(QString, key);
    Fixture f;
    f.set(key, "DialPrefix", "1");
    f.set(key, "Ring", "6"); // not loaded on a workstation
    auto d = f.dialog(false, mode, 2);
    QCOMPARE(d->DialPrefix->text(), "1");
    QCOMPARE(d->focusWidget(), d->DialPrefix);
    // 2 is the default: the stored 6 must not be loaded here.
    QCOMPARE(d->Ring->value(), 2);
    QVERIFY(d->DialPrefix->isEnabled());
    const QList<QWidget *> disabled{d->Lines,
                                    d->CBAutoAnswer,
                                    d->Ring,
                                    d->TimeOut,
                                    d->CbAcceptFaxes,
                                    d->DialAttempts,
                                    d->RetryWait,
                                    d->CBCIDFix,
                                    d->CBAutoCID,
                                    d->CbPin,
                                    d->CbCanvass,
                                    d->cbConfigModem,
                                    d->CBAcceptMsgOutOfHours,
                                    d->CbAcceptMsg,
                                    d->RGAcceptMsgBeforeMusic,
                                    d->MaxMsgLength,
                                    d->SilenceThreshold,
                                    d->TrimSeconds,
                                    d->SampleRate,
                                    d->BitRate};
    for (QWidget *w : disabled)
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // The labels are searched by their exact caption, including the & that marks the shortcut key,
    // and must be disabled along with their fields.
    for (const char *caption : {"&Lines in Use", "Answer on &Ring", "Time &Out Timer",
                                "Max Dail &Attempts", "Wave Bits per sample"}) {
        bool found = false;
        for (QLabel *label : d->findChildren<QLabel *>())
            if (label->text() == QLatin1String(caption)) {
                found = true;
                QVERIFY2(!label->isEnabled(), caption);
            }
        // Makes a changed caption fail the test instead of silently skipping its label.
        QVERIFY2(found, caption);
    }
    // The trailing blank must be stored as typed, without trimming.
    d->DialPrefix->setText("9 ");
    d->close();
    QCOMPARE(f.get(key, "DialPrefix"), "9 ");
    // The Ring control shows 2, so a store of all controls would have replaced the 6.
    QCOMPARE(f.get(key, "Ring"), "6");
    QCOMPARE(f.get(key, "AcceptMsg"), "<absent>");
    QVERIFY(f.prompts.shown().isEmpty());
}

// Loading goes value by value and ends at the first bad number. TrimSeconds comes before
// SampleRate and is loaded as 5; SampleRate fails on "fast" and keeps 8000; BitRate and Ring come
// later and keep their defaults 16 and 2 in spite of the stored 8 and 4.
void TestTapiDefaults::badNumberStopsLoadingThere() {
    Fixture f;
    f.set(Tapi, "TrimSeconds", "5");
    f.set(Tapi, "SampleRate", "fast");
    f.set(Tapi, "BitRate", "8");
    f.set(Tapi, "Ring", "4");
    auto d = f.dialog(true, "MF");
    QCOMPARE(f.prompts.texts(), QStringList{"'fast' is not a valid integer value"});
    QCOMPARE(d->TrimSeconds->value(), 5);
    QCOMPARE(d->SampleRate->value(), 8000);
    QCOMPARE(d->BitRate->value(), 16);
    QCOMPARE(d->Ring->value(), 2);
    f.prompts.clear();
    // Closing stores even after the broken load, so "fast" is replaced by 8000 and the stored
    // BitRate of 8 by the 16 on display.
    d->close();
    // What the controls hold is stored.
    QCOMPARE(f.get(Tapi, "SampleRate"), "8000");
    QCOMPARE(f.get(Tapi, "BitRate"), "16");
}

// Help is passed on as a topic number through the callback and must leave the dialog open.
void TestTapiDefaults::helpButtonOpensTopic5() {
    Fixture f;
    auto d = f.dialog(true, "MF");
    QTest::mouseClick(d->BtnHelp, Qt::LeftButton);
    QCOMPARE(f.helpTopics, QList<int>{5});
    QVERIFY(d->isVisible());
}

// The mode text is matched by exact case, so "ctf" does not select one-line mode.
void TestTapiDefaults::modeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("oneLine");
    QTest::newRow("MF") << "MF" << false;
    QTest::newRow("CtF") << "CtF" << true;
    QTest::newRow("lower-case ctf") << "ctf" << false;
}

void TestTapiDefaults::modeText() {
    QFETCH(QString, text);
    QFETCH(bool, oneLine);
    QCOMPARE(TapiDefaultsValues::modeFromText(text) == TapiDefaultsValues::Mode::OneLine, oneLine);
}

// Starts a full QApplication, which widgets need.
QTEST_MAIN(TestTapiDefaults)
#include "tst_tapidefaults.moc"
