/*
 * Performs the same action on a QListView and on a StatusListView and requires both to end up
 * alike, with the QListView as the reference. A test passes its action to both(), which builds,
 * shows and focuses the views in turn and has seen() record the picture, the current row and the
 * scroll bars; compare() then checks the two records. Since the expected result is measured in the
 * same run, the pictures do not depend on a stored image or on one machine's font and style. The
 * windows really have to appear, as a view that is not exposed yields an empty record that
 * compare() rejects.
 */
#include "line/ui/StatusListDelegate.h"
#include "line/ui/StatusListView.h"

#include <QApplication>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QWheelEvent>
#include <functional>

// The status list's own view looks and works as a list view with rows of one size does: the
// same picture, the same scroll bars, the same row made current by a key or a click, and the
// same picture on the screen after rows come and go while the newest is selected.
class TestStatusListView : public QObject {
    Q_OBJECT

    // The list as a line window has it.
    static void setUp(QAbstractItemView &view, QAbstractItemModel &model, QSize size) {
        // Uniform sizes are a property of QListView, not of QAbstractItemView, so the cast picks
        // out the reference view and skips a view of another kind.
        if (auto *list = qobject_cast<QListView *>(&view))
            list->setUniformItemSizes(true);
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        // setItemDelegate() does not take ownership, so the view is made the delegate's parent and
        // deletes it. The model is not owned either and must outlive the view.
        view.setItemDelegate(new StatusListDelegate(&view));
        view.setModel(&model);
        view.resize(size);
    }

    // What one view showed once its events were handled. A default one has a null picture, which
    // is how a failed run is told from a real one.
    struct Seen {
        QImage picture;
        // Stays -1 when no row is current, as an invalid index also gives row -1.
        int current = -1;
        int top = 0;
        // The largest scroll value tells how many rows the view counts as fitting: 100 rows with a
        // maximum of 97 means three. A wrong row height or viewport size can thus show here.
        int topMost = 0;
        // Above 0 when a row is wider than the viewport and the list can be scrolled sideways.
        int leftMost = 0;
        bool operator==(const Seen &) const = default;
    };
    static Seen seen(QAbstractItemView &view, bool fromScreen) {
        // Handling one round of events can post more, as when a layout brings in a scroll bar and
        // the smaller viewport then needs painting. The second round takes those in before
        // anything is read.
        QApplication::processEvents();
        QApplication::processEvents();
        Seen s;
        // The screen holds what was painted and flushed; a grab paints everything afresh.
        s.picture =
            fromScreen ? view.screen()->grabWindow(view.winId()).toImage() : view.grab().toImage();
        // QImage's comparison takes the format into account, so both pictures are brought to one
        // format, without an alpha channel.
        s.picture = s.picture.convertToFormat(QImage::Format_RGB32);
        s.current = view.currentIndex().row();
        s.top = view.verticalScrollBar()->value();
        s.topMost = view.verticalScrollBar()->maximum();
        s.leftMost = view.horizontalScrollBar()->maximum();
        return s;
    }

    // Runs `act` on a standard list view and on the status list view, each in turn shown alone
    // with the keyboard focus, and returns what each showed.
    static QPair<Seen, Seen>
    both(const QStringList &rows, QSize size,
         const std::function<void(QAbstractItemView &, QStringListModel &)> &act,
         bool fromScreen = false) {
        QPair<Seen, Seen> out;
        for (int pass = 0; pass < 2; ++pass) {
            // A fresh model for each pass, so rows added or removed by the first run of the action
            // are not there in the second. It is declared before the view and so destroyed after
            // it.
            QStringListModel model(rows);
            std::unique_ptr<QAbstractItemView> view;
            if (pass == 0)
                view = std::make_unique<QListView>();
            else
                view = std::make_unique<StatusListView>();
            setUp(*view, model, size);
            view->show();
            // Gives up on both views, even if the first pass went well; the null pictures make
            // compare() fail.
            if (!QTest::qWaitForWindowExposed(view.get()))
                return {};
            // Focus changes how the selected row is drawn, so it is asked for before the action in
            // both passes.
            view->activateWindow();
            view->setFocus();
            act(*view, model);
            (pass == 0 ? out.first : out.second) = seen(*view, fromScreen);
        }
        return out;
    }

