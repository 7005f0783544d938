#include "prospects/ui/TProspects.h"

#include "common/UserPrompts.h"
#include "config/ParlumenSettings.h"
#include "config/SettingsError.h"
#include "config/SettingsNames.h"
#include "prospects/CallHistory.h"
#include "prospects/EngineError.h"
#include "prospects/LookupLists.h"
#include "prospects/ProspectsDesk.h"
#include "prospects/TDMData.h"
#include "prospects/ui/FieldLink.h"
#include "prospects/ui/GridModel.h"
#include "prospects/ui/SearchBox.h"
#include "prospects/ui/TCalForm.h"
#include "prospects/ui/TDefaults.h"
#include "prospects/ui/TFilterForm.h"
#include "prospects/ui/TImportForm.h"
#include "prospects/ui/TableGrid.h"
#include "prospects/ui/TableNavigator.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Handlers for waiting events run inside this call and may come back into the window, so callers
// make their own changes first.
void letPendingMessagesRun() {
    QCoreApplication::processEvents();
}

// Field names for the company grid, in column order.
const QStringList CompanyColumns{"Tel",          "Company",    "Address1", "Address2",  "City",
                                 "County",       "PostalCode", "Country",  "Fax",       "Email",
                                 "MailShotType", "LastMailed", "Selected", "QueCaller", "PIN"};

// Wide enough for `sample` in the box's own font, with the frame and text margins: the sizes
// hold at any desktop font.
int widthFor(const QWidget &box, const QString &sample) {
    return box.fontMetrics().horizontalAdvance(sample) + 14;
}

// The mask stays in the box, but text() leaves its blanks out: an untouched box reads "//", not an
// empty string. Code that tests for a missing date has to allow for that.
QLineEdit *dateBox(QWidget *parent, const QString &hint) {
    auto *box = new QLineEdit(parent);
    // Two digits each, the first of day and month optional.
    box->setInputMask(QStringLiteral("09/09/99;_"));
    box->setToolTip(hint);
    box->setFixedWidth(widthFor(*box, QStringLiteral("00/00/00")));
    return box;
}

} // namespace

TProspects::TProspects(TDMData &data, UserPrompts &prompts, Clock &clock,
                       const SettingsStore &settings, const QString &databaseDirectory,
                       const QString &baseDirectory, QWidget *parent)
    : QMainWindow(parent)
    , m_data(data)
    , m_prompts(prompts)
    , m_settings(settings)
    , m_databaseDirectory(databaseDirectory)
    , m_baseDirectory(baseDirectory)
    , m_desk(new ProspectsDesk(data, prompts, clock, this))
    , m_calendar(new TCalForm()) {
    setWindowTitle(QStringLiteral("Database"));
    Table &company = data.TblData();
    Table &contact = data.TblContact();

    buildToolBar();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSearchStrip());

    m_companyGrid = new TableGrid(company, CompanyColumns, prompts, central);
    m_companyGrid->setToolTip(QStringLiteral("Shortcut F2"));
    m_companyGrid->setEditableWhenFocused(true);
    // A company goes with its contact history, however it is deleted.
    m_companyGrid->setDeleteHandler([this] { deleteCompany(); });
    m_companyGrid->setObjectName(QStringLiteral("DBGrid1"));
    m_companyGrid->setAccessibleName(tr("Companies"));

    auto *lower = new QWidget(central);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    m_detail = buildDetailStrip();
    lowerLayout->addWidget(m_detail);
    m_contactGrid = new TableGrid(contact, {"ContactDate", "Remarks"}, prompts, lower);
    m_contactGrid->gridModel().setColumnTitle(0, QStringLiteral("Date"));
    m_contactGrid->setToolTip(QStringLiteral("Shortcut F3"));
    m_contactGrid->setObjectName(QStringLiteral("DBGrid2"));
    m_contactGrid->setAccessibleName(tr("Contact history"));
    m_contactGrid->setColumnWidth(0, 78);
    m_contactGrid->horizontalHeader()->setStretchLastSection(true);
    lowerLayout->addWidget(m_contactGrid, 1);
    // A row a call left plays its message or shows its fax; the double-click's edit of a row
    // typed by hand stays as it was.
    connect(m_contactGrid, &QAbstractItemView::doubleClicked, this,
            [this] { QTimer::singleShot(0, this, &TProspects::openHistoryFile); });

    m_splitter = new QSplitter(Qt::Vertical, central);
    m_splitter->addWidget(m_companyGrid);
    m_splitter->addWidget(lower);
    m_splitter->setHandleWidth(1);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: red; }"));
    m_splitter->setSizes({168, 200});
    // Both grids take their share of a larger window.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);
    setCentralWidget(central);

    m_remarks = new QPlainTextEdit(central);
    m_remarks->setObjectName(QStringLiteral("Remarks"));
    m_remarks->setAccessibleName(tr("Remarks"));
    m_remarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_remarks->setTabChangesFocus(false);
    m_remarks->installEventFilter(this);
    m_remarks->viewport()->installEventFilter(this);
    new FieldLink(company, QStringLiteral("Remarks"), m_remarks, prompts, this);

    m_quickView = new QPlainTextEdit(central);
    m_quickView->setObjectName(QStringLiteral("QuickView"));
    m_quickView->setReadOnly(true);
    m_quickView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_quickView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_quickView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_quickView->resize(259, 159);
    m_quickView->hide();
    m_quickView->viewport()->installEventFilter(this);
    m_companyGrid->viewport()->installEventFilter(this);
    // Their sizes are known only once the layout has run.
    m_detail->installEventFilter(this);

    connect(m_splitter, &QSplitter::splitterMoved, this, &TProspects::restoreRemarks);
    connect(m_desk, &ProspectsDesk::historyRefreshed, this, [this] {
        if (m_quickView->isVisible())
            m_quickView->hide();
    });

    buildMenus();
    connect(m_calendar, &TCalForm::dateChosen, this, &TProspects::handleCalendarDate);

    // Window creation: lists, then the two file names.
    reloadLookupLists();
    reloadFileNames();

    resize(632, 394 + menuBar()->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The window sees each key before its controls.
    qApp->installEventFilter(this);
    letPendingMessagesRun();
}

