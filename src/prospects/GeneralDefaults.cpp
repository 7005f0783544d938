/*
 * Loads and saves the five list files of the database directory through LookupLists. Entries and
 * read flags share one index, the position in listFiles(), so a list and its flag always belong to
 * the same path. load marks the lists it could not read, and save uses such marks to leave an
 * existing file alone.
 */
#include "prospects/GeneralDefaults.h"

#include "prospects/LookupLists.h"

#include <QFileInfo>

namespace GeneralDefaults {

const std::array<const char *, ListCount> &listFiles() {
    static const std::array<const char *, ListCount> files = {
        LookupLists::SalesFile, LookupLists::SourceFile, LookupLists::ProductsFile,
        LookupLists::CategoryFile, LookupLists::FilterFile};
    return files;
}

QString directoryOfFile(const QString &filePath, const QString &fileName) {
    const QString tail = u'/' + fileName;
    // The separator is part of the tail, so only a whole file name matches: "/data/Sales.csv" with
    // "Sales.csv" gives "/data", while "/data/OldSales.csv" comes back unchanged.
    if (filePath.endsWith(tail))
        return filePath.left(filePath.size() - tail.size());
    return filePath;
}

Lists load(const QString &databaseDirectory, UserPrompts &prompts) {
    Lists lists;
    lists.complete = true;
    for (size_t i = 0; i < ListCount; ++i) {
        const std::optional<QStringList> entries =
            LookupLists::read(LookupLists::pathIn(databaseDirectory, listFiles()[i]), prompts);
        lists.read[i] = entries.has_value();
        lists.complete = lists.complete && lists.read[i];
        if (entries)
            lists.entries[i] = *entries;
    }
    return lists;
}

bool save(const QString &databaseDirectory, const std::array<QStringList, ListCount> &lists,
          const std::array<bool, ListCount> &read, UserPrompts &prompts) {
    bool ok = true;
    for (size_t i = 0; i < ListCount; ++i) {
        const QString path = LookupLists::pathIn(databaseDirectory, listFiles()[i]);
        // The memo of a file we could not read is empty, not the file's contents.
        if (!read[i] && QFileInfo::exists(path))
            continue;
        // The write stands left of &&, so an earlier failure does not keep the later files from
        // being written. A skipped file leaves the result as it was.
        ok = LookupLists::write(path, lists[i], prompts) && ok;
    }
    return ok;
}

} // namespace GeneralDefaults
