#include "prospects/PostgresBackend.h"

#include "prospects/Database.h"
#include "prospects/EngineError.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// A value of a libpq connection option, quoted so that spaces and quotes stay inside it; the
// driver splits its options at semicolons, so none may remain.
QString optionValue(QString value) {
    value.replace(u';', u',');
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before a quote would itself be doubled and the quote would end the value. The name it's
    // becomes 'it\'s'.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

} // namespace

bool PostgresBackend::isServerAddress(const QString &location) {
    const QString l = location.trimmed();
    return l.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           l.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

PostgresBackend::PostgresBackend(const QString &address, QString password, QString terminalName)
    : m_url(address.trimmed(), QUrl::StrictMode)
    , m_password(std::move(password))
    , m_terminalName(std::move(terminalName)) {
    if (!isServerAddress(address) || !m_url.isValid() || m_url.host().isEmpty() ||
        m_url.path().size() < 2)
        throw EngineError(EngineError::DatabaseFailure,
                          QStringLiteral("The database address %1 is not a valid PostgreSQL "
                                         "address (postgresql://user@host:port/database).")
                              .arg(m_url.toString(QUrl::RemovePassword)));
    // A password in the query (?password=) would be as readable as one before the "@".
    if (!m_url.password().isEmpty() || QUrlQuery(m_url).hasQueryItem(QStringLiteral("password")) ||
        QUrlQuery(m_url).hasQueryItem(QStringLiteral("PASSWORD")))
        throw EngineError(EngineError::DatabaseFailure,
                          QStringLiteral("The database address %1 holds a password. Remove it "
                                         "from the address and put it in the password file "
                                         "~/.pgpass or the sealed database password setting.")
                              .arg(m_url.toString(QUrl::RemovePassword | QUrl::RemoveQuery)));
    if (m_terminalName.isEmpty())
        m_terminalName = QStringLiteral("Telvoran");
}

std::optional<QString> PostgresBackend::passwordFileProblem() {
    QString path = qEnvironmentVariable("PGPASSFILE");
    if (path.isEmpty())
        path = QDir::homePath() + QStringLiteral("/.pgpass");
    const QFileInfo file(path);
    if (!file.exists())
        return std::nullopt;
    // libpq's own rule: a password file others may read is ignored (it warns only on stderr).
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (!file.isFile())
        return QStringLiteral("password file \"%1\" is not a plain file").arg(path);
    if (file.permissions() & others)
        return QStringLiteral("password file \"%1\" has group or world access; permissions "
                              "should be u=rw (0600) or less")
            .arg(path);
    return std::nullopt;
}

bool PostgresBackend::reachable(int ms) const {
    // A socket directory is this machine's own: nothing to lose the way to.
    if (m_url.host().startsWith(u'/'))
        return true;
    QTcpSocket probe;
    probe.connectToHost(m_url.host(), quint16(m_url.port(5432)));
    const bool reached = probe.waitForConnected(ms);
    probe.abort();
    return reached;
}

QString PostgresBackend::describe() const {
    return m_url.toString(QUrl::RemovePassword | QUrl::RemoveQuery);
}

void PostgresBackend::configure(QSqlDatabase &connection, bool worker) const {
    connection.setHostName(m_url.host());
    if (m_url.port() > 0)
        connection.setPort(m_url.port());
    connection.setDatabaseName(m_url.path().mid(1));
    if (!m_url.userName().isEmpty())
        connection.setUserName(m_url.userName());
    if (!m_password.isEmpty())
        connection.setPassword(m_password);
    QStringList options;
    const QUrlQuery query(m_url);
    QString serverOptions;
    QString statementTimeout = QString::number(StatementTimeoutMs);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key.compare(QLatin1String("application_name"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            continue;
        // Not a libpq option: the server's own, sent with the others below.
        if (key == QLatin1String("statement_timeout")) {
            statementTimeout = value;
            continue;
        }
        if (key == QLatin1String("options")) {
            serverOptions = value;
            continue;
        }
        // Option names come from the address: only letters and underscores pass.
        bool plain = !key.isEmpty();
        for (QChar c : key)
            plain = plain && (c.isLetterOrNumber() || c == u'_');
        if (plain)
            options.append(key + u'=' + optionValue(value));
    }
    // A server that stops answering, or a network that loses the way to it, is found out in
    // seconds rather than at the system's TCP time-out of minutes; the address may say
    // otherwise for each.
    const std::pair<const char *, const char *> defaults[] = {
        {"connect_timeout", "5"},     {"keepalives", "1"},       {"keepalives_idle", "10"},
        {"keepalives_interval", "5"}, {"keepalives_count", "3"}, {"tcp_user_timeout", "15000"},
    };
    for (const auto &[key, value] : defaults)
        if (!query.hasQueryItem(QLatin1String(key)))
            options.append(QLatin1String(key) + u'=' + QLatin1String(value));
    // No statement of the desk waits longer than this for the server.
    bool plainTimeout = !statementTimeout.isEmpty();
    for (QChar c : statementTimeout)
        plainTimeout = plainTimeout && (c.isLetterOrNumber());
    if (plainTimeout)
        serverOptions += QStringLiteral(" -c statement_timeout=") + statementTimeout;
    // The server's end of the session probes as well, so a desk that vanishes (power cut,
    // cable out) loses its session, and with it its record locks, within half a minute
    // instead of the system's two hours. The server's own settings stand when the user's
    // options set them.
    for (const char *keepalive : {"tcp_keepalives_idle=10", "tcp_keepalives_interval=5",
                                  "tcp_keepalives_count=3", "tcp_user_timeout=15000"}) {
        const QString setting = QLatin1String(keepalive);
        if (!serverOptions.contains(setting.section(u'=', 0, 0)))
            serverOptions += QStringLiteral(" -c ") + setting;
    }
    if (!serverOptions.trimmed().isEmpty())
        options.append(QStringLiteral("options=") + optionValue(serverOptions.trimmed()));
    // The lock holder's name, as other terminals are told it (at most 63 bytes).
    QString name = worker ? m_terminalName + QStringLiteral(" (count)") : m_terminalName;
    while (name.toUtf8().size() > 63)
        name.chop(1);
    options.append(QStringLiteral("application_name=") + optionValue(name));
    connection.setConnectOptions(options.join(u';'));
}

void PostgresBackend::prepare(Database &db) {
    m_db = &db;
    // Keeps the server from sending messages below the level of a warning.
    db.exec(QStringLiteral("SET client_min_messages = warning"));
    listen(db);
}

// Runs at the start and again after each reconnection, so the subscription is renewed when the
// driver no longer lists it, while the handler and the timer are set up once. A second handler
// would count every notice twice.
void PostgresBackend::listen(Database &db) {
    QSqlDriver *driver = db.connection().driver();
    if (!driver->subscribedToNotifications().contains(QLatin1String(Channel)))
        driver->subscribeToNotification(QLatin1String(Channel));
    if (m_listening)
        return; // the driver and its connections outlive a lost connection
    m_listening = true;
    // The payload is the name of the changed table, as the trigger function sends it. Own commits
    // are only counted; those of others are also announced. The handler uses this object, which
    // therefore has to live as long as db.
    QObject::connect(driver, &QSqlDriver::notification, &db,
                     [this, &db](const QString &, QSqlDriver::NotificationSource source,
                                 const QVariant &payload) {
                         if (source == QSqlDriver::SelfSource) {
                             ++m_ownCommits;
                             return;
                         }
                         ++m_otherCommits;
                         emit db.changedElsewhere(payload.toString());
                     });
    auto *poll = new QTimer(&db);
    QObject::connect(poll, &QTimer::timeout, driver, [this] { readNotices(); });
    poll->start(NoticePollMs);
}

// A notice is read with the answer to a statement: an idle connection hears none, so it asks
// the server for nothing every quarter second, unless a transaction of its own is open.
void PostgresBackend::readNotices() {
    // Inside a transaction the question would be useless: the server holds notices back until the
    // transaction ends.
    if (!m_db || !m_db->isConnected() || m_db->inTransaction())
        return;
    try {
        QSqlQuery &q = m_db->prepared(QStringLiteral("SELECT 1"));
        if (!q.exec())
            m_db->fail(q);
        q.finish();
    } catch (const EngineError &) {
        // A lost server is told by the next operation; the poll goes on.
    }
}

// Good for telling that something changed, not for counting commits. PostgreSQL merges equal
// notices of one transaction, so ten updates of one table raise it by 1, and a commit that changes
// two tables raises it by 2.
qint64 PostgresBackend::dataVersion() {
    return m_otherCommits;
}

void PostgresBackend::reconnected(Database &db) {
    listen(db);
    // Locks died with the old connection: take them again, unless another terminal took one
    // meanwhile; that edit then fails at its post with the holder's name.
    const QList<qint64> keys = m_held.keys();
    // Emptied first, because tryLock enters only the keys it really gets; a lock lost to another
    // terminal must not stay listed as held.
    m_held.clear();
    for (qint64 key : keys) {
        try {
            tryLock(key);
        } catch (const EngineError &) {
            return;
        }
    }
}

// Looks only in the current schema, so a table of the same name in another schema does not count.
// Takes the table name as its one bound value.
QString PostgresBackend::hasTableSql() const {
    return QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = "
                          "current_schema() AND table_name = ?");
}

DatabaseBackend::ColumnTypes PostgresBackend::columnTypes() const {
    // BY DEFAULT lets an insert bring its own row number, which ALWAYS would refuse; afterBulkLoad
    // then moves the sequence past such numbers.
    const QString identity = QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    // Text in byte order, as the embedded store compares it; a locale's order would differ
    // from one server to the next.
    return {identity,
            identity,
            QStringLiteral("BIGINT PRIMARY KEY"),
            QStringLiteral("BIGINT"),
            QStringLiteral("SMALLINT NOT NULL DEFAULT 0"),
            QStringLiteral("TEXT COLLATE \"C\" NOT NULL DEFAULT ''")};
}

QString PostgresBackend::hasColumnSql() const {
    return QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = "
                          "current_schema() AND table_name = ? AND column_name = ?");
}