void TProspects::showFilterInForce() {
    const Table &company = m_data.TblData();
    const QString text = company.isFiltered() && !company.filter().isEmpty()
                             ? tr("Filtered: %1").arg(company.filter())
                             : QString();
    m_filterLabel->setText(text);
    m_filterLabel->setToolTip(text);
}

// Taking the application-wide filter away first keeps the calendar's teardown from passing through
// eventFilter.
TProspects::~TProspects() {
    qApp->removeEventFilter(this);
    delete m_calendar;
}

// ---------------------------------------------------------------------------------- layout

void TProspects::buildToolBar() {
    QToolBar *bar = addToolBar(QStringLiteral("Tools"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const QList<SearchOrder> &orders = ProspectSearch::orders();
    for (int i = 0; i < orders.size(); ++i) {
        // An order without tool text gets no button but is still in the Search Index menu. The
        // index goes on counting it, so buttons and menu pass the same numbers: if the second of
        // three orders has no text, the buttons pass 0 and 2.
        if (orders[i].toolText.isEmpty())
            continue;
        QAction *a = bar->addAction(orders[i].toolText);
        a->setToolTip(orders[i].toolHint);
        // A tool bar button shows its access key but does not register it: the action does.
        a->setShortcut(QKeySequence::mnemonic(orders[i].toolText));
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, i] { chooseSearchOrder(i); });
    }
    bar->addSeparator();
    QAction *filter = bar->addAction(QStringLiteral("Filter"));
    filter->setToolTip(QStringLiteral("Apply Filter to Data"));
    connect(filter, &QAction::triggered, this, &TProspects::showFilter);
    QAction *clear = bar->addAction(QStringLiteral("Clear"));
    clear->setToolTip(QStringLiteral("Clear Sales Leads Selection Criteria"));
    connect(clear, &QAction::triggered, this, &TProspects::clearLeads);
    QAction *quick = bar->addAction(QStringLiteral("Quick view"));
    quick->setToolTip(QStringLiteral("Show/Hide Quick View Address - F9"));
    connect(quick, &QAction::triggered, this, &TProspects::toggleQuickView);
    m_quickViewButton = qobject_cast<QToolButton *>(bar->widgetForAction(quick));
    bar->addSeparator();
    // Delete is left out of this set. The separate Delete action below calls deleteCompany, the
    // same path that the grid and the Edit menu take.
    m_companyNavigator =
        new TableNavigator(m_data.TblData(), m_prompts,
                           TableNavigator::First | TableNavigator::Last | TableNavigator::Insert |
                               TableNavigator::Edit | TableNavigator::Post |
                               TableNavigator::Cancel | TableNavigator::Refresh,
                           bar);
    bar->addWidget(m_companyNavigator);
    QAction *del = bar->addAction(QStringLiteral("Delete"));
    del->setToolTip(QStringLiteral("Delete Customer record"));
    connect(del, &QAction::triggered, this, &TProspects::deleteCompany);
}

