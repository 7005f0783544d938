#pragma once

#include "line/OfficeHours.h"
#include "line/ProspectsAccess.h"
#include "prospects/Database.h"

#include <functional>
#include <map>
#include <memory>

class CallerLookupWorker;
class Table;
class TDMData;

// The data module as the lines see it: the office hours in Time.db and Date.db, and the
// prospects table Company.DB for the PIN check and the caller lookup. The lookups run on a
// table of their own over the same database, so the prospects window's table stays where the
// user left it until it is asked to show what they found.
class DataModuleLineAccess final : public OfficeCalendar, public ProspectsAccess {
public:
    // setBookmark: the prospects window's "set bookmark to the current record"; may be empty
    // while there is no prospects window.
    explicit DataModuleLineAccess(TDMData &data, std::function<void()> setBookmark = {});
    ~DataModuleLineAccess() override;

    bool isClosedDate(const QDate &date) override;
    std::optional<DayTimes> dayTimes(int weekday) override;

    std::optional<Caller> findByTelephone(const QString &digits) override;
    InternationalMatch findByInternational(const QString &number) override;
    std::optional<Caller> findByPin(const QString &pin) override;
    std::optional<Nearest> nearestByTelephone(const QString &digits) override;
    void setBookmarkToCurrent() override;
    void showProspect(qint64 row) override;
    bool lastLookupTimedOut() const override { return m_timedOut; }

    // On a server the lookups go to this worker, which answers within its deadline or not at
    // all; null: they run here.
    void setLookupWorker(CallerLookupWorker *worker) { m_worker = worker; }

private:
    // The lookup table on `index`, opened at its first use.
    Table &lookup(const QString &index);
    Caller current();

    // The office hours as last read, kept while the database's change stamp stays the same:
    // every call reads them at its connect, and they change only when someone edits them.
    void keepHoursFresh();

    TDMData &m_data;
    std::function<void()> m_setBookmark;
    CallerLookupWorker *m_worker = nullptr;
    bool m_timedOut = false;
    std::unique_ptr<Table> m_lookup;
    Database::ChangeStamp m_hoursStamp;
    std::map<QDate, bool> m_closedDates;
    std::map<int, std::optional<DayTimes>> m_dayTimes;
};
