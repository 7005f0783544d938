#pragma once

#include <QString>

class Table;
class UserPrompts;

// The mail-merge export: one line per exported company, nine fields joined by single commas,
// written as they are (no quoting, no padding), each line ended by CR LF.
namespace CsvExport {

// Title, FirstName, Contact, Company, Address1, City, County, PostalCode, Country.
QString lineFor(Table &company);

// Appends the current company record to the file, creating it when it does not exist yet.
// A file error is shown and false returned.
bool appendCurrent(const QString &fileName, Table &company, UserPrompts &prompts);

// The lines the file holds now; 0 when it cannot be read.
int lineCount(const QString &fileName);

// Makes the file anew and empty; a file error is shown and false returned.
bool emptyFile(const QString &fileName, UserPrompts &prompts);

} // namespace CsvExport