// Compares the first word, which must be followed by a space: "select 1" can be prepared, while
// SET, BEGIN and DO cannot.
bool PostgresBackend::canPrepare(const QString &sql) const {
    // The server prepares queries and changes of rows only.
    const QString head = sql.trimmed().section(u' ', 0, 0).toUpper();
    return head == QLatin1String("SELECT") || head == QLatin1String("INSERT") ||
           head == QLatin1String("UPDATE") || head == QLatin1String("DELETE") ||
           head == QLatin1String("WITH") || head == QLatin1String("VALUES");
}

QStringList PostgresBackend::tableNoticeStatements(const TableSchema &schema) const {
    // Made only when missing: terminals that start at once must not replace them together.
    const QString channel = QLatin1String(Channel);
    const QString trigger = schema.sqlName + QStringLiteral("_changes");
    // The function comes first because the trigger refers to it, and all tables share it. Each
    // table gets its own trigger, for example company_changes for company. It fires once per
    // statement, so an insert of a thousand rows in one statement sends one notice.
    return {QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = "
                           "'telvoran_notify') THEN CREATE FUNCTION telvoran_notify() RETURNS "
                           "trigger LANGUAGE plpgsql AS $f$ BEGIN PERFORM pg_notify('%1', "
                           "TG_TABLE_NAME); RETURN NULL; END $f$; END IF; END $$")
                .arg(channel),
            QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = "
                           "'%1') THEN CREATE TRIGGER %2 AFTER INSERT OR UPDATE OR DELETE OR "
                           "TRUNCATE ON %3 FOR EACH STATEMENT EXECUTE FUNCTION telvoran_notify(); "
                           "END IF; END $$")
                .arg(trigger, quoteIdentifier(trigger), quoteIdentifier(schema.sqlName))};
}

