#pragma once

#include "prospects/TableSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <optional>
#include <variant>

class Database;

// Everything in which the two stores of the table engine differ: how a connection is made,
// the SQL types and the few statements that are not common SQL, how errors are told apart,
// how record locks are kept and how another copy's changes are noticed. The rest of the
// engine writes one SQL for both.
class DatabaseBackend {
public:
    enum class Step { Open, Read, Write };
    // The column a field gets: a hidden row number, the table's auto-increment, the integer
    // primary key that numbers the rows, or an ordinary column.
    enum class Column { HiddenRowId, AutoInc, IntegerRowId, Plain };

    virtual ~DatabaseBackend() = default;

    // Words for messages: the database file, or the server and database name (no password).
    virtual QString describe() const = 0;
    virtual QString driverName() const = 0;
    // Whether the server can be reached at all, asked without waiting longer than `ms`; a file
    // always can. Asked before the connection is made again, so that a server the network
    // has lost the way to holds up no one for the whole connect time-out.
    virtual bool reachable(int ms) const {
        Q_UNUSED(ms);
        return true;
    }
    // Sets name, host and options on a new connection. A read-only worker connection counts
    // in the background.
    virtual void configure(QSqlDatabase &connection, bool worker) const = 0;
    // Runs once the connection is open: settings, lock tables, notices.
    virtual void prepare(Database &db) = 0;

    virtual QString hasTableSql() const = 0; // one bound value: the SQL table name
    // Two bound values: the SQL table name and the column's name.
    virtual QString hasColumnSql() const = 0;
    // Whether the statement can be prepared once and run again (else it is run as text).
    virtual bool canPrepare(const QString &sql) const = 0;
    // Statements that follow a table's creation: how other copies hear of its changes.
    virtual QStringList tableNoticeStatements(const TableSchema &schema) const = 0;
    // The SQL types of the columns, and the column a field gets.
    struct ColumnTypes {
        QString hiddenRowId, autoInc, integerRowId, integer, boolean, text;
    };
    virtual ColumnTypes columnTypes() const = 0;
    QString columnSql(const FieldDef &field, Column column) const;
    // A column that holds `expression`, computed by the store on every write.
    virtual QString generatedColumnSql(const QString &expression) const = 0;
    // Compares a text key without regard to case, for an ordering comparison.
    virtual QString caseless(const QString &expression) const = 0;
    virtual QString beginSql() const = 0;
    // Whether several statements may go in one request: a round trip saved per savepoint.
    virtual bool sendsStatementsTogether() const = 0;
    // Whether a failed statement undoes only itself and leaves its transaction usable.
    virtual bool undoesFailedStatements() const = 0;
    // What an INSERT ends with to hand back the new row's number, and that number once it ran.
    virtual QString returningRowId(const QString &column) const = 0;
    virtual std::optional<qint64> insertedRowId(QSqlQuery &insert) const = 0;
    // Runs an INSERT of one row, kept prepared, through the store's own interface where the
    // driver's binding and conversions cost as much as the insert itself: the new row's number,
    // or the store's error as the driver would have told it; nullopt: the driver runs it.
    using Inserted = std::variant<qint64, QSqlError>;
    virtual std::optional<Inserted> insertRow(const QString &, const QVariantList &) {
        return std::nullopt;
    }
    // An INSERT of many rows of `table` in one statement, bound to the blank row (a JSON object
    // of every one of `columns`) and a JSON array of objects, each keyed by the columns its row
    // gives (each value as text or null; the others take the blank's), in order; it leaves out
    // a row whose key another row holds and counts only the rows it wrote.
    virtual bool insertsJsonRows() const { return false; }
    virtual QString insertJsonRowsSql(const QString &, const QStringList &) const { return {}; }
    // Drops the statements insertRow kept, before the connection closes.
    virtual void forgetStatements() {}
    // Whether a filtered page is first looked for among the first records of the index (a
    // planner that reads every match before sorting needs it).
    virtual bool probesFilteredPages() const = 0;
    // Reads the first rows of `index`, whatever the planner would choose.
    virtual QString forceIndex(const QString &sqlIndexName) const = 0;
    // A condition on the row number column that matches the ids of a JSON array bound once.
    virtual QString idInJsonArray(const QString &column) const = 0;

    virtual bool isUniqueViolation(const QSqlError &error) const = 0;
    virtual bool isConnectionLost(const QSqlError &error) const = 0;
    // The user's words for a failure of the store itself, or nullopt to keep the driver's.
    virtual std::optional<QString> failureText(const QSqlDatabase &connection,
                                               const QSqlError &error, Step step) const = 0;

    // Record locks. lockRecord throws EngineError RecordLocked, naming the holder.
    virtual void lockRecord(const QString &table, qint64 rowId) = 0;
    virtual void unlockRecord(const QString &table, qint64 rowId) = 0;
    // The name of the other copy that holds the lock, if one does.
    virtual std::optional<QString> lockHolder(const QString &table, qint64 rowId) = 0;
    virtual void releaseAllLocks() = 0;

    // Changes whenever another connection has committed since the last call.
    virtual qint64 dataVersion() = 0;
    // Counts that move with every change of this connection's and of others'.
    struct Changes {
        qint64 own = -1;
        qint64 others = -1;
    };
    virtual Changes changes() = 0;
    // Rows were written with their own row numbers: the numbering goes on after the highest.
    virtual void afterBulkLoad(const TableSchema &schema) = 0;
    // A long import into the open connection begins and ends: settings that speed it up are
    // changed for it and given back after.
    virtual void beginImport() {}
    virtual void endImport() {}
    // The connection was made again after it was lost.
    virtual void reconnected(Database &db) = 0;
};