    // Numbering starts at 1 while rows start at 0, so the row at index 99 reads "Text 100". A
    // count of 0 gives an empty list.
    static QStringList texts(int count, const QString &pattern = QStringLiteral("Text %1")) {
        QStringList out;
        for (int i = 1; i <= count; ++i)
            out.append(pattern.arg(i));
        return out;
    }

    // The numbers come before the picture because a wrong scroll position also changes the
    // picture, and the number says more about the cause. A failed check returns from this function
    // but not from its caller, so calls to it stand last in a test.
    static void compare(const QPair<Seen, Seen> &got, const char *name) {
        QVERIFY(!got.first.picture.isNull());
        QCOMPARE(got.second.current, got.first.current);
        QCOMPARE(got.second.top, got.first.top);
        QCOMPARE(got.second.topMost, got.first.topMost);
        QCOMPARE(got.second.leftMost, got.first.leftMost);
        if (got.second.picture != got.first.picture) {
            // The data row's name becomes part of the file name, with hyphens for spaces: "left
            // and right" gives statuslistview-left-and-right-expected.png and its -got.png
            // partner.
            const QString stem =
                QDir::temp().filePath(QStringLiteral("statuslistview-%1")
                                          .arg(QString::fromLatin1(name).replace(' ', '-')));
            got.first.picture.save(stem + "-expected.png");
            got.second.picture.save(stem + "-got.png");
            QFAIL(qPrintable("the pictures differ; see " + stem + "-*.png"));
        }
    }