QWidget *TProspects::buildSearchStrip() {
    auto *strip = new QWidget(this);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    auto *find = new QLabel(QStringLiteral("&Find"), strip);
    m_searchBox = new SearchBox(m_data.TblData(), strip);
    m_searchBox->setToolTip(QStringLiteral("Select Index, then Enter Search Text"));
    m_searchBox->setMinimumWidth(150);
    find->setBuddy(m_searchBox);
    connect(m_searchBox, &SearchBox::textChosen, this,
            [this](const QString &text) { m_desk->searchFor(text); });
    row->addWidget(find);
    row->addWidget(m_searchBox, 1);

    auto *leads = new QVBoxLayout();
    leads->setSpacing(0);
    leads->addWidget(new QLabel(QStringLiteral("Leads Only"), strip));
    m_countLabel = new QLabel(strip);
    m_countLabel->setObjectName(QStringLiteral("LeadCount"));
    leads->addWidget(m_countLabel);
    row->addLayout(leads);

    auto *person = new QLabel(QStringLiteral("Sales Person"), strip);
    m_searchSalesPerson = new QComboBox(strip);
    m_searchSalesPerson->setEditable(true);
    m_searchSalesPerson->setInsertPolicy(QComboBox::NoInsert);
    m_searchSalesPerson->setToolTip(QStringLiteral("Enter Sales Person"));
    m_searchSalesPerson->addItems(LookupLists::sampleSalesPersons());
    m_searchSalesPerson->setCurrentIndex(-1);
    m_searchSalesPerson->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_searchSalesPerson->setMinimumContentsLength(8);
    connect(m_searchSalesPerson, &QComboBox::textActivated, this,
            &TProspects::applySalesPersonRange);
    person->setBuddy(m_searchSalesPerson);
    row->addWidget(person);
    row->addWidget(m_searchSalesPerson);

    m_fromDate = dateBox(strip, QStringLiteral("Enter date limits"));
    m_toDate = dateBox(strip, QStringLiteral("Enter date limits"));
    m_fromDate->setAccessibleName(tr("Next contact from"));
    m_toDate->setAccessibleName(tr("Next contact to"));
    connect(m_fromDate, &QLineEdit::editingFinished, this, &TProspects::applySalesPersonRange);
    connect(m_toDate, &QLineEdit::editingFinished, this, &TProspects::applySalesPersonRange);
    row->addWidget(new QLabel(QStringLiteral("From"), strip));
    row->addWidget(m_fromDate);
    row->addWidget(new QLabel(QStringLiteral("To"), strip));
    row->addWidget(m_toDate);
    return strip;
}

