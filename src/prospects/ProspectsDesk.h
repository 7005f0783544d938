#pragma once

#include "prospects/HistoryRefreshTarget.h"
#include "prospects/ProspectSearch.h"
#include "prospects/Table.h"

#include <QDate>
#include <QEvent>
#include <QObject>
#include <optional>

class Clock;
class TDMData;
class UserPrompts;

// The prospects window's state and commands without its widgets: the search order, the search
// box's find nearest, the history refresh and its pending mark, the bookmark, the quick view
// text, and the lead operations on Company.DB and Contact.DB.
class ProspectsDesk final : public QObject, public HistoryRefreshTarget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProspectsDesk)
public:
    // The posted history refresh request (the window message 1324 of old).
    static constexpr QEvent::Type HistoryRefreshEvent = QEvent::Type(QEvent::User + 1324);

    ProspectsDesk(TDMData &data, UserPrompts &prompts, Clock &clock, QObject *parent = nullptr);
    ~ProspectsDesk() override;

    TDMData &data() const { return m_data; }
    Table &company() const;
    Table &contact() const;
    UserPrompts &prompts() const { return m_prompts; }

    // ---- search
    // Selects the order's index, moves to its first record; the window then focuses the box.
    void chooseSearchOrder(int order);
    // -1 until the user chooses one.
    int searchOrderIndex() const { return m_order; }
    SearchOrder searchOrder() const;
    // Find nearest with the text as the only key value, then the after-scroll rule. A text the
    // index's field cannot take is shown as the engine's error; the cursor stays.
    bool searchFor(const QString &text);

    // ---- history refresh
    bool historyRefreshPending() const override { return m_refreshPending; }
    void setHistoryRefreshPending(bool pending) override { m_refreshPending = pending; }
    void postHistoryRefresh() override;
    // Contact.DB limited to the current company's rows, on its latest; clears the mark.
    void historyRefresh();
    int historyRefreshCount() const { return m_refreshCount; }

    // ---- bookmark
    void setBookmark();
    void gotoBookmark();
    void releaseBookmark();
    bool hasBookmark() const { return !m_bookmark.isEmpty(); }

    // ---- quick view
    QString quickViewText() const;

    // ---- lead operations
    // Asks first; deletes the contact rows of the company, then the company.
    bool deleteCompany();
    void insertCompany();
    void cancelCompanyEdit();
    void postCompanyEdit();

    struct Range {
        QString from;
        QString to;
        qint64 count = 0;
    };
    static bool isBlankDate(const QString &text);
    // The sales person's leads between the two dates ("01/01/90" and today when blank).
    // nullopt (error shown, nothing changed) when a date cannot be read.
    std::optional<Range> setSalesPersonRange(const QString &salesPerson, const QString &from,
                                             const QString &to);
    // The sales person's leads without a next contact date; nullopt on an engine error.
    std::optional<qint64> locateUnattachedLeads(const QString &salesPerson);
    void clearLeads();
    // Every visible company's Selected mark set to False, through CheckTableAccess.
    void clearSelectedMarks();
    // CheckTableAccess, then NextContact set; the record stays in edit. False on a refusal.
    bool setCallBackDate(const QDate &date);

    // ---- export
    QString exportFile() const { return m_exportFile; }
    void setExportFile(const QString &file) { m_exportFile = file; }
    QString callLogFile() const { return m_callLogFile; }
    void setCallLogFile(const QString &file) { m_callLogFile = file; }
    // Each says what it wrote where through `told`, or shows the file error.
    bool exportCurrent();
    bool emptyExportFile();

signals:
    // What was done, for the window's status line: "Exported Acme Ltd to /home/…/Parlumen.csv
    // — 3 lines".
    void told(const QString &text);
    void historyRefreshed();
    void searchOrderChanged();

protected:
    bool event(QEvent *e) override;

private:
    // Runs an engine command; its error is shown and false returned.
    template <typename F> bool guarded(F &&f);

    TDMData &m_data;
    UserPrompts &m_prompts;
    Clock &m_clock;
    int m_order = -1;
    bool m_refreshPending = false;
    int m_refreshCount = 0;
    Table::Bookmark m_bookmark;
    QString m_exportFile;
    QString m_callLogFile;
};
