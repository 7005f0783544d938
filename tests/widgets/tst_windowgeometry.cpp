#include "widgets/WindowGeometry.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A window is put back as it was left, whole on the screen; nameless and tool windows are
// left alone.
class TestWindowGeometry : public QObject {
    Q_OBJECT

    static std::unique_ptr<QWidget> window(const QString &name, Qt::WindowType type = Qt::Window) {
        auto w = std::make_unique<QWidget>(nullptr, type);
        w->setObjectName(name);
        w->resize(200, 150);
        return w;
    }

private slots:
    void roundTrip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tool");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a named window") << "Probe" << false << true;
        QTest::newRow("a window without a name") << "" << false << false;
        QTest::newRow("a tool window") << "Tool" << true << false;
    }
    void roundTrip() {
        QFETCH(QString, name);
        QFETCH(bool, tool);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString file = dir.filePath("windows.ini");
        {
            WindowGeometry geometry(file);
            qApp->installEventFilter(&geometry);
            auto w = window(name, tool ? Qt::Tool : Qt::Window);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            w->resize(420, 310);
            w->hide();
            qApp->removeEventFilter(&geometry);
        }
        WindowGeometry geometry(file);
        qApp->installEventFilter(&geometry);
        auto again = window(name, tool ? Qt::Tool : Qt::Window);
        again->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.get()));
        QCoreApplication::processEvents();
        QCOMPARE(again->size(), kept ? QSize(420, 310) : QSize(200, 150));
        QCOMPARE(again->property(WindowGeometry::RestoredProperty).toBool(), kept);
        qApp->removeEventFilter(&geometry);
    }

    // Left larger than the screen now is (another screen, a larger scale), it comes back whole
    // on the screen.
    void largerThanTheScreenIsShrunk() {
        QTemporaryDir dir;
        const QString file = dir.filePath("windows.ini");
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            WindowGeometry geometry(file);
            qApp->installEventFilter(&geometry);
            auto w = window("Big");
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            w->setGeometry(area.x() + 50, area.y() + 50, area.width() * 2, area.height() * 2);
            w->hide();
            qApp->removeEventFilter(&geometry);
        }
        WindowGeometry geometry(file);
        qApp->installEventFilter(&geometry);
        auto again = window("Big");
        again->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.get()));
        QCoreApplication::processEvents();
        QVERIFY2(area.contains(again->geometry()),
                 qPrintable(QString("%1x%2").arg(again->width()).arg(again->height())));
        qApp->removeEventFilter(&geometry);
    }
};

QTEST_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
