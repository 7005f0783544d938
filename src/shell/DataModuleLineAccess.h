#pragma once

#include "line/OfficeHours.h"
#include "line/ProspectsAccess.h"

#include <functional>

class TDMData;

// The data module as the lines see it: the office hours in Time.db and Date.db, and the
// prospects table Company.DB for the PIN check and the caller lookup.
class DataModuleLineAccess final : public OfficeCalendar, public ProspectsAccess {
public:
    // setBookmark: the prospects window's "set bookmark to the current record"; may be empty
    // while there is no prospects window.
    explicit DataModuleLineAccess(TDMData &data, std::function<void()> setBookmark = {});

    bool isClosedDate(const QDate &date) override;
    std::optional<DayTimes> dayTimes(int weekday) override;

    QString currentIndex() override;
    // The current record stays where it is when the index changes.
    void setCurrentIndex(const QString &indexName) override;
    void setBookmarkToCurrent() override;
    std::optional<Caller> findKey(const QString &value) override;
    QString moveToNearest(const QString &value) override;
    QString moveToPrior() override;

private:
    TDMData &m_data;
    std::function<void()> m_setBookmark;
};
