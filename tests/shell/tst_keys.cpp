#include "DeskWalk.h"

#include "line/ui/TCtForm.h"
#include "prospects/ui/TProspects.h"
#include "shell/ui/DeskOpeners.h"
#include "shell/ui/ProspectsWindows.h"
#include "support/FakeWavePlayer.h"
#include "support/KeyClashes.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>

// Every window's keys: each access key and shortcut reaches one thing, in the main window
// (with its line windows docked), a floating line window, the prospects window and every
// dialog their commands open; the main window's Ctrl+Q and F1, and the prospects window's
// F1-F10 for dialling lines 1 to 10.
class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void mainWindowWithDockedLines() {
        Desk d(true);
        const QStringList clashes = KeyClashes::of(&d.bench.form());
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    }

    void floatingLineWindow() {
        Desk d(false);
        TCtForm &line = d.bench.window(2);
        QVERIFY(line.isWindow());
        const QStringList clashes = KeyClashes::of(&line) + KeyClashes::ofMenu(line.PopupMenu);
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    }

    void prospectsWindow() {
        Desk d(true);
        d.bench.form().openers().prospects();
        TProspects &window = d.prospects->prospects();
        QStringList clashes = KeyClashes::of(&window);
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    }

    // Every command of the main window's menus and of the prospects window's that opens a
    // dialog: the dialog's keys.
    void everyDialog() {
        Desk d(true);
        QStringList clashes;
        const QStringList titles = d.walkDialogs([&](QAction &command, QWidget &dialog) {
            for (const QString &c : KeyClashes::of(&dialog))
                clashes << command.text() + " (" + dialog.windowTitle() + "): " + c;
        });
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
        // The walk reached the dialogs, not only their commands.
        for (const char *title :
             {"Telephony Defaults - For All Lines", "Accept Call Times for System ",
              "Incomming Messages - Path Settings", "General Defaults", "Import Data",
              "Mailing Label Settings", "SIP Accounts"})
            QVERIFY2(titles.contains(title), title);
    }

    // Ctrl+Q quits and F1 opens the help in the main window; in the prospects window F1 to
    // F10 dial lines 1 to 10.
    void standardKeys() {
        Desk d(true);
        TMainForm &form = d.bench.form();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_F1);
        QWidget *help = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "HelpWindow" || w->inherits("HelpWindow"))
                help = w;
        QVERIFY(help && help->isVisible());
        help->close();

        form.openers().prospects();
        TProspects &prospects = d.prospects->prospects();
        QVERIFY(QTest::qWaitForWindowActive(&prospects));
        QSignalSpy dialled(&prospects, &TProspects::dialRequested);
        QTest::keyClick(&prospects, Qt::Key_F1);
        QTest::keyClick(&prospects, Qt::Key_F3);
        QCOMPARE(dialled.size(), 2);
        QCOMPARE(dialled.at(0).at(0).toInt(), 1);
        QCOMPARE(dialled.at(1).at(0).toInt(), 3);
        prospects.close();

        QSignalSpy ended(&form, &TMainForm::closedForGood);
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(ended.size(), 1);
    }
};

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
