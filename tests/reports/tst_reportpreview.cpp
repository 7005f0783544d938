/*
 * Drives the report preview window over a 26-page layout, with its clock, message prompts and file
 * chooser replaced by test doubles. The window has page one ready at once and leaves the rest to
 * the clock, so runUntilIdle plays those turns at a chosen moment, while End, saving and printing
 * complete the layout without it. Key presses go to the focused child, as they would from a
 * keyboard. Page indexes start at 0 and the page box at 1.
 */
#include "ReportFixtures.h"

#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "reports/ReportExport.h"
#include "reports/ui/ReportPreview.h"
#include "reports/ui/SaveFileChooser.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace ReportFixtures;

namespace {

// 300 rows of the small report: 26 pages.
struct Fixture {
    // Declaration order matters: the layout refers to the data, and the preview to the layout,
    // clock, prompts and chooser. Members are built in this order and destroyed in reverse, so the
    // preview goes first.
    std::unique_ptr<MemoryDataSource> data = rows(300);
    ReportLayout layout{smallReport(), *data, QDateTime()};
    ManualClock clock;
    ScriptedPrompts prompts;
    ScriptedSaveFileChooser files;
    ReportPreview preview{layout, clock, prompts, files};

    Fixture() {
        preview.resize(700, 800);
        preview.show();
    }
    QScrollArea *scroll() const { return preview.findChild<QScrollArea *>(); }
    QWidget *viewport() const { return scroll()->viewport(); }
};

// Gives -1 when the file cannot be opened, which no page count can match, so a print that wrote
// nothing fails the comparison with 26.
int pdfPages(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(file.readAll()).count(page));
}

} // namespace

class TestReportPreview : public QObject {
    Q_OBJECT
private slots:
    void laysOutBetweenEvents();
    void closedPreviewStopsLayingOut();
    void pageMovement_data();
    void pageMovement();
    void pageNumberBox();
    void zoom();
    void save_data();
    void save();
    void print();
};

void TestReportPreview::laysOutBetweenEvents() {
    Fixture f;
    auto *progress = f.preview.findChild<QProgressBar *>();
    QVERIFY(progress);
    QCOMPARE(f.layout.pageCount(), 1); // page 1 shows before the rest is laid out
    QVERIFY(f.preview.isLayingOut());
    QVERIFY(progress->isVisible());
    const auto labels = f.preview.findChildren<QLabel *>();
    // The label pointers are collected once but their texts are read on each call, so the same
    // label can be seen changing from "of 1+" to "of 26". The plus marks a count that is still
    // growing.
    auto hasLabel = [&](const QString &text) {
        return std::any_of(labels.begin(), labels.end(),
                           [&](QLabel *l) { return l->text().trimmed() == text; });
    };
    QVERIFY(hasLabel("of 1+"));

    // A few pages per event-loop turn, the page shown staying put.
    QList<int> turns;
    connect(&f.preview, &ReportPreview::pagesLaidOut, this, [&](int count, bool) {
        turns.append(count);
        QCOMPARE(f.preview.currentPage(), 0);
    });
    f.clock.runUntilIdle();
    // After page 1 there are 25 pages to go. Two a turn makes twelve turns up to page 25, and a
    // thirteenth brings the last one.
    QCOMPARE(turns.size(), 13);
    QCOMPARE(turns.first(), 1 + ReportPreview::PagesPerTurn);
    QCOMPARE(turns.last(), 26);
    QVERIFY(!f.preview.isLayingOut());
    QCOMPARE(f.layout.pageCount(), 26);
    QVERIFY(!progress->isVisible());
    QVERIFY(hasLabel("of 26"));
}

void TestReportPreview::closedPreviewStopsLayingOut() {
    Fixture f;
    // Closing must also stop the turns that are still due: running the clock adds no page. Showing
    // the window again takes the layout up and finishes it.
    f.preview.reject();
    f.clock.runUntilIdle();
    QCOMPARE(f.layout.pageCount(), 1);
    f.preview.show();
    f.clock.runUntilIdle();
    QCOMPARE(f.layout.pageCount(), 26);
}

void TestReportPreview::pageMovement_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("page");

    QTest::newRow("page down moves one page on") << QList<int>{Qt::Key_PageDown} << 1;
    QTest::newRow("page up on the first page stays") << QList<int>{Qt::Key_PageUp} << 0;
    // With 26 pages the last index is 25, reached here although the test does not run the clock.
    QTest::newRow("end goes to the last page") << QList<int>{Qt::Key_End} << 25;
    QTest::newRow("page up from the last") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << 24;
    QTest::newRow("page down on the last page stays")
        << QList<int>{Qt::Key_End, Qt::Key_PageDown} << 25;
    QTest::newRow("home goes back to the first")
        << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Home} << 0;
}

void TestReportPreview::pageMovement() {
    QFETCH(QList<int>, keys);
    QFETCH(int, page);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.preview));
    // End lays out the rest at once, even while pages are still being laid out.
    for (int key : keys)
        QTest::keyClick(f.preview.focusWidget(), Qt::Key(key));
    QCOMPARE(f.preview.currentPage(), page);
    QCOMPARE(f.preview.findChild<QSpinBox *>()->value(), page + 1);
}

void TestReportPreview::pageNumberBox() {
    Fixture f;
    f.clock.runUntilIdle();
    auto *box = f.preview.findChild<QSpinBox *>();
    // A QSpinBox clamps values to its maximum, so the layout is run to the end before 7 is
    // entered, which selects index 6.
    QCOMPARE(box->maximum(), 26);
    box->setValue(7);
    QCOMPARE(f.preview.currentPage(), 6);
}

