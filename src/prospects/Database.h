#pragma once

#include "prospects/TableSchema.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <optional>

class QThread;

class Clock;

// One running copy's connection to the database file of the database directory: all four
// tables and the record locks live in it. WAL mode, every commit synced to disk.
//
// Record locks are rows of "_locks" (table, record, owner, pid, host, heartbeat) so that other
// running copies see them; a lock whose owner process is gone from this host, or whose
// heartbeat is older than lockTimeoutMs, no longer counts.
class Database final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Database)
public:
    static constexpr const char *FileName = "Prospects.sqlite";
    static constexpr qint64 HeartbeatMs = 10'000;
    static constexpr qint64 LockTimeoutMs = 60'000;

    // Opens (creating the file if needed) the database of `directory`. Throws EngineError.
    Database(const QString &directory, Clock &clock, QObject *parent = nullptr);
    ~Database() override;

    QString filePath() const { return m_path; }
    QString ownerId() const { return m_owner; }
    Clock &clock() const { return m_clock; }
    QSqlDatabase connection() const;

    // Creates the tables and indexes of `schema` if missing, and the columns a table made
    // before them lacks.
    void createTable(const TableSchema &schema);
    bool hasTable(const QString &sqlName);
    bool hasColumn(const QString &sqlName, const QString &column);

    // A prepared statement kept for reuse. Throws EngineError if it cannot be prepared.
    QSqlQuery &prepared(const QString &sql);
    // Runs one statement with bound values; throws EngineError with the database's text.
    void exec(const QString &sql, const QVariantList &binds = {});
    [[noreturn]] void fail(const QSqlQuery &query) const;

    // Nested transactions: the outermost begins an immediate write transaction, inner ones
    // are savepoints. Anything not committed is rolled back when the guard goes.
    class Transaction final {
        Q_DISABLE_COPY_MOVE(Transaction)
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        void commit();

    private:
        Database &m_db;
        int m_level;
        bool m_done = false;
    };
    bool inTransaction() const { return m_depth > 0; }
    // Open transactions and savepoints, the outermost included.
    int transactionDepth() const { return m_depth; }

    // Record locks. lockRecord throws EngineError RecordLocked when another live copy holds it.
    void lockRecord(const QString &table, qint64 rowId);
    void unlockRecord(const QString &table, qint64 rowId);
    bool isLockedByOther(const QString &table, qint64 rowId);
    // Refreshes the heartbeat of this copy's locks (also done by a timer while any is held).
    void heartbeat();

    // Bumped on every change this copy makes to a table, so cursors know their cache is old.
    quint64 generation(const QString &table) const { return m_generations.value(table); }
    void touch(const QString &table);
    // Changes whenever another connection (another running copy) has committed to the file
    // since the last call; this copy's own commits do not change it.
    qint64 dataVersion();
    // Differs from every earlier stamp whenever the file's contents may have changed since: a
    // statement of this copy (one rolled back since included) or another copy's commit. One
    // small query, so a reader can keep what it read until the stamp moves.
    struct ChangeStamp {
        qint64 changes = -1;
        qint64 dataVersion = -1;
        quint64 rollbacks = 0;
        bool operator==(const ChangeStamp &) const = default;
    };
    ChangeStamp changeStamp();

    // Runs a query of one integer (a count) on a read-only connection of its own in a worker
    // thread, so a long count does not hold up the window. `done` runs later on this object's
    // thread with the value, or nullopt if the query failed; it sees the file as committed when
    // the worker read it, so the caller checks that nothing changed meanwhile.
    using CountDone = std::function<void(std::optional<qint64>)>;
    void countInBackground(const QString &sql, const QVariantList &binds, CountDone done);

signals:
    // The outermost transaction was rolled back: every cursor must read its record again.
    void rolledBack();

private:
    void execKept(const QString &sql);
    bool lockIsLive(const QString &host, qint64 pid, qint64 heartbeat) const;
    void armHeartbeat();
    qint64 wallMs() const;

    Clock &m_clock;
    QString m_path;
    QString m_connectionName;
    QString m_owner;
    QString m_host;
    qint64 m_pid;
    int m_depth = 0;
    int m_locksHeld = 0;
    quint64 m_heartbeatTimer = 0;
    QHash<QString, QSqlQuery> m_queries;
    QThread *m_counterThread = nullptr;
    QObject *m_counter = nullptr; // lives in m_counterThread
    QHash<QString, quint64> m_generations;
    quint64 m_rollbacks = 0;
};
