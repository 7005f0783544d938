#include "prospects/Database.h"

#include "common/Clock.h"
#include "common/PlainCause.h"
#include "prospects/EngineError.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <sqlite3.h>
#include <unistd.h>

namespace {

bool isUniqueViolation(const QSqlError &e) {
    const QString native = e.nativeErrorCode();
    return native == "2067" || native == "1555" ||
           e.databaseText().contains("UNIQUE constraint failed");
}

enum class Step { Open, Read, Write };

// The failure of the database file itself, in words a user acts on: which file, why, what was
// kept and what to do; SQLite's own text follows for whoever looks further. Other failures (a
// statement the engine refuses) keep SQLite's text alone.
std::optional<QString> fileFailure(const QString &path, const QSqlDatabase &db, const QSqlError &e,
                                   Step step) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xFF;
    if (!ok)
        return std::nullopt;
    // The errno behind an I/O failure, from the connection that failed.
    int systemError = 0;
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData()))
            systemError = sqlite3_system_errno(connection);
    }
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
        break;
    default:
        return std::nullopt;
    }
    if (cause.startsWith(QLatin1String("the disk is full")))
        advice = QStringLiteral("Make room on the disk, then try again.");
    else if (cause == QLatin1String("permission denied"))
        advice = QStringLiteral("Ask for the right to write to the file and its folder.");
    const QString verb = step == Step::Open   ? QStringLiteral("opened")
                         : step == Step::Read ? QStringLiteral("read")
                                              : QStringLiteral("written");
    const QString kept = step == Step::Write
                             ? QStringLiteral("This change was not saved; everything saved "
                                              "before it is kept.")
                             : QStringLiteral("Nothing in it was changed.");
    QString text = QStringLiteral("The database %1 cannot be %2: %3. %4")
                       .arg(QDir::toNativeSeparators(path), verb, cause, kept);
    if (!advice.isEmpty())
        text += u' ' + advice;
    return text + QStringLiteral(" (SQLite: %1)").arg(e.text());
}

} // namespace

