#pragma once

#include "prospects/DatabaseBackend.h"

#include <QHash>
#include <QUrl>

// A prospects database that every terminal of an office shares on a PostgreSQL server, named
// by a connection address ("postgresql://user@host:5432/telvoran?sslmode=require"). The
// password is never part of the address: libpq reads it from the user's password file
// (~/.pgpass, or the file PGPASSFILE names), or the caller passes it from a sealed setting.
//
// Text columns use the "C" collation, so index order is the same as in the embedded store.
// Record locks are session advisory locks, gone the moment their holder's connection ends;
// the holder is named by its connection's application name, which is the terminal's name.
// A trigger on every table notifies the other copies (LISTEN/NOTIFY) of each commit that
// changed it, whoever wrote: a terminal, an import or a copy of the whole database.
class PostgresBackend final : public DatabaseBackend {
public:
    static constexpr const char *Channel = "telvoran_changes";
    static constexpr int NoticePollMs = 250;

    static bool isServerAddress(const QString &location);

    // Throws EngineError when the address is not one or holds a password.
    PostgresBackend(const QString &address, QString password, QString terminalName);

    QString describe() const override;
    bool reachable(int ms) const override;
    // Why libpq ignores the user's password file (PGPASSFILE or ~/.pgpass), in its own words;
    // nothing when it reads it or there is none.
    static std::optional<QString> passwordFileProblem();
    // How long a statement may wait for the server, unless the address's statement_timeout
    // says otherwise.
    static constexpr int StatementTimeoutMs = 10'000;
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    void configure(QSqlDatabase &connection, bool worker) const override;
    void prepare(Database &db) override;
    QString hasTableSql() const override;
    QString hasColumnSql() const override;
    bool canPrepare(const QString &sql) const override;
    QStringList tableNoticeStatements(const TableSchema &schema) const override;
    ColumnTypes columnTypes() const override;
    QString generatedColumnSql(const QString &expression) const override;
    QString caseless(const QString &expression) const override;
    bool insertsJsonRows() const override { return true; }
    QString insertJsonRowsSql(const QString &table, const QStringList &columns) const override;
    QString beginSql() const override { return QStringLiteral("BEGIN"); }
    bool sendsStatementsTogether() const override { return true; }
    bool undoesFailedStatements() const override { return false; }
    QString returningRowId(const QString &column) const override {
        return QStringLiteral(" RETURNING ") + column;
    }
    std::optional<qint64> insertedRowId(QSqlQuery &insert) const override {
        if (!insert.next())
            return std::nullopt;
        return insert.value(0).toLongLong();
    }
    bool probesFilteredPages() const override { return false; }
    QString forceIndex(const QString &) const override { return QString(); }
    QString idInJsonArray(const QString &column) const override;
    bool isUniqueViolation(const QSqlError &error) const override;
    bool isConnectionLost(const QSqlError &error) const override;
    std::optional<QString> failureText(const QSqlDatabase &connection, const QSqlError &error,
                                       Step step) const override;
    void lockRecord(const QString &table, qint64 rowId) override;
    void unlockRecord(const QString &table, qint64 rowId) override;
    std::optional<QString> lockHolder(const QString &table, qint64 rowId) override;
    void releaseAllLocks() override;
    qint64 dataVersion() override;
    // Told by the tables' notices: this connection's own too, once it has committed.
    Changes changes() override { return {m_ownCommits, m_otherCommits}; }
    void afterBulkLoad(const TableSchema &schema) override;
    void reconnected(Database &db) override;

private:
    static qint64 lockKey(const QString &table, qint64 rowId);
    void listen(Database &db);
    bool tryLock(qint64 key);
    void readNotices();

    QUrl m_url;
    QString m_password;
    QString m_terminalName;
    Database *m_db = nullptr;
    QHash<qint64, bool> m_held; // lock keys this connection holds
    qint64 m_otherCommits = 0;
    qint64 m_ownCommits = 0;
    bool m_listening = false;
};