QWidget *TProspects::buildDetailStrip() {
    Table &company = m_data.TblData();
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("DetailStrip"));
    auto *grid = new QGridLayout(strip);
    grid->setContentsMargins(2, 1, 2, 1);
    grid->setHorizontalSpacing(2);
    QFont small = strip->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    strip->setFont(small);
    grid->setVerticalSpacing(1);
    auto line = [&](const QString &field, const QString &hint, const QString &sample) {
        auto *e = new QLineEdit(strip);
        e->setToolTip(hint);
        e->setAccessibleName(hint);
        e->setObjectName(field);
        if (!sample.isEmpty())
            e->setFixedWidth(widthFor(*e, sample));
        new FieldLink(company, field, e, m_prompts, this);
        return e;
    };
    auto combo = [&](const QString &field, const QString &hint) {
        auto *c = new QComboBox(strip);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setToolTip(hint);
        c->setObjectName(field);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(5);
        new FieldLink(company, field, c, m_prompts, this);
        return c;
    };
    auto check = [&](const QString &text, const QString &field) {
        auto *c = new QCheckBox(text, strip);
        new FieldLink(company, field, c, m_prompts, this);
        return c;
    };
    auto label = [&](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, strip);
        l->setBuddy(buddy);
        return l;
    };

    QLineEdit *title = line("Title", "Mr/Mrs/Ms/Miss/etc", "Miss");
    QLineEdit *first = line("FirstName", "First Name", "Jonathan");
    QLineEdit *last = line("Contact", "Last Name", "Richardson");
    m_source = combo("Source", "Source of enquiry");
    QCheckBox *looking = check("Lookin&g?", "ActivelyLooking");
    auto *timescale = new QComboBox(strip);
    timescale->setEditable(true);
    timescale->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    timescale->setMinimumContentsLength(3);
    timescale->addItems(
        {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"});
    new FieldLink(company, "Timescale", timescale, m_prompts, this);
    m_product = combo("ExistingProduct", "");
    // Room for a product's name, not only its first letters.
    m_product->setMinimumContentsLength(10);
    QLineEdit *odds = line("OrderOdds", "percentage odds of order being placed", "100");
    QLineEdit *value = line("Value", "value of order", "9999999.99");
    m_salesPerson = combo("SalesPerson", "");
    m_nextContact = line("NextContact", "Next contact date. Doulbe click for calendar", "00/00/00");
    m_nextContact->installEventFilter(this);
    QCheckBox *client = check("Client", "ExistingCustomer");
    m_category = combo("Category", "");

    int c = 0;
    grid->addWidget(label("Cont&act", title), 0, c++);
    grid->addWidget(title, 0, c++);
    grid->addWidget(first, 0, c++);
    grid->addWidget(last, 0, c++);
    grid->addWidget(label("Source", m_source), 0, c++);
    grid->addWidget(m_source, 0, c++);
    grid->addWidget(looking, 0, c++);
    grid->addWidget(label("T/Scale", timescale), 0, c++);
    grid->addWidget(timescale, 0, c++);
    grid->addWidget(label("Exst. Prod", m_product), 0, c++);
    grid->addWidget(m_product, 0, c++);
    c = 0;
    grid->addWidget(label("O&dds", odds), 1, c++);
    grid->addWidget(odds, 1, c++);
    grid->addWidget(label("&Value", value), 1, c++);
    grid->addWidget(value, 1, c++);
    grid->addWidget(label("SalesPerson", m_salesPerson), 1, c++);
    grid->addWidget(m_salesPerson, 1, c++);
    grid->addWidget(label("Next", m_nextContact), 1, c++);
    grid->addWidget(m_nextContact, 1, c++);
    grid->addWidget(client, 1, c++);
    grid->addWidget(label("Category", m_category), 1, c++);
    grid->addWidget(m_category, 1, c++);
    // The remarks box lies over the third row; the contact navigator sits at its right.
    auto *contactNav =
        new TableNavigator(m_data.TblContact(), m_prompts,
                           TableNavigator::Insert | TableNavigator::Delete | TableNavigator::Post |
                               TableNavigator::Cancel | TableNavigator::Refresh,
                           strip);
    grid->addWidget(contactNav, 2, 0, 1, -1, Qt::AlignRight | Qt::AlignVCenter);
    grid->setRowMinimumHeight(2, RemarksHeight + 2);
    // Two rows of boxes above the remarks box, which lies 43 pixels below the strip's top.
    for (QWidget *w : strip->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w != contactNav)
            w->setFixedHeight(20);
    }
    grid->setColumnStretch(10, 1);
    return strip;
}

