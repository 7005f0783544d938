/*
 * Builds a throwaway database cluster and runs its server as a child process. start() makes the
 * directory, password, data and argument list in that order, then launch() starts postgres and
 * polls until it accepts connections; restart() calls launch() again with the stored arguments.
 * SQL goes through short-lived Qt connections in run(), which find their password through the
 * PGPASSFILE variable that start() sets. shared() keeps one instance for the whole program and
 * ends it with the application object.
 */
#include "support/PostgresServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUuid>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must match the ids given to setpriv in command(), since files handed to this user are read by
// programs started there.
constexpr uid_t NobodyId = 65534;

bool asRoot() {
    return ::geteuid() == 0;
}

// The command as the server's user: itself, or "nobody" when run as root. A process that
// must end with this one (the server) gets a signal when this one ends, however it ends.
QProcess *command(const QString &program, const QStringList &args, bool endsWithUs = false) {
    auto *p = new QProcess;
    QStringList through;
    if (asRoot())
        through << "--reuid=65534"
                << "--regid=65534"
                << "--clear-groups";
    if (endsWithUs)
        through << "--pdeathsig"
                << "INT"; // a fast shutdown
    if (!through.isEmpty()) {
        p->setProgram(QStringLiteral("setpriv"));
        // The "--" ends setpriv's own options, so that arguments such as "-D" reach the program.
        p->setArguments(through + QStringList{"--", program} + args);
    } else {
        p->setProgram(program);
        p->setArguments(args);
    }
    // Error output joins standard output, so one readAll() in runCommand() yields the whole
    // message.
    p->setProcessChannelMode(QProcess::MergedChannels);
    return p;
}

bool runCommand(const QString &program, const QStringList &args, int timeoutMs, QString *error) {
    std::unique_ptr<QProcess> p(command(program, args));
    p->start();
    if (!p->waitForFinished(timeoutMs) || p->exitStatus() != QProcess::NormalExit ||
        p->exitCode() != 0) {
        // Still running here means the timeout passed; the process is ended before its output is
        // read and the object destroyed.
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(2000);
        }
        if (error)
            *error = QFileInfo(program).fileName() + ": " + QString::fromLocal8Bit(p->readAll());
        return false;
    }
    return true;
}

// Port 0 lets the system pick a free port; the probe stops listening on return, which leaves the
// port for postgres to bind.
int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

PostgresServer *g_shared = nullptr;

void stopShared() {
    delete g_shared;
    g_shared = nullptr;
}

} // namespace

QString PostgresServer::binDirectory() {
    const QString env = qEnvironmentVariable("TELVORAN_PG_BIN");
    return env.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : env;
}

