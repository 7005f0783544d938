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

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t NobodyId = 65534;

bool asRoot() {
    return ::geteuid() == 0;
}

// The command as the server's user: itself, or "nobody" when run as root.
QProcess *command(const QString &program, const QStringList &args) {
    auto *p = new QProcess;
    if (asRoot()) {
        p->setProgram(QStringLiteral("setpriv"));
        p->setArguments(
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", program} + args);
    } else {
        p->setProgram(program);
        p->setArguments(args);
    }
    p->setProcessChannelMode(QProcess::MergedChannels);
    return p;
}

bool runCommand(const QString &program, const QStringList &args, int timeoutMs, QString *error) {
    std::unique_ptr<QProcess> p(command(program, args));
    p->start();
    if (!p->waitForFinished(timeoutMs) || p->exitStatus() != QProcess::NormalExit ||
        p->exitCode() != 0) {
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
    for (const char *tool : {"initdb", "pg_ctl", "postgres"}) {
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
        auto server = std::make_unique<PostgresServer>();
        if (!server->start(error))
            return nullptr;
        g_shared = server.release();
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

bool PostgresServer::pgctl(const QStringList &args, QString *error) {
    return runCommand(QDir(binDirectory()).filePath(QStringLiteral("pg_ctl")), args, 60'000, error);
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
    if (asRoot() && ::chown(top.constData(), NobodyId, NobodyId) != 0) {
        if (error)
            *error = QStringLiteral("cannot give %1 to nobody").arg(m_dir->path());
        return false;
    }
    m_password = QUuid::createUuid().toString(QUuid::Id128);
    const QString pwFile = m_dir->filePath(QStringLiteral("initpw"));
    {
        QFile f(pwFile);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(m_password.toUtf8() + '\n');
    }
    if (asRoot())
        ::chown(QFile::encodeName(pwFile).constData(), NobodyId, NobodyId);
    const QString data = m_dir->filePath(QStringLiteral("data"));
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
        f.write(
            QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(m_port).arg(user(), m_password).toUtf8());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    qputenv("PGPASSFILE", QFile::encodeName(passwordFile()));
    QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 "
                                     "-c max_connections=60")
                          .arg(m_port)
                          .arg(m_dir->path());
    if (!m_durable)
        options +=
            QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
    m_running = pgctl(
        {"-D", data, "-w", "-t", "60", "-l", m_dir->filePath("server.log"), "-o", options, "start"},
        error);
    return m_running;
}

void PostgresServer::stop() {
    if (!m_running)
        return;
    m_running = false;
    pgctl({"-D", m_dir->filePath(QStringLiteral("data")), "-w", "-m", "fast", "stop"}, nullptr);
}

bool PostgresServer::restart(QString *error) {
    m_running = pgctl(
        {"-D", m_dir->filePath(QStringLiteral("data")), "-w", "-m", "fast", "restart"}, error);
    return m_running;
}

QString PostgresServer::address(const QString &database) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user()).arg(m_port).arg(database);
}

bool PostgresServer::run(const QString &database, const QString &sql, QString *error) {
    const QString name = "pgserver-" + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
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
    const QString name = QStringLiteral("t%1_%2").arg(::getpid()).arg(++m_databases);
    if (!run(QStringLiteral("postgres"), "CREATE DATABASE " + name, error))
        return QString();
    return address(name);
}
