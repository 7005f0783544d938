#include "shell/LogPrompts.h"

#include <QLoggingCategory>

LogPrompts::LogPrompts(const QLoggingCategory &category)
    : m_category(category) {}

void LogPrompts::information(const QString &text) {
    qCInfo(m_category).noquote() << text;
}

void LogPrompts::error(const QString &text) {
    qCCritical(m_category).noquote() << text;
}

UserPrompts::Answer LogPrompts::askYesNo(const QString &text) {
    qCInfo(m_category).noquote() << text << "[answered No]";
    return Answer::No;
}

UserPrompts::Answer LogPrompts::askOkCancel(const QString &text) {
    qCInfo(m_category).noquote() << text << "[answered Cancel]";
    return Answer::Cancel;
}

std::optional<QString> LogPrompts::inputBox(const QString &caption, const QString &prompt,
                                            const QString &) {
    qCInfo(m_category).noquote() << caption << prompt << "[cancelled]";
    return std::nullopt;
}

QString LogPrompts::openFileName(const QString &caption, const QString &, const QString &) {
    qCInfo(m_category).noquote() << caption << "[cancelled]";
    return {};
}
