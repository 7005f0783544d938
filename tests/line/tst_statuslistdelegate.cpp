#include "line/ui/StatusListDelegate.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <algorithm>

// The status list's own delegate draws what the standard one draws, pixel for pixel.
class TestStatusListDelegate : public QObject {
    Q_OBJECT

    // The list as a line window has it, `rows` in it, the current row selected; each
    // delegate in turn draws the same view.
    static QList<QImage> shots(const QList<QStyledItemDelegate *> &delegates,
                               const QStringList &rows, int current, bool focus, bool enabled) {
        QStringListModel model(rows);
        QListView view;
        view.setUniformItemSizes(true);
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        view.setModel(&model);
        view.resize(240, 90);
        view.setEnabled(enabled);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return {};
        if (focus) {
            view.activateWindow();
            view.setFocus();
        }
        if (current >= 0)
            view.setCurrentIndex(model.index(current));
        QList<QImage> out;
        for (QStyledItemDelegate *delegate : delegates) {
            view.setItemDelegate(delegate);
            view.doItemsLayout();
            QApplication::processEvents();
            out.append(view.grab().toImage());
        }
        return out;
    }

    // The largest difference of one colour channel between the two pictures; the focus frame
    // is smoothed onto a kept copy rather than onto the row itself, which may round its edge
    // a step differently.
    static int largestDifference(const QImage &a, const QImage &b) {
        if (a.size() != b.size())
            return 256;
        const QImage x = a.convertToFormat(QImage::Format_RGB32);
        const QImage y = b.convertToFormat(QImage::Format_RGB32);
        int largest = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
            const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
            for (int col = 0; col < x.width(); ++col)
                largest = std::max({largest, std::abs(qRed(p[col]) - qRed(q[col])),
                                    std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
        return largest;
    }

private slots:
    void drawsAsTheStandardDelegate_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("enabled");
        const QStringList status{"Auto Answer Mode", "Incomming Call ", "Playing Options"};
        QTest::newRow("rows, the newest current") << status << 2 << false << true;
        QTest::newRow("with the keyboard focus") << status << 2 << true << true;
        QTest::newRow("nothing current") << status << -1 << false << true;
        QTest::newRow("a text longer than the list")
            << QStringList{"Caller ID: 01614960000 Acme Widgets and Sprockets of Greater "
                           "Manchester Ltd",
                           "Auto Answer Mode"}
            << 0 << true << true;
        QTest::newRow("disabled") << status << 1 << false << false;
        QTest::newRow("no rows") << QStringList{} << -1 << false << true;
    }
    void drawsAsTheStandardDelegate() {
        QFETCH(QStringList, rows);
        QFETCH(int, current);
        QFETCH(bool, focus);
        QFETCH(bool, enabled);
        QStyledItemDelegate standard;
        StatusListDelegate own;
        // Twice: the second paint comes from what the first laid out and kept.
        const QList<QImage> got = shots({&standard, &own, &own}, rows, current, focus, enabled);
        QCOMPARE(got.size(), 3);
        for (int pass = 1; pass <= 2; ++pass) {
            const int difference = largestDifference(got[pass], got[0]);
            if (difference > 3) {
                got[0].save(QDir::temp().filePath("statuslist-expected.png"));
                got[pass].save(QDir::temp().filePath("statuslist-got.png"));
            }
            QVERIFY2(difference <= 3, qPrintable(QString("a channel differs by %1; see "
                                                         "statuslist-expected.png and "
                                                         "statuslist-got.png")
                                                     .arg(difference)));
        }
    }
};

QTEST_MAIN(TestStatusListDelegate)
#include "tst_statuslistdelegate.moc"
