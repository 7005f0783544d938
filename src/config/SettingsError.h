#pragma once

#include <QString>
#include <stdexcept>

// Every failure of the settings store, the sealing, the alias file and the paging list. The text
// is UTF-8 and is meant to be shown to the user as it is.
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString &text)
        : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// A stored number that is not a decimal integer (outside edits only; the writers never produce
// one). The text names the value: "'abc' is not a valid integer value".
class SettingsConversionError : public SettingsError {
public:
    using SettingsError::SettingsError;
};
