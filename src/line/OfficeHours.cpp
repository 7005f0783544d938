#include "line/OfficeHours.h"

namespace {
// An invalid (empty) time counts as 00:00.
int secondsOf(const QTime &time) {
    return time.isValid() ? time.msecsSinceStartOfDay() : 0;
}
} // namespace

bool inOfficeHours(OfficeCalendar &calendar, const QDateTime &now) {
    const QDate today = now.date();
    if (calendar.isClosedDate(today))
        return false;
    // Qt counts Monday 1 to Sunday 7; Time.db counts Sunday 1 to Saturday 7.
    const int weekday = today.dayOfWeek() % 7 + 1;
    const std::optional<OfficeCalendar::DayTimes> times = calendar.dayTimes(weekday);
    if (!times)
        return false;
    const int t = secondsOf(now.time());
    const bool withinDay = secondsOf(times->startDay) < t && t < secondsOf(times->finishDay);
    const bool outsideBreak =
        t <= secondsOf(times->startBreak) || t >= secondsOf(times->finishBreak);
    return withinDay && outsideBreak;
}
