#pragma once

#include <QList>
#include <QMainWindow>

class Clock;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QToolButton;
class ProspectsDesk;
class SearchBox;
class SettingsStore;
class TCalForm;
class TDMData;
class TFilterForm;
class TableGrid;
class TableNavigator;
class UserPrompts;

// The prospects window "Database": the company grid, the current company's details, its
// contact history and remarks; the search orders, filters, ranges and lead commands. Created
// when first opened; closing only hides it. The state and rules live in ProspectsDesk.
class TProspects final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TProspects)
public:
    static constexpr int MaxLines = 10;
    static constexpr int RemarksTop = 43;
    static constexpr int RemarksHeight = 36;
    static constexpr int RemarksLargeTop = 55;

    // `databaseDirectory` holds Filter.txt and the lookup lists; `baseDirectory` is the default
    // of the export and call-log directories.
    TProspects(TDMData &data, UserPrompts &prompts, Clock &clock, const SettingsStore &settings,
               const QString &databaseDirectory, const QString &baseDirectory,
               QWidget *parent = nullptr);
    ~TProspects() override;

    ProspectsDesk &desk() const { return *m_desk; }
    TDMData &data() const { return m_data; }
    QString databaseDirectory() const { return m_databaseDirectory; }

    // The filter window the "&Filter" command shows (created by the application).
    void setFilterForm(TFilterForm *form) { m_filterForm = form; }
    TFilterForm *filterForm() const { return m_filterForm; }
    TCalForm &calendar() const { return *m_calendar; }

    // The main window calls this as it creates its line windows: the commands "Dial Line n"
    // of lines 1 .. count are shown and enabled, the others hidden and disabled.
    void setLineCount(int count);
    QAction *dialAction(int line) const; // 1 .. 10

    // Loads the four lookup lists into their boxes (window creation, general defaults).
    void reloadLookupLists();
    // Forms the export and call-log file names from the settings.
    void reloadFileNames();

    // The search order command n of the search index menu (0 .. 9).
    void chooseSearchOrder(int order);
    void toggleQuickView();
    bool isQuickViewShown() const;
    QString quickViewText() const;
    bool isRemarksEnlarged() const;
    void enlargeRemarks();
    void restoreRemarks();

    // The named controls, for the windows that work with this one and for tests.
    SearchBox &searchBox() const { return *m_searchBox; }
    TableGrid &companyGrid() const { return *m_companyGrid; }
    TableGrid &contactGrid() const { return *m_contactGrid; }
    QPlainTextEdit &remarksBox() const { return *m_remarks; }
    QLabel &countLabel() const { return *m_countLabel; }
    // The filter in force, in the status bar; empty when none is.
    QLabel &filterLabel() const { return *m_filterLabel; }
    QComboBox &salesPersonBox() const { return *m_searchSalesPerson; }
    QLineEdit &fromBox() const { return *m_fromDate; }
    QLineEdit &toBox() const { return *m_toDate; }
    QComboBox &lookupBox(const QString &field) const; // SalesPerson, Source, ExistingProduct,
                                                      // Category of the detail strip
    QLineEdit &nextContactBox() const { return *m_nextContact; }

    // Commands of the menus.
    void deleteCompany();
    void applySalesPersonRange();
    void locateUnattachedLeads();
    void clearLeads();
    void clearSelectedMarks();
    void showCalendar();
    void openImport();
    void openGeneralDefaults();
    void showFilter();

    // The current history row, when a call left it: its file is opened (historyFileOpened), or
    // the user is told that the file is gone. False when nothing was opened.
    bool openHistoryFile();

signals:
    // A history row's file to play (a message or recording) or show (a fax): `kind` is a
    // CallHistory::Kind.
    void historyFileOpened(int kind, const QString &file);
    // "Dial Line n": the main window makes line n current and that line window dials.
    void dialRequested(int line);
    // Commands whose dialogs live elsewhere.
    void reportsRequested();
    void mailingLabelsRequested();
    void filterRequested();
    void helpRequested(int topic);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void buildMenus();
    void buildToolBar();
    void showFilterInForce();
    QWidget *buildSearchStrip();
    QWidget *buildDetailStrip();
    void placeOverlays();
    void handleCalendarDate(const QDate &date);
    bool handleKey(QKeyEvent *k);

    TDMData &m_data;
    UserPrompts &m_prompts;
    const SettingsStore &m_settings;
    QString m_databaseDirectory;
    QString m_baseDirectory;
    ProspectsDesk *m_desk;
    TFilterForm *m_filterForm = nullptr;
    TCalForm *m_calendar;

    SearchBox *m_searchBox = nullptr;
    QLabel *m_countLabel = nullptr;
    QLabel *m_filterLabel = nullptr;
    QComboBox *m_searchSalesPerson = nullptr;
    QLineEdit *m_fromDate = nullptr;
    QLineEdit *m_toDate = nullptr;
    TableGrid *m_companyGrid = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_detail = nullptr;
    TableGrid *m_contactGrid = nullptr;
    QPlainTextEdit *m_remarks = nullptr;
    QPlainTextEdit *m_quickView = nullptr;
    QToolButton *m_quickViewButton = nullptr;
    QLineEdit *m_nextContact = nullptr;
    QComboBox *m_salesPerson = nullptr;
    QComboBox *m_source = nullptr;
    QComboBox *m_product = nullptr;
    QComboBox *m_category = nullptr;
    TableNavigator *m_companyNavigator = nullptr;
    QList<QAction *> m_dialActions;
    bool m_remarksEnlarged = false;
};
