#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class UserPrompts;

// The text files of the database directory that fill the drop-down boxes and the preset
// filters: one entry per line, lines ended by CR LF.
namespace LookupLists {

constexpr auto SalesFile = "Sales.txt";
constexpr auto SourceFile = "Source.txt";
constexpr auto ProductsFile = "Products.txt";
constexpr auto CategoryFile = "Category.txt";
constexpr auto FilterFile = "Filter.txt";

// What the search strip's sales-person box offers before Sales.txt is loaded.
QStringList sampleSalesPersons();

QString pathIn(const QString &databaseDirectory, const char *fileName);

// The entries of a list file; a line end after the last entry makes no empty entry. A file
// that cannot be read is shown as an error and gives nullopt.
std::optional<QStringList> read(const QString &fileName, UserPrompts &prompts);
// Splits text as a list file holds it (CR LF or LF between entries).
QStringList entriesOf(const QString &text);
// Replaces the file with the entries, each ended by CR LF; no entries give an empty file.
bool write(const QString &fileName, const QStringList &entries, UserPrompts &prompts);

} // namespace LookupLists
