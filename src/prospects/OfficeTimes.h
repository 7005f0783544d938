#pragma once

#include <QString>
#include <QTime>

// The order of a weekday's office times in Time.db. A null time is a blank field: a blank
// closing time closes the whole day, a blank break end means no break.
namespace OfficeTimes {

struct Day {
    QTime startDay, startBreak, finishBreak, finishDay;
};

// What is wrong with the order of `day`, in words for the user; empty when nothing is. The
// day must close after it opens, the break must end after it starts, and a break lies within
// the day.
QString orderProblem(const Day &day);

// A stored or shown time ("09:00", "9:00", "09:00:00"); null for a blank or unreadable text.
QTime parse(const QString &text);

} // namespace OfficeTimes
