/*
 * Takes the viewer for received faxes through opening, paging, zooming, renaming, deleting,
 * printing and saving as PDF, and at the end tries the window around it. Before every test row
 * init() empties the base directory, writes a one-page and a three-page fax and makes new settings
 * and prompts. viewer() builds a viewer on these, so a second one made in the same test starts
 * from what the first has stored. A test queues the user's answers first, then acts, and then
 * compares the viewer's state, the files on disk and the messages the prompts have noted.
 */
#include "DeskFixtures.h"
#include "browsers/FaxPageReader.h"
#include "browsers/ReceivedFaxes.h"
#include "browsers/ui/TFaxesIn.h"
#include "common/UserPrompts.h"
#include "config/DeskSettings.h"
#include "support/MemoryDeskSettings.h"
#include "support/ScriptedPrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using Answer = UserPrompts::Answer;

class TstFaxesIn : public QObject {
    Q_OBJECT
private slots:
    void init();
    void openShowsTheFirstPageUnscaled();
    void pagesStopAtTheEnds_data();
    void pagesStopAtTheEnds();
    void zoomStaysBetween25And400();
    void secondFaxOpensUnscaledAgain();
    void fileThatIsNotAFaxIsAnError_data();
    void fileThatIsNotAFaxIsAnError();
    void cancelledChooserChangesNothing();
    void deleteActsOnTheChosenFileOnly_data();
    void deleteActsOnTheChosenFileOnly();
    void renameOrMoveTheFax_data();
    void renameOrMoveTheFax();
    void pathBoxStoresOnLeavingAndWarnsWorkstations_data();
    void pathBoxStoresOnLeavingAndWarnsWorkstations();
    void pathThatCannotBeStoredIsAnError();
    void selectAllCopiesTheShownPage();
    void printFillsHeaderAndFooter();
    void savesThePdfWhereChosen();
    void windowShowsTheFaxAndItsStatus();

private:
    QString fax(const QString &name) const { return m_base.path() + "/Faxes/" + name; }
    std::unique_ptr<ReceivedFaxes> viewer(bool isMain = true);

    QTemporaryDir m_base;
    FaxDocumentPageReader m_reader;
    // init() replaces the settings and the prompts, so a viewer must not outlive the test that
    // made it; the tests keep theirs in local variables.
    std::unique_ptr<MemoryDeskSettings> m_settings;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TstFaxesIn::init() {
    m_settings = std::make_unique<MemoryDeskSettings>();
    m_prompts = std::make_unique<ScriptedPrompts>();
    // This takes away the directory itself too, and mkpath makes it again. Files left by a rename,
    // such as Done/one.fax, would otherwise reach the next row.
    QDir(m_base.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_base.path() + "/Faxes"));
    QVERIFY(DeskFixtures::writeFax(fax("one.fax"), 1));
    QVERIFY(DeskFixtures::writeFax(fax("three.fax"), 3));
}

std::unique_ptr<ReceivedFaxes> TstFaxesIn::viewer(bool isMain) {
    return std::make_unique<ReceivedFaxes>(*m_settings, m_base.path(), isMain, *m_prompts,
                                           m_reader);
}

void TstFaxesIn::openShowsTheFirstPageUnscaled() {
    auto faxes = viewer();
    QCOMPARE(faxes->chooserDirectory(), m_base.path() + "/Faxes");
    // The chooser's answer has to be queued before openFax() asks for it; with an empty queue the
    // chooser counts as cancelled.
    m_prompts->queueFileName(fax("three.fax"));
    faxes->openFax();
    QCOMPARE(m_prompts->shown().first().text, "Open Fax File");
    QCOMPARE(faxes->pageCount(), 3);
    QCOMPARE(faxes->pageIndex(), 0);
    QCOMPARE(faxes->zoom(), 100);
    QCOMPARE(faxes->statusText(), "  Viewing page 1 of 3 in " + fax("three.fax"));
    // A standard-resolution page (204 x 98 dpi) keeps its shape: its rows are drawn about
    // twice as tall.
    const QImage page = faxes->currentPage();
    QCOMPARE(page.width(), 1728);
    QCOMPARE(faxes->displayedPage().width(), 1728);
    // 204 / 98 is about 2.08, so 1000 rows would be drawn as some 2082; one row is allowed for
    // rounding.
    QVERIFY(qAbs(faxes->displayedPage().height() - page.height() * 204.0 / 98.0) <= 1.0);
}

