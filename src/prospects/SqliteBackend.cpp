#include "prospects/SqliteBackend.h"

#include "common/FileModes.h"

#include "common/Clock.h"
#include "common/PlainCause.h"
#include "prospects/Database.h"
#include "prospects/EngineError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// The driver hands out its handle as an untyped variant, so the type name is checked before the
// cast. Null means the connection has no SQLite handle to use directly.
sqlite3 *handleOf(const QSqlDatabase &connection) {
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// As the driver binds them: null, integers, reals, bytes, and everything else as its text.
void bindValue(sqlite3_stmt *statement, int position, const QVariant &value) {
    if (value.isNull()) {
        sqlite3_bind_null(statement, position);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(statement, position, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(statement, position, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy: the local bytes are gone before the
        // statement is stepped. The same holds for the text below.
        sqlite3_bind_blob64(statement, position, bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text64(statement, position, text.constData(), sqlite3_uint64(text.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    }
}

} // namespace

SqliteBackend::SqliteBackend(const QString &directory, Clock &clock)
    : m_clock(clock)
    , m_path(QDir(directory).filePath(FileName))
    , m_owner(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_host(QSysInfo::machineHostName())
    , m_pid(QCoreApplication::applicationPid()) {
    if (!QDir(directory).exists())
        throw EngineError(EngineError::DatabaseFailure,
                          "Directory is invalid: " + QDir::toNativeSeparators(directory));
    m_madeHere = !QFileInfo::exists(m_path);
}

SqliteBackend::~SqliteBackend() {
    // The timer's callback captures this object and must not fire after it is gone.
    if (m_heartbeatTimer)
        m_clock.cancelTimer(m_heartbeatTimer);
}

// Only sets the name and options; the connection is opened elsewhere. A busy file is waited for up
// to 5 seconds before a statement fails, and a worker's connection cannot write.
void SqliteBackend::configure(QSqlDatabase &connection, bool worker) const {
    connection.setDatabaseName(m_path);
    connection.setConnectOptions(worker ? "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"
                                        : "QSQLITE_BUSY_TIMEOUT=5000");
}

void SqliteBackend::prepare(Database &db) {
    m_db = &db;
    // The first statements read the file: a damaged one is found here, before any table work.
    for (const char *sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA temp_store=MEMORY",
          "CREATE TABLE IF NOT EXISTS \"_locks\" (tbl TEXT NOT NULL, rid "
          "INTEGER NOT NULL, owner TEXT NOT NULL, pid INTEGER NOT NULL, host "
          "TEXT NOT NULL, heartbeat INTEGER NOT NULL, PRIMARY KEY (tbl, rid))"})
        db.exec(QString::fromLatin1(sql));
    // SQLite makes its file 0644 less the mask; an office group must also write it. Its
    // journals take the file's mode.
    if (m_madeHere)
        QFile::setPermissions(m_path, FileModes::filePermissions());
}

QString SqliteBackend::hasTableSql() const {
    return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
}

DatabaseBackend::ColumnTypes SqliteBackend::columnTypes() const {
    return {QStringLiteral("INTEGER PRIMARY KEY"),
            QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
            QStringLiteral("INTEGER PRIMARY KEY"),
            QStringLiteral("INTEGER"),
            QStringLiteral("INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("TEXT NOT NULL DEFAULT ''")};
}

// A VIRTUAL column is computed when read. SQLite can add one to an existing table with ALTER
// TABLE, which it refuses for a STORED one.
QString SqliteBackend::generatedColumnSql(const QString &expression) const {
    return "INTEGER GENERATED ALWAYS AS (" + expression + ") VIRTUAL";
}

// NOCASE folds only the ASCII letters: "Abc" equals "ABC", but "É" and "é" stay different.
QString SqliteBackend::caseless(const QString &expression) const {
    return expression + " COLLATE NOCASE";
}

// This is a demand, not a hint: SQLite refuses the statement if the index is missing or cannot
// serve the query.
QString SqliteBackend::forceIndex(const QString &sqlIndexName) const {
    return " INDEXED BY " + sqlIndexName;
}

// The whole list is bound as one JSON text such as [3,7], so the SQL stays the same for any number
// of ids and a prepared statement can be reused.
QString SqliteBackend::idInJsonArray(const QString &column) const {
    return column + " IN (SELECT value FROM json_each(?))";
}

bool SqliteBackend::isUniqueViolation(const QSqlError &e) const {
    const QString native = e.nativeErrorCode();
    // The text is the fallback for an error that comes without one of these extended codes.
    return native == "2067" || native == "1555" ||
           e.databaseText().contains("UNIQUE constraint failed");
}

// The failure of the database file itself, in words a user acts on: which file, why, what was
// kept and what to do; SQLite's own text follows for whoever looks further. Other failures (a
// statement the engine refuses) keep SQLite's text alone.
std::optional<QString> SqliteBackend::failureText(const QSqlDatabase &db, const QSqlError &e,
                                                  Step step) const {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xFF;
    if (!ok)
        return std::nullopt;
    // The errno behind an I/O failure, from the connection that failed.
    int systemError = 0;
    if (sqlite3 *connection = handleOf(db))
        systemError = sqlite3_system_errno(connection);
    QString cause;
    QString advice;
    switch (code) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        cause = QStringLiteral("the file is damaged");
        advice = QStringLiteral("Put back a copy of the file from a backup.");
        break;
    case SQLITE_FULL:
        cause = QStringLiteral("the disk is full");
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        cause = QStringLiteral("permission denied");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        cause = QStringLiteral("another program is using it");
        advice = QStringLiteral("Try again.");
        break;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        cause = systemError != 0 ? PlainCause::fromErrno(systemError)
                                 : QStringLiteral("the disk could not be read or written");
        // On a folder it cannot write, SQLite falls back to reading and then misses the
        // write-ahead log it may not create: its last error is that file's absence. The
        // folder itself says why.
        if (systemError == ENOENT || systemError == 0) {
            const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
            if (QFileInfo(QFile::decodeName(folder)).isDir() &&
                ::access(folder.constData(), W_OK) != 0)
                cause = PlainCause::fromErrno(errno);
        }
        break;
    default:
        return std::nullopt;
    }
    if (cause.startsWith(QLatin1String("the disk is full")))
        advice = QStringLiteral("Make room on the disk, then try again.");
    else if (cause == QLatin1String("permission denied"))
        advice = QStringLiteral("Ask for the right to write to the file and its folder.");
    else if (cause == QLatin1String("the disk is read-only"))
        advice = QStringLiteral("Make the disk writable, or move the database to one that is.");
    const QString verb = step == Step::Open   ? QStringLiteral("opened")
                         : step == Step::Read ? QStringLiteral("read")
                                              : QStringLiteral("written");
    const QString kept = step == Step::Write
                             ? QStringLiteral("This change was not saved; everything saved "
                                              "before it is kept.")
                             : QStringLiteral("Nothing in it was changed.");
    QString text = QStringLiteral("The database %1 cannot be %2: %3. %4")
                       .arg(QDir::toNativeSeparators(m_path), verb, cause, kept);
    if (!advice.isEmpty())
        text += u' ' + advice;
    return text + QStringLiteral(" (SQLite: %1)").arg(e.text());
}

QString SqliteBackend::hasColumnSql() const {
    // table_xinfo lists generated columns too.
    return QStringLiteral("SELECT 1 FROM pragma_table_xinfo(?) WHERE name = ? COLLATE NOCASE");
}

// total_changes() counts rows changed through this connection, while data_version moves when
// another connection commits. Neither alone would show both kinds of change.
DatabaseBackend::Changes SqliteBackend::changes() {
    QSqlQuery &q = m_db->prepared("SELECT total_changes(), data_version FROM pragma_data_version");
    if (!q.exec())
        m_db->fail(q);
    Changes c;
    if (q.next())
        c = {q.value(0).toLongLong(), q.value(1).toLongLong()};
    q.finish();
    return c;
}

qint64 SqliteBackend::dataVersion() {
    QSqlQuery &q = m_db->prepared("PRAGMA data_version");
    if (!q.exec())
        m_db->fail(q);
    const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return v;
}

qint64 SqliteBackend::wallMs() const {
    return m_clock.currentDateTime().toMSecsSinceEpoch();
}

// A heartbeat exactly 60,000 ms old still counts; one millisecond more and the lock is dead,
// whatever its process does. Sooner than that, only a lock from this host can be ruled out, since
// a pid means nothing on another machine.
bool SqliteBackend::lockIsLive(const QString &host, qint64 pid, qint64 heartbeat) const {
    if (wallMs() - heartbeat > LockTimeoutMs)
        return false;
    // Signal 0 sends nothing and only tests for the process. Only ESRCH proves it gone: a refusal
    // for lack of permission means that it exists. Zero and negative pids would address process
    // groups, so they are not tested.
    if (host == m_host && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    return true;
}

// Gives the host name of a live lock held by another owner. A free record, an expired lock and
// this object's own lock all give no holder.
std::optional<QString> SqliteBackend::lockHolder(const QString &table, qint64 rowId) {
    QSqlQuery &q = m_db->prepared("SELECT owner, pid, host, heartbeat FROM \"_locks\" "
                                  "WHERE tbl = ? AND rid = ?");
    q.bindValue(0, table);
    q.bindValue(1, rowId);
    if (!q.exec())
        m_db->fail(q);
    std::optional<QString> holder;
    if (q.next() && q.value(0).toString() != m_owner &&
        lockIsLive(q.value(2).toString(), q.value(1).toLongLong(), q.value(3).toLongLong()))
        holder = q.value(2).toString();
    q.finish();
    return holder;
}

// The check and the insert share one transaction, so no other copy can take the record between
// them. OR REPLACE takes over a dead lock's row, which still occupies the primary key (tbl, rid).
void SqliteBackend::lockRecord(const QString &table, qint64 rowId) {
    Database::Transaction tx(*m_db);
    if (const std::optional<QString> holder = lockHolder(table, rowId))
        throw EngineError::recordLocked(*holder);
    m_db->exec("INSERT OR REPLACE INTO \"_locks\" (tbl, rid, owner, pid, host, heartbeat) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               {table, rowId, m_owner, m_pid, m_host, wallMs()});
    tx.commit();
    // Counted only once committed, so a refused or failed lock leaves the count and the timer as
    // they were.
    ++m_locksHeld;
    armHeartbeat();
}

// The owner is part of the condition because an expired lock may have been taken over meanwhile,
// and the new holder's row must stay.
void SqliteBackend::unlockRecord(const QString &table, qint64 rowId) {
    m_db->exec("DELETE FROM \"_locks\" WHERE tbl = ? AND rid = ? AND owner = ?",
               {table, rowId, m_owner});
    if (m_locksHeld > 0)
        --m_locksHeld;
}

void SqliteBackend::releaseAllLocks() {
    m_db->exec("DELETE FROM \"_locks\" WHERE owner = ?", {m_owner});
    m_locksHeld = 0;
}

void SqliteBackend::heartbeat() {
    m_db->exec("UPDATE \"_locks\" SET heartbeat = ? WHERE owner = ?", {wallMs(), m_owner});
}

void SqliteBackend::armHeartbeat() {
    if (m_heartbeatTimer)
        return;
    // Each timer is treated as firing once: the callback clears the id, then arms the next, so at
    // most one is pending. With no locks held the chain ends, and the next lockRecord starts it
    // again.
    m_heartbeatTimer = m_clock.startTimer(HeartbeatMs, [this] {
        m_heartbeatTimer = 0;
        if (m_locksHeld <= 0)
            return;
        try {
            // Within an open transaction the update would be invisible to other copies until the
            // commit and lost in a rollback, so this beat is skipped.
            if (!m_db->inTransaction())
                heartbeat();
        } catch (const EngineError &) {
            // Busy database: the next beat tries again, well inside the time-out.
        }
        armHeartbeat();
    });
}

// Nothing is returned when there is no direct handle, an error when SQLite refuses the statement
// or the row, and otherwise the new row id.
std::optional<DatabaseBackend::Inserted> SqliteBackend::insertRow(const QString &sql,
                                                                  const QVariantList &values) {
    const QSqlDatabase connection = m_db->connection();
    sqlite3 *db = handleOf(connection);
    if (!db)
        return std::nullopt;
    const auto failure = [db](const char *driverText) {
        return QSqlError(QString::fromLatin1(driverText), QString::fromUtf8(sqlite3_errmsg(db)),
                         QSqlError::StatementError, QString::number(sqlite3_extended_errcode(db)));
    };
    // The reference points into the map: a first use adds a null entry, which the prepare call
    // fills in place for later inserts with the same SQL.
    sqlite3_stmt *&statement = m_inserts[sql];
    if (!statement) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                               &statement, nullptr) != SQLITE_OK) {
            m_inserts.erase(sql);
            return failure("Unable to execute statement");
        }
    }
    // SQLite numbers parameters from 1, so values[0] goes to position 1. A reset keeps old
    // bindings, so a list shorter than the placeholders would repeat values from the previous row.
    for (int i = 0; i < values.size(); ++i)
        bindValue(statement, i + 1, values[i]);
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    // The error is read before the reset, while the connection still reports the failed step.
    const QSqlError error = done ? QSqlError() : failure("Unable to fetch row");
    // The reset is needed after success and failure alike: it ends the statement's hold on the
    // database and allows new values to be bound.
    sqlite3_reset(statement);
    if (!done)
        return error;
    return sqlite3_last_insert_rowid(db);
}

// Must run before the connection closes, since SQLite does not fully close one that has
// unfinalized statements.
void SqliteBackend::forgetStatements() {
    for (const auto &[sql, statement] : m_inserts)
        sqlite3_finalize(statement);
    m_inserts.clear();
}

// Each setting is read before it is changed, and one that cannot be read is left alone and not
// restored later. A negative cache_size is in KiB, so -65536 means 64 MiB; 65536 / 4 gives 16384
// log pages, also 64 MiB at 4 KiB each.
void SqliteBackend::beginImport() {
    const auto set = [this](const QString &name, const QString &value) {
        QSqlQuery q(m_db->connection());
        if (q.exec("PRAGMA " + name) && q.next()) {
            m_beforeImport.emplace_back(name, q.value(0).toString());
            q.exec("PRAGMA " + name + " = " + value);
        }
    };
    set("cache_size", QStringLiteral("-%1").arg(ImportCacheKibibytes));
    set("wal_autocheckpoint", QString::number(ImportLogPages));
}

void SqliteBackend::endImport() {
    for (const auto &[name, before] : m_beforeImport)
        QSqlQuery(m_db->connection()).exec("PRAGMA " + name + " = " + before);
    m_beforeImport.clear();
}
