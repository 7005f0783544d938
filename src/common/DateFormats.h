#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The process-wide date and time formats, fixed once at start-up before any window exists.
// Every conversion between a date or time and text in the program goes through here.
namespace DateFormats {

enum class Order { DayMonthYear, YearMonthDay, MonthDayYear };

// Chooses the short date from the first character of the system's short date format:
// "d" day first, "y" year first, anything else month first (case-sensitive).
Order orderFromSystemFormat(const QString &systemShortDate);
void setOrder(Order order);
Order order();

// "dd/mm/yy", "yy/mm/dd" or "mm/dd/yy".
QString shortDatePattern();
QString formatShortDate(const QDate &date);
QString formatLongTime(const QTime &time); // "hh:nn"
// Short date, one blank, long time.
QString formatDateTime(const QDateTime &dateTime);

// Reads a short date as typed ("1/2/26", "01/02/2026"); two-digit years fall in the hundred
// years that begin 50 years before `today`'s year. Invalid date on failure.
QDate parseShortDate(const QString &text, const QDate &today = QDate::currentDate());
int expandTwoDigitYear(int twoDigitYear, int currentYear);

} // namespace DateFormats