Database::Database(const QString &directory, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_path(QDir(directory).filePath(FileName))
    , m_connectionName("telvoran-" + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_owner(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_host(QSysInfo::machineHostName())
    , m_pid(QCoreApplication::applicationPid()) {
    if (!QDir(directory).exists())
        throw EngineError(EngineError::DatabaseFailure,
                          "Directory is invalid: " + QDir::toNativeSeparators(directory));
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_connectionName);
    db.setDatabaseName(m_path);
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    auto failOpen = [&](const QSqlError &e) {
        const QString text =
            fileFailure(m_path, db, e, Step::Open).value_or("Cannot open database: " + e.text());
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw EngineError(EngineError::DatabaseFailure, text);
    };
    if (!db.open())
        failOpen(db.lastError());
    // The first statements read the file: a damaged one is found here, before any table work.
    for (const char *sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA temp_store=MEMORY",
          "CREATE TABLE IF NOT EXISTS \"_locks\" (tbl TEXT NOT NULL, rid "
          "INTEGER NOT NULL, owner TEXT NOT NULL, pid INTEGER NOT NULL, host "
          "TEXT NOT NULL, heartbeat INTEGER NOT NULL, PRIMARY KEY (tbl, rid))"}) {
        QSqlError error;
        {
            QSqlQuery q(db);
            if (!q.exec(QString::fromLatin1(sql)))
                error = q.lastError();
        }
        if (error.isValid())
            failOpen(error);
    }
}

Database::~Database() {
    if (m_counterThread) {
        // A count in progress runs to its end; its result is dropped with this object.
        m_counterThread->quit();
        m_counterThread->wait();
        delete m_counterThread;
    }
    if (m_heartbeatTimer)
        m_clock.cancelTimer(m_heartbeatTimer);
    try {
        while (m_depth > 0) {
            exec("ROLLBACK");
            m_depth = 0;
        }
        exec("DELETE FROM \"_locks\" WHERE owner = ?", {m_owner});
    } catch (const EngineError &) {
        // The locks die with this copy anyway: its pid is gone.
    }
    m_queries.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::connection() const {
    return QSqlDatabase::database(m_connectionName, false);
}

void Database::createTable(const TableSchema &schema) {
    Transaction tx(*this);
    const QStringList statements = createStatements(schema);
    exec(statements.first());
    // A table made by an older version of the program gets the fields added since, before
    // the indexes that may name them.
    const QString table = quoteIdentifier(schema.sqlName);
    for (const FieldDef &f : schema.fields) {
        if (hasColumn(schema.sqlName, f.name))
            continue;
        exec("ALTER TABLE " + table + " ADD COLUMN " + columnDefinition(schema, f));
        if (fieldHasKeyColumn(f) && f.name != schema.rowIdField)
            exec("ALTER TABLE " + table + " ADD COLUMN " + keyColumnDefinition(f));
    }
    for (const QString &sql : statements.mid(1))
        exec(sql);
    tx.commit();
}

bool Database::hasColumn(const QString &sqlName, const QString &column) {
    // table_xinfo lists generated columns too.
    QSqlQuery &q = prepared("SELECT 1 FROM pragma_table_xinfo(?) WHERE name = ? COLLATE NOCASE");
    q.bindValue(0, sqlName);
    q.bindValue(1, column);
    if (!q.exec())
        fail(q);
    const bool found = q.next();
    q.finish();
    return found;
}

bool Database::hasTable(const QString &sqlName) {
    QSqlQuery &q = prepared("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.bindValue(0, sqlName);
    if (!q.exec())
        fail(q);
    const bool found = q.next();
    q.finish();
    return found;
}

QSqlQuery &Database::prepared(const QString &sql) {
    auto it = m_queries.find(sql);
    if (it == m_queries.end()) {
        QSqlQuery q(connection());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            fail(q);
        it = m_queries.insert(sql, q);
    }
    return it.value();
}

void Database::exec(const QString &sql, const QVariantList &binds) {
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q);
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    if (!q.exec())
        fail(q);
}

void Database::fail(const QSqlQuery &query) const {
    const QSqlError e = query.lastError();
    if (isUniqueViolation(e))
        throw EngineError(EngineError::KeyViolation, "Key violation.");
    const bool reading = query.lastQuery().trimmed().startsWith("SELECT", Qt::CaseInsensitive);
    throw EngineError(EngineError::DatabaseFailure,
                      fileFailure(m_path, connection(), e, reading ? Step::Read : Step::Write)
                          .value_or(e.text()));
}

void Database::touch(const QString &table) {
    ++m_generations[table];
}

qint64 Database::dataVersion() {
    QSqlQuery &q = prepared("PRAGMA data_version");
    if (!q.exec())
        fail(q);
    const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return v;
}

Database::ChangeStamp Database::changeStamp() {
    QSqlQuery &q = prepared("SELECT total_changes(), data_version FROM pragma_data_version");
    if (!q.exec())
        fail(q);
    ChangeStamp stamp;
    if (q.next())
        stamp = {q.value(0).toLongLong(), q.value(1).toLongLong(), m_rollbacks};
    q.finish();
    return stamp;
}

namespace {

// Owns the worker thread's connection; it is opened on first use, in that thread.
class BackgroundCounter final : public QObject {
public:
    BackgroundCounter(QString path, QString name)
        : m_path(std::move(path))
        , m_name(std::move(name)) {}
    ~BackgroundCounter() override {
        if (m_open) {
            {
                QSqlDatabase db = QSqlDatabase::database(m_name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(m_name);
        }
    }
    std::optional<qint64> count(const QString &sql, const QVariantList &binds) {
        if (!m_open) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
            db.setDatabaseName(m_path);
            db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");
            m_open = true;
            if (!db.open())
                return std::nullopt;
        }
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            return std::nullopt;
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        if (!q.exec() || !q.next())
            return std::nullopt;
        return q.value(0).toLongLong();
    }

private:
    QString m_path;
    QString m_name;
    bool m_open = false;
};

} // namespace

void Database::countInBackground(const QString &sql, const QVariantList &binds, CountDone done) {
    if (!m_counterThread) {
        m_counterThread = new QThread();
        m_counterThread->setObjectName("telvoran-count");
        m_counter = new BackgroundCounter(m_path, m_connectionName + "-count");
        m_counter->moveToThread(m_counterThread);
        connect(m_counterThread, &QThread::finished, m_counter, &QObject::deleteLater);
        m_counterThread->start();
    }
    auto *counter = static_cast<BackgroundCounter *>(m_counter);
    QMetaObject::invokeMethod(
        m_counter,
        [this, counter, sql, binds, done = std::move(done)]() mutable {
            const std::optional<qint64> n = counter->count(sql, binds);
            QMetaObject::invokeMethod(
                this, [n, done = std::move(done)] { done(n); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Transaction statements run for every post: prepared once.
void Database::execKept(const QString &sql) {
    QSqlQuery &q = prepared(sql);
    if (!q.exec())
        fail(q); // the next exec resets it
    q.finish();
}

Database::Transaction::Transaction(Database &db)
    : m_db(db)
    , m_level(db.m_depth) {
    if (m_level == 0)
        m_db.execKept("BEGIN IMMEDIATE");
    else
        m_db.execKept(QStringLiteral("SAVEPOINT sp%1").arg(m_level));
    ++m_db.m_depth;
}

Database::Transaction::~Transaction() {
    if (m_done)
        return;
    try {
        if (m_level == 0) {
            m_db.execKept("ROLLBACK");
        } else {
            m_db.execKept(QStringLiteral("ROLLBACK TO sp%1").arg(m_level));
            m_db.execKept(QStringLiteral("RELEASE sp%1").arg(m_level));
        }
    } catch (const EngineError &) {
        // A failed rollback leaves SQLite to roll back on its own.
    }
    m_db.m_depth = m_level;
    for (auto it = m_db.m_generations.begin(); it != m_db.m_generations.end(); ++it)
        ++it.value();
    ++m_db.m_rollbacks;
    if (m_level == 0)
        emit m_db.rolledBack();
}

void Database::Transaction::commit() {
    if (m_level == 0)
        m_db.execKept("COMMIT");
    else
        m_db.execKept(QStringLiteral("RELEASE sp%1").arg(m_level));
    m_db.m_depth = m_level;
    m_done = true;
}

qint64 Database::wallMs() const {
    return m_clock.currentDateTime().toMSecsSinceEpoch();
}

bool Database::lockIsLive(const QString &host, qint64 pid, qint64 heartbeat) const {
    if (wallMs() - heartbeat > LockTimeoutMs)
        return false;
    if (host == m_host && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    return true;
}

bool Database::isLockedByOther(const QString &table, qint64 rowId) {
    QSqlQuery &q = prepared("SELECT owner, pid, host, heartbeat FROM \"_locks\" "
                            "WHERE tbl = ? AND rid = ?");
    q.bindValue(0, table);
    q.bindValue(1, rowId);
    if (!q.exec())
        fail(q);
    bool other = false;
    if (q.next()) {
        other = q.value(0).toString() != m_owner &&
                lockIsLive(q.value(2).toString(), q.value(1).toLongLong(), q.value(3).toLongLong());
    }
    q.finish();
    return other;
}

void Database::lockRecord(const QString &table, qint64 rowId) {
    Transaction tx(*this);
    if (isLockedByOther(table, rowId))
        throw EngineError(EngineError::RecordLocked, "Record locked by another user.");
    exec("INSERT OR REPLACE INTO \"_locks\" (tbl, rid, owner, pid, host, heartbeat) "
         "VALUES (?, ?, ?, ?, ?, ?)",
         {table, rowId, m_owner, m_pid, m_host, wallMs()});
    tx.commit();
    ++m_locksHeld;
    armHeartbeat();
}

void Database::unlockRecord(const QString &table, qint64 rowId) {
    exec("DELETE FROM \"_locks\" WHERE tbl = ? AND rid = ? AND owner = ?", {table, rowId, m_owner});
    if (m_locksHeld > 0)
        --m_locksHeld;
}

void Database::heartbeat() {
    exec("UPDATE \"_locks\" SET heartbeat = ? WHERE owner = ?", {wallMs(), m_owner});
}

void Database::armHeartbeat() {
    if (m_heartbeatTimer)
        return;
    m_heartbeatTimer = m_clock.startTimer(HeartbeatMs, [this] {
        m_heartbeatTimer = 0;
        if (m_locksHeld <= 0)
            return;
        try {
            if (!inTransaction())
                heartbeat();
        } catch (const EngineError &) {
            // Busy database: the next beat tries again, well inside the time-out.
        }
        armHeartbeat();
    });
}