void TstFaxesIn::pagesStopAtTheEnds_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("moves");
    QTest::addColumn<int>("page");
    QTest::newRow("one page: previous") << "one.fax"
                                        << "p" << 0;
    QTest::newRow("one page: next") << "one.fax"
                                    << "n" << 0;
    // From 0 to 1 to 2, and the last two moves stay there.
    QTest::newRow("three pages: to the last and beyond") << "three.fax"
                                                         << "nnnn" << 2;
    // Up to 1, back to 0, and two more moves that change nothing.
    QTest::newRow("three pages: back past the first") << "three.fax"
                                                      << "nppp" << 0;
    QTest::newRow("three pages: next then previous") << "three.fax"
                                                     << "nnp" << 1;
}

void TstFaxesIn::pagesStopAtTheEnds() {
    QFETCH(QString, file);
    QFETCH(QString, moves);
    QFETCH(int, page);
    auto faxes = viewer();
    faxes->openFaxFile(fax(file));
    for (QChar move : moves)
        move == 'n' ? faxes->nextPage() : faxes->previousPage();
    QCOMPARE(faxes->pageIndex(), page);
    // The status follows the page shown.
    QCOMPARE(faxes->statusText(), QString("  Viewing page %1 of %2 in %3")
                                      .arg(page + 1)
                                      .arg(faxes->pageCount())
                                      .arg(fax(file)));
}

void TstFaxesIn::zoomStaysBetween25And400() {
    auto faxes = viewer();
    faxes->openFaxFile(fax("one.fax"));
    QVERIFY(faxes->zoomIn());
    QCOMPARE(faxes->zoom(), 125);
    // At 100 the status leaves the zoom out; at 125 it names it.
    QCOMPARE(faxes->statusText(), "  Viewing page 1 of 1 in " + fax("one.fax") + ", zoom 125%");
    const int fullWidth = faxes->currentPage().width();
    // Zoom changes only the drawn copy: the page itself stays 1728 wide while the display grows to
    // 1728 * 125 / 100 = 2160.
    QCOMPARE(faxes->displayedPage().width(), fullWidth * 125 / 100);
    while (faxes->zoom() < 400)
        QVERIFY(faxes->zoomIn());
    QVERIFY(!faxes->zoomIn()); // beeps
    QCOMPARE(faxes->zoom(), 400);
    while (faxes->zoom() > 25)
        QVERIFY(faxes->zoomOut());
    QVERIFY(!faxes->zoomOut());
    QCOMPARE(faxes->zoom(), 25);
    QCOMPARE(faxes->displayedPage().width(), fullWidth / 4);

    // The loop down from 400 does not show where single steps land; a new viewer shows that the
    // first one below 100 is 75.
    auto fresh = viewer();
    fresh->openFaxFile(fax("one.fax"));
    QVERIFY(fresh->zoomOut());
    QCOMPARE(fresh->zoom(), 75);
}

void TstFaxesIn::secondFaxOpensUnscaledAgain() {
    auto faxes = viewer();
    faxes->openFaxFile(fax("one.fax"));
    faxes->zoomIn();
    faxes->zoomIn();
    faxes->openFaxFile(fax("three.fax"));
    QCOMPARE(faxes->zoom(), 100);
    QCOMPARE(faxes->displayedPage().width(), 1728);
}

void TstFaxesIn::fileThatIsNotAFaxIsAnError_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("Call list\r\n");
    QTest::newRow("empty file") << QByteArray();
    // The length is given because the text holds zero bytes, at which QByteArray would otherwise
    // stop after 3. The header points to a first directory at offset 8, where the file already
    // ends.
    QTest::newRow("TIFF header only") << QByteArray("II*\0\x08\0\0\0", 8);
}

void TstFaxesIn::fileThatIsNotAFaxIsAnError() {
    QFETCH(QByteArray, content);
    const QString path = fax("damaged.fax");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    auto faxes = viewer();
    // A good fax is shown first, so the checks below prove that a failed open clears page and
    // status instead of keeping the old ones.
    faxes->openFaxFile(fax("one.fax"));
    faxes->openFaxFile(path);
    QVERIFY(!faxes->hasFax());
    QVERIFY(faxes->statusText().isEmpty());
    QVERIFY(faxes->displayedPage().isNull());
    QCOMPARE(m_prompts->shown().last().kind, "error");
    QCOMPARE(m_prompts->shown().last().text, "Error opening fax file " + path);
}

void TstFaxesIn::cancelledChooserChangesNothing() {
    auto faxes = viewer();
    faxes->openFaxFile(fax("three.fax"));
    faxes->nextPage();
    faxes->openFax(); // no file queued: cancelled
    QCOMPARE(faxes->pageIndex(), 1);
    QCOMPARE(faxes->rememberedFile(), fax("three.fax"));
}

void TstFaxesIn::deleteActsOnTheChosenFileOnly_data() {
    QTest::addColumn<bool>("choose");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("stays");
    // The answer Yes waits in the queue, but without a chosen file no question may be asked.
    QTest::newRow("nothing chosen yet") << false << Answer::Yes << true;
    QTest::newRow("chosen, yes") << true << Answer::Yes << false;
    QTest::newRow("chosen, no") << true << Answer::No << true;
}

