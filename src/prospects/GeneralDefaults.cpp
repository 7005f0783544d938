#include "prospects/GeneralDefaults.h"

#include "prospects/LookupLists.h"

namespace GeneralDefaults {

const std::array<const char *, ListCount> &listFiles() {
    static const std::array<const char *, ListCount> files = {
        LookupLists::SalesFile, LookupLists::SourceFile, LookupLists::ProductsFile,
        LookupLists::CategoryFile, LookupLists::FilterFile};
    return files;
}

QString directoryOfFile(const QString &filePath, const QString &fileName) {
    const QString tail = u'/' + fileName;
    if (filePath.endsWith(tail))
        return filePath.left(filePath.size() - tail.size());
    return filePath;
}

Lists load(const QString &databaseDirectory, UserPrompts &prompts) {
    Lists lists;
    for (int i = 0; i < ListCount; ++i) {
        const std::optional<QStringList> entries = LookupLists::read(
            LookupLists::pathIn(databaseDirectory, listFiles()[size_t(i)]), prompts);
        if (!entries)
            return lists;
        lists.entries[size_t(i)] = *entries;
    }
    lists.complete = true;
    return lists;
}

bool save(const QString &databaseDirectory, const std::array<QStringList, ListCount> &lists,
          UserPrompts &prompts) {
    bool ok = true;
    for (int i = 0; i < ListCount; ++i) {
        ok = LookupLists::write(LookupLists::pathIn(databaseDirectory, listFiles()[size_t(i)]),
                                lists[size_t(i)], prompts) &&
             ok;
    }
    return ok;
}

} // namespace GeneralDefaults
