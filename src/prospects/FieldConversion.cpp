/*
 * Converts field values between what is typed, what is stored, what is shown and what is used as a
 * key. toStored is the strict way in and throws on input it cannot read, while toText is lenient
 * and shows an unreadable date or time as empty. Throughout, a blank text, memo, date or time is
 * the empty text and a blank number is null; text() is what keeps a null string from being stored
 * as NULL.
 */
#include "prospects/FieldConversion.h"

#include "common/DateFormats.h"
#include "prospects/Currency.h"
#include "prospects/EngineError.h"

#include <QTime>

namespace {

[[noreturn]] void conversionError(const QString &text, const QString &what) {
    throw EngineError(EngineError::Conversion,
                      QStringLiteral("'%1' is not a valid %2.").arg(text, what));
}

// Date boxes hand over "  /  /  " when empty.
bool isBlankDateText(const QString &text) {
    // An empty string passes as well, since the loop then finds nothing to object to.
    for (QChar c : text) {
        if (!c.isSpace() && c != '/' && c != '_')
            return false;
    }
    return true;
}

} // namespace

namespace FieldConversion {

QVariant text(const QString &s) {
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}

QVariant blank(const FieldDef &f) {
    switch (f.type) {
    case FieldType::Bool:
        // A yes/no field has no blank state: it starts as No.
        return 0;
    case FieldType::Integer:
    case FieldType::Currency:
    case FieldType::AutoInc:
        return QVariant();
    default:
        return text(QString());
    }
}

QVariant toStored(const FieldDef &f, const QVariant &value, const std::function<QDate()> &today) {
    const bool isText = value.typeId() == QMetaType::QString;
    const QString s = value.toString();
    switch (f.type) {
    case FieldType::Text:
        // Longer text is cut without an error: with size 5, "Abcdefg" is stored as "Abcde". A size
        // of 0 means no limit.
        return text(f.size > 0 ? s.left(f.size) : s);
    case FieldType::Memo:
        return text(s);
    case FieldType::Bool:
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        // Text must be one of the two words or empty, so "1" is refused, while the number 5 is
        // stored as 1.
        if (isText) {
            if (s.compare("True", Qt::CaseInsensitive) == 0)
                return 1;
            if (s.compare("False", Qt::CaseInsensitive) == 0 || s.isEmpty())
                return 0;
            conversionError(s, "boolean value");
        }
        return value.toLongLong() != 0 ? 1 : 0;
    case FieldType::Date: {
        // An invalid typed date becomes a blank; only text that cannot be read raises an error.
        if (value.typeId() == QMetaType::QDate)
            return text(value.toDate().isValid() ? value.toDate().toString(Qt::ISODate)
                                                 : QString());
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date().toString(Qt::ISODate);
        if (isBlankDateText(s))
            return text(QString());
        // ISO text is tried first, so today() is called only when that fails.
        QDate d = QDate::fromString(s.trimmed(), Qt::ISODate);
        if (!d.isValid())
            d = DateFormats::parseShortDate(s.trimmed(), today());
        if (!d.isValid())
            conversionError(s, "date");
        return d.toString(Qt::ISODate);
    }
    case FieldType::Time: {
        if (value.typeId() == QMetaType::QTime)
            return text(value.toTime().isValid() ? value.toTime().toString("HH:mm:ss") : QString());
        if (s.trimmed().isEmpty() || s.trimmed() == ":")
            return text(QString());
        // "9:05" is stored as "09:05:00"; the fixed width makes text order the same as clock
        // order.
        QTime t = QTime::fromString(s.trimmed(), "H:mm");
        if (!t.isValid())
            t = QTime::fromString(s.trimmed(), "H:mm:ss");
        if (!t.isValid())
            conversionError(s, "time");
        return t.toString("HH:mm:ss");
    }
    case FieldType::Integer:
    case FieldType::AutoInc: {
        if (value.isNull() || (isText && s.trimmed().isEmpty()))
            return QVariant();
        if (isText) {
            bool ok = false;
            const qint64 v = s.trimmed().toLongLong(&ok);
            if (!ok)
                conversionError(s, "integer value");
            return v;
        }
        // A floating-point value is refused even when it is whole, so nothing is rounded
        // unnoticed.
        if (value.typeId() == QMetaType::Double)
            conversionError(s, "integer value");
        return value.toLongLong();
    }
    case FieldType::Currency: {
        if (value.isNull() || (isText && s.trimmed().isEmpty()))
            return QVariant();
        // The integer 12 means 12 units and is stored as 1200 cents. A value already in cents must
        // not come through here again, or it is multiplied a second time. Doubles and text are
        // parsed as amounts instead.
        if (!isText && value.typeId() != QMetaType::Double)
            return value.toLongLong() * 100; // whole units
        const std::optional<Currency> c = Currency::parse(s);
        if (!c)
            conversionError(s, "currency value");
        return c->cents();
    }
    }
    return QVariant();
}

QString toText(const FieldDef &f, const QVariant &v) {
    switch (f.type) {
    case FieldType::Text:
    case FieldType::Memo:
        return v.toString();
    case FieldType::Bool:
        return v.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date: {
        const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
        return d.isValid() ? DateFormats::formatShortDate(d) : QString();
    }
    case FieldType::Time: {
        const QTime t = QTime::fromString(v.toString(), "HH:mm:ss");
        return t.isValid() ? DateFormats::formatLongTime(t) : QString();
    }
    case FieldType::Integer:
    case FieldType::AutoInc:
        return v.isNull() ? QString() : QString::number(v.toLongLong());
    case FieldType::Currency:
        return v.isNull() ? QString() : Currency::fromCents(v.toLongLong()).toString();
    }
    return QString();
}

QVariant asRead(const FieldDef &f, const QVariant &v) {
    switch (f.type) {
    case FieldType::Bool:
        // toStored hands out a plain int for yes/no fields; widening it here gives a value just
        // written the same type as the other numbers. A null reads as 0.
        return qint64(v.toLongLong() != 0 ? 1 : 0);
    case FieldType::Integer:
    case FieldType::Currency:
    case FieldType::AutoInc:
        return v.isNull() ? QVariant() : QVariant(v.toLongLong());
    default:
        return text(v.toString());
    }
}

QVariant keyOf(const FieldDef &f, const QVariant &stored, bool isRowId) {
    // SQL comparisons with NULL are neither true nor false, so a blank number gets a real key that
    // an ordering comparison can use. Row numbers and fields without a key column pass through
    // unchanged.
    if (fieldHasKeyColumn(f) && !isRowId && stored.isNull())
        return BlankKey;
    return stored;
}

} // namespace FieldConversion
