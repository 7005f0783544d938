#include "prospects/EngineError.h"

QString EngineError::message() const {
    QStringList parts;
    for (const Entry &e : m_entries)
        parts.append(e.message);
    return parts.join(' ');
}

const char *EngineError::what() const noexcept {
    m_what = message().toUtf8();
    return m_what.constData();
}
