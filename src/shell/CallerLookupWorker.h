#pragma once

#include "line/ProspectsAccess.h"
#include "prospects/Database.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class Table;

// The lines' caller lookups on a connection of their own, in a thread of their own, so that a
// database server that stops answering never holds up the lines: the line waits for an
// answer up to a deadline, handling its events meanwhile, and then goes on as for an unknown
// caller. A lookup that missed its deadline still ends in the worker; its answer is dropped.
class CallerLookupWorker final {
    Q_DISABLE_COPY_MOVE(CallerLookupWorker)
public:
    static constexpr qint64 DefaultDeadlineMs = 1000;

    // `location`: the server's address, opened again in the worker with `options`.
    CallerLookupWorker(QString location, Database::Options options,
                       qint64 deadlineMs = DefaultDeadlineMs);
    ~CallerLookupWorker();

    // What a lookup gives the line: a caller, or nothing found; nothing at all when the worker
    // did not answer in time (or the server is away).
    using Caller = ProspectsAccess::Caller;
    using Nearest = ProspectsAccess::Nearest;
    struct Answer {
        bool answered = false;
        std::optional<Caller> caller;
        std::optional<Nearest> nearest;
    };
    // The record whose key on `index` is exactly `key`.
    Answer find(const QString &index, const QString &key);
    // The records at or after `digits` and before it on TelNx.
    Answer nearest(const QString &digits);

private:
    class Connection;
    struct Job;
    Answer run(std::function<Answer(Table &)> work);

    std::unique_ptr<QThread> m_thread;
    Connection *m_connection = nullptr; // lives in m_thread
    qint64 m_deadlineMs;
};
