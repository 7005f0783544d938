#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <functional>

// A real SMTP server (aiosmtpd, tests/mail/smtp_server.py) on 127.0.0.1 at a port free at run
// time, storing what it accepts in a directory of its own.
class SmtpServer final {
public:
    explicit SmtpServer(QString directory)
        : m_directory(std::move(directory)) {
        QDir().mkpath(m_directory);
    }
    ~SmtpServer() { stop(); }
    SmtpServer(const SmtpServer &) = delete;
    SmtpServer &operator=(const SmtpServer &) = delete;

    // A Python that has aiosmtpd; empty when none does.
    static QString python() {
        static const QString found = [] {
            QStringList candidates{QStringLiteral("/usr/bin/python3")};
            const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
            if (!onPath.isEmpty())
                candidates.append(onPath);
            for (const QString &candidate : candidates) {
                if (!QFile::exists(candidate))
                    continue;
                QProcess check;
                check.start(candidate, {"-c", "import aiosmtpd"});
                if (check.waitForFinished(10000) && check.exitStatus() == QProcess::NormalExit &&
                    check.exitCode() == 0)
                    return candidate;
            }
            return QString();
        }();
        return found;
    }

    static int freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // A self-signed certificate for 127.0.0.1 made with openssl; false when it cannot be made.
    static bool makeCertificate(const QString &directory, QString &cert, QString &key) {
        cert = directory + "/cert.pem";
        key = directory + "/key.pem";
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                  "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1"});
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0 && QFile::exists(cert);
    }

    int port() const { return m_port; }
    const QString &directory() const { return m_directory; }

    // Starts the server in `mode` (see the script) on `port` (0: a free one).
    bool start(const QString &mode, const QStringList &extra = {}, int port = 0) {
        m_port = port ? port : freePort();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python(),
                        QStringList{QStringLiteral(TELVORAN_SMTP_SERVER), "--port",
                                    QString::number(m_port), "--dir", m_directory, "--mode", mode} +
                            extra);
        if (!m_process.waitForStarted(10000))
            return false;
        // Generous: a loaded machine takes a while to start Python and its event loop.
        const QDeadlineTimer deadline(40000);
        while (!deadline.hasExpired()) {
            if (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
                if (m_process.readLine().startsWith("ready"))
                    return true;
            }
            if (m_process.state() != QProcess::Running)
                return false;
        }
        return false;
    }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The summaries of the mails accepted so far, in order.
    QList<QJsonObject> mails() const {
        QList<QJsonObject> list;
        for (int n = 1;; ++n) {
            QFile file(QStringLiteral("%1/%2.json").arg(m_directory).arg(n));
            if (!file.open(QIODevice::ReadOnly))
                return list;
            list.append(QJsonDocument::fromJson(file.readAll()).object());
        }
    }
    QByteArray raw(int n) const { return read(QStringLiteral("%1.eml").arg(n)); }
    QByteArray attachment(const QJsonObject &mail, int index = 0) const {
        return read(mail["attachments"].toArray().at(index).toObject()["file"].toString());
    }
    bool hung() const { return QFile::exists(m_directory + "/hung.marker"); }
    // What the server read of the message it dropped without an answer; empty before.
    QJsonObject dropped() const {
        return QJsonDocument::fromJson(read(QStringLiteral("dropped.json"))).object();
    }

    // Handles events (never moving a test clock) until `count` mails have arrived.
    bool waitForMails(int count, int timeoutMs = 15000) const {
        const QDeadlineTimer deadline(timeoutMs);
        while (mails().size() < count) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

private:
    QByteArray read(const QString &name) const {
        QFile file(m_directory + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_directory;
    QProcess m_process;
    int m_port = 0;
};

// Handles events in real time, never moving a test clock, until `done` holds.
inline bool waitReal(const std::function<bool()> &done, int timeoutMs = 15000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