void TProspects::buildMenus() {
    QMenuBar *bar = menuBar();
    // "E&xport" keeps the X: Exit hides the window with Ctrl+W, as Escape and the close box do.
    QAction *exit = bar->addAction(QStringLiteral("Exit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *search = bar->addMenu(QStringLiteral("&Search Index"));
    const QList<SearchOrder> &orders = ProspectSearch::orders();
    for (int i = 0; i < orders.size(); ++i)
        connect(search->addAction(orders[i].menuText), &QAction::triggered, this,
                [this, i] { chooseSearchOrder(i); });

    QMenu *bookmark = bar->addMenu(QStringLiteral("&Bookmark"));
    connect(bookmark->addAction(QStringLiteral("&Set BookMark")), &QAction::triggered, m_desk,
            &ProspectsDesk::setBookmark);
    connect(bookmark->addAction(QStringLiteral("&Get Bookmark")), &QAction::triggered, m_desk,
            &ProspectsDesk::gotoBookmark);

    QMenu *dial = bar->addMenu(QStringLiteral("Dial"));
    dial->setToolTip(QStringLiteral("Use F4 to dial selected telephone number"));
    dial->setToolTipsVisible(true);
    for (int n = 1; n <= MaxLines; ++n) {
        const QString text =
            n < 10 ? QStringLiteral("Dial Line &%1").arg(n) : QStringLiteral("Dial Line 1&0");
        QAction *a = dial->addAction(text);
        a->setShortcut(QKeySequence(Qt::Key_F1 + (n - 1)));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setVisible(false);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, n] { emit dialRequested(n); });
        m_dialActions.append(a);
    }

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    connect(edit->addAction(QStringLiteral("&Insert Company")), &QAction::triggered, m_desk,
            &ProspectsDesk::insertCompany);
    connect(edit->addAction(QStringLiteral("&Delete Company")), &QAction::triggered, this,
            &TProspects::deleteCompany);
    connect(edit->addAction(QStringLiteral("&Cancel Company Edit")), &QAction::triggered, m_desk,
            &ProspectsDesk::cancelCompanyEdit);
    connect(edit->addAction(QStringLiteral("&Post Company Edit")), &QAction::triggered, m_desk,
            &ProspectsDesk::postCompanyEdit);
    edit->addSeparator();
    QAction *filter = edit->addAction(QStringLiteral("&Filter"));
    filter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(filter, &QAction::triggered, this, &TProspects::showFilter);
    QAction *leads = edit->addAction(QStringLiteral("Clear &Leads"));
    leads->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(leads, &QAction::triggered, this, &TProspects::clearLeads);

    QAction *exportAction = bar->addAction(QStringLiteral("E&xport"));
    exportAction->setToolTip(QStringLiteral("Export selected contact and Address to text file"));
    connect(exportAction, &QAction::triggered, m_desk, &ProspectsDesk::exportCurrent);
    connect(m_desk, &ProspectsDesk::told, this,
            [this](const QString &text) { statusBar()->showMessage(text); });
    // The title says only that a filter holds; the status bar says which.
    m_filterLabel = new QLabel(this);
    m_filterLabel->setObjectName(QStringLiteral("LblFilter"));
    statusBar()->addPermanentWidget(m_filterLabel);
    connect(&m_data.TblData(), &Table::dataChanged, this, &TProspects::showFilterInForce);
    showFilterInForce();

    QAction *report = bar->addAction(QStringLiteral("&Report"));
    report->setToolTip(QStringLiteral("Print or view Report"));
    connect(report, &QAction::triggered, this, &TProspects::reportsRequested);

    QMenu *maintenance = bar->addMenu(QStringLiteral("&Maintenance"));
    maintenance->setToolTipsVisible(true);
    QAction *defaults = maintenance->addAction(QStringLiteral("&General Defaults"));
    defaults->setToolTip(QStringLiteral("Set default values for system"));
    connect(defaults, &QAction::triggered, this, &TProspects::openGeneralDefaults);
    connect(maintenance->addAction(QStringLiteral("&Mailing Labels")), &QAction::triggered, this,
            &TProspects::mailingLabelsRequested);
    QAction *unattached = maintenance->addAction(QStringLiteral("&Locate Unattached Leads"));
    unattached->setToolTip(QStringLiteral("Find records with Sales persons and no contact date"));
    connect(unattached, &QAction::triggered, this, &TProspects::locateUnattachedLeads);
    QAction *empty = maintenance->addAction(QStringLiteral("Empty E&xport File"));
    empty->setToolTip(QStringLiteral("Clear contents of export file"));
    connect(empty, &QAction::triggered, m_desk, &ProspectsDesk::emptyExportFile);
    connect(maintenance->addAction(QStringLiteral("Set all SELECTED field values to False")),
            &QAction::triggered, this, &TProspects::clearSelectedMarks);

    connect(bar->addAction(QStringLiteral("&Import")), &QAction::triggered, this,
            &TProspects::openImport);
    connect(bar->addAction(QStringLiteral("&Help")), &QAction::triggered, this,
            [this] { emit helpRequested(0); });
}

