/*
 * Supplies the defaults for sources that override only the basics: text formed from the value's
 * type, and no sub-detail rows.
 */
#include "reports/ReportDataSource.h"

#include "common/DateFormats.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

QString ReportDataSource::displayText(const QString &field) const {
    return defaultDisplayText(value(field));
}

ReportDataSource *ReportDataSource::childSource(const QString &) {
    return nullptr;
}

QString ReportDataSource::defaultDisplayText(const QVariant &value) {
    // Tested first, because a null bool would otherwise print as "False".
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return DateFormats::formatShortDate(value.toDate());
    case QMetaType::QDateTime:
        return DateFormats::formatDateTime(value.toDateTime());
    case QMetaType::QTime:
        return DateFormats::formatLongTime(value.toTime());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3", and 12.50 gives
        // "12.5".
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}
