/*
 * Joins an error's entries into one text and builds the error for a locked record.
 */
#include "prospects/EngineError.h"

QString EngineError::message() const {
    QStringList parts;
    for (const Entry &e : m_entries)
        parts.append(e.message);
    return parts.join(' ');
}

const char *EngineError::what() const noexcept {
    // The bytes are kept in the object, so the returned pointer lasts until what() is called
    // again.
    m_what = message().toUtf8();
    return m_what.constData();
}

EngineError EngineError::recordLocked(const QString &holder) {
    QList<Entry> entries{{RecordLocked, QStringLiteral("Record locked by another user.")}};
    if (!holder.isEmpty())
        entries.append({RecordLocked, QStringLiteral("User: %1.").arg(holder)});
    return EngineError(std::move(entries));
}
