#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class UserPrompts;

// What the general defaults dialog edits besides the two directories: the five list files of
// the database directory, and how a directory is taken back out of a file path.
namespace GeneralDefaults {

constexpr int ListCount = 5;
// Sales.txt, Source.txt, Products.txt, Category.txt, Filter.txt: the memos in this order.
const std::array<const char *, ListCount> &listFiles();

// The directory of `filePath` when it ends in the separator and `fileName`; the path itself
// otherwise. "/Parlumen.csv" gives "" (the root).
QString directoryOfFile(const QString &filePath, const QString &fileName);

// Reads the five lists; each file that cannot be read is shown and marked unread, and
// `complete` is false. The others are read all the same, so one missing file costs nothing
// else.
struct Lists {
    std::array<QStringList, ListCount> entries;
    std::array<bool, ListCount> read{};
    bool complete = false;
};
Lists load(const QString &databaseDirectory, UserPrompts &prompts);
// Writes the lists one entry per line. A list whose file could not be read is written only
// when the file does not exist (saving creates it); one that exists keeps its contents. False
// when a file could not be written.
bool save(const QString &databaseDirectory, const std::array<QStringList, ListCount> &lists,
          const std::array<bool, ListCount> &read, UserPrompts &prompts);

} // namespace GeneralDefaults