void TstFaxesIn::deleteActsOnTheChosenFileOnly() {
    QFETCH(bool, choose);
    QFETCH(Answer, answer);
    QFETCH(bool, stays);
    auto faxes = viewer();
    if (choose)
        faxes->openFaxFile(fax("one.fax"));
    m_prompts->queueAnswer(answer);
    faxes->deleteFile();
    QCOMPARE(QFileInfo::exists(fax("one.fax")), stays);
    // The fax is closed whatever the answer: after No the file stays on disk and the viewer is
    // empty all the same.
    QVERIFY(!faxes->hasFax());
    QCOMPARE(m_prompts->texts(),
             choose ? QStringList{"Are You Sure you want to Delete " + fax("one.fax") + " ?"}
                    : QStringList{});
}

void TstFaxesIn::renameOrMoveTheFax_data() {
    // An empty optional is a dialog closed without a name, which is not the same as an empty name.
    QTest::addColumn<std::optional<QString>>("typed"); // "%F/": the fax directory
    QTest::addColumn<QString>("afterwards");           // the remembered file afterwards
    QTest::addColumn<bool>("refused");
    // A name without a directory lands beside the fax, not in the working directory of the
    // program.
    QTest::newRow("plain name") << std::optional<QString>("Acme order.fax") << "%F/Acme order.fax"
                                << false;
    QTest::newRow("closed without renaming") << std::optional<QString>() << "%F/one.fax" << false;
    // three.fax exists already, so the fax keeps its old name and the viewer remembers that one.
    QTest::newRow("a file is never replaced")
        << std::optional<QString>("three.fax") << "%F/one.fax" << true;
    QTest::newRow("another directory moves the fax")
        << std::optional<QString>("%F/Done/one.fax") << "%F/Done/one.fax" << false;
}

void TstFaxesIn::renameOrMoveTheFax() {
    QFETCH(std::optional<QString>, typed);
    QFETCH(QString, afterwards);
    QFETCH(bool, refused);
    const QString dir = QFileInfo(fax("one.fax")).path();
    QVERIFY(QDir().mkpath(dir + "/Done"));
    if (typed)
        typed->replace("%F", dir);
    afterwards.replace("%F", dir);
    auto faxes = viewer();
    faxes->openFaxFile(fax("one.fax"));
    faxes->closeFax(); // the chooser's file outlives the shown fax
    QString shownPath, initial;
    // The caller supplies the dialog: it gets the current path and the text to start with, and
    // hands back the typed name or nothing. Both inputs are noted for the checks below.
    faxes->renameFile([&](const QString &path, const QString &start) -> std::optional<QString> {
        shownPath = path;
        initial = start;
        return typed;
    });
    QCOMPARE(shownPath, fax("one.fax"));
    QCOMPARE(initial, fax("one.fax"));
    // In the refused and the closed rows this is one.fax itself, so the check shows that the fax
    // survived.
    QVERIFY(QFileInfo::exists(afterwards));
    QVERIFY(QFileInfo::exists(fax("three.fax")));
    QCOMPARE(faxes->rememberedFile(), afterwards);
    QVERIFY(m_prompts->shown().isEmpty());
    // A refusal is told in the status line, without a message box, which is why no prompt may have
    // been shown.
    QCOMPARE(faxes->statusText().startsWith("Not renamed: "), refused);
}

void TstFaxesIn::pathBoxStoresOnLeavingAndWarnsWorkstations_data() {
    QTest::addColumn<bool>("isMain");
    QTest::newRow("main terminal") << true;
    QTest::newRow("workstation") << false;
}

void TstFaxesIn::pathBoxStoresOnLeavingAndWarnsWorkstations() {
    QFETCH(bool, isMain);
    auto faxes = viewer(isMain);
    QCOMPARE(faxes->faxPath(), m_base.path() + "/Faxes");
    faxes->enterPathBox();
    faxes->leavePathBox(faxes->faxPath()); // unchanged text is stored all the same
    QStringList expected;
    if (!isMain)
        expected << "Path can only be set on the Main Terminal with the device!";
    expected << "Changes will take place when you re-start the program";
    QCOMPARE(m_prompts->texts(), expected);
    // Both kinds of terminal store the path; the workstation is warned but not stopped.
    QCOMPARE(m_settings->writes(),
             (QList<MemoryDeskSettings::Write>{{"FaxPath", m_base.path() + "/Faxes", false}}));
    // The chooser keeps its directory until the viewer is opened again.
    faxes->leavePathBox("/srv/faxes");
    QCOMPARE(faxes->chooserDirectory(), m_base.path() + "/Faxes");
    // The new viewer reads the stored path, as the program would after a restart.
    QCOMPARE(viewer()->chooserDirectory(), "/srv/faxes");
}

