#pragma once

#include <QString>

#include <stdexcept>

// A fax file that cannot be read or written. what() names the file and says why, so a caller
// can show it as it is; path() and reason() let a window build its own text.
class FaxError : public std::runtime_error {
public:
    FaxError(const QString &path, const QString &reason)
        : std::runtime_error(
              (path.isEmpty() ? reason : path + QStringLiteral(": ") + reason).toStdString())
        , m_path(path)
        , m_reason(reason) {}

    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};