// Places both floating boxes in the central widget's coordinates. It may be called at any time and
// does nothing until the central widget and the strip exist.
void TProspects::placeOverlays() {
    QWidget *central = centralWidget();
    if (!central || !m_detail)
        return;
    // The strip lies deeper in the widget tree than the floating boxes, so its own position cannot
    // be used for them and has to be mapped to their parent.
    const QRect detail(m_detail->mapTo(central, QPoint(0, 0)), m_detail->size());
    // 100 pixels at the right stay free for the contact navigator: a strip 632 wide gives a box of
    // 532. Below 150 the box stays at 50.
    const int width = qMax(detail.width() - 100, 50);
    if (m_remarksEnlarged) {
        // RemarksLargeTop counts from the top of the whole window, menu and tool bar included.
        // After mapping it can be negative, and 0 then keeps the box from starting above the
        // central widget.
        const int top = qMax(central->mapFrom(this, QPoint(0, RemarksLargeTop)).y(), 0);
        m_remarks->setGeometry(detail.x(), top, width,
                               m_companyGrid->height() + m_detail->height());
    } else {
        m_remarks->setGeometry(detail.x(), detail.y() + RemarksTop, width, RemarksHeight);
    }
    // The splitter is a sibling of this box and covers the same area, so the box must be on top to
    // be seen and clicked.
    m_remarks->raise();
    const QPoint grid = m_companyGrid->mapTo(central, QPoint(0, 0));
    m_quickView->move(grid + QPoint(16, 22));
    m_quickView->raise();
}

// -------------------------------------------------------------------------------- commands

void TProspects::chooseSearchOrder(int order) {
    m_desk->chooseSearchOrder(order);
    // The last search's text belongs to the old order; typing on into it would search for both.
    m_searchBox->clear();
    // Read back after the desk has changed orders, so the field shown is that of the new order.
    m_searchBox->setShownField(m_desk->searchOrder().shownField);
    m_searchBox->setFocus();
    letPendingMessagesRun();
}

void TProspects::setLineCount(int count) {
    for (int n = 1; n <= MaxLines; ++n) {
        QAction *a = m_dialActions[n - 1];
        a->setVisible(n <= count);
        a->setEnabled(n <= count);
    }
}

// Lines count from 1. A number outside 1 to MaxLines gives null, which the caller must test for.
QAction *TProspects::dialAction(int line) const {
    return line >= 1 && line <= MaxLines ? m_dialActions[line - 1] : nullptr;
}

bool TProspects::isQuickViewShown() const {
    return m_quickView->isVisible();
}

QString TProspects::quickViewText() const {
    return m_quickView->toPlainText();
}

void TProspects::toggleQuickView() {
    if (m_quickView->isVisible()) {
        m_quickView->hide();
        return;
    }
    // The old text goes before the box is shown, so the last company's address does not appear
    // again. The new text is asked for once per showing and is not followed up while the box is
    // open.
    m_quickView->clear();
    placeOverlays();
    m_quickView->show();
    m_quickView->setPlainText(m_desk->quickViewText());
}

bool TProspects::isRemarksEnlarged() const {
    return m_remarksEnlarged;
}

// Stays in force until restoreRemarks runs or the window is resized.
void TProspects::enlargeRemarks() {
    m_remarksEnlarged = true;
    placeOverlays();
    m_remarks->setFocus();
}

void TProspects::restoreRemarks() {
    m_remarksEnlarged = false;
    placeOverlays();
}

// A name that is none of the three tested gives the sales person box, so a misspelt field is not
// reported.
QComboBox &TProspects::lookupBox(const QString &field) const {
    if (field == QLatin1String("Source"))
        return *m_source;
    if (field == QLatin1String("ExistingProduct"))
        return *m_product;
    if (field == QLatin1String("Category"))
        return *m_category;
    return *m_salesPerson;
}

void TProspects::reloadLookupLists() {
    // Reads one list file into one or more boxes. If a file cannot be read its boxes keep their
    // entries, and the other files are still loaded.
    auto load = [&](const char *file, QList<QComboBox *> boxes, bool sorted) {
        const std::optional<QStringList> entries =
            LookupLists::read(LookupLists::pathIn(m_databaseDirectory, file), m_prompts);
        if (!entries)
            return;
        QStringList list = *entries;
        for (QComboBox *box : boxes) {
            // clear() also empties the edit line, so the text is saved first. The box is editable,
            // so setCurrentText can put back a value that the new list no longer has.
            const QString text = box->currentText();
            QStringList items = list;
            // Both sales person boxes come from the same file, but only the one in the detail
            // strip is sorted; the search box keeps the file's order.
            if (sorted && box == m_salesPerson)
                items.sort(Qt::CaseInsensitive);
            box->clear();
            box->addItems(items);
            box->setCurrentText(text);
        }
    };
    load(LookupLists::SalesFile, {m_searchSalesPerson, m_salesPerson}, true);
    load(LookupLists::SourceFile, {m_source}, false);
    load(LookupLists::ProductsFile, {m_product}, false);
    load(LookupLists::CategoryFile, {m_category}, false);
}

