/*
 * Looks names up by their case-folded form and gives back the spelling on disk. path() lists the
 * directory at most once per call: before the lookup when the listing is out of date, or after a
 * miss in a kept one.
 */
#include "line/PromptDirectory.h"

#include <QDir>

PromptDirectory::PromptDirectory(QString directory)
    : m_directory(std::move(directory)) {}

void PromptDirectory::list() {
    // Taken before the entries are read, so a file added in between shows as a later change.
    m_listing = FileRead::of(m_directory);
    m_names.clear();
    const QStringList entries = QDir(m_directory).entryList(QDir::Files);
    for (const QString &entry : entries) {
        const QString folded = entry.toCaseFolded();
        if (!m_names.contains(folded))
            m_names.insert(folded, entry);
    }
}

const QString *PromptDirectory::find(const QString &name) const {
    const auto it = m_names.constFind(name.toCaseFolded());
    return it == m_names.constEnd() ? nullptr : &*it;
}

QString PromptDirectory::path(const QString &name) {
    const bool kept = m_listing.isCurrent(m_directory);
    if (!kept)
        list();
    const QString *entry = find(name);
    if (!entry && kept) {
        list();
        entry = find(name);
    }
    return QDir(m_directory).filePath(entry ? *entry : name);
}
