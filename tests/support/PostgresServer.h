#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A real PostgreSQL 15 server for tests and benchmarks, made by initdb in a temporary directory
// and run on a loopback port chosen at run time (its socket in the same directory); it stops
// when the program ends, also when the program is killed. Run as root, the server runs as the
// unprivileged user "nobody", since PostgreSQL refuses root. The superuser "telvoran" logs in over
// TCP with a password that the password file PGPASSFILE (set for this process and its children)
// holds.
class PostgresServer final {
public:
    static QString binDirectory(); // TELVORAN_PG_BIN or Debian's PostgreSQL 15
    // Why no server can run here (its programs are missing), or empty.
    static QString unavailableReason();

    // The server of this program, started on first use and stopped at its end; nullptr with
    // `error` set when it cannot start.
    static PostgresServer *shared(QString *error);

    explicit PostgresServer(bool durable = false);
    ~PostgresServer();

    bool start(QString *error);
    void stop();
    // Stops the server at once (fast shutdown: connections are dropped) and starts it again.
    bool restart(QString *error);
    // Starts a server that stop() ended again, on the same data and port.
    bool startAgain(QString *error) { return launch(error); }
    bool isRunning() const { return m_running; }

    int port() const { return m_port; }
    QString user() const { return QStringLiteral("telvoran"); }
    QString password() const { return m_password; }
    QString passwordFile() const;
    // postgresql://telvoran@127.0.0.1:<port>/<database>
    QString address(const QString &database) const;
    // A new empty database with a name of its own; returns its address, or empty on failure.
    QString createDatabase(QString *error = nullptr);
    // Runs one statement as the superuser on `database`; false with `error` set on failure.
    bool run(const QString &database, const QString &sql, QString *error = nullptr);

private:
    bool launch(QString *error);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_postmaster;
    QStringList m_arguments;
    bool m_durable;
    bool m_running = false;
    int m_port = 0;
    int m_databases = 0;
    QString m_password;
};

// In a test's initTestCase: the program's shared server into `server`; the test is skipped
// when PostgreSQL is not installed, and fails when the server does not start.
#define TELVORAN_SHARED_SERVER(server)                                                             \
    do {                                                                                           \
        if (const QString why_ = PostgresServer::unavailableReason(); !why_.isEmpty())             \
            QSKIP(qPrintable(why_));                                                               \
        QString error_;                                                                            \
        (server) = PostgresServer::shared(&error_);                                                \
        QVERIFY2((server), qPrintable(error_));                                                    \
    } while (false)
