#include "common/UserPrompts.h"
#include "config/DeskSettings.h"
#include "config/PinSealer.h"
#include "config/SettingsStore.h"
#include "config/StoreDeskSettings.h"
#include "config/ui/TPathForm.h"
#include "support/MemoryDeskSettings.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using Write = MemoryDeskSettings::Write;

class TstPathForm : public QObject {
    Q_OBJECT
private slots:
    void freshStoreWritesTwentyTwoValuesOnEveryKindOfClose_data();
    void freshStoreWritesTwentyTwoValuesOnEveryKindOfClose();
    void closingUnchangedWritesNothing_data();
    void closingUnchangedWritesNothing();
    void pinsShowAsAsterisksAndGoThroughThePinOperations();
    void editedBoxesAreStoredAsTyped();
    void hiddenPagingPinSurvivesRepeatedUse();
    void pinsAreSealedInTheSettingsFile();
    void unreadablePinLeavesTheStoreAsItWas();
    void weakPinsAreWarnedOfAndStored_data();
    void weakPinsAreWarnedOfAndStored();
};

// Handed to the forms as the base directory: a message directory with nothing stored comes out as
// this path plus "/MsgIn".
static const QString Base = "/srv/telvoran";

// Whatever is neither "button" nor "escape" takes the last branch, which is how the "closebox" row
// gets there.
static void closeBy(TPathForm &form, const QString &how) {
    if (how == "button")
        form.findChild<QPushButton *>("BtnClose")->click();
    else if (how == "escape")
        QTest::keyClick(&form, Qt::Key_Escape);
    else
        form.close();
}

// Qt Test calls the function with the _data suffix first and then runs the test once for each row
// it added.
void TstPathForm::freshStoreWritesTwentyTwoValuesOnEveryKindOfClose_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("escape key") << "escape";
    QTest::newRow("window close box") << "closebox";
}

