// The "What does a caller hear?" window on a test profile: the call it runs, its rows, and the
// prompts it plays.

#include "line/LineTestBench.h"
#include "preview/ui/CallPreviewWindow.h"
#include "support/FakeWavePlayer.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

// Sets a time and a caller in the preview window, presses the listen button and checks the
// summary, the row of the first prompt and what the sound player is told. The same path is run
// once inside and once outside office hours. Sounds go to a FakeWavePlayer that records its calls
// as text, so the order open, play, close can be compared without a sound device. The player is
// made before the window and outlives it.
class TestCallPreviewWindow : public QObject {
    Q_OBJECT

    // The row of the first prompt called `name`; null when none.
    static QTreeWidgetItem *promptRow(QTreeWidget *steps, const QString &name) {
        // Column 1 holds the file name. A prompt can occur several times in a call, and the search
        // stops at the earliest.
        for (int i = 0; i < steps->topLevelItemCount(); ++i)
            if (steps->topLevelItem(i)->text(1) == name)
                return steps->topLevelItem(i);
        return nullptr;
    }

private slots:
    void listensAndPlaysEachPrompt_data() {
        QTest::addColumn<QTime>("at");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<QString>("summary");
        QTest::newRow("open") << QTime(10, 0) << "Greeting.wav"
                              << "Playing Greeting"
                              << "Inside office hours: the caller is greeted. Caller: Acme Ltd.";
        QTest::newRow("closed")
            << QTime(20, 0) << "OutOfHrs.wav"
            << "Playing Out Of Hours"
            << "Outside office hours: the caller hears the out-of-hours prompt. Caller: Acme Ltd.";
    }
    void listensAndPlaysEachPrompt() {
        QFETCH(QTime, at);
        QFETCH(QString, first);
        QFETCH(QString, shows);
        QFETCH(QString, summary);
        LineTestBench bench;
        bench.setLine("AutoCID", "True");
        bench.addCompany("Acme Ltd", "01614960000");
        DataModuleLineAccess access(bench.data());
        FakeWavePlayer player;
        CallPreviewWindow window({bench.store(), bench.base(), &access, &access}, 2,
                                 QDateTime(QDate(2026, 12, 21), QTime(8, 0)), bench.prompts,
                                 player);
        QCOMPARE(window.line()->maximum(), 2);
        // Only the time changes; the date stays the Monday given to the constructor, so the time
        // alone decides between open and closed.
        window.ringsAt()->setTime(at);
        window.callerId()->setText("01614960000");
        window.show();
        QTest::mouseClick(window.listenButton(), Qt::LeftButton);

        // Only the beginning is compared, as the summary may go on after the caller's name. It is
        // read right after the click, so the whole preview has to run within it.
        QVERIFY(window.summary()->text().startsWith(summary));
        QTreeWidgetItem *row = promptRow(window.steps(), first);
        QVERIFY(row);
        // The prompt starts 6 seconds into the call, so a call at 10:00 has its greeting at
        // 10:00:06.
        QCOMPARE(row->text(0), QTime(at.hour(), at.minute(), 6).toString("hh:mm:ss"));
        QCOMPARE(row->text(2), shows);
        window.steps()->setCurrentItem(row);
        // Selecting the row only opens the file; playing takes the activation below, which a
        // double click or Enter would give.
        QCOMPARE(player.calls().value(0), "open " + bench.path("MsgOut/" + first));
        emit window.steps()->itemActivated(row, 1);
        QCOMPARE(player.calls().value(1), "play");
        // A row that is no prompt leaves the player as it is.
        window.steps()->setCurrentItem(window.steps()->topLevelItem(0));
        QCOMPARE(player.calls().size(), 2);

        window.resize(window.sizeHint());
        // The row's tag is part of the name, so the open and the closed picture do not overwrite
        // each other.
        const QString shot =
            QDir::temp().filePath(QString("callpreview-%1.png").arg(QTest::currentDataTag()));
        QVERIFY(window.grab().save(shot));
        window.close();
        // Closing the window has to release the sound file that was opened.
        QCOMPARE(player.calls().last(), "close");
        QVERIFY(bench.prompts.shown().isEmpty());
    }
};

QTEST_MAIN(TestCallPreviewWindow)
#include "tst_callpreviewwindow.moc"