void TProspects::reloadFileNames() {
    try {
        // If loading throws, the desk is left with the file names it had and the user sees the
        // error.
        const ParlumenSettings s = ParlumenSettings::load(m_settings, m_baseDirectory);
        m_desk->setExportFile(s.exportFile());
        m_desk->setCallLogFile(s.callLogFile());
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromLocal8Bit(e.what()));
    }
    letPendingMessagesRun();
}

void TProspects::deleteCompany() {
    m_desk->deleteCompany();
}

void TProspects::applySalesPersonRange() {
    const std::optional<ProspectsDesk::Range> r = m_desk->setSalesPersonRange(
        m_searchSalesPerson->currentText(), m_fromDate->text(), m_toDate->text());
    // Without a result the dates and the count stay as they were.
    if (!r)
        return;
    // The desk may hand back a date in another form than was typed. setText clears the selection
    // and moves the cursor to the end, so it is called only for a real difference.
    if (m_fromDate->text() != r->from)
        m_fromDate->setText(r->from);
    if (m_toDate->text() != r->to)
        m_toDate->setText(r->to);
    m_countLabel->setText(QString::number(r->count));
}

void TProspects::locateUnattachedLeads() {
    // Takes the sales person from the search strip but not its dates. Without a result the old
    // count stays.
    if (const std::optional<qint64> n =
            m_desk->locateUnattachedLeads(m_searchSalesPerson->currentText()))
        m_countLabel->setText(QString::number(*n));
}

void TProspects::clearLeads() {
    m_desk->clearLeads();
    // Only the count is emptied here; the sales person and the dates stay in their boxes.
    m_countLabel->clear();
}

void TProspects::clearSelectedMarks() {
    m_desk->clearSelectedMarks();
}

void TProspects::showCalendar() {
    // A calendar that is already open keeps its place and the date picked in it, and only comes to
    // the front.
    if (!m_calendar->isVisible()) {
        const QDate next = m_data.TblData().field("NextContact").asDate();
        // A record without a valid next contact date leaves the calendar on the date selected
        // before.
        if (next.isValid())
            m_calendar->calendar().setSelectedDate(next);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_calendar->move(screen->availableGeometry().center() - m_calendar->rect().center());
    }
    m_calendar->show();
    m_calendar->raise();
}

void TProspects::handleCalendarDate(const QDate &date) {
    // Stays false when setCallBackDate throws, as the assignment is then never made. So a refused
    // date leaves the calendar open for another choice, while an accepted date or a reported error
    // closes it.
    bool refused = false;
    try {
        refused = !m_desk->setCallBackDate(date);
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromLocal8Bit(e.what()));
    }
    if (!refused)
        m_calendar->hide();
}

void TProspects::showFilter() {
    // Sent before the form is tested, so a directly connected receiver has run by then. With no
    // form set, the signal is all that happens.
    emit filterRequested();
    if (m_filterForm) {
        m_filterForm->show();
        m_filterForm->raise();
        m_filterForm->activateWindow();
    }
}

void TProspects::openImport() {
    QString codePage = QString::fromLatin1(CsvEncoding::DefaultCodePage);
    try {
        // If the read throws, the assignment does not happen and codePage still holds the default.
        codePage = m_settings.readText(TopKey::Quillmere, SettingsNames::ParlumenKey,
                                       SettingsNames::ImportCodePage, codePage);
    } catch (const SettingsError &) {
        // A value of another type: the import still reads its files, in the default.
    }
    TImportForm dialog(m_data.TblData(), m_prompts, this, codePage);
    // The desk belongs to this window and the dialog ends with this method, so the target outlives
    // the import that uses it.
    dialog.setRefreshTarget(m_desk);
    connect(&dialog, &TImportForm::helpRequested, this, &TProspects::helpRequested);
    dialog.exec();
    letPendingMessagesRun();
}

void TProspects::openGeneralDefaults() {
    TDefaults dialog(*this, m_filterForm, m_settings, m_prompts, this);
    connect(&dialog, &TDefaults::helpRequested, this, &TProspects::helpRequested);
    dialog.exec();
    letPendingMessagesRun();
}

