#pragma once

#include <QDateTime>
#include <QTime>
#include <optional>

// The office hours as the line reads them: Time.db (one record per weekday) and Date.db (closed
// dates). The data module satisfies it.
class OfficeCalendar {
public:
    struct DayTimes {
        // An empty time counts as 00:00.
        QTime startDay, startBreak, finishBreak, finishDay;
    };

    virtual ~OfficeCalendar() = default;
    // True when Date.db holds a record for this date.
    virtual bool isClosedDate(const QDate &date) = 0;
    // The Time.db record whose Index is `weekday` (1 Sunday to 7 Saturday); nullopt when none.
    virtual std::optional<DayTimes> dayTimes(int weekday) = 0;
};

// True when a call at `now` is to be greeted: not a closed date, after StartDay, before
// FinishDay, and outside the break (the break's ends count as open).
bool inOfficeHours(OfficeCalendar &calendar, const QDateTime &now);
