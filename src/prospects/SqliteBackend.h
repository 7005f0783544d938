#pragma once

#include "prospects/DatabaseBackend.h"

#include <unordered_map>
#include <utility>
#include <vector>

class Clock;
struct sqlite3_stmt;

// One database file in the database directory, for an office of one machine. WAL mode, every
// commit synced to disk.
//
// Record locks are rows of "_locks" (table, record, owner, pid, host, heartbeat) so that other
// running copies see them; a lock whose owner process is gone from this host, or whose
// heartbeat is older than LockTimeoutMs, no longer counts.
class SqliteBackend final : public DatabaseBackend {
public:
    static constexpr const char *FileName = "Prospects.sqlite";
    static constexpr qint64 HeartbeatMs = 10'000;
    static constexpr qint64 LockTimeoutMs = 60'000;

    SqliteBackend(const QString &directory, Clock &clock);
    ~SqliteBackend() override;

    QString filePath() const { return m_path; }

    QString describe() const override { return m_path; }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    void configure(QSqlDatabase &connection, bool worker) const override;
    void prepare(Database &db) override;
    QString hasTableSql() const override;
    QString hasColumnSql() const override;
    bool canPrepare(const QString &) const override { return true; }
    // Other copies read the file's data version instead.
    QStringList tableNoticeStatements(const TableSchema &) const override { return {}; }
    ColumnTypes columnTypes() const override;
    QString generatedColumnSql(const QString &expression) const override;
    QString caseless(const QString &expression) const override;
    QString beginSql() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    bool sendsStatementsTogether() const override { return false; }
    bool undoesFailedStatements() const override { return true; }
    // A RETURNING clause made each insert three times slower here.
    QString returningRowId(const QString &) const override { return QString(); }
    std::optional<qint64> insertedRowId(QSqlQuery &insert) const override {
        return insert.lastInsertId().toLongLong();
    }
    // The driver binds each text as UTF-16 for SQLite to convert, through layers that cost as
    // much as the insert: a new record's insert binds UTF-8 straight to SQLite.
    std::optional<Inserted> insertRow(const QString &sql, const QVariantList &values) override;
    void forgetStatements() override;
    bool probesFilteredPages() const override { return true; }
    QString forceIndex(const QString &sqlIndexName) const override;
    QString idInJsonArray(const QString &column) const override;
    bool isUniqueViolation(const QSqlError &error) const override;
    bool isConnectionLost(const QSqlError &) const override { return false; }
    std::optional<QString> failureText(const QSqlDatabase &connection, const QSqlError &error,
                                       Step step) const override;
    void lockRecord(const QString &table, qint64 rowId) override;
    void unlockRecord(const QString &table, qint64 rowId) override;
    std::optional<QString> lockHolder(const QString &table, qint64 rowId) override;
    void releaseAllLocks() override;
    qint64 dataVersion() override;
    Changes changes() override;
    void afterBulkLoad(const TableSchema &) override {}
    // New records land all over the indexes: with SQLite's page cache of 2 MB the pages of an
    // open batch are spilled to the log and read back before the batch ends, and the log is
    // copied back into the file after every 4 MB, each page as often as its batches touched
    // it. An import gets a larger cache and log (bounded, whatever the file's size).
    static constexpr int ImportCacheKibibytes = 64 * 1024;
    static constexpr int ImportLogPages = ImportCacheKibibytes / 4; // pages of 4 KiB
    void beginImport() override;
    void endImport() override;
    void reconnected(Database &) override {}

    // Refreshes the heartbeat of this copy's locks (also done by a timer while any is held).
    void heartbeat();

private:
    bool lockIsLive(const QString &host, qint64 pid, qint64 heartbeat) const;
    void armHeartbeat();
    qint64 wallMs() const;

    Clock &m_clock;
    QString m_path;
    // The file did not exist before this backend opened it.
    bool m_madeHere = false;
    Database *m_db = nullptr;
    QString m_owner;
    QString m_host;
    qint64 m_pid;
    int m_locksHeld = 0;
    std::vector<std::pair<QString, QString>> m_beforeImport; // settings, as they were
    std::unordered_map<QString, sqlite3_stmt *> m_inserts;   // kept by insertRow
    quint64 m_heartbeatTimer = 0;
};
