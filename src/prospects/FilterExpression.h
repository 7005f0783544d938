#pragma once

#include "prospects/TableSchema.h"

#include <QString>
#include <QVariantList>

// A filter expression of the table engine translated into a parameterised SQL condition.
// Syntax: field names, constants (text in single quotes, numbers, TRUE, FALSE), the
// comparisons > < = >= <= <>, AND, OR and parentheses. Field names are checked against the
// schema and written into SQL from the schema; every constant travels as a bound value.
// Anything else throws EngineError FilterError with the reason.
//
// Constants are read by the type of the field they are compared with: dates as short dates
// (or ISO yyyy-mm-dd), yes/no fields as TRUE/FALSE or 'True'/'False', money exactly. A blank
// date or number takes part only in = '' and <> ''; ordering comparisons leave it out.
struct FilterExpression {
    QString sql;
    QVariantList binds;

    static FilterExpression parse(const QString &text, const TableSchema &schema);
};