// A store that cannot write shows its error, not the restart notice, and nothing escapes from
// the focus event that leaves the box.
void TstFaxesIn::pathThatCannotBeStoredIsAnError() {
    auto faxes = viewer();
    m_settings->refuseWrites("The file telvoran.reg cannot be written");
    faxes->leavePathBox("/srv/faxes");
    QCOMPARE(m_prompts->shown().size(), 1);
    QCOMPARE(m_prompts->shown().first().kind, "error");
    QCOMPARE(m_prompts->shown().first().text, "The file telvoran.reg cannot be written");
}

void TstFaxesIn::selectAllCopiesTheShownPage() {
    auto faxes = viewer();
    faxes->selectAll();
    QVERIFY(faxes->selection().isNull());
    faxes->openFaxFile(fax("three.fax"));
    faxes->nextPage();
    faxes->selectAll();
    // The selection is the page as currentPage() gives it, not the stretched picture on display.
    QCOMPARE(faxes->selection(), faxes->currentPage());
    faxes->closeFax();
    QVERIFY(faxes->selection().isNull());
}

void TstFaxesIn::printFillsHeaderAndFooter() {
    QCOMPARE(ReceivedFaxes::fillPrintLine("FILE: $F", "/f/a.fax", 2, 3), "FILE: /f/a.fax");
    QCOMPARE(ReceivedFaxes::fillPrintLine("PAGE: $P of $N", "/f/a.fax", 2, 3), "PAGE: 2 of 3");
    auto faxes = viewer();
    const QString pdf = m_base.path() + "/printed.pdf";
    {
        // The block ends this writer before the next one opens the same file.
        QPdfWriter writer(pdf);
        QVERIFY(!faxes->print(writer)); // nothing shown, nothing printed
    }
    faxes->openFaxFile(fax("three.fax"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        QVERIFY(faxes->print(writer));
    }
    QFile printed(pdf);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    // One fax page per sheet.
    QCOMPARE(printed.readAll().count("/Type /Page\n") + 0, qsizetype(3));
}

void TstFaxesIn::savesThePdfWhereChosen() {
    auto faxes = viewer();
    faxes->saveAsPdf(); // nothing shown: no chooser
    QVERIFY(m_prompts->shown().isEmpty());
    faxes->openFaxFile(fax("three.fax"));
    // The suggested name keeps the folder of the fax and swaps the extension.
    QCOMPARE(faxes->pdfFileName(), fax("three.pdf"));
    faxes->saveAsPdf(); // chooser cancelled
    QVERIFY(!QFile::exists(fax("three.pdf")));
    const QString pdf = m_base.path() + "/out.pdf";
    m_prompts->queueFileName(pdf);
    faxes->saveAsPdf();
    QFile saved(pdf);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // The line break in the pattern keeps the page tree, which is /Type /Pages, out of the count;
    // the pages alone give 3.
    QCOMPARE(bytes.count("/Type /Page\n") + 0, qsizetype(3));
    // A place that cannot be written to is an error, and leaves nothing.
    const QString nowhere = m_base.path() + "/no such directory/out.pdf";
    m_prompts->queueFileName(nowhere);
    faxes->saveAsPdf();
    QCOMPARE(m_prompts->shown().last().text, "Error saving fax as PDF " + nowhere);
    QVERIFY(!QFile::exists(nowhere));
}

void TstFaxesIn::windowShowsTheFaxAndItsStatus() {
    // The window is given no page reader; its viewer is reached through faxes().
    TFaxesIn window(*m_settings, m_base.path(), true, *m_prompts);
    QCOMPARE(window.windowTitle(), "Faxes Recieved");
    window.show();
    // Widgets are found by object name; a renamed one would give a null pointer here and crash the
    // test.
    QCOMPARE(window.findChild<QLineEdit *>("Edit1")->text(), m_base.path() + "/Faxes");
    window.faxes().openFaxFile(fax("one.fax"));
    QCOMPARE(window.findChild<QLabel *>("LabelFax")->text(),
             "  Viewing page 1 of 1 in " + fax("one.fax"));
    QVERIFY(!window.findChild<QLabel *>("FaxViewer")->pixmap().isNull());
    window.zoomOut();
    // One step down from 100 gives 75, and 1728 * 75 / 100 = 1296.
    QCOMPARE(window.findChild<QLabel *>("FaxViewer")->width(), 1728 * 75 / 100);
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.faxes().hasFax());
}

// Widgets need a QApplication, so these tests need a display or one of Qt's platforms that do
// without.
QTEST_MAIN(TstFaxesIn)
#include "tst_faxesin.moc"
