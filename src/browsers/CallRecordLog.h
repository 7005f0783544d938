#pragma once

#include <QString>

// The terminal's call record file as the call log viewer shows and empties it.
class CallRecordLog final {
public:
    explicit CallRecordLog(const QString &path)
        : m_path(path) {}

    QString path() const { return m_path; }

    // The whole file; empty when there is none yet. `error` is set when it exists but cannot be
    // read.
    QString load(QString *error) const;
    // Deletes the file without asking; one that will not go stays.
    void empty() const;

private:
    QString m_path;
};