void TestReportPreview::zoom() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.preview));
    QWidget *canvas = f.preview.pageCanvas();
    const int room = f.viewport()->width();

    // Fit width: the page and its border fill the width, leaving room for a scroll bar.
    QCOMPARE(f.preview.zoomMode(), ReportPreview::ZoomMode::FitWidth);
    QVERIFY2(canvas->width() <= room, qPrintable(QString::number(canvas->width())));
    QVERIFY2(canvas->width() >= room - 40,
             qPrintable(QStringLiteral("%1 %2").arg(canvas->width()).arg(room)));
    const int fitWidth = canvas->width();

    f.preview.setZoomMode(ReportPreview::ZoomMode::FitPage);
    QVERIFY(canvas->height() <= f.viewport()->height());
    // The page is square but the viewport need not be, so one side may fall well short of the room
    // there is. It is enough that the other side is tight.
    QVERIFY(canvas->height() >= f.viewport()->height() - 40 || canvas->width() >= room - 40);

    // 100 %: the page at its real size on the screen.
    f.preview.setZoomFactor(1.0);
    // At 96 dpi, for example, 100 mm come to 378 pixels. The canvas is 24 wider than the paper
    // because of its border, and one pixel is allowed for rounding.
    const double paperPixels = 100 / 25.4 * f.preview.logicalDpiX();
    QVERIFY(qAbs(canvas->width() - 24 - paperPixels) <= 1.0);

    f.preview.zoomIn();
    QCOMPARE(f.preview.zoomFactor(), 1.25);
    QTest::keyClick(f.preview.focusWidget(), Qt::Key_Minus);
    QTest::keyClick(f.preview.focusWidget(), Qt::Key_Minus);
    QCOMPARE(f.preview.zoomFactor(), 0.75);
    for (int i = 0; i < 10; ++i)
        f.preview.zoomIn();
    QCOMPARE(f.preview.zoomFactor(), 4.0); // the largest step holds

    // Fit width follows the window's size.
    f.preview.setZoomMode(ReportPreview::ZoomMode::FitWidth);
    QCOMPARE(canvas->width(), fitWidth);
    f.preview.resize(900, 800);
    // The new size reaches the shown window through events, so the check polls until the canvas
    // has grown.
    QTRY_VERIFY(canvas->width() > fitWidth);
}

void TestReportPreview::save_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name"); // empty: the chooser is cancelled
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("error");

    QTest::newRow("cancelled") << int(ReportExport::Format::Csv) << ""
                               << "" << false;
    QTest::newRow("csv") << int(ReportExport::Format::Csv) << "out.csv"
                         << "out.csv" << false;
    // The preview adds the suffix of the format to a bare name before it saves.
    QTest::newRow("suffix added") << int(ReportExport::Format::Html) << "out"
                                  << "out.html" << false;
    QTest::newRow("pdf") << int(ReportExport::Format::Pdf) << "out.pdf"
                         << "out.pdf" << false;
    QTest::newRow("unwritable place") << int(ReportExport::Format::PlainText) << "no/dir/out.txt"
                                      << "" << true;
}

void TestReportPreview::save() {
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(bool, error);
    QTemporaryDir dir;
    Fixture f;
    if (!name.isEmpty())
        f.files.queueFileName(dir.filePath(name));
    f.preview.saveAs(ReportExport::Format(format));

    QCOMPARE(f.files.captions().size(), 1);
    // Lists the files really in the folder, so a leftover partial or temporary file fails the test
    // too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             written.isEmpty() ? QStringList() : QStringList{written});
    QCOMPARE(f.prompts.shown().size(), error ? 1 : 0);
    if (error)
        QVERIFY(f.prompts.shown().first().text.startsWith("The report could not be saved"));
    QVERIFY(!f.prompts.busy());
    if (written.isEmpty())
        return;
    QVERIFY(!f.preview.isLayingOut()); // saved the whole report, not the pages seen so far
    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The cancelled and failing rows have returned by now, so the last branch sees HTML alone. A
    // plain text row that succeeds would need a branch of its own.
    if (ReportExport::Format(format) == ReportExport::Format::Csv)
        QCOMPARE(QString::fromUtf8(content), ReportExport::csv(f.layout));
    else if (ReportExport::Format(format) == ReportExport::Format::Pdf)
        QCOMPARE(pdfPages(file.fileName()), 26);
    else
        QVERIFY(content.contains("<td>Row 300</td><td>300</td>"));
}

void TestReportPreview::print() {
    QTemporaryDir dir;
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.preview));
    const QString path = dir.filePath("printed.pdf");
    bool setupShown = false;
    // Takes the place of the printer dialog. Returning false means cancelled, so an incomplete
    // layout would leave no file and show up as -1 pages below. Output goes to a PDF file so that
    // no printer is needed.
    f.preview.setPrinterSetup([&](ReportLayout &layout, QPrinter &printer) {
        setupShown = true;
        if (!layout.isComplete())
            return false; // the dialog must know the page count
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    QString progressTitle;
    // The key press below returns when printing is over, so the progress dialog must be caught
    // from within. The timer fires as soon as printing lets events run, and the title stays empty
    // if no such dialog is visible at that moment.
    QTimer::singleShot(0, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog *>(w) && w->isVisible())
                progressTitle = w->windowTitle();
    });
    QTest::keyClick(f.preview.focusWidget(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(setupShown);
    QCOMPARE(pdfPages(path), 26);
    QCOMPARE(progressTitle, QStringLiteral("Printing progress"));
    QVERIFY(f.prompts.shown().isEmpty());

    // Cancelling the printer dialog prints nothing.
    QFile::remove(path);
    f.preview.setPrinterSetup([](ReportLayout &, QPrinter &) { return false; });
    f.preview.printReport();
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