QString PostgresBackend::generatedColumnSql(const QString &expression) const {
    return "BIGINT GENERATED ALWAYS AS (" + expression + ") STORED";
}

// Each object read as a row of the table by its columns' own types, in the array's order, so
// that of two rows with one key the first is written, as one by one.
QString PostgresBackend::insertJsonRowsSql(const QString &table, const QStringList &columns) const {
    QStringList cols, picked;
    for (const QString &c : columns) {
        cols.append(quoteIdentifier(c));
        picked.append("r." + quoteIdentifier(c));
    }
    return "INSERT INTO " + quoteIdentifier(table) + " (" + cols.join(", ") + ") SELECT " +
           picked.join(", ") +
           " FROM (SELECT jsonb_populate_record(NULL::" + quoteIdentifier(table) +
           ", ?::jsonb) AS b) AS blank, jsonb_array_elements(?::jsonb) WITH ORDINALITY AS e(j, n) "
           "CROSS JOIN LATERAL jsonb_populate_record(blank.b, e.j) AS r ORDER BY e.n ON CONFLICT "
           "DO NOTHING";
}

// On columns with the "C" collation, as columnTypes makes them, lower() changes only the letters A
// to Z.
QString PostgresBackend::caseless(const QString &expression) const {
    return "lower(" + expression + ")";
}

