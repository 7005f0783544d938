#pragma once

#include "prospects/CsvImport.h"

// An import file's first line as column names: whether it is one, and which of its fields
// fills which table field, matched by name ("Phone", "Tel", "Telephone" fill Tel; "Town" and
// "City" fill City; ...), without regard to case, blanks, dots or underscores.
namespace CsvHeader {

// The table field (an index into CsvImportMapping::tableFields()) a column name fills; -1 for
// none.
int tableFieldOf(const QString &columnName);

// True when at least two of the line's fields name table fields and none of them holds a
// number of six digits or more (a telephone number says the line is a record).
bool looksLikeHeader(const CsvLine &line);

// Each table field filled from the first column that names it; the others 0.
CsvImportMapping mappingFrom(const CsvLine &header);

} // namespace CsvHeader
