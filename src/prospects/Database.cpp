#include "prospects/Database.h"

#include "common/Clock.h"
#include "prospects/EngineError.h"
#include "prospects/PostgresBackend.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSysInfo>
#include <QThread>
#include <QUuid>
#include <algorithm>

bool Database::isServerAddress(const QString &location) {
    return PostgresBackend::isServerAddress(location);
}

Database::Database(const QString &location, Clock &clock, QObject *parent)
    : Database(location, Options(), clock, parent) {}

// Qt's connection names are shared by the whole process, so the random part keeps two Database
// objects from taking each other's connection.
Database::Database(const QString &location, const Options &options, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_server(isServerAddress(location))
    , m_connectionName("telvoran-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    if (m_server)
        m_backend = std::make_unique<PostgresBackend>(
            location, options.password,
            options.terminalName.isEmpty() ? QSysInfo::machineHostName() : options.terminalName);
    else
        m_backend = std::make_unique<SqliteBackend>(location, clock);
    open(options);
}

void Database::open(const Options &) {
    QSqlDatabase db = QSqlDatabase::addDatabase(m_backend->driverName(), m_connectionName);
    m_backend->configure(db, false);
    auto failOpen = [&](const QString &text) {
        m_queries.clear();
        m_backend->forgetStatements();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw EngineError(EngineError::DatabaseFailure, text);
    };
    if (!db.open()) {
        const QSqlError e = db.lastError();
        if (m_server) {
            QString text = QStringLiteral("The database %1 cannot be opened: %2")
                               .arg(m_backend->describe(), e.text().trimmed());
            if (const auto problem = PostgresBackend::passwordFileProblem())
                text += QStringLiteral(" (the %1)").arg(*problem);
            failOpen(text);
        }
        failOpen(m_backend->failureText(db, e, DatabaseBackend::Step::Open)
                     .value_or("Cannot open database: " + e.text()));
    }
    m_opening = true;
    try {
        m_backend->prepare(*this);
    } catch (const EngineError &e) {
        failOpen(e.message());
    }
    m_opening = false;
}

Database::~Database() {
    if (m_counterThread) {
        // A count in progress runs to its end; its result is dropped with this object.
        m_counterThread->quit();
        // The worker's counter holds a reference to *m_backend, so the thread must have ended
        // before the members are destroyed.
        m_counterThread->wait();
        delete m_counterThread;
    }
    if (m_reconnectTimer)
        m_clock.cancelTimer(m_reconnectTimer);
    if (!m_lost) {
        try {
            // One ROLLBACK ends every nested level, so the depth drops straight to 0.
            while (m_depth > 0) {
                exec("ROLLBACK");
                m_depth = 0;
            }
            m_backend->releaseAllLocks();
        } catch (const EngineError &) {
            // The locks die with this copy anyway: its connection or its pid is gone.
        }
    }
    m_queries.clear();
    m_backend->forgetStatements();
    {
        // The inner scope destroys this handle before removeDatabase below.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::connection() const {
    return QSqlDatabase::database(m_connectionName, false);
}

void Database::createTable(const TableSchema &schema) {
    // All steps share one transaction, so a failure halfway leaves no partly upgraded table.
    Transaction tx(*this);
    const QStringList statements = createStatements(schema, *m_backend);
    exec(statements.first());
    // A table made by an older version of the program gets the fields added since, before
    // the indexes that may name them.
    const QString table = quoteIdentifier(schema.sqlName);
    for (const FieldDef &f : schema.fields) {
        if (hasColumn(schema.sqlName, f.name))
            continue;
        exec("ALTER TABLE " + table + " ADD COLUMN " + columnDefinition(schema, f, *m_backend));
        // A key column is added only together with its field, and the row id field gets none.
        if (fieldHasKeyColumn(f) && f.name != schema.rowIdField)
            exec("ALTER TABLE " + table + " ADD COLUMN " + keyColumnDefinition(f, *m_backend));
    }
    for (const QString &sql : statements.mid(1))
        exec(sql);
    tx.commit();
}

bool Database::hasColumn(const QString &sqlName, const QString &column) {
    QSqlQuery &q = prepared(m_backend->hasColumnSql());
    q.bindValue(0, sqlName);
    q.bindValue(1, column);
    if (!q.exec())
        fail(q);
    const bool found = q.next();
    // Ends the result set but keeps the statement prepared for the next call.
    q.finish();
    return found;
}

bool Database::hasTable(const QString &sqlName) {
    QSqlQuery &q = prepared(m_backend->hasTableSql());
    q.bindValue(0, sqlName);
    if (!q.exec())
        fail(q);
    const bool found = q.next();
    q.finish();
    return found;
}

void Database::throwIfLost() const {
    if (m_lost)
        throw EngineError(EngineError::ConnectionLost, m_lostMessage);
}

namespace {

// Reads and the transaction statements themselves need no savepoint before them.
bool writes(const QString &sql) {
    // Anything not listed counts as a write, which at worst costs a savepoint. The transaction
    // statements must stay in the list: takeSavepoints() runs them through exec(), which calls
    // takeSavepoints() again for writes.
    const QStringView s = QStringView(sql).trimmed();
    for (QStringView head :
         {u"SELECT", u"PRAGMA", u"BEGIN", u"SAVEPOINT", u"RELEASE", u"ROLLBACK", u"COMMIT"}) {
        if (s.startsWith(head, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace

Database::Statement::Statement(QSqlQuery query, bool writes)
    : m_query(std::move(query))
    , m_writes(writes) {}

void Database::Statement::bind(int position, const QVariant &value) {
    if (position < m_bound.size()) {
        QVariant &before = m_bound[position];
        // Type and nullness are compared too, since QVariant's == can find an int 1 equal to a
        // double 1.0, which are different values to bind.
        if (before.metaType() == value.metaType() && before.isNull() == value.isNull() &&
            before == value)
            return;
        before = value;
    } else {
        m_bound.resize(position + 1);
        m_bound[position] = value;
    }
    m_query.bindValue(position, value);
}

// The reference is good until m_queries is cleared, as reconnect() does, so ask for the statement
// at each use instead of storing it.
Database::Statement &Database::statement(const QString &sql) {
    return kept(sql, m_depth);
}

qint64 Database::insertRow(const QString &sql, const QVariantList &values) {
    if (m_lost && !reconnect())
        throwIfLost();
    // Begins the enclosing levels but not the innermost: at m_depth 3 it makes sure of sp1 and
    // leaves sp2 out. Outside a transaction the argument is -1 and nothing happens.
    takeSavepoints(m_depth - 1);
    // An empty optional means the backend has no insert of its own for this, and the kept
    // statement below does the work.
    if (const std::optional<DatabaseBackend::Inserted> native = m_backend->insertRow(sql, values)) {
        if (const QSqlError *e = std::get_if<QSqlError>(&*native))
            fail(*e, sql);
        return std::get<qint64>(*native);
    }
    Statement &s = kept(sql, m_depth - 1);
    for (int i = 0; i < values.size(); ++i)
        s.bind(i, values[i]);
    QSqlQuery &q = s.query();
    if (!q.exec())
        fail(q);
    // Read before finish(), which discards the query's result.
    const std::optional<qint64> inserted = m_backend->insertedRowId(q);
    if (!inserted)
        fail(q);
    q.finish();
    return *inserted;
}

QSqlQuery &Database::prepared(const QString &sql) {
    Statement &s = kept(sql, m_depth);
    // Direct binds bypass the remembered values; without this a later Statement::bind() could skip
    // a value that is no longer the one bound.
    s.m_bound.clear(); // bound directly from now on
    return s.m_query;
}

// `savepointsNeeded`: how many levels must have begun on the store before the statement, if
// it writes.
Database::Statement &Database::kept(const QString &sql, int savepointsNeeded) {
    if (m_lost && !reconnect())
        throwIfLost();
    auto it = m_queries.find(sql);
    if (it == m_queries.end()) {
        QSqlQuery q(connection());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            fail(q);
        it = m_queries.emplace(sql, Statement(std::move(q), writes(sql))).first;
    }
    if (it->second.m_writes)
        takeSavepoints(savepointsNeeded);
    return it->second;
}

// Level 0 is the BEGIN and level n is savepoint spn. With m_begunDepth 1 and depth 3 this issues
// sp1, then sp2, and leaves m_begunDepth at 3. The count rises only after a statement succeeds, so
// a failure leaves it at what the store holds.
void Database::takeSavepoints(int depth) {
    while (m_begunDepth < depth) {
        const QString savepoint = QStringLiteral("SAVEPOINT sp%1").arg(m_begunDepth);
        if (m_releasePending == m_begunDepth) {
            // The last savepoint of this level goes with the next one's start: one round trip.
            m_releasePending = 0;
            exec(QStringLiteral("RELEASE SAVEPOINT sp%1; ").arg(m_begunDepth) + savepoint);
        } else {
            execKept(savepoint);
        }
        ++m_begunDepth;
    }
}

void Database::exec(const QString &sql, const QVariantList &binds) {
    if (m_lost && !reconnect())
        throwIfLost();
    if (writes(sql))
        takeSavepoints(m_depth);
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    // Only a statement without values can be run unprepared; one with values has to be prepared to
    // bind them.
    if (binds.isEmpty() && !m_backend->canPrepare(sql)) {
        if (!q.exec(sql))
            fail(q);
        return;
    }
    if (!q.prepare(sql))
        fail(q);
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    if (!q.exec())
        fail(q);
}

void Database::fail(const QSqlQuery &query) {
    fail(query.lastError(), query.lastQuery());
}

void Database::fail(const QSqlError &e, const QString &sql) {
    // Example: in a replayable transaction an inner guard makes m_depth 2 while m_begunDepth stays
    // 1, so a failure there spoils everything. This comes before the errors are sorted, so a key
    // violation spoils it as well.
    if (!m_backend->undoesFailedStatements() && m_begunDepth < m_depth)
        m_spoiled = true; // no savepoint to go back to

    if (m_backend->isUniqueViolation(e))
        throw EngineError(EngineError::KeyViolation, "Key violation.");
    const bool reading = sql.trimmed().startsWith("SELECT", Qt::CaseInsensitive);
    const DatabaseBackend::Step step = m_opening ? DatabaseBackend::Step::Open
                                       : reading ? DatabaseBackend::Step::Read
                                                 : DatabaseBackend::Step::Write;
    const QString text = m_backend->failureText(connection(), e, step).value_or(e.text());
    // The embedded store never enters the lost state; its errors stay DatabaseFailure.
    if (m_server && m_backend->isConnectionLost(e)) {
        lost(text);
        throw EngineError(EngineError::ConnectionLost, text);
    }
    throw EngineError(EngineError::DatabaseFailure, text);
}

void Database::lost(const QString &message) {
    if (m_lost)
        return;
    m_lost = true;
    m_lostMessage = message;
    // Counts the loss as an attempt, so the first reconnect waits a full ReconnectMs.
    m_lastAttemptMs = m_clock.currentDateTime().toMSecsSinceEpoch();
    // Told after the failed operation has unwound, never from inside it.
    QMetaObject::invokeMethod(
        this, [this, message] { emit connectionLost(message); }, Qt::QueuedConnection);
    armReconnect();
}

void Database::armReconnect() {
    if (m_reconnectTimer)
        return;
    m_reconnectTimer = m_clock.startTimer(ReconnectMs, [this] {
        // Cleared first, because armReconnect() returns at once while a timer number is set.
        m_reconnectTimer = 0;
        if (m_lost && !reconnect())
            armReconnect();
    });
}

bool Database::reconnect() {
    if (!m_lost)
        return true;
    // Guards of the old connection's transaction are still unwinding; and a server that is
    // down is not asked more than once a second.
    const qint64 now = m_clock.currentDateTime().toMSecsSinceEpoch();
    if (m_depth > 0 || (m_lastAttemptMs >= 0 && now - m_lastAttemptMs < ReconnectMs))
        return false;
    m_lastAttemptMs = now;
    // A server the network has lost the way to would hold this thread (and the lines on it)
    // for the whole connect time-out at every attempt: a short probe comes first.
    if (!m_backend->reachable(ReachableProbeMs))
        return false;
    m_queries.clear();
    m_backend->forgetStatements();
    QSqlDatabase db = connection();
    db.close();
    if (!db.open())
        return false;
    m_lost = false;
    m_releasePending = 0;
    ++m_connectionNumber;
    try {
        m_backend->prepare(*this);
        m_backend->reconnected(*this);
    } catch (const EngineError &) {
        m_lost = true;
        return false;
    }
    for (auto it = m_generations.begin(); it != m_generations.end(); ++it)
        ++it.value();
    QMetaObject::invokeMethod(this, &Database::reconnected, Qt::QueuedConnection);
    return true;
}

void Database::touch(const QString &table) {
    ++m_touches;
    ++m_generations[table];
}

qint64 Database::dataVersion() {
    return m_backend->dataVersion();
}

void Database::lockRecord(const QString &table, qint64 rowId) {
    m_backend->lockRecord(table, rowId);
}

void Database::unlockRecord(const QString &table, qint64 rowId) {
    m_backend->unlockRecord(table, rowId);
}

bool Database::isLockedByOther(const QString &table, qint64 rowId) {
    return m_backend->lockHolder(table, rowId).has_value();
}

Database::ChangeStamp Database::changeStamp() {
    const DatabaseBackend::Changes changes = m_backend->changes();
    // The rollback count moves the stamp when a rollback undoes changes that a reader may already
    // have kept.
    return {changes.own, changes.others, m_rollbacks};
}

namespace {

// Owns the worker thread's connection; it is opened on first use, in that thread.
class BackgroundCounter final : public QObject {
public:
    // The backend is held by reference and must outlive this object; the Database destructor sees
    // to that by waiting for the thread.
    BackgroundCounter(const DatabaseBackend &backend, QString name)
        : m_backend(backend)
        , m_name(std::move(name)) {}
    // Runs in the worker thread through deleteLater, since a Qt SQL connection may be used only in
    // the thread that made it.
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
            QSqlDatabase db = QSqlDatabase::addDatabase(m_backend.driverName(), m_name);
            m_backend.configure(db, true);
            m_open = true;
        }
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        // Opens on the first count, and tries again on a later one if the connection is not open.
        if (!db.isOpen() && !db.open())
            return std::nullopt;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            return failed(db);
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        // A query that returns no row counts as a failure, not as zero.
        if (!q.exec() || !q.next())
            return failed(db);
        return q.value(0).toLongLong();
    }

private:
    // A lost server connection is made again for the next count.
    std::optional<qint64> failed(QSqlDatabase &db) {
        if (m_backend.isConnectionLost(db.lastError()))
            db.close();
        return std::nullopt;
    }

    const DatabaseBackend &m_backend;
    QString m_name;
    bool m_open = false;
};

} // namespace

void Database::countInBackground(const QString &sql, const QVariantList &binds, CountDone done) {
    if (!m_counterThread) {
        m_counterThread = new QThread();
        m_counterThread->setObjectName("telvoran-count");
        m_counter = new BackgroundCounter(*m_backend, m_connectionName + "-count");
        m_counter->moveToThread(m_counterThread);
        // The counter is deleted as its thread finishes, so its connection is closed there and not
        // on the window's thread.
        connect(m_counterThread, &QThread::finished, m_counter, &QObject::deleteLater);
        m_counterThread->start();
    }
    // One worker serves all counts, so they run one after another in the order asked.
    auto *counter = static_cast<BackgroundCounter *>(m_counter);
    QMetaObject::invokeMethod(
        m_counter,
        [this, counter, sql, binds, done = std::move(done)]() mutable {
            const std::optional<qint64> n = counter->count(sql, binds);
            // Posted back with this object as context, so `done` runs on its thread, and not at
            // all once the object is destroyed.
            QMetaObject::invokeMethod(
                this, [n, done = std::move(done)] { done(n); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Transaction statements run for every post: prepared once where the store can.
void Database::execKept(const QString &sql) {
    if (!m_backend->canPrepare(sql)) {
        exec(sql);
        return;
    }
    // Asks for 0 levels, because these statements are themselves what begins and ends the levels.
    QSqlQuery &q = kept(sql, 0).m_query;
    if (!q.exec())
        fail(q); // the next exec resets it
    q.finish();
}

// m_level is the depth before this guard: 0 for the outermost, 1 for the first inside it. The
// depth rises last, so if beginning throws, when no destructor runs, m_depth is still right.
Database::Transaction::Transaction(Database &db, Kind kind)
    : m_db(db)
    , m_level(db.m_depth)
    , m_connection(db.m_connectionNumber) {
    if (m_level == 0) {
        // Savepoints left unreleased by an earlier transaction ended with it.
        m_db.m_releasePending = 0;
        m_db.m_begunDepth = 0;
        m_db.execKept(m_db.m_backend->beginSql());
        m_db.m_begunDepth = 1;
        m_db.m_replayable = kind == Kind::Replayable;
        m_db.m_spoiled = false;
        ++m_db.m_transactions;
    } else if (!m_db.m_backend->undoesFailedStatements() && !m_db.m_replayable) {
        m_db.takeSavepoints(m_level + 1);
    } // else begun before the first write inside it
    ++m_db.m_depth;
}

Database::Transaction::~Transaction() {
    if (m_done)
        return;
    // A connection lost meanwhile took its transaction with it.
    if (!m_db.m_lost && m_connection == m_db.m_connectionNumber && m_db.m_begunDepth > m_level) {
        try {
            if (m_level == 0) {
                m_db.execKept("ROLLBACK");
            } else {
                m_db.execKept(QStringLiteral("ROLLBACK TO SAVEPOINT sp%1").arg(m_level));
                // ROLLBACK TO undoes the work but leaves the savepoint standing, so it has to be
                // released as well.
                m_db.execKept(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(m_level));
            }
            // Savepoints inside this one went with it.
            if (m_level == 0 || m_db.m_releasePending >= m_level)
                m_db.m_releasePending = 0;
        } catch (const EngineError &) {
            // A failed rollback leaves the store to roll back on its own.
        }
    }
    m_db.m_depth = m_level;
    m_db.m_begunDepth = std::min(m_db.m_begunDepth, m_level);
    if (m_level == 0)
        m_db.m_replayable = m_db.m_spoiled = false;
    // Cursors may have cached rows that this rollback took back, so every counted table is marked
    // changed.
    for (auto it = m_db.m_generations.begin(); it != m_db.m_generations.end(); ++it)
        ++it.value();
    ++m_db.m_rollbacks;
    // Sent after the counters are restored, so a slot already sees this object outside any
    // transaction.
    if (m_level == 0)
        emit m_db.rolledBack();
}

void Database::Transaction::commit() {
    // The server would end a spoiled transaction with a rollback and call it a commit.
    if (m_level == 0 && m_db.m_spoiled)
        throw EngineError(EngineError::DatabaseFailure, "The batch failed and was not committed.");
    if (m_db.m_begunDepth <= m_level) {
        // Nothing was written inside it.
    } else if (m_level == 0) {
        m_db.execKept("COMMIT");
        m_db.m_releasePending = 0;
    } else if (m_db.m_backend->sendsStatementsTogether()) {
        // Released with the next savepoint of this level, or with the enclosing one; a
        // savepoint kept meanwhile changes nothing for what runs in the enclosing level.
        m_db.m_releasePending = m_level;
    } else {
        m_db.execKept(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(m_level));
    }
    m_db.m_depth = m_level;
    // Drops the level even if its savepoint still stands. For two inner transactions in a row, the
    // first leaves m_begunDepth 1 and m_releasePending 1; the first write of the second then sends
    // "RELEASE SAVEPOINT sp1; SAVEPOINT sp1", and COMMIT disposes of the last one.
    m_db.m_begunDepth = std::min(m_db.m_begunDepth, m_level);
    if (m_level == 0)
        m_db.m_replayable = false;
    m_done = true;
}
