/*
 * Feeds texts to a line controller on the test bench and compares the rows and signals of a model
 * built on it with what is expected. Texts shown before the model exists test its first fill,
 * later ones its live updates. The model tester reports through Qt Test, so an inconsistent change
 * fails the running test.
 */
#include "LineTestBench.h"

#include "line/LineStatusModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

// The line window's status list as a model: rows follow the line's texts, the newest last;
// past the limit the oldest rows leave the top; a cleared list resets the model. The model
// tester checks every change for consistency as it happens.
class TestLineStatusModel : public QObject {
    Q_OBJECT
private slots:
    void rowsFollowTheTexts_data();
    void rowsFollowTheTexts();
    void clearedListResets();
};

static QStringList rows(const LineStatusModel &model) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row).data().toString());
    return texts;
}

void TestLineStatusModel::rowsFollowTheTexts_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("under the limit") << 1 << 2 << 5 << QStringList{"A", "B", "C"};
    QTest::newRow("up to the limit") << 0 << 3 << 3 << QStringList{"A", "B", "C"};
    QTest::newRow("past the limit keeps the newest") << 0 << 5 << 3 << QStringList{"C", "D", "E"};
    // A to D exist before the model, which starts with C and D; E then pushes out C.
    QTest::newRow("made on a list already past the limit") << 4 << 1 << 2 << QStringList{"D", "E"};
    QTest::newRow("a limit of one") << 2 << 2 << 1 << QStringList{"D"};
}

void TestLineStatusModel::rowsFollowTheTexts() {
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    LineTestBench b;
    LineController &line = b.addLine();
    // Any text shown while the line was set up would otherwise count as a row.
    line.clearStatusList();
    int next = 0;
    // The letters run on between calls: with 2 before and 2 after, the second call shows C and D.
    auto show = [&](int count) {
        for (int i = 0; i < count; ++i)
            line.showStatusText(QString(QChar(u'A' + next++)));
    };
    show(before);
    LineStatusModel model(line, limit);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    show(after);
    QCOMPARE(rows(model), expected);
    QCOMPARE(model.text(model.rowCount() - 1), expected.last());
    QCOMPARE(model.text(model.rowCount()), QString());
    // One row inserted per text, always at the end.
    QCOMPARE(inserted.size(), after);
    // Argument 1 is the first new row. With five texts and a limit of 3 it must be 2, so the
    // oldest row has to leave before the new one enters; the other way round it would be 3.
    QCOMPARE(inserted.last().at(1).toInt(), model.rowCount() - 1);
}

void TestLineStatusModel::clearedListResets() {
    LineTestBench b;
    LineController &line = b.addLine();
    LineStatusModel model(line, 2);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Three texts against a limit of 2, so the reset comes after a row has already been dropped.
    for (const char *text : {"A", "B", "C"})
        line.showStatusText(QString::fromLatin1(text));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    line.clearStatusList();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 0);
    line.showStatusText("D");
    QCOMPARE(rows(model), QStringList{"D"});
}

QTEST_MAIN(TestLineStatusModel)
#include "tst_linestatusmodel.moc"
