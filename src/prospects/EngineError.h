#pragma once

#include <QList>
#include <QString>
#include <exception>

// A failure of the table engine: a list of (code, message) entries, the first being the cause.
// Callers that retry on a lock look at the first entry's code.
class EngineError : public std::exception {
public:
    enum Code : int {
        RecordNotFound = 8710,   // bookmark or record no longer there
        RecordDeleted = 8708,    // record deleted by another user while we were on it
        KeyViolation = 9729,     // a post would duplicate a unique key
        RecordLocked = 10241,    // record locked by another user
        NotEditing = 10245,      // field written or post asked outside edit or insert
        NoSuchTable = 10024,     // the table is not in the database
        NotOpen = 10060,         // operation on a closed table
        NoSuchField = 9984,      // field name not in the table
        NoSuchIndex = 9997,      // index name not in the table
        Conversion = 15878,      // a value that the field's type cannot take
        FilterError = 11013,     // a filter expression that cannot be read
        EmptyTable = 8706,       // delete or edit with no record
        ReadOnlyField = 10244,   // write to an auto-increment field
        DatabaseFailure = 13059, // the database itself failed (open, disk, busy)
        ConnectionLost = 13062,  // the database server does not answer
    };

    struct Entry {
        int code;
        QString message;
    };

    EngineError(int code, const QString &message) { m_entries.append({code, message}); }
    // Code 10241; a second entry names the copy that holds the lock, when it is known.
    static EngineError recordLocked(const QString &holder);
    explicit EngineError(QList<Entry> entries)
        : m_entries(std::move(entries)) {}

    const QList<Entry> &entries() const { return m_entries; }
    int code() const { return m_entries.isEmpty() ? 0 : m_entries.first().code; }
    QString message() const;
    const char *what() const noexcept override;

private:
    QList<Entry> m_entries;
    mutable QByteArray m_what;
};

// Ends an operation silently: a handler that refuses something throws it, the operation is
// left undone, and the command that started it ends without a message.
class Abort final : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