// ------------------------------------------------------------------------ keys and events

bool TProspects::handleKey(QKeyEvent *k) {
    // Other modifier bits, such as the one for the numeric keypad, are dropped so that they cannot
    // spoil the comparison with Ctrl alone.
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                         Qt::AltModifier | Qt::MetaModifier);
    const bool ctrlOnly = mods == Qt::ControlModifier;
    switch (k->key()) {
    case Qt::Key_I:
        if (!ctrlOnly)
            return false;
        enlargeRemarks();
        break;
    case Qt::Key_O:
        if (!ctrlOnly)
            return false;
        restoreRemarks();
        break;
    // F11 and F12 move the focus whatever modifiers are held, unlike the Ctrl keys here.
    case Qt::Key_F11:
        m_companyGrid->setFocus();
        break;
    case Qt::Key_F12:
        m_contactGrid->setFocus();
        break;
    case Qt::Key_F1:
        // Plain F1 goes on to the first dial command.
        if (!ctrlOnly)
            return false;
        toggleQuickView();
        break;
    default:
        return false;
    }
    letPendingMessagesRun();
    return true;
}

// Objects with their own filter come through here twice, first by way of the application.
// Returning true the first time stops the second, so one double-click toggles once. A resize of
// the strip returns false and places the boxes twice, with the same result.
bool TProspects::eventFilter(QObject *watched, QEvent *e) {
    const QEvent::Type type = e->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Dialogs and the calendar are windows of their own, so their keys pass through untouched.
        if (w && w->window() == this) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (type == QEvent::ShortcutOverride) {
                // Keep Ctrl+F1 from the F1 dial command and the keys from the controls.
                const int key = k->key();
                const bool ours = key == Qt::Key_F11 || key == Qt::Key_F12 ||
                                  (k->modifiers() == Qt::ControlModifier &&
                                   (key == Qt::Key_I || key == Qt::Key_O || key == Qt::Key_F1));
                if (ours) {
                    // Accepting the override tells Qt not to run a shortcut for this key. It then
                    // arrives as an ordinary key press, which handleKey acts on. The keys tested
                    // here must therefore match those in handleKey.
                    e->accept();
                    return true;
                }
                return false;
            }
            if (handleKey(k))
                return true;
        }
        return false;
    }
    // There is no return here, since the strip still has to handle its own move or resize.
    if ((type == QEvent::Resize || type == QEvent::Move) && watched == m_detail)
        placeOverlays();
    if (type == QEvent::MouseButtonDblClick) {
        // The double-click is used up, so it does not also select a word in the remarks.
        if (watched == m_remarks->viewport() || watched == m_remarks) {
            if (m_remarksEnlarged)
                restoreRemarks();
            else
                enlargeRemarks();
            return true;
        }
        // A double-click on the open quick view closes it again. The company grid never gets its
        // double-click, so it cannot start an edit that way.
        if (watched == m_companyGrid->viewport() || watched == m_quickView->viewport()) {
            toggleQuickView();
            return true;
        }
        if (watched == m_nextContact) {
            showCalendar();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TProspects::closeEvent(QCloseEvent *e) {
    // Only hidden: searches, ranges and filters stay for the next showing.
    hide();
    // An accepted event would let Qt go on and close the window.
    e->ignore();
}

void TProspects::resizeEvent(QResizeEvent *e) {
    QMainWindow::resizeEvent(e);
    // The enlarged box is sized from the grid and strip heights of the old window, so a resize
    // goes back to the small box.
    m_remarksEnlarged = false;
    placeOverlays();
}

void TProspects::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    // The layout may have run only now, so positions worked out while the window was hidden are
    // replaced.
    placeOverlays();
}

// True only if the signal was sent. A row that rowOf does not recognise ends quietly with false,
// while a row whose file is missing ends with a message.
bool TProspects::openHistoryFile() {
    const std::optional<CallHistory::Row> row = CallHistory::rowOf(m_data.TblContact());
    if (!row)
        return false;
    // The file is looked for again at the moment of opening, since it may have been deleted after
    // the row was written.
    if (row->gone || !QFileInfo::exists(row->file)) {
        m_prompts.information(QStringLiteral("The file %1 is no longer there.").arg(row->file));
        return false;
    }
    emit historyFileOpened(int(row->kind), row->file);
    return true;
}
