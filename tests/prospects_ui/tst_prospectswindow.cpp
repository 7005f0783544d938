#include "WindowFixture.h"

#include "prospects/CallHistory.h"
#include "prospects/TableModel.h"

#include "config/ParlumenSettings.h"
#include "prospects/ProspectFilter.h"
#include "prospects/ProspectsDesk.h"
#include "prospects/ui/SearchBox.h"
#include "prospects/ui/TAcceptCallTimes.h"
#include "prospects/ui/TCalForm.h"
#include "prospects/ui/TDefaults.h"
#include "prospects/ui/TImportForm.h"
#include "prospects/ui/TableGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTimeEdit>

// What lives in the windows: keys, remarks sizes, quick view, dial commands, the filter
// window's boxes and title, the import field list and the general defaults dialog.
class TestProspectsWindow : public QObject {
    Q_OBJECT

    static int CompanyColumnOf(TableGrid &grid, const QString &title) {
        // Looks columns up by their header title, so the tests don't depend on the column order.
        // It gives -1 when no title matches, which makes an invalid model index.
        for (int c = 0; c < grid.model()->columnCount(); ++c) {
            if (grid.model()->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        }
        return -1;
    }

    // The three leads sort differently by field: by company Acme, Bolt, Crane, by city Leeds
    // before the two in York. A test can thus tell from the row which index is in use.
    static QList<DataModuleFixture::Lead> leads() {
        return {{"Acme", "A1", "Ann", "", false, "Ng", "York"},
                {"Bolt", "B1", "Bob", "", false, "Roe", "Leeds"},
                {"Crane", "C1", "Ann", "", false, "Xu", "York"}};
    }

    // Key and focus checks need an active window, not just a visible one. A QVERIFY that fails in
    // here returns from this helper only, so the calling test is marked as failed but runs on.
    static void show(WindowFixture &f) {
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.window->activateWindow();
        QApplication::processEvents();
    }

private slots:
    // Opened for the first time on a company (a caller's, found before the window existed),
    // the window marks that company's row and shows its history, not the rows an earlier
    // range left in the contact table; both grids grow with the window; the status bar names
    // the filter in force.
    void firstOpenShowsTheCurrentCompany() {
        DataModuleFixture f;
        for (const char *name :
             {"Sales.txt", "Source.txt", "Products.txt", "Category.txt", "Filter.txt"}) {
            QFile list(f.dir.filePath(name));
            QVERIFY(list.open(QIODevice::WriteOnly));
        }
        f.addCompanies(leads());
        f.addContact("Acme", "A1", QDate(2026, 2, 1), "Acme's call");
        f.addContact("Bolt", "B1", QDate(2026, 2, 2), "Bolt's call");
        f.contact().refresh();
        QVERIFY(f.company().locate({"Company"}, {"Bolt"}));
        const int current = int(f.company().currentPosition());
        TProspects window(*f.data, f.prompts, f.clock, *f.settings, f.dir.path(), f.dir.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();

        QAbstractItemModel &history = *window.contactGrid().model();
        QCOMPARE(history.rowCount(), 1);
        QCOMPARE(history.index(0, 1).data().toString(), "Bolt's call");
        TableGrid &grid = window.companyGrid();
        QCOMPARE(grid.currentIndex().row(), current);
        QVERIFY(grid.selectionModel()->isRowSelected(current));

        const int before = grid.height();
        window.resize(window.width(), window.height() + 200);
        QApplication::processEvents();
        QVERIFY2(grid.height() >= before + 50,
                 qPrintable(QString("%1 -> %2").arg(before).arg(grid.height())));

        QVERIFY(window.filterLabel().text().isEmpty());
        QVERIFY(ProspectFilter::apply(f.company(), f.contact(), "City = 'York'", f.prompts));
        QCOMPARE(window.filterLabel().text(), "Filtered: City = 'York'");
        QVERIFY(ProspectFilter::apply(f.company(), f.contact(), "", f.prompts));
        QVERIFY(window.filterLabel().text().isEmpty());
        QVERIFY(f.prompts.shown().isEmpty());
    }

    void historyRowsOpenTheirFiles() {
        WindowFixture f(leads());
        show(f);
        // The wave file only has to exist; its content is never read here, so an empty one will
        // do.
        QFile wave(f.dir.filePath("Msg1.wav"));
        QVERIFY(wave.open(QIODevice::WriteOnly));
        wave.close();
        // Only the name of the fax is made up and no file is written, which gives a history row
        // whose file is missing.
        const QString fax = f.dir.filePath("12210001.fax");
        CallHistory history(*f.data);
        const QDateTime at(QDate(2026, 12, 21), QTime(10, 5));
        QVERIFY(
            history.add(f.company().rowId(), {CallHistory::Kind::Message, at, wave.fileName(), 4}));
        QVERIFY(history.add(f.company().rowId(), {CallHistory::Kind::Fax, at, fax, 1}));
        f.addContact(f.company().field("Company").asString(),
                     f.company().field("PostalCode").asString(), QDate(2026, 12, 20), "typed");
        QApplication::processEvents();
        QSignalSpy opened(f.window.get(), &TProspects::historyFileOpened);
        Table &contact = f.contact();
        // Reads the contact rows again, so that those added through CallHistory and the fixture
        // can be located.
        contact.refresh();
        // Typed by hand: nothing to open.
        QVERIFY(contact.locate({"ContactDate"}, {QDate(2026, 12, 20)}));
        QVERIFY(!f.window->openHistoryFile());
        QVERIFY(contact.locate({"Kind"}, {"Message"}));
        QVERIFY(f.window->openHistoryFile());
        // One signal for three rows would be wrong to expect here: the typed row returned false
        // without a signal, and only the message has been opened so far.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0][0].toInt(), int(CallHistory::Kind::Message));
        QCOMPARE(opened[0][1].toString(), QFileInfo(wave.fileName()).absoluteFilePath());
        // The fax was never written, or has gone since: the user is told.
        QVERIFY(contact.locate({"Kind"}, {"Fax"}));
        QVERIFY(!f.window->openHistoryFile());
        // The count stays at 1, as a missing file must not be announced as opened; the user gets
        // the message with its full name instead.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(f.prompts.texts().last(), "The file " + fax + " is no longer there.");
        // A double-click on the row's cell does the same.
        QVERIFY(contact.locate({"Kind"}, {"Message"}));
        TableGrid &grid = f.window->contactGrid();
        // Lets the grid follow the located record, since the double-click is sent for whatever
        // cell is current.
        QApplication::processEvents();
        const QModelIndex cell = grid.currentIndex();
        QVERIFY(cell.isValid());
        emit grid.doubleClicked(cell);
        // Waits with the event loop running, so the file may be opened a little after the signal
        // has been sent.
        QTRY_COMPARE(opened.size(), 2);
    }

    void keys() {
        WindowFixture f(leads());
        show(f);
        QWidget *target = &f.window->searchBox();
        target->setFocus();
        QPlainTextEdit &remarks = f.window->remarksBox();
        // The normal position is kept to prove that shrinking puts the box back where it was, not
        // just back to its height.
        const int normalTop = remarks.y();
        QCOMPARE(remarks.height(), TProspects::RemarksHeight);

        QTest::keyClick(target, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!f.window->isRemarksEnlarged()); // Ctrl must be the only modifier
        QTest::keyClick(target, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(f.window->isRemarksEnlarged());
        // Enlarged, the box is as tall as the company grid and the detail strip together.
        QCOMPARE(remarks.height(), f.window->companyGrid().height() +
                                       f.window->findChild<QWidget *>("DetailStrip")->height());
        QVERIFY(remarks.hasFocus());
        // This key goes to the remarks box, which took the focus when it grew. The window's keys
        // have to work from there too, although a text box handles many Ctrl keys itself.
        QTest::keyClick(&remarks, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(!f.window->isRemarksEnlarged());
        QCOMPARE(remarks.y(), normalTop);
        QCOMPARE(remarks.height(), TProspects::RemarksHeight);

        // A double click switches between the two sizes.
        QTest::mouseDClick(remarks.viewport(), Qt::LeftButton);
        QVERIFY(f.window->isRemarksEnlarged());
        // Clicks go to the viewport, because that child widget receives the mouse events of a text
        // edit.
        QTest::mouseDClick(remarks.viewport(), Qt::LeftButton);
        QVERIFY(!f.window->isRemarksEnlarged());

        // Each of these keys is sent to the widget that has the focus from the step before, so the
        // test also shows that they work from the search box and from both grids.
        QTest::keyClick(target, Qt::Key_F11, Qt::AltModifier);
        QVERIFY(f.window->companyGrid().hasFocus());
        QTest::keyClick(&f.window->companyGrid(), Qt::Key_F12, Qt::ShiftModifier);
        QVERIFY(f.window->contactGrid().hasFocus());

        QTest::keyClick(&f.window->contactGrid(), Qt::Key_F1, Qt::ControlModifier);
        QVERIFY(f.window->isQuickViewShown());
        // Ng has neither title nor first name, so the line is just the space and the last name.
        // The telephone is empty and adds no line at the end.
        QCOMPARE(f.window->quickViewText(), QString(" Ng\nAcme\nYork\nA1"));
        QTest::keyClick(&f.window->contactGrid(), Qt::Key_F1, Qt::ControlModifier);
        QVERIFY(!f.window->isQuickViewShown());
    }

    void quickViewHiddenWhenAnotherCompanyIsPicked() {
        WindowFixture f(leads());
        show(f);
        // Nothing but the move to the next record may hide the view again, so it is checked as
        // shown before that move.
        f.window->toggleQuickView();
        QVERIFY(f.window->isQuickViewShown());
        f.company().next();
        // The window learns of the new record through queued events; checked before they run, the
        // view could still be up.
        QApplication::processEvents();
        QVERIFY(!f.window->isQuickViewShown());
    }

    void searchOrderFocusesBoxAndTypingMoves() {
        WindowFixture f(leads());
        show(f);
        f.window->chooseSearchOrder(2); // City
        QVERIFY(f.window->searchBox().hasFocus());
        QCOMPARE(f.window->searchBox().shownField(), QString("City"));
        // A single letter is enough to move. In city order Leeds is row 0 and the first York row
        // 1, which is the row the grid must have made current.
        QTest::keyClicks(&f.window->searchBox(), "Y");
        QCOMPARE(f.company().field("City").asString(), QString("York"));
        QCOMPARE(f.window->companyGrid().currentIndex().row(), 1);
    }

    // The tool bar's access keys choose their order; none types its letter into the box.
    void toolBarAccessKeysChooseTheOrder_data() {
        // The data holds the key and the field it must lead to, not the order's number, so the
        // numbering is not tested here.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("field");
        QTest::newRow("Alt+C contact") << int(Qt::Key_C) << "Contact";
        QTest::newRow("Alt+O company") << int(Qt::Key_O) << "Company";
        QTest::newRow("Alt+Y city") << int(Qt::Key_Y) << "City";
        QTest::newRow("Alt+U county") << int(Qt::Key_U) << "County";
        QTest::newRow("Alt+P postal code") << int(Qt::Key_P) << "PostalCode";
        QTest::newRow("Alt+T telephone") << int(Qt::Key_T) << "Tel";
    }
    void toolBarAccessKeysChooseTheOrder() {
        QFETCH(int, key);
        QFETCH(QString, field);
        WindowFixture f(leads());
        show(f);
        // Starts from an order other than the expected one, or an access key that did nothing
        // would pass. City starts from company, and the others start from city.
        f.window->chooseSearchOrder(field == "City" ? 1 : 2);
        QTest::keyClick(&f.window->searchBox(), Qt::Key(key), Qt::AltModifier);
        QCOMPARE(f.window->searchBox().shownField(), field);
        // The letter itself must not arrive in the box, where it would count as search text.
        QCOMPARE(f.window->searchBox().text(), QString());
    }

    void searchTypesIntoAFreshBox_data() {
        QTest::addColumn<int>("firstOrder");
        QTest::addColumn<QString>("firstText");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("company");
        // If the old text stayed, typing would search for "LeedsCr" in company order and not find
        // Crane by it.
        QTest::newRow("the old text goes with the old order") << 2 << "Leeds" << 1 << "Cr"
                                                              << "Crane";
        // Here the same order is chosen twice, and the stored name begins with a capital: "bo" has
        // to reach Bolt.
        QTest::newRow("lower case finds the capitalised name") << 1 << "" << 1 << "bo"
                                                               << "Bolt";
        QTest::newRow("lower case city") << 1 << "" << 2 << "le"
                                         << "Bolt";
    }

    void searchTypesIntoAFreshBox() {
        QFETCH(int, firstOrder);
        QFETCH(QString, firstText);
        QFETCH(int, order);
        QFETCH(QString, typed);
        QFETCH(QString, company);
        WindowFixture f(leads());
        show(f);
        f.window->chooseSearchOrder(firstOrder);
        // With an empty first text no key is pressed, so those rows start from an untouched box.
        QTest::keyClicks(&f.window->searchBox(), firstText);
        f.window->chooseSearchOrder(order);
        QCOMPARE(f.window->searchBox().text(), QString());
        QTest::keyClicks(&f.window->searchBox(), typed);
        // The box keeps exactly what was typed. The found name is neither completed in it nor does
        // it change the case.
        QCOMPARE(f.window->searchBox().text(), typed);
        QCOMPARE(f.company().field("Company").asString(), company);
    }

    void companyGridEditsOnlyWhileFocused() {
        WindowFixture f(leads());
        show(f);
        TableGrid &grid = f.window->companyGrid();
        f.window->searchBox().setFocus();
        // Without the focus the grid only shows which record is current, as a whole selected row.
        // With it, single cells are selected and can be edited.
        QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
        grid.setFocus();
        QVERIFY(grid.editTriggers() != QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectItems);

        // Edit City of the second row in place, pick Selected from True/False, then move on.
        const int city = CompanyColumnOf(grid, "City");
        const int selected = CompanyColumnOf(grid, "Selected");
        // The editor is always shown: making a cell current opens it.
        grid.setCurrentIndex(grid.model()->index(1, city));
        // The editor is a child widget that has taken the focus from the grid; the check on the
        // ancestor makes sure it isn't some other box of the window.
        auto *editor = QApplication::focusWidget();
        QVERIFY(editor && grid.isAncestorOf(editor));
        // Selects the old city first, so that the typed text replaces Leeds instead of being added
        // to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "Hull");
        QTest::keyClick(editor, Qt::Key_Tab);
        QApplication::processEvents();
        QCOMPARE(f.company().field("City").asString(), QString("Hull"));
        // Tab hands the text to the field but doesn't save it: the record stays in edit until the
        // cursor leaves its row.
        QCOMPARE(f.company().state(), Table::State::Edit);
        // The row in edit shows what was typed.
        QCOMPARE(grid.model()->index(1, city).data().toString(), QString("Hull"));
        grid.setCurrentIndex(grid.model()->index(1, selected));
        QApplication::processEvents();
        // Opens the editor by hand if making the cell current has not already put a combo box in
        // focus. The cast gives null for a widget of another type and also when nothing has the
        // focus.
        if (!qobject_cast<QComboBox *>(QApplication::focusWidget()))
            grid.edit(grid.currentIndex());
        auto *box = qobject_cast<QComboBox *>(QApplication::focusWidget());
        QVERIFY(box);
        QCOMPARE(box->count(), 2);
        box->setCurrentText("True");
        // Return closes the box and takes its value, still on the same row and in the same edit.
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        grid.setCurrentIndex(grid.model()->index(0, city)); // moving off posts
        QApplication::processEvents();
        QCOMPARE(f.company().state(), Table::State::Browse);
        // Both changes are looked up in one condition, so the count is 1 only if city and mark
        // were saved to the same record.
        QCOMPARE(f.count("SELECT COUNT(*) FROM company WHERE City = 'Hull' AND Selected = 1"), 1);
    }

    void ctrlDeleteInCompanyGridTakesTheHistoryToo() {
        WindowFixture f(leads());
        f.addContacts("Acme", "A1", {"01/01/26|a", "02/01/26|b"});
        show(f);
        QVERIFY(f.company().findKey({"Acme", "A1"}));
        // The answer has to be queued before the key press, because the question is asked while
        // the key is being handled.
        f.prompts.queueAnswer(UserPrompts::Answer::Yes);
        QTest::keyClick(&f.window->companyGrid(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.prompts.texts().last(), QString("Are you sure you want to delete this record?"));
        // One of three companies is gone, and both history rows with it, as they belonged to Acme.
        QCOMPARE(f.count("SELECT COUNT(*) FROM company"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM contact"), 0);
    }

    void searchDropDownPicksInIndexOrder() {
        WindowFixture f(leads());
        show(f);
        f.window->chooseSearchOrder(0); // Contact: Ng, Roe, Xu
        SearchBox &box = f.window->searchBox();
        box.showDropDown();
        QVERIFY(box.isDropDownShown());
        auto *list = box.findChild<QTableView *>();
        QVERIFY(list);
        // The third row holds Xu, so the list follows the contact index and covers all three
        // leads.
        QCOMPARE(list->model()->index(2, 0).data().toString(), QString("Xu"));
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Return); // Enter closes the list and takes the row
        QVERIFY(!box.isDropDownShown());
        QCOMPARE(box.text(), QString("Roe"));
        // Taking Roe from the list moves the company record as typing would: Roe is the contact of
        // Bolt.
        QCOMPARE(f.company().field("Company").asString(), QString("Bolt"));
    }

    void dialCommandsHiddenUntilLinesExist() {
        WindowFixture f(leads());
        show(f);
        // Lines are numbered from 1 to 10, not from 0. The tenth has its access key on the 0,
        // since 1 belongs to the first line.
        for (int n = 1; n <= 10; ++n) {
            QVERIFY(!f.window->dialAction(n)->isVisible());
            QVERIFY(!f.window->dialAction(n)->isEnabled());
        }
        QCOMPARE(f.window->dialAction(10)->text(), QString("Dial Line 1&0"));
        QSignalSpy dial(f.window.get(), &TProspects::dialRequested);
        // Two keys pressed while there is no line must not send a dial request, whichever widget
        // gets them.
        QTest::keyClick(&f.window->companyGrid(), Qt::Key_F2);
        QTest::keyClick(f.window.get(), Qt::Key_F1);
        QCOMPARE(dial.count(), 0);
        // With two lines the second command appears and the third stays hidden. The signal carries
        // the line number, here 2, not an index from zero.
        f.window->setLineCount(2);
        QVERIFY(f.window->dialAction(2)->isVisible());
        QVERIFY(!f.window->dialAction(3)->isVisible());
        f.window->dialAction(2)->trigger();
        QCOMPARE(dial.count(), 1);
        QCOMPARE(dial.first().first().toInt(), 2);
    }

    void closingOnlyHides() {
        WindowFixture f(leads());
        show(f);
        // A close that returns false means the window refused the close event. It hides itself
        // instead and can be shown again with its state.
        QVERIFY(!f.window->close());
        QVERIFY(!f.window->isVisible());
    }

    // A large table is not counted before the first page is shown: the grid and the filter's
    // count label take the number when the count, run in the background, is known.
    void largeTableFilteredFirstPageThenCount() {
        WindowFixture f;
        // Has to lie above the limit up to which the table counts at once, or the label would be
        // filled straight away and there would be nothing to wait for.
        const int rows = int(Table::SyncCountRows) + 1000;
        {
            // All rows go into one transaction, since a commit for each of them would make the
            // test slow. It is committed at the end of this block, before the window is shown.
            Database::Transaction tx(*f.db);
            QSqlQuery q(f.db->connection());
            q.prepare("INSERT INTO company (Company, PostalCode, City) VALUES (?, '', ?)");
            for (int i = 0; i < rows; ++i) {
                // Numbers are filled with zeros to six digits, so the text order of the keys is
                // the order of insertion: C000004 sorts before C000010.
                q.bindValue(0, QStringLiteral("C%1").arg(i, 6, 10, QChar('0')));
                // Rows 0, 4, 8 and so on are in York. That is a quarter rounded up, while rows / 4
                // below rounds down, so the two agree only if rows, and with it SyncCountRows, is
                // divisible by four.
                q.bindValue(1, i % 4 == 0 ? "York" : "Leeds");
                q.exec();
            }
            tx.commit();
        }
        show(f);
        TFilterForm &w = *f.filter;
        w.presetBox().setEditText("City = 'York'");
        w.apply();
        QAbstractItemModel *grid = f.window->companyGrid().model();
        // The label is empty at this point and not 0, because the number isn't known yet. The grid
        // offers just its first page.
        QCOMPARE(w.countLabel().text(), QString());
        QCOMPARE(grid->rowCount(), TableModel::PageRows);
        // The second filtered row is number 4 of the inserted ones, which shows that the first
        // page is already filtered.
        QCOMPARE(grid->index(1, 1).data().toString(), QString("C000004"));
        // Keeps the event loop running while it waits, so the result of the background count can
        // be delivered.
        QTRY_COMPARE_WITH_TIMEOUT(w.countLabel().text(), QString::number(rows / 4), 20000);
        QCOMPARE(grid->rowCount(), rows / 4);
        // Going to the last record needs every row: it waits for nothing and lands there.
        f.company().last();
        QApplication::processEvents();
        // Rows count from zero, so the last one is one less than the number of matches.
        QCOMPARE(f.window->companyGrid().currentIndex().row(), rows / 4 - 1);
    }

    void filterWindowBoxesAndTitle() {
        WindowFixture f(leads());
        TFilterForm &w = *f.filter;
        // The list starts with the one preset that the fixture's file holds.
        QCOMPARE(w.presets(), QStringList{"City = 'York'"});
        // Mirroring: field, operator, typed text; an operator in an empty box adds nothing.
        w.addOperator("AND");
        QCOMPARE(w.expressionBox().toPlainText(), QString());
        w.addField("City");
        w.addOperator("= ");
        // Typed text goes in at the cursor, so this moves it behind the field and operator added
        // by the calls above.
        w.expressionBox().moveCursor(QTextCursor::End);
        QTest::keyClicks(&w.expressionBox(), "'York'");
        QCOMPARE(w.presetBox().currentText(), QString("City = 'York'"));
        w.expressionBox().setPlainText("City = 'York'\nOR City = 'Leeds'");
        // The preset box has one line, so the line break of the expression box becomes a space
        // there.
        QCOMPARE(w.presetBox().currentText(), QString("City = 'York' OR City = 'Leeds'"));
        w.apply();
        QCOMPARE(f.window->windowTitle(), QString("Parlumen - Filtered"));
        // York or Leeds matches all three leads, so here only the title tells that a filter is on.
        QCOMPARE(w.countLabel().text(), QString("3"));
        // Picking a preset puts it alone into the expression box.
        w.presetBox().setCurrentIndex(0);
        QCOMPARE(w.expressionBox().toPlainText(), QString("City = 'York'"));
        w.presetBox().setEditText("Company = 'Bolt'");
        w.apply();
        // The filter is taken from the edited preset text, and it matches Bolt alone.
        QCOMPARE(w.countLabel().text(), QString("1"));
        // Clear: boxes empty, filter stays, the applied text is now a preset.
        w.clear();
        QCOMPARE(w.presetBox().currentText(), QString());
        QCOMPARE(w.expressionBox().toPlainText(), QString());
        QVERIFY(f.company().isFiltered());
        // The OR expression was applied as well but isn't listed: what joined the presets is the
        // text that stood in the box when it was cleared.
        QCOMPARE(w.presets(), QStringList({"City = 'York'", "Company = 'Bolt'"}));
        // Removing is what ends the filter. The title changes back and the label counts all three
        // leads again.
        w.remove();
        QCOMPARE(f.window->windowTitle(), QString("Parlumen - Unfiltered"));
        QCOMPARE(w.countLabel().text(), QString("3"));
        // A refused expression leaves title and count label as they were.
        f.prompts.clear();
        w.presetBox().setEditText("City = (");
        w.apply();
        QCOMPARE(f.window->windowTitle(), QString("Parlumen - Unfiltered"));
        QCOMPARE(w.countLabel().text(), QString("3"));
        // The refusal is told once, by one message.
        QCOMPARE(f.prompts.shown().size(), 1);
    }

    void salesPersonBoxesAndRange() {
        WindowFixture f(leads());
        // The detail strip's list is sorted, the search strip's keeps the file's order.
        QCOMPARE(f.window->salesPersonBox().itemText(0), QString("Zoe"));
        // Both boxes are filled from the same names, Zoe and Ann, but in a different order, so
        // code must not carry an index from one over to the other.
        QCOMPARE(f.window->lookupBox("SalesPerson").itemText(0), QString("Ann"));
        f.window->salesPersonBox().setEditText("Ann");
        f.window->locateUnattachedLeads();
        // Ann's two leads, Acme and Crane, have no next contact date. For the same reason the
        // range below finds none and shows 0.
        QCOMPARE(f.window->countLabel().text(), QString("2"));
        f.window->applySalesPersonRange();
        // The two date boxes were empty, and the range writes the defaults it used back into them.
        QCOMPARE(f.window->fromBox().text(), QString("01/01/90"));
        QCOMPARE(f.window->toBox().text(), QString("21/12/26"));
        QCOMPARE(f.window->countLabel().text(), QString("0"));
        f.window->clearLeads();
        // Afterwards the label is empty, not 0, since no search for leads is in force.
        QCOMPARE(f.window->countLabel().text(), QString());
    }

    void calendarSetsNextContactAndHides() {
        WindowFixture f(leads());
        show(f);
        QTest::mouseDClick(&f.window->nextContactBox(), Qt::LeftButton);
        QVERIFY(f.window->calendar().isVisible());
        QCOMPARE(f.window->calendar().windowTitle(), QString("Call Back Date"));
        // Sends the calendar's own signal in place of a click on a day, so the test doesn't depend
        // on how the month is laid out.
        emit f.window->calendar().dateChosen(QDate(2027, 3, 4));
        QVERIFY(!f.window->calendar().isVisible());
        // The chosen date opens the record for editing and is not saved yet. The box shows it with
        // the day first, so 4 March reads 04/03/27.
        QCOMPARE(f.company().state(), Table::State::Edit);
        QCOMPARE(f.window->nextContactBox().text(), QString("04/03/27"));
    }

    void officeHoursCalendarChangesCurrentClosedDate() {
        WindowFixture f;
        Table &dates = f.data->TblDate();
        for (const char *d : {"01/01/27", "25/12/27"}) {
            dates.insert();
            dates.field("Date").setAsString(QLatin1String(d));
            dates.post();
        }
        // Goes back to 01/01/27, because the calendar changes the record that is current; after
        // the inserts that could be the other date.
        dates.first();
        TAcceptCallTimes dialog(*f.data, f.prompts);
        QCOMPARE(dialog.windowTitle(), QString("Accept Call Times for System "));
        QCOMPARE(dialog.dateGrid().model()->headerData(0, Qt::Horizontal).toString(),
                 QString("Do Not Handle Calls On The Following Dates"));
        dialog.calendarDateChosen(QDate(2027, 1, 2));
        // Choosing a date leaves the record in edit, so it has to be posted before the counts in
        // the database can show it.
        dates.post();
        // Still two records: the new date replaced the old one and was not added. The database
        // holds dates with the year first, unlike the text in the boxes.
        QCOMPARE(dates.recordCount(), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM closed_date WHERE Date = '2027-01-02'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM closed_date WHERE Date = '2027-01-01'"), 0);
    }

    // The weekday is the row, not a value: only the four times can be edited in place.
    void officeHoursDayIsReadOnly() {
        WindowFixture f;
        TAcceptCallTimes dialog(*f.data, f.prompts);
        QAbstractItemModel &model = *dialog.timeGrid().model();
        // Column 0 is the weekday, and the columns after it are the times. The second row is used
        // for both, so the same record is tried twice.
        const QModelIndex day = model.index(1, 0);
        const QString before = model.data(day).toString();
        QVERIFY(!before.isEmpty());
        QVERIFY(!(model.flags(day) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
        QVERIFY(!model.setData(day, "Xyz"));
        // The refused value must not even open the record: an edit begun for nothing would keep it
        // held.
        QCOMPARE(f.data->TblTime().state(), Table::State::Browse);
        QCOMPARE(f.count("SELECT COUNT(*) FROM office_time WHERE Day = 'Xyz'"), 0);
        QVERIFY(model.setData(model.index(1, 1), "08:30:00"));
        f.data->TblTime().post();
        // Saving a time leaves the weekday of that row unchanged.
        QCOMPARE(model.data(day).toString(), before);
    }

    // The record's boxes hold their values at the desktop's font, whatever its size.
    void detailBoxesFitTheirValues_data() {
        // The box is given by its object name and the value is a wide one for that field, not one
        // from the leads.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::newRow("title") << "Title"
                               << "Miss";
        QTest::newRow("odds") << "OrderOdds"
                              << "100";
        QTest::newRow("value") << "Value"
                               << "9999999.99";
        QTest::newRow("next contact") << "NextContact"
                                      << "00/00/00";
        QTest::newRow("existing product") << "ExistingProduct"
                                          << "Voicemail";
    }
    void detailBoxesFitTheirValues() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        for (const qreal points : {9.0, 14.0}) {
            QFont font = QApplication::font();
            // The font is set before the window is built, so that the boxes take their width from
            // it. A window made earlier would not test this.
            font.setPointSizeF(points);
            QApplication::setFont(font);
            WindowFixture f(leads());
            show(f);
            QWidget *widget = f.window->findChild<QWidget *>(box);
            QVERIFY2(widget, qPrintable(box));
            // Measures the text in the widget's own font and asks for eight pixels more, as the
            // frame and margins need room as well. On failure the point size and the width are
            // shown.
            QVERIFY2(widget->width() >= widget->fontMetrics().horizontalAdvance(value) + 8,
                     qPrintable(QString("%1 pt: %2 px").arg(points).arg(widget->width())));
        }
        // The application font outlives the windows, so it is set back for the tests that follow.
        QApplication::setFont(QFont());
    }

    // Times are picked in a time editor; one that would close Monday before it opens is refused
    // in the dialog's own line, with no message box, and the cell keeps its time.
    void officeHoursRefuseTimesOutOfOrder_data() {
        QTest::addColumn<int>("column"); // 1 StartDay, 2 StartBreak, 3 FinishBreak, 4 FinishDay
        QTest::addColumn<QTime>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("problem");
        QTest::newRow("later closing taken") << 4 << QTime(18, 0) << "18:00"
                                             << "";
        QTest::newRow("closing before opening refused") << 4 << QTime(8, 0) << "17:30"
                                                        << "FinishDay must be later than StartDay.";
        QTest::newRow("break ending before it starts refused")
            << 3 << QTime(12, 0) << "13:30"
            << "FinishBreak must be later than StartBreak.";
        QTest::newRow("the lowest time blanks the break") << 2 << QTime(0, 0) << ""
                                                          << "";
    }

    void officeHoursRefuseTimesOutOfOrder() {
        QFETCH(int, column);
        QFETCH(QTime, typed);
        QFETCH(QString, stored);
        QFETCH(QString, problem);
        WindowFixture f;
        TAcceptCallTimes dialog(*f.data, f.prompts);
        dialog.show();
        TableGrid &grid = dialog.timeGrid();
        const QModelIndex cell = grid.model()->index(1, column); // Monday
        QAbstractItemDelegate *delegate = grid.itemDelegateForColumn(column);
        QVERIFY(delegate);
        std::unique_ptr<QWidget> editor(delegate->createEditor(grid.viewport(), {}, cell));
        auto *time = qobject_cast<QTimeEdit *>(editor.get());
        QVERIFY(time);
        delegate->setEditorData(time, cell);
        time->setTime(typed);
        delegate->setModelData(time, grid.model(), cell);
        QCOMPARE(dialog.timeProblem().text(), problem);
        QVERIFY(f.prompts.shown().isEmpty());
        Table &times = f.data->TblTime();
        if (times.state() != Table::State::Browse)
            times.post();
        QVERIFY(times.locate({"Day"}, {"Mon"}));
        const char *names[] = {"", "StartDay", "StartBreak", "FinishBreak", "FinishDay"};
        QCOMPARE(times.field(names[column]).asString(), stored);
    }

    // No column title of the office-hours grids is cut at the desktop's font.
    void officeHoursTitlesFit() {
        WindowFixture f;
        TAcceptCallTimes dialog(*f.data, f.prompts);
        // Both grids are checked, and each title is measured in the font of the header that draws
        // it, which can differ from the font of the cells.
        for (TableGrid *grid : {&dialog.timeGrid(), &dialog.dateGrid()}) {
            const QFontMetrics metrics = grid->horizontalHeader()->fontMetrics();
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(grid->columnWidth(c) >= metrics.horizontalAdvance(title) + 8,
                         qPrintable(title));
            }
        }
    }

    void importListsFirstLine() {
        WindowFixture f;
        f.write("in.csv", "Name,Town,Phone\r\nAcme,York,1\r\n");
        TImportForm dialog(f.company(), f.prompts);
        f.prompts.queueFileName(f.dir.filePath("in.csv"));
        dialog.selectImportFile();
        QCOMPARE(dialog.fieldList().count(), 3);
        QCOMPARE(dialog.fieldList().item(2)->text(), QString("3: Phone"));
        // Column names: the line is taken for them, and the boxes they name are filled.
        QVERIFY(dialog.headerBox().isChecked());
        for (int i = 0; i < CsvImportMapping::Count; ++i) {
            const QString field = QLatin1String(CsvImportMapping::tableFields()[size_t(i)]);
            const int expected = field == "Contact" ? 1
                                 : field == "City"  ? 2
                                 : field == "Tel"   ? 3
                                                    : 0;
            QCOMPARE(dialog.mappingBox(i).value(), expected);
        }
        QVERIFY(dialog.mapping().firstLineIsHeader);
        QCOMPARE(dialog.encodingLabel().text(), QString("Encoding: UTF-8"));
        // Cancelled chooser: the list is made again from the line read last.
        dialog.selectImportFile();
        QCOMPARE(dialog.fieldList().count(), 3);
    }

    // A spreadsheet's Windows file: "é" in the first line is listed, and the dialog says how
    // the file is read; the code page comes from the caller.
    void importListsCodePageFile() {
        WindowFixture f;
        // These two bytes are not valid UTF-8 where they stand: e9 would need continuation bytes
        // but a comma follows, and fc never occurs. Each hex escape ends in time, as neither the
        // comma nor the r is a hex digit.
        f.write("win.csv", "Caf\xe9,Z\xfcrich\r\n");
        TImportForm dialog(f.company(), f.prompts);
        f.prompts.queueFileName(f.dir.filePath("win.csv"));
        dialog.selectImportFile();
        QCOMPARE(dialog.fieldList().item(0)->text(), QString("1: Caf\u00e9"));
        QCOMPARE(dialog.encodingLabel().text(), QString("Encoding: Windows-1252"));
        // Only the chooser was shown: no "File I/O error.".
        QCOMPARE(f.prompts.shown().size(), 1);
        QCOMPARE(f.prompts.shown().first().kind, QString("file"));

        // The same file with another code page passed in. Both code pages have é and ü at the same
        // bytes, so the texts agree and only the label shows that the caller's choice was used.
        TImportForm central(f.company(), f.prompts, nullptr, "ISO-8859-2");
        f.prompts.queueFileName(f.dir.filePath("win.csv"));
        central.selectImportFile();
        QCOMPARE(central.fieldList().item(0)->text(), QString("1: Caf\u00e9"));
        QCOMPARE(central.fieldList().item(1)->text(), QString("2: Z\u00fcrich"));
        QCOMPARE(central.encodingLabel().text(), QString("Encoding: ISO-8859-2"));
    }

    void defaultsSaveDirectoriesAndLists() {
        WindowFixture f;
        {
            // The dialog lives in its own block, so it is closed and destroyed before the results
            // are checked.
            TDefaults dialog(*f.window, f.filter.get(), f.settings, f.prompts);
            // Memo 0 holds the sales people in the order of their file, and memo 4 the filter
            // presets.
            QCOMPARE(dialog.memo(0).toPlainText(), QString("Zoe\nAnn"));
            QCOMPARE(dialog.memo(4).toPlainText(), QString("City = 'York'"));
            QCOMPARE(dialog.exportDirectory(), f.dir.path());
            dialog.setExportDirectory("/");
            dialog.memo(0).setPlainText("Max");
            dialog.memo(4).setPlainText("");
            dialog.reject(); // however it is closed, it saves
        }
        // The root directory already ends in a slash, and the file name must not get a second one.
        QCOMPARE(f.window->desk().exportFile(), QString("/Parlumen.csv"));
        // The export directory is the only one changed, so the call log stays in the fixture's
        // directory.
        QCOMPARE(f.window->desk().callLogFile(), f.dir.filePath("CallLog.txt"));
        QCOMPARE(ParlumenSettings::load(f.settings, "/base").exportMrg, QString());
        // Each line is written with a Windows line end, the last one too. An empty memo gives an
        // empty file and not a lone line end.
        QCOMPARE(f.read("Sales.txt"), QByteArray("Max\r\n"));
        QCOMPARE(f.read("Filter.txt"), QByteArray());
        // The open windows take over the new lists at once: one name in the sales person box and
        // no presets in the filter window.
        QCOMPARE(f.window->salesPersonBox().count(), 1);
        QCOMPARE(f.filter->presets(), QStringList());
    }

    // Closed with nothing changed, the dialog writes nothing, and a region the list does not
    // hold stays as it was.
    void defaultsClosedUnchangedKeepEverything_data() {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no region") << "ZZ"
                                   << "(not set)";
        QTest::newRow("a known region") << "GB"
                                        << "United Kingdom (GB)";
    }

    void defaultsClosedUnchangedKeepEverything() {
        QFETCH(QString, region);
        QFETCH(QString, shown);
        WindowFixture f;
        f.data->setHomeRegion(region);
        const QByteArray sales = f.read("Sales.txt");
        const QByteArray registry = f.read("registry.reg");
        const QString exportFile = f.window->desk().exportFile();
        {
            TDefaults dialog(*f.window, f.filter.get(), f.settings, f.prompts);
            dialog.show();
            QCOMPARE(dialog.homeRegion().currentText(), shown);
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QVERIFY(!dialog.isVisible());
        }
        QCOMPARE(f.data->homeRegion(), region);
        QCOMPARE(f.read("Sales.txt"), sales);
        QCOMPARE(f.read("registry.reg"), registry);
        QCOMPARE(f.window->desk().exportFile(), exportFile);
        QVERIFY(f.prompts.shown().isEmpty());
    }

    void defaultsSetTheHomeRegion() {
        WindowFixture f;
        f.data->setHomeRegion("GB");
        Table &company = f.company();
        company.insert();
        company.field("Company").setAsString("Boston Inc");
        company.field("Tel").setAsString("(617) 555-0123");
        company.post();
        QCOMPARE(company.field("TelE164").asString(), QString());
        {
            TDefaults dialog(*f.window, f.filter.get(), f.settings, f.prompts);
            QCOMPARE(dialog.homeRegion().currentText(), "United Kingdom (GB)");
            QCOMPARE(dialog.homeRegion().currentData().toString(), "GB");
            const int us = dialog.homeRegion().findData("US");
            QVERIFY(us >= 0);
            dialog.homeRegion().setCurrentIndex(us);
            dialog.accept();
        }
        QCOMPARE(f.data->homeRegion(), "US");
        company.refresh();
        QVERIFY(company.locate({"Company"}, {"Boston Inc"}));
        QCOMPARE(company.field("TelE164").asString(), "+16175550123");
        QVERIFY(f.prompts.shown().isEmpty());
    }
};

// This main creates a QApplication, without which no widget can be built.
QTEST_MAIN(TestProspectsWindow)
#include "tst_prospectswindow.moc"