    static const QString &longText() {
        static const QString text =
            "Caller ID: 01614960000 Acme Widgets and Sprockets of Greater Manchester Ltd";
        return text;
    }

private slots:
    void looksAsAListView_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("enabled");
        // The size most tests here use. Three rows fit whole at this height, with part of a fourth
        // below them, so 100 rows need scrolling.
        const QSize window(310, 57);
        const QStringList status{"Auto Answer Mode", "Incomming Call ", "Playing Options"};
        QTest::newRow("a few rows, the newest current") << status << QSize(240, 90) << 2 << true;
        QTest::newRow("nothing current") << status << QSize(240, 90) << -1 << true;
        QTest::newRow("more rows than it shows") << texts(100) << window << 99 << true;
        QTest::newRow("a row in the middle current") << texts(100) << window << 40 << true;
        QTest::newRow("the first row current") << texts(100) << window << 0 << true;
        QTest::newRow("the newest row longer than the list")
            << texts(20) + QStringList{longText()} << window << 20 << true;
        QTest::newRow("an older row longer than the list")
            << QStringList{longText()} + texts(20) << window << 20 << true;
        QTest::newRow("lower than a row") << texts(10) << QSize(310, 12) << 9 << true;
        QTest::newRow("disabled") << texts(10) << window << 9 << false;
        QTest::newRow("no rows") << QStringList{} << window << -1 << true;
    }
    void looksAsAListView() {
        QFETCH(QStringList, rows);
        QFETCH(QSize, size);
        QFETCH(int, current);
        QFETCH(bool, enabled);
        compare(both(rows, size,
                     [&](QAbstractItemView &view, QStringListModel &model) {
                         // The state is set inside the action, after the view was shown and given
                         // focus, so both views go through the same change from enabled to
                         // disabled.
                         view.setEnabled(enabled);
                         if (current >= 0)
                             view.setCurrentIndex(model.index(current));
                     }),
                QTest::currentDataTag());
    }

    void keysMoveAsInAListView_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("keys");
        const QSize window(310, 57);
        QTest::newRow("up") << window << 99 << QList<int>{Qt::Key_Up, Qt::Key_Up};
        QTest::newRow("down at the newest") << window << 99 << QList<int>{Qt::Key_Down};
        QTest::newRow("page up and down")
            << window << 99 << QList<int>{Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown};
        // Up is pressed when row 0 is already current, so there is nowhere left to go.
        QTest::newRow("home, then up") << window << 99 << QList<int>{Qt::Key_Home, Qt::Key_Up};
        QTest::newRow("home, page down, down")
            << window << 99 << QList<int>{Qt::Key_Home, Qt::Key_PageDown, Qt::Key_Down};
        QTest::newRow("end") << window << 10 << QList<int>{Qt::Key_End};
        // Fewer rows than a page remain below row 97, so the move has to stop at the last row, 99.
        QTest::newRow("page down near the end") << window << 97 << QList<int>{Qt::Key_PageDown};
        QTest::newRow("page up, a taller list")
            << QSize(310, 100) << 99 << QList<int>{Qt::Key_PageUp, Qt::Key_PageUp};
        // One row high. (A list view between one and two rows high does not move at Page
        // Down; this list moves a row, as at every other height.)
        QTest::newRow("page down, one row high")
            << QSize(310, 16) << 0 << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown};
        QTest::newRow("left and right") << window << 50 << QList<int>{Qt::Key_Left, Qt::Key_Right};
    }
    void keysMoveAsInAListView() {
        QFETCH(QSize, size);
        QFETCH(int, start);
        QFETCH(QList<int>, keys);
        compare(both(texts(100), size,
                     [&](QAbstractItemView &view, QStringListModel &model) {
                         // The start row is set without handling events in between, so the first
                         // key meets a view that may not have laid out or scrolled yet.
                         view.setCurrentIndex(model.index(start));
                         for (int key : keys)
                             QTest::keyClick(&view, Qt::Key(key));
                     }),
                QTest::currentDataTag());
    }

    void clickSelectsAsInAListView_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("the top row") << 100 << QPoint(20, 3);
        QTest::newRow("the lowest row, partly shown") << 100 << QPoint(20, 52);
        // Two rows end above y 40, so the click hits no row. The start row is 2 / 2 = 1, and what
        // becomes of it must match the list view.
        QTest::newRow("below the last row") << 2 << QPoint(20, 40);
    }
    void clickSelectsAsInAListView() {
        QFETCH(int, rows);
        QFETCH(QPoint, at);
        compare(both(texts(rows), QSize(310, 57),
                     [&](QAbstractItemView &view, QStringListModel &model) {
                         view.setCurrentIndex(model.index(rows / 2));
                         // The click goes to the viewport, because the rows are drawn there and
                         // the point is in its coordinates.
                         QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
                     }),
                QTest::currentDataTag());
    }

    // The wheel scrolls the rows, the current row staying where it is.
    void wheelScrollsAsInAListView_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("turns");
        // Three rows a turn.
        QTest::addColumn<int>("top");
        // Rows appended and scrolled to just before, in the same turn.
        QTest::addColumn<int>("appended");
        // With row 99 current the top row is 97, and one turn up takes off three: 94.
        QTest::newRow("up from the newest") << 99 << 1 << 94 << 0;
        // Two turns would move six rows, more than lie above, so the value stops at 0.
        QTest::newRow("up past the top") << 3 << 2 << 0 << 0;
        QTest::newRow("down at the newest") << 99 << -1 << 97 << 0;
        // Five more rows make 105, which puts the top at 102; one turn up gives 99. A view that
        // scrolled from its old top of 97 would end at 94 instead.
        QTest::newRow("up right after rows came") << 99 << 1 << 99 << 5;
    }
    void wheelScrollsAsInAListView() {
        QFETCH(int, start);
        QFETCH(int, turns);
        QFETCH(int, top);
        QFETCH(int, appended);
        const auto got =
            both(texts(100), QSize(310, 57), [&](QAbstractItemView &view, QStringListModel &model) {
                view.setCurrentIndex(model.index(start));
                // Settles the start position, so that the rows appended next are the new work
                // still waiting when the wheel event arrives.
                QApplication::processEvents();
                // No events are handled inside this loop or after it. The view therefore has to
                // bring its layout and scroll range up to date by itself before it applies the
                // wheel.
                for (int i = 0; i < appended; ++i) {
                    model.insertRows(model.rowCount(), 1);
                    model.setData(model.index(model.rowCount() - 1), "Text");
                    view.setCurrentIndex(model.index(model.rowCount() - 1));
                }
                const QPoint at(20, 20);
                // One notch of a usual wheel is 120 units of angle, positive for up. The pixel
                // distance is left empty, so the view has to work from the angle.
                QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(),
                                  QPoint(0, 120 * turns), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(view.viewport(), &wheel);
            });
        // Pins the reference view to the number worked out for this row; compare() then holds the
        // status list to the same value.
        QCOMPARE(got.first.top, top);
        compare(got, QTest::currentDataTag());
    }

    // Rows appended one by one, the oldest leaving the top past a limit, the newest selected
    // each time, as the line window does; what reaches the screen is what a list view shows.
    void appendedRowsReachTheScreen_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("appended");
        QTest::addColumn<bool>("fromTheTop");
        QTest::addColumn<bool>("selectNewest");
        // The long text comes last but one, or last: its row brings the horizontal scroll
        // bar, which takes room from the rows.
        QTest::addColumn<int>("longAt");
        QTest::newRow("an empty list grows") << 0 << 100 << 6 << false << true << 5;
        QTest::newRow("a full list keeps its length") << 100 << 100 << 7 << false << true << 6;
        QTest::newRow("the newest row longer than the list")
            << 100 << 100 << 3 << false << true << 3;
        QTest::newRow("a growing list's newest row longer") << 1 << 100 << 3 << false << true << 3;
        QTest::newRow("scrolled to the top first") << 100 << 100 << 3 << true << true << 2;
        // The list grows from 2 rows to its limit of 3 with the first append, and the other three
        // each push out the top row. All rows fit until the long text comes in with the third.
        QTest::newRow("a limit it shows whole") << 2 << 3 << 4 << false << true << 3;
        QTest::newRow("the first row stays current") << 1 << 100 << 3 << true << false << 2;
        // The list is full from the start, so both appends remove the row that is current. Which
        // row takes its place is left to the view, and both views must agree.
        QTest::newRow("the first row stays current, a limit") << 3 << 3 << 2 << true << false << 1;
    }
    void appendedRowsReachTheScreen() {
        QFETCH(int, before);
        QFETCH(int, limit);
        QFETCH(int, appended);
        QFETCH(bool, fromTheTop);
        QFETCH(bool, selectNewest);
        QFETCH(int, longAt);
        compare(both(
                    texts(before, QStringLiteral("Entry %1")), QSize(310, 57),
                    [&](QAbstractItemView &view, QStringListModel &model) {
                        if (before > 0)
                            view.setCurrentIndex(model.index(fromTheTop ? 0 : before - 1));
                        // Gets the starting rows painted first, so the appends have to update a
                        // picture already on the screen.
                        QApplication::processEvents();
                        for (int i = 1; i <= appended; ++i) {
                            // Removing before inserting keeps the count from passing the limit. At
                            // 100 of 100 rows, one goes, leaving 99, and the new row gets index 99
                            // again.
                            if (model.rowCount() == limit)
                                model.removeRows(0, 1);
                            const int row = model.rowCount();
                            // The row arrives empty and gets its text in a second step, so the
                            // view hears of an insertion and then of a data change before it can
                            // paint.
                            model.insertRows(row, 1);
                            model.setData(model.index(row), i == longAt
                                                                ? longText()
                                                                : QStringLiteral("Text %1").arg(i));
                            if (selectNewest)
                                view.setCurrentIndex(model.index(row));
                            // Lets the view paint after each append. Anything left wrongly on the
                            // screen by one step can then carry over into the final picture, which
                            // is taken from the screen for this reason.
                            QApplication::processEvents();
                        }
                    },
                    true),
                QTest::currentDataTag());
    }
};

// Sets up a QApplication, which widgets need. The platform it runs on must be able to show and
// expose windows, or both() returns empty records.
QTEST_MAIN(TestStatusListView)
#include "tst_statuslistview.moc"