QString PostgresServer::unavailableReason() {
    for (const char *tool : {"initdb", "postgres", "pg_isready"}) {
        if (!QFileInfo(QDir(binDirectory()).filePath(QLatin1String(tool))).isExecutable())
            return QStringLiteral("PostgreSQL 15 is not installed (%1 missing; Debian package "
                                  "postgresql)")
                .arg(QDir(binDirectory()).filePath(QLatin1String(tool)));
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's PostgreSQL driver is not installed (libqt6sql6-psql)");
    return QString();
}

PostgresServer *PostgresServer::shared(QString *error) {
    if (!g_shared) {
        // Only a started server is stored, so after a failure the next call tries again from the
        // beginning.
        auto server = std::make_unique<PostgresServer>();
        if (!server->start(error))
            return nullptr;
        g_shared = server.release();
        // Post routines run while the application object is being destroyed, so the server is
        // stopped before static objects go.
        qAddPostRoutine(stopShared);
    }
    return g_shared;
}

PostgresServer::PostgresServer(bool durable)
    : m_durable(durable) {}

PostgresServer::~PostgresServer() {
    stop();
}

QString PostgresServer::passwordFile() const {
    return m_dir ? m_dir->filePath(QStringLiteral("pgpass")) : QString();
}

bool PostgresServer::start(QString *error) {
    if (const QString why = unavailableReason(); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath("telvoran-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        if (error)
            *error = QStringLiteral("no temporary directory");
        return false;
    }
    const QByteArray top = QFile::encodeName(m_dir->path());
    // The temporary directory is open to its owner only; without the new owner, initdb and
    // postgres could not enter it as nobody.
    if (asRoot() && ::chown(top.constData(), NobodyId, NobodyId) != 0) {
        if (error)
            *error = QStringLiteral("cannot give %1 to nobody").arg(m_dir->path());
        return false;
    }
    // Id128 gives 32 hexadecimal digits, without the colon or backslash that would need escaping
    // in the password file.
    m_password = QUuid::createUuid().toString(QUuid::Id128);
    const QString pwFile = m_dir->filePath(QStringLiteral("initpw"));
    {
        // The enclosing block closes the file, and so flushes it, before initdb reads it.
        QFile f(pwFile);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(m_password.toUtf8() + '\n');
    }
    if (asRoot())
        ::chown(QFile::encodeName(pwFile).constData(), NobodyId, NobodyId);
    const QString data = m_dir->filePath(QStringLiteral("data"));
    // Logins over TCP must give the password, while those through the socket are trusted.
    if (!runCommand(QDir(binDirectory()).filePath(QStringLiteral("initdb")),
                    {"-D", data, "-U", user(), "--pwfile=" + pwFile, "--auth-host=scram-sha-256",
                     "--auth-local=trust", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"},
                    120'000, error))
        return false;
    QFile::remove(pwFile);
    m_port = freeLoopbackPort();
    {
        QFile f(passwordFile());
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // The fields are host, port, database, user and password; the star matches any database,
        // so databases created later need no line of their own.
        f.write(
            QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(m_port).arg(user(), m_password).toUtf8());
        // libpq ignores a password file that group or others can access.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    qputenv("PGPASSFILE", QFile::encodeName(passwordFile()));
    m_arguments = QStringList{"-D", data,
                              "-p", QString::number(m_port),
                              "-k", m_dir->path(),
                              "-c", "listen_addresses=127.0.0.1",
                              "-c", "max_connections=60"};
    // Without these flushes a crash of the machine can ruin the data, which is acceptable for a
    // cluster that is deleted with its directory.
    if (!m_durable)
        m_arguments << "-c"
                    << "fsync=off"
                    << "-c"
                    << "synchronous_commit=off"
                    << "-c"
                    << "full_page_writes=off";
    return launch(error);
}

// The server runs as a child of this process, not as pg_ctl's daemon, so that it ends with
// this process even when a test is killed.
bool PostgresServer::launch(QString *error) {
    // setpriv replaces itself with postgres instead of starting a child, so the process id that
    // stop() signals is the server's own.
    m_postmaster.reset(
        command(QDir(binDirectory()).filePath(QStringLiteral("postgres")), m_arguments, true));
    // Undoes the merging set in command(), under which Qt would ignore the separate error file.
    // Appending keeps the log of earlier launches across a restart.
    m_postmaster->setProcessChannelMode(QProcess::SeparateChannels);
    m_postmaster->setStandardOutputFile(m_dir->filePath("server.log"), QIODevice::Append);
    m_postmaster->setStandardErrorFile(m_dir->filePath("server.log"), QIODevice::Append);
    m_postmaster->start();
    // This proves only that the process exists; whether the server takes connections is found out
    // by the loop below.
    if (!m_postmaster->waitForStarted(10'000)) {
        if (error)
            *error = QStringLiteral("postgres did not start");
        return false;
    }
    const QString isReady = QDir(binDirectory()).filePath(QStringLiteral("pg_isready"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60'000) {
        // A server that has already ended will not become ready, so the loop stops early and
        // reports its log.
        if (m_postmaster->state() == QProcess::NotRunning)
            break;
        // pg_isready exits with 0 only when the server accepts connections; while it is still
        // starting up the code is another one.
        if (QProcess::execute(isReady, {"-q", "-h", "127.0.0.1", "-p", QString::number(m_port)}) ==
            0) {
            m_running = true;
            return true;
        }
        QThread::msleep(50);
    }
    if (error) {
        QFile log(m_dir->filePath("server.log"));
        log.open(QIODevice::ReadOnly);
        *error =
            QStringLiteral("the server did not come up: ") + QString::fromLocal8Bit(log.readAll());
    }
    stop();
    return false;
}

// May be called repeatedly or before any start; the destructor relies on that.
void PostgresServer::stop() {
    m_running = false;
    if (!m_postmaster || m_postmaster->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_postmaster->processId()), SIGINT); // fast shutdown: connections are dropped
    if (!m_postmaster->waitForFinished(30'000)) {
        m_postmaster->kill();
        m_postmaster->waitForFinished(5'000);
    }
}

bool PostgresServer::restart(QString *error) {
    // Data directory and port stay the same, so databases and addresses handed out earlier remain
    // valid, but open connections are lost.
    stop();
    return launch(error);
}

QString PostgresServer::address(const QString &database) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user()).arg(m_port).arg(database);
}

bool PostgresServer::run(const QString &database, const QString &sql, QString *error) {
    const QString name = "pgserver-" + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        // The handle and the query must be gone before removeDatabase(), or Qt warns that the
        // connection is still in use; the block ends their lives in time.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_port);
        db.setUserName(user());
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error)
                *error = q.lastError().text();
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString PostgresServer::createDatabase(QString *error) {
    // In process 4242 the first database is t4242_1, the next t4242_2; the number advances even
    // when creation fails. Lower-case letters, digits and underscore need no quoting in SQL.
    const QString name = QStringLiteral("t%1_%2").arg(::getpid()).arg(++m_databases);
    // A connection needs an existing database, and initdb always creates "postgres".
    if (!run(QStringLiteral("postgres"), "CREATE DATABASE " + name, error))
        return QString();
    return address(name);
}