// One bound value carries any number of ids, so the statement text stays the same: [3,17] matches
// rows 3 and 17, and [] matches none.
QString PostgresBackend::idInJsonArray(const QString &column) const {
    return column + " IN (SELECT value::bigint FROM json_array_elements_text(?::json))";
}

bool PostgresBackend::isUniqueViolation(const QSqlError &error) const {
    return error.nativeErrorCode() == QLatin1String("23505");
}

// Asks the SQLSTATE first: class 08 is a connection failure, and the 57P codes tell of a server
// shutting down or not yet accepting connections. A broken socket may leave no code at all, so the
// error type and then the message text are tried.
bool PostgresBackend::isConnectionLost(const QSqlError &error) const {
    const QString code = error.nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
        code == QLatin1String("57P02") || code == QLatin1String("57P03"))
        return true;
    if (error.type() == QSqlError::ConnectionError)
        return true;
    const QString text = error.databaseText() + u' ' + error.driverText();
    return text.contains(QLatin1String("server closed the connection"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("no connection to the server"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("terminating connection"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("could not connect"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("connection to server"), Qt::CaseInsensitive);
}

// Answers only for a lost connection; nullopt leaves other errors to the caller. The step decides
// what the user is told about the data.
std::optional<QString> PostgresBackend::failureText(const QSqlDatabase &, const QSqlError &error,
                                                    Step step) const {
    if (!isConnectionLost(error))
        return std::nullopt;
    const QString kept = step == Step::Write
                             ? QStringLiteral("This change was not saved; everything saved "
                                              "before it is kept.")
                             : QStringLiteral("Nothing was changed.");
    return QStringLiteral("The database server %1 does not answer. %2 The connection is made "
                          "again as soon as the server answers. (PostgreSQL: %3)")
        .arg(describe(), kept, error.text().trimmed());
}

// Terminals exclude each other only if they compute the same key, so the table name must be
// spelled alike everywhere, including its case.
qint64 PostgresBackend::lockKey(const QString &table, qint64 rowId) {
    // A number per table in the high bits, the row number below: one key space per database.
    const QByteArray name = table.toUtf8();
    // Fifteen bits above the 47 of the row number keep the key below 2^62 and so never negative,
    // which the split in lockHolder relies on.
    const qint64 tableCode = qChecksum(QByteArrayView(name)) & 0x7FFF;
    return (tableCode << 47) | (rowId & ((qint64(1) << 47) - 1));
}

// Returns at once instead of waiting for the holder. The lock belongs to the session, so neither
// commit nor rollback releases it.
bool PostgresBackend::tryLock(qint64 key) {
    QSqlQuery &q = m_db->prepared(QStringLiteral("SELECT pg_try_advisory_lock(?)"));
    q.bindValue(0, key);
    if (!q.exec())
        m_db->fail(q);
    const bool got = q.next() && q.value(0).toBool();
    q.finish();
    if (got)
        m_held.insert(key, true);
    return got;
}

void PostgresBackend::lockRecord(const QString &table, qint64 rowId) {
    const qint64 key = lockKey(table, rowId);
    // The server counts repeated locks of one session and wants as many unlocks, so a key already
    // held is not asked for again.
    if (m_held.contains(key) || tryLock(key))
        return;
    // The name is empty if the holder let go between the two queries.
    throw EngineError::recordLocked(lockHolder(table, rowId).value_or(QString()));
}

void PostgresBackend::unlockRecord(const QString &table, qint64 rowId) {
    const qint64 key = lockKey(table, rowId);
    // The key is forgotten before the server is asked: should the connection fail here, the server
    // drops the lock itself and reconnected does not take it again.
    if (!m_held.remove(key))
        return;
    QSqlQuery &q = m_db->prepared(QStringLiteral("SELECT pg_advisory_unlock(?)"));
    q.bindValue(0, key);
    if (!q.exec())
        m_db->fail(q);
    q.finish();
}

// Gives nullopt both when nobody holds the record and when this connection does.
std::optional<QString> PostgresBackend::lockHolder(const QString &table, qint64 rowId) {
    const qint64 key = lockKey(table, rowId);
    if (m_held.contains(key))
        return std::nullopt;
    // pg_locks shows a 64-bit advisory key in two halves, the high one in classid and the low one
    // in objid, with objsubid 1.
    QSqlQuery &q = m_db->prepared(QStringLiteral(
        "SELECT a.application_name FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1 "
        "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
        "AND l.classid::bigint = ? AND l.objid::bigint = ? AND l.pid <> pg_backend_pid()"));
    // With table code 18 and row 5 the high half is 18 * 32768 = 589824 and the low half is 5.
    q.bindValue(0, key >> 32);
    q.bindValue(1, key & 0xFFFFFFFFLL);
    if (!q.exec())
        m_db->fail(q);
    std::optional<QString> holder;
    if (q.next())
        holder = q.value(0).toString();
    q.finish();
    return holder;
}

void PostgresBackend::releaseAllLocks() {
    m_held.clear();
    m_db->exec(QStringLiteral("SELECT pg_advisory_unlock_all()"));
}

// Rows loaded with their own numbers do not advance the identity sequence, so the next insert
// could meet a number already in use.
void PostgresBackend::afterBulkLoad(const TableSchema &schema) {
    const QString column = schema.rowIdField.isEmpty() ? QStringLiteral("_rid") : schema.rowIdField;
    const int fi = schema.fieldIndex(column);
    // A row number column missing from the schema's fields gives a negative index and goes on to
    // the sequence below.
    if (fi >= 0 && schema.fields[fi].type != FieldType::AutoInc)
        return; // numbered by the rows themselves
    const QString table = quoteIdentifier(schema.sqlName);
    // With false as its last argument, setval makes the next number exactly the one given: 121
    // after a highest row of 120, and 1 for an empty table. pg_get_serial_sequence reads the table
    // as a quoted identifier but the column as plain text.
    m_db->exec("SELECT setval(pg_get_serial_sequence(?, ?), coalesce(max(" +
                   quoteIdentifier(column) + "), 0) + 1, false) FROM " + table,
               {table, column});
}