void TstPathForm::freshStoreWritesTwentyTwoValuesOnEveryKindOfClose() {
    QFETCH(QString, how);
    MemoryDeskSettings settings;
    ScriptedPrompts prompts;
    TPathForm form(settings, Base, prompts);
    QCOMPARE(form.windowTitle(), "Incomming Messages - Path Settings");
    form.show();
    form.findChild<QLineEdit *>("MailBoxDeletePin")->setText("90317");
    closeBy(form, how);

    QList<Write> expected;
    for (const char *digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
        expected.append({QString("MsgIn") + digit, Base + "/MsgIn", false});
    for (const char *digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
        expected.append({QString("MailBox") + digit + "Pin", "", true});
    expected.append({"MailBoxDeletePin", "90317", true});
    expected.append({"PageBoxDeletePin", "", true});
    QCOMPARE(settings.writes(), expected);
    QCOMPARE(prompts.texts(), QStringList{"Changes will take place when you re-start the program"});
    QVERIFY(!form.isVisible());
}

// Nothing changed, nothing written and no restart asked for, however it is closed.
void TstPathForm::closingUnchangedWritesNothing_data() {
    freshStoreWritesTwentyTwoValuesOnEveryKindOfClose_data();
}

void TstPathForm::closingUnchangedWritesNothing() {
    QFETCH(QString, how);
    MemoryDeskSettings settings;
    settings.writeText("MsgIn3", "/office/sales");
    settings.writePin("MailBox3Pin", "4821");
    settings.clearWrites();
    ScriptedPrompts prompts;
    TPathForm form(settings, Base, prompts);
    form.show();
    closeBy(form, how);
    QVERIFY(!form.isVisible());
    QVERIFY(settings.writes().isEmpty());
    QVERIFY(prompts.shown().isEmpty());
}

void TstPathForm::pinsShowAsAsterisksAndGoThroughThePinOperations() {
    MemoryDeskSettings settings;
    settings.writePin("MailBox3Pin", "4711");
    ScriptedPrompts prompts;
    TPathForm form(settings, Base, prompts);
    const QList<QLineEdit *> boxes = form.findChildren<QLineEdit *>();
    int pinBoxes = 0;
    for (QLineEdit *box : boxes) {
        if (box->objectName().endsWith("Pin")) {
            ++pinBoxes;
            QCOMPARE(box->echoMode(), QLineEdit::Password);
        }
    }
    QCOMPARE(pinBoxes, 12);
    QCOMPARE(form.findChild<QLineEdit *>("MailBox3Pin")->text(), "4711");
    settings.clearWrites();
    form.show();
    form.findChild<QLineEdit *>("MailBox4Pin")->setText("5820");
    form.close();
    QCOMPARE(settings.writes().size(), 22);
    // No PIN reaches the store as plain text.
    for (const Write &w : settings.writes())
        QCOMPARE(w.pin, w.name.endsWith("Pin"));
}

// Nothing is trimmed, checked for existence or replaced by a default on the way to the store.
void TstPathForm::editedBoxesAreStoredAsTyped() {
    MemoryDeskSettings settings;
    ScriptedPrompts prompts;
    TPathForm form(settings, Base, prompts);
    // Two options sharing a directory, a directory that does not exist, an emptied box.
    form.findChild<QLineEdit *>("MsgIn2")->setText("/nowhere/Sales");
    form.findChild<QLineEdit *>("MsgIn0")->setText("/nowhere/Sales");
    form.findChild<QLineEdit *>("MsgIn5")->clear();
    form.findChild<QLineEdit *>("MailBox0Pin")->setText(" 12 ");
    form.findChild<QLineEdit *>("MailBoxDeletePin")->setText("999");
    form.show();
    form.close();
    // The second argument is what a missing value would read as. For MsgIn5 it tells an emptied
    // box that was stored as "" from one that was not stored at all.
    QCOMPARE(settings.readText("MsgIn2", "x"), "/nowhere/Sales");
    QCOMPARE(settings.readText("MsgIn0", "x"), "/nowhere/Sales");
    QCOMPARE(settings.readText("MsgIn5", "x"), "");
    QCOMPARE(settings.readPin("MailBox0Pin"), " 12 ");
    QCOMPARE(settings.readPin("MailBoxDeletePin"), "999");
}

// Each pass builds a new form that reads what the previous one wrote. The user can neither see nor
// edit the paging PIN here, so a form that skipped loading the box would write a blank over 8080
// at its first close.
void TstPathForm::hiddenPagingPinSurvivesRepeatedUse() {
    MemoryDeskSettings settings;
    settings.writePin("PageBoxDeletePin", "8080");
    ScriptedPrompts prompts;
    for (int use = 0; use < 3; ++use) {
        TPathForm form(settings, Base, prompts);
        form.show();
        auto *hidden = form.findChild<QLineEdit *>("PageBoxDeletePin");
        // Checked after show(), because a child of a window not yet shown counts as invisible
        // whatever its own state.
        QVERIFY(!hidden->isVisible());
        QVERIFY(!hidden->isEnabled());
        form.close();
        QCOMPARE(settings.readPin("PageBoxDeletePin"), "8080");
    }
}

void TstPathForm::pinsAreSealedInTheSettingsFile() {
    QTemporaryDir dir;
    // The store is given a pointer to the sealer, so the sealer is declared first and destroyed
    // last.
    const PinSealer sealer(dir.filePath("seal.key"), "test-machine");
    const SettingsStore store(dir.filePath("registry.reg"), &sealer);
    StoreDeskSettings settings(store);
    settings.writePin("PageBoxDeletePin", "8080");
    ScriptedPrompts prompts;
    {
        // The inner scope destroys the form before the file is examined.
        TPathForm form(settings, Base, prompts);
        form.findChild<QLineEdit *>("MailBox7Pin")->setText("246813");
        form.show();
        form.close();
    }
    QFile file(store.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Searches the raw bytes for both PINs: the one typed into the dialog and the one it merely
    // loaded and wrote back. Directories, in contrast, stay readable in the file.
    QVERIFY(!text.contains("246813"));
    QVERIFY(!text.contains("8080"));
    QVERIFY(text.contains(QByteArray(Base.toUtf8() + "/MsgIn")));
    QCOMPARE(settings.readPin("MailBox7Pin"), "246813");
    QCOMPARE(settings.readPin("PageBoxDeletePin"), "8080");
    QCOMPARE(settings.readText("MsgIn0", "unset"), Base + "/MsgIn");
    // 246813 and 8080 are long enough, differ from each other and repeat no single digit, so only
    // the restart notice appears.
    QCOMPARE(prompts.texts(), QStringList{"Changes will take place when you re-start the program"});
}

// A PIN sealed on another machine cannot be read: the dialog shows blanks, and closing it must
// not write them over the directories and PINs it could not show.
void TstPathForm::unreadablePinLeavesTheStoreAsItWas() {
    QTemporaryDir dir;
    const QString registry = dir.filePath("registry.reg");
    {
        // A scope of its own, so the first machine's store is gone before the second one opens the
        // same file.
        const PinSealer sealer(dir.filePath("seal.key"), "first-machine");
        const SettingsStore store(registry, &sealer);
        StoreDeskSettings settings(store);
        settings.writeText("MsgIn1", "/srv/sales");
        settings.writePin("MailBox1Pin", "1357");
    }
    QFile file(registry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed here because the same QFile object is opened again for the comparison at the end.
    file.close();

    // The key file is the same as before; the machine name alone makes the PIN unreadable.
    const PinSealer otherMachine(dir.filePath("seal.key"), "second-machine");
    const SettingsStore store(registry, &otherMachine);
    StoreDeskSettings settings(store);
    ScriptedPrompts prompts;
    {
        TPathForm form(settings, Base, prompts);
        // The error is raised during construction, before the window is shown.
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.shown().first().kind, "error");
        form.show();
        form.close();
    }
    // Still one prompt: this close neither announces a restart nor reports the error a second
    // time.
    QCOMPARE(prompts.shown().size(), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

// Typed into the boxes: "box=PIN" each. The warnings follow in the order of the dialog; the
// PINs are stored as typed all the same.
void TstPathForm::weakPinsAreWarnedOfAndStored_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("sound PINs") << QStringList{"MailBox1Pin=4821", "MailBoxDeletePin=90317"}
                                << QStringList{};
    QTest::newRow("empty PINs are unset: nothing changed") << QStringList{} << QStringList{};
    QTest::newRow("shorter than four digits")
        << QStringList{"MailBox3Pin=123"}
        << QStringList{"The PIN of mailbox 3 is shorter than four digits."};
    QTest::newRow("one digit repeated")
        << QStringList{"MailBox0Pin=7777"}
        << QStringList{"The PIN of mailbox 0 is one digit repeated."};
    QTest::newRow("two mailboxes share a PIN")
        << QStringList{"MailBox2Pin=4821", "MailBox5Pin=4821"}
        << QStringList{"The PIN of mailbox 5 is the same as the PIN of mailbox 2."};
    QTest::newRow("the delete PIN is a mailbox PIN")
        << QStringList{"MailBox9Pin=4821", "MailBoxDeletePin=4821"}
        << QStringList{"The delete PIN is the same as the PIN of mailbox 9."};
    QTest::newRow("short and shared")
        << QStringList{"MailBox1Pin=12", "MailBox4Pin=12"}
        << QStringList{"The PIN of mailbox 1 is shorter than four digits.",
                       "The PIN of mailbox 4 is shorter than four digits.",
                       "The PIN of mailbox 4 is the same as the PIN of mailbox 1."};
}

void TstPathForm::weakPinsAreWarnedOfAndStored() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, warnings);
    MemoryDeskSettings settings;
    ScriptedPrompts prompts;
    TPathForm form(settings, Base, prompts);
    for (const QString &entry : typed)
        form.findChild<QLineEdit *>(entry.section('=', 0, 0))->setText(entry.section('=', 1));
    form.show();
    form.close();
    QStringList expected;
    if (!warnings.isEmpty())
        expected << "Some PINs are easy to guess:\n" + warnings.join('\n');
    if (!typed.isEmpty())
        expected << "Changes will take place when you re-start the program";
    QCOMPARE(prompts.texts(), expected);
    for (const QString &entry : typed)
        QCOMPARE(settings.readPin(entry.section('=', 0, 0)), entry.section('=', 1));
}

// The widgets need a QApplication, which this macro creates and the guiless variant does not.
QTEST_MAIN(TstPathForm)
#include "tst_pathform.moc"
