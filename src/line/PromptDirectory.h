#pragma once

#include "line/FileStamp.h"

#include <QHash>
#include <QString>

// The prompt directory's files, found by name without regard to case. Its listing is kept
// while the directory's stamp stays the same, which every file added, removed or renamed in it
// changes. A name that the kept listing lacks lists the directory again, and so does every
// lookup while the directory has only just changed.
class PromptDirectory final {
public:
    explicit PromptDirectory(QString directory = {});

    const QString &directory() const { return m_directory; }
    // The path of the file whose name matches `name` without regard to case (the first one
    // the directory lists, if two differ only in case); the name as given in the directory
    // when no file matches.
    QString path(const QString &name);

private:
    void list();
    const QString *find(const QString &name) const;

    QString m_directory;
    QHash<QString, QString> m_names;
    FileRead m_listing;
};
