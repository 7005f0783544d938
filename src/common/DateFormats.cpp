/*
 * Turns dates and times into text and back under one process-wide order of day, month and year.
 * The order is derived from the system's format, stored with setOrder and then read by the
 * pattern, formatting and parsing functions alike, so a text must be parsed under the order it was
 * written in.
 */
#include "common/DateFormats.h"

#include <QStringList>

namespace DateFormats {
namespace {
Order g_order = Order::DayMonthYear;
}

Order orderFromSystemFormat(const QString &systemShortDate) {
    if (systemShortDate.startsWith(QLatin1Char('d')))
        return Order::DayMonthYear;
    if (systemShortDate.startsWith(QLatin1Char('y')))
        return Order::YearMonthDay;
    // An empty format or a capital "D" also ends here.
    return Order::MonthDayYear;
}

void setOrder(Order o) {
    g_order = o;
}
Order order() {
    return g_order;
}

QString shortDatePattern() {
    switch (g_order) {
    case Order::DayMonthYear:
        return QStringLiteral("dd/mm/yy");
    case Order::YearMonthDay:
        return QStringLiteral("yy/mm/dd");
    case Order::MonthDayYear:
        break;
    }
    return QStringLiteral("mm/dd/yy");
}

QString formatShortDate(const QDate &date) {
    if (!date.isValid())
        return QString();
    switch (g_order) {
    case Order::DayMonthYear:
        // In Qt formats MM is the month and mm the minutes, so the text of shortDatePattern cannot
        // be used here.
        return date.toString(QStringLiteral("dd/MM/yy"));
    case Order::YearMonthDay:
        return date.toString(QStringLiteral("yy/MM/dd"));
    case Order::MonthDayYear:
        break;
    }
    return date.toString(QStringLiteral("MM/dd/yy"));
}

QString formatLongTime(const QTime &time) {
    return time.toString(QStringLiteral("HH:mm"));
}

QString formatDateTime(const QDateTime &dateTime) {
    return formatShortDate(dateTime.date()) + QLatin1Char(' ') + formatLongTime(dateTime.time());
}

int expandTwoDigitYear(int twoDigitYear, int currentYear) {
    const int first = currentYear - 50; // the window's first year
    // With currentYear 2026 the window starts at 1976: 76 gives 1976 and stays, while 75 gives
    // 1975, falls before the window and becomes 2075.
    int year = (first / 100) * 100 + twoDigitYear;
    if (year < first)
        year += 100;
    return year;
}

QDate parseShortDate(const QString &text, const QDate &today) {
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 3)
        return QDate();
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || parts[i].trimmed().isEmpty())
            return QDate();
    }
    int day = 0, month = 0, year = 0;
    int yearDigits = 0;
    switch (g_order) {
    case Order::DayMonthYear:
        day = numbers[0], month = numbers[1], year = numbers[2];
        yearDigits = int(parts[2].trimmed().size());
        break;
    case Order::YearMonthDay:
        year = numbers[0], month = numbers[1], day = numbers[2];
        yearDigits = int(parts[0].trimmed().size());
        break;
    case Order::MonthDayYear:
        month = numbers[0], day = numbers[1], year = numbers[2];
        yearDigits = int(parts[2].trimmed().size());
        break;
    }
    // The digits typed decide, not the value: "26" is expanded, but "0026" has four characters and
    // stays the year 26.
    if (yearDigits <= 2)
        year = expandTwoDigitYear(year, today.year());
    // QDate checks the calendar, so day 31 of month 2 comes back as an invalid date.
    return QDate(year, month, day);
}

} // namespace DateFormats
