#pragma once

#include "prospects/DatabaseBackend.h"
#include "prospects/SqliteBackend.h"
#include "prospects/TableSchema.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QThread;

class Clock;

// One running copy's connection to the prospects database: all four tables and the record
// locks live in it. The database is either the file of a database directory (the embedded
// store of an office of one machine) or a database on a PostgreSQL server that the terminals
// of an office share (a "postgresql://" address); DatabaseBackend holds what differs.
//
// A server connection that is lost is told once (connectionLost), every operation meanwhile
// fails with EngineError ConnectionLost, and the connection is made again by itself
// (reconnected), at most once a second.
class Database final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Database)
public:
    static constexpr const char *FileName = SqliteBackend::FileName;
    static constexpr qint64 LockTimeoutMs = SqliteBackend::LockTimeoutMs;
    static constexpr qint64 ReconnectMs = 1000;
    // How long an attempt to connect again first waits to reach the server at all.
    static constexpr int ReachableProbeMs = 250;

    struct Options {
        // A server's password from a sealed setting; empty: the user's password file.
        QString password;
        // Names this copy to others that meet its record locks; empty: the host name.
        QString terminalName;
    };

    // Whether the alias text names a database on a server rather than a directory.
    static bool isServerAddress(const QString &location);

    // Opens the database of `location`, a directory (the file is made if needed) or a server
    // address. Throws EngineError.
    Database(const QString &location, Clock &clock, QObject *parent = nullptr);
    Database(const QString &location, const Options &options, Clock &clock,
             QObject *parent = nullptr);
    ~Database() override;

    // The database file, or the server address without its password.
    QString filePath() const { return m_backend->describe(); }
    bool isServer() const { return m_server; }
    Clock &clock() const { return m_clock; }
    QSqlDatabase connection() const;
    DatabaseBackend &backend() const { return *m_backend; }

    // Creates the tables and indexes of `schema` if missing, and the columns a table made
    // before them lacks.
    void createTable(const TableSchema &schema);
    bool hasTable(const QString &sqlName);
    bool hasColumn(const QString &sqlName, const QString &column);

    // A prepared statement kept for reuse, whose values are bound through bind(): a value the
    // same as the one bound before is not bound again (an import binds the same values into
    // several fields of every record).
    class Statement final {
    public:
        QSqlQuery &query() { return m_query; }
        void bind(int position, const QVariant &value);

    private:
        friend class Database;
        Statement(QSqlQuery query, bool writes);
        QSqlQuery m_query;
        bool m_writes;
        QVariantList m_bound;
    };
    // Throws EngineError if the statement cannot be prepared.
    Statement &statement(const QString &sql);
    // Runs an INSERT of one row with its values; the new row's number. Throws EngineError. It
    // is the last write of the innermost transaction, which must undo itself if it fails: on a
    // store that undoes a failed statement on its own, that transaction's savepoint is not
    // needed for it (a savepoint per record tripled an import's time).
    qint64 insertRow(const QString &sql, const QVariantList &values);
    // The kept statement's query, to bind directly.
    QSqlQuery &prepared(const QString &sql);
    // Runs one statement with bound values; throws EngineError with the database's text.
    void exec(const QString &sql, const QVariantList &binds = {});
    [[noreturn]] void fail(const QSqlQuery &query);
    [[noreturn]] void fail(const QSqlError &error, const QString &sql);

    // Nested transactions: the outermost begins a write transaction, inner ones are
    // savepoints. Anything not committed is rolled back when the guard goes. Where the store
    // undoes a failed statement by itself, a savepoint is taken only before the first write
    // inside it: one that reads, or writes nothing, costs nothing.
    class Transaction final {
        Q_DISABLE_COPY_MOVE(Transaction)
    public:
        // A replayable outermost transaction is one its caller can do again: where a failed
        // statement spoils the whole transaction (a server), the transactions inside it take
        // no savepoints either, and a failure spoils it (spoiled()): the caller rolls it back
        // and does the work again in an ordinary one. A savepoint per record was one of three
        // round trips of every record an import posts.
        enum class Kind { Ordinary, Replayable };
        explicit Transaction(Database &db, Kind kind = Kind::Ordinary);
        ~Transaction();
        void commit();

    private:
        Database &m_db;
        int m_level;
        quint64 m_connection;
        bool m_done = false;
    };
    bool inTransaction() const { return m_depth > 0; }
    // A statement failed inside the open replayable transaction and took all of it: it can
    // only be rolled back.
    bool spoiled() const { return m_spoiled; }
    // Tells the outermost transactions apart: differs for each one begun; 0 outside them.
    quint64 transactionNumber() const { return m_depth > 0 ? m_transactions : 0; }
    // Open transactions and savepoints, the outermost included.
    int transactionDepth() const { return m_depth; }

    // Record locks. lockRecord throws EngineError RecordLocked when another live copy holds it,
    // with the holder's name in its second entry.
    void lockRecord(const QString &table, qint64 rowId);
    void unlockRecord(const QString &table, qint64 rowId);
    bool isLockedByOther(const QString &table, qint64 rowId);

    // Bumped on every change this copy makes to a table, so cursors know their cache is old.
    quint64 generation(const QString &table) const { return m_generations.value(table); }
    void touch(const QString &table);
    // Tables touched by this copy, counted: whether anything was written meanwhile.
    quint64 touches() const { return m_touches; }
    // Changes whenever another connection (another running copy) has committed since the last
    // call; this copy's own commits do not change it.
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

    bool isConnected() const { return !m_lost; }
    // Tries to make a lost connection again now; true when connected.
    bool reconnect();

    // Runs a query of one integer (a count) on a read-only connection of its own in a worker
    // thread, so a long count does not hold up the window. `done` runs later on this object's
    // thread with the value, or nullopt if the query failed; it sees the data as committed when
    // the worker read it, so the caller checks that nothing changed meanwhile.
    using CountDone = std::function<void(std::optional<qint64>)>;
    void countInBackground(const QString &sql, const QVariantList &binds, CountDone done);

signals:
    // The outermost transaction was rolled back: every cursor must read its record again.
    void rolledBack();
    // Another copy committed changes to this SQL table (told by a server only).
    void changedElsewhere(const QString &sqlTable);
    // Told once when the server stops answering, with the user's words for it.
    void connectionLost(const QString &message);
    void reconnected();

private:
    void open(const Options &options);
    void execKept(const QString &sql);
    Statement &kept(const QString &sql, int savepointsNeeded);
    void takeSavepoints(int depth);
    void lost(const QString &message);
    void armReconnect();
    void throwIfLost() const;

    Clock &m_clock;
    bool m_server = false;
    std::unique_ptr<DatabaseBackend> m_backend;
    QString m_connectionName;
    int m_depth = 0;
    quint64 m_transactions = 0; // outermost transactions begun
    bool m_replayable = false;
    bool m_spoiled = false;
    int m_begunDepth = 0;     // levels begun on the store; those above wait for their first write
    int m_releasePending = 0; // level of a committed savepoint not yet released; 0: none
    bool m_opening = false;
    bool m_lost = false;
    QString m_lostMessage;
    quint64 m_connectionNumber = 0; // counts reconnections: guards of an older one do nothing
    quint64 m_reconnectTimer = 0;
    qint64 m_lastAttemptMs = -1;
    std::unordered_map<QString, Statement> m_queries;
    QThread *m_counterThread = nullptr;
    QObject *m_counter = nullptr; // lives in m_counterThread
    QHash<QString, quint64> m_generations;
    quint64 m_touches = 0;
    quint64 m_rollbacks = 0;
};
