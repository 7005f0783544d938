#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class Database;

// The calls that ended before the caller got anywhere: a table of the database, so that every
// desk sees the same list and one desk's "Done" clears a call for all.
class MissedCalls final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MissedCalls)
public:
    struct Entry {
        qint64 index = 0; // given by the table
        QDateTime at;
        QString number;
        QString company;
        qint64 companyRow = 0;
        int line = 0;
        QString reached;
    };

    explicit MissedCalls(Database &db, QObject *parent = nullptr);

    void add(const Entry &entry);
    // Oldest first.
    QList<Entry> entries();
    int openCount();
    // "Done": the call leaves the list.
    void done(qint64 index);
    // Tells `changed` when another desk has changed the database since the last look.
    void poll();

signals:
    void changed();

private:
    Database &m_db;
    qint64 m_seenVersion = -1;
};
