#pragma once

#include <QString>
#include <stdexcept>

// A device operation that failed (a prompt that cannot be played, no call to record, a
// capture that cannot be saved). Its text is shown to the user as it is.
class TelephonyError : public std::runtime_error {
public:
    explicit TelephonyError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};
