// Windows open whole on their screen: centred, and moved or shrunk when they would run off it.

#include "widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

// Places real widgets and compares the result with the primary screen's available area, read
// afresh each time, so the cases hold for any screen size.
class TestWindowPlacement : public QObject {
    Q_OBJECT

    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private slots:
    void keptWholeOnTheScreen_data() {
        QTest::addColumn<QRect>("asked");
        const QRect a = area();
        QTest::newRow("inside stays") << QRect(a.x() + 10, a.y() + 10, 200, 100);
        QTest::newRow("above the top") << QRect(a.x() + 10, a.y() - 50, 200, 100);
        // Starts 50 pixels left of the right edge with a width of 200, so it runs 149 pixels past
        // it, and 79 past the bottom.
        QTest::newRow("past the bottom right") << QRect(a.right() - 50, a.bottom() - 20, 200, 100);
        // Moving alone cannot make this one fit; its height has to shrink.
        QTest::newRow("taller than the screen") << QRect(a.x(), a.y(), 200, a.height() + 300);
    }
    void keptWholeOnTheScreen() {
        QFETCH(QRect, asked);
        QWidget window;
        window.setGeometry(asked);
        WindowPlacement::keepOnScreen(window);
        // The frame is checked, not just the content, since a title bar off the screen would count
        // as running off.
        QVERIFY2(area().contains(window.frameGeometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                         .arg(window.x())
                                                                         .arg(window.y())
                                                                         .arg(window.width())
                                                                         .arg(window.height())));
        // A window that already fitted must be left exactly as asked; for the others only the fit
        // is checked.
        if (area().contains(asked)) {
            QCOMPARE(window.geometry(), asked);
        }
    }

    void centredOnTheScreen() {
        QWidget window;
        window.resize(300, 200);
        WindowPlacement::centreOnScreen(window, nullptr);
        QVERIFY(area().contains(window.frameGeometry()));
        const QPoint off = window.frameGeometry().center() - area().center();
        // Centres are whole pixels, so odd sizes round; 2 pixels each way are allowed for that.
        QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2,
                 qPrintable(QString("%1,%2").arg(off.x()).arg(off.y())));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
