#pragma once

#include "prospects/TableSchema.h"

#include <QDate>
#include <QVariant>
#include <functional>

// The stored form of each field type, and the conversions to it from what users type and
// from typed values: text and memo as text ("" when blank), yes/no as 0/1, dates as ISO text,
// times as "HH:mm:ss" ("" when blank), integers and currency (in cents) as qint64 or null.
namespace FieldConversion {

// The key of a blank number: numeric key columns sort blanks first.
inline constexpr qint64 BlankKey = -9223372036854775807LL;

// Drivers bind a null QString as NULL; blank text fields hold the empty text instead.
QVariant text(const QString &s);
QVariant blank(const FieldDef &field);
// Throws EngineError Conversion. Short dates of two-digit years are read around `today`, asked
// only for such a date: reading the clock costs a time zone check each time.
QVariant toStored(const FieldDef &field, const QVariant &value,
                  const std::function<QDate()> &today);
QString toText(const FieldDef &field, const QVariant &stored);
// A stored value in the form a read of the field gives, whatever form it was written in.
QVariant asRead(const FieldDef &field, const QVariant &stored);
// The value of a field's key column: a blank number is BlankKey.
QVariant keyOf(const FieldDef &field, const QVariant &stored, bool isRowId);

} // namespace FieldConversion
