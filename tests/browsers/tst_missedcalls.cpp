#include "browsers/ui/TMissedCalls.h"
#include "common/DateFormats.h"
#include "common/ManualClock.h"
#include "line/LineCommands.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "support/RecordedCommands.h"
#include "support/ScriptedPrompts.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// The missed calls window: the list of the database, "Call back" on the call's own line,
// "Done", and the list as another desk changes it.
class TstMissedCalls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DateFormats::setOrder(DateFormats::Order::DayMonthYear); }
    void callBackAndDone();
};

void TstMissedCalls::callBackAndDone() {
    QTemporaryDir dir;
    ManualClock clock;
    Database db(dir.path(), clock);
    ProspectsSchema::create(db);
    MissedCalls calls(db);
    const QDate day(2026, 12, 21);
    calls.add(
        {0, QDateTime(day, QTime(9, 5)), "01614960000", "Acme Ltd", 1, 2, "Heard the greeting"});
    calls.add({0, QDateTime(day, QTime(9, 7)), "", "", 0, 1, "Hung up while ringing"});
    RecordedCommands commands;
    ScriptedPrompts prompts;
    TMissedCalls window(calls, commands, prompts);
    window.show();
    QTableWidget *table = window.table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), "21/12/26 09:05");
    QCOMPARE(table->item(0, 2)->text(), "Acme Ltd");
    QCOMPARE(table->item(0, 3)->text(), "2");
    QCOMPARE(table->item(1, 4)->text(), "Hung up while ringing");
    auto *callBack = window.findChild<QPushButton *>("BtnCallBack");
    auto *done = window.findChild<QPushButton *>("BtnDone");
    QVERIFY(callBack && done);

    table->selectRow(0);
    QTest::mouseClick(callBack, Qt::LeftButton);
    QCOMPARE(commands.dialled, (QList<std::pair<int, QString>>{{2, "01614960000"}}));
    // A withheld number cannot be called back: the user is told, nothing is dialled.
    table->selectRow(1);
    QTest::mouseClick(callBack, Qt::LeftButton);
    QCOMPARE(commands.dialled.size(), 1);
    QCOMPARE(prompts.texts(), QStringList{"The caller left no number to call back."});

    table->selectRow(0);
    QTest::mouseClick(done, Qt::LeftButton);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 4)->text(), "Hung up while ringing");
    QCOMPARE(calls.openCount(), 1);
    // Another desk adds a call: the open window shows it at its next look.
    Database otherDesk(dir.path(), clock);
    MissedCalls other(otherDesk);
    other.add({0, QDateTime(day, QTime(9, 9)), "0999", "", 0, 1, "Waited on hold"});
    calls.poll();
    QCOMPARE(table->rowCount(), 2);
    QTest::mouseClick(done, Qt::LeftButton);
    QTest::mouseClick(done, Qt::LeftButton);
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(!callBack->isEnabled() && !done->isEnabled());
}

QTEST_MAIN(TstMissedCalls)
#include "tst_missedcalls.moc"
