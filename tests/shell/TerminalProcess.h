#pragma once

// A terminal as a separate process (terminal_driver), the tests' own listener on the office
// port, and the environment of a fresh machine: shared by the multi-process terminal tests.

#include "shell/TerminalDatagram.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

namespace terminals {

inline const QHostAddress Broadcast(QStringLiteral("127.255.255.255"));
// Each wait is bounded; the processes run on real time.
inline constexpr int StartMs = 8000;
inline constexpr int WaitMs = 5000;
// A workstation waits 6 seconds for the main terminal, after a start that may take StartMs on a
// loaded machine (3 s of margin were once not enough).
inline constexpr int NoMainTerminalMs = StartMs + 6000;

// As on a fresh machine, which has GStreamer but none of its plugins: a terminal must start,
// take calls and play nothing through a media framework.
inline QProcessEnvironment withoutMediaPlugins(const QString &home) {
    const QString none = home + QStringLiteral("-no-media-plugins");
    QDir().mkpath(none);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Under AddressSanitizer freed memory is held back (256 MB by default) before reuse; kept
    // small, a terminal's resident size shows what it really keeps.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":quarantine_size_mb=4"));
    environment.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), none);
    environment.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), none);
    environment.insert(QStringLiteral("GST_REGISTRY_1_0"), none + QStringLiteral("/registry.bin"));
    return environment;
}

// One terminal_driver process and every line it printed.
class Terminal final {
public:
    // `extra`: more of the driver's options; `netns`: the network namespace it runs in.
    Terminal(const QString &name, const QString &home, quint16 port, bool server,
             const QString &officeKey = QString(), const QString &database = QString(),
             const QStringList &extra = {}, const QString &netns = QString())
        : m_name(name) {
        QStringList args{
            QStringLiteral("--home"),   home,
            QStringLiteral("--data"),   QStringLiteral(TELVORAN_SOURCE_DIR "/data"),
            QStringLiteral("--server"), server ? QStringLiteral("True") : QStringLiteral("False"),
            QStringLiteral("--port"),   QString::number(port)};
        if (!officeKey.isEmpty())
            args << QStringLiteral("--office-key") << officeKey;
        if (!database.isEmpty())
            args << QStringLiteral("--database") << database << QStringLiteral("--name") << name;
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setProcessEnvironment(withoutMediaPlugins(home));
        args << extra;
        if (netns.isEmpty())
            m_process.start(QStringLiteral(TERMINAL_DRIVER), args);
        else // ip execs the driver: the process is the driver itself
            m_process.start(QStringLiteral("ip"),
                            QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns,
                                        QStringLiteral(TERMINAL_DRIVER)} +
                                args);
    }
    ~Terminal() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    const QString &name() const { return m_name; }
    const QStringList &lines() const { return m_lines; }
    qsizetype mark() const { return m_lines.size(); }

    // The first line from `from` on that matches, waiting up to `ms`; empty when none came.
    QString waitFor(const QRegularExpression &pattern, int ms = WaitMs, qsizetype from = 0) {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < m_lines.size(); ++i)
                    if (pattern.match(m_lines.at(i)).hasMatch()) {
                        found = m_lines.at(i);
                        return true;
                    }
                return false;
            },
            ms);
        if (found.isEmpty())
            qWarning().noquote() << m_name << "output:" << m_lines.mid(from).join(" | ");
        return found;
    }
    bool waitForLine(const QString &line, int ms = WaitMs, qsizetype from = 0) {
        return !waitFor(QRegularExpression(u'^' + QRegularExpression::escape(line) + u'$'), ms,
                        from)
                    .isEmpty();
    }
    // The exit code once the process ended within `ms`; -1 when it still runs.
    int waitForExit(int ms) {
        // It may have ended already, while an earlier wait ran the event loop.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    qsizetype count(const QString &line) const { return m_lines.count(line); }
    // Ends the process at once, as a crash or a pulled plug would.
    void kill() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // The process's resident memory in kB; -1 when it cannot be read.
    qint64 residentKb() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return -1;
    }

    // Sends a command and gives its answer: the first later line that starts with `answer`.
    QString ask(const QString &command, const QString &answer) {
        const qsizetype from = mark();
        m_process.write((command + u'\n').toUtf8());
        return waitFor(QRegularExpression(u'^' + QRegularExpression::escape(answer)), WaitMs, from);
    }
    // Sends a command that answers "ok" or "error"; true on "ok".
    bool command(const QString &command) {
        const qsizetype from = mark();
        m_process.write((command + u'\n').toUtf8());
        const QString escaped = QRegularExpression::escape(command);
        return waitFor(QRegularExpression(QStringLiteral("^(ok|error) ") + escaped), WaitMs, from)
            .startsWith(QStringLiteral("ok "));
    }
    QString status(int line) {
        const QString command = QStringLiteral("status %1").arg(line);
        return ask(command, command + u' ');
    }

private:
    QString m_name;
    QProcess m_process;
    QStringList m_lines;
};

// A socket of the test's own on the terminals' port: it takes the port for this run (shared,
// as the terminals share it) and hears every datagram they send.
class Listener final {
public:
    Listener() {
        QVERIFY(
            m_socket.bind(Broadcast, 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    }
    quint16 port() const { return m_socket.localPort(); }
    // The first datagram heard whose frame carries `text`; waits up to `ms`.
    QByteArray capture(const QByteArray &text, int ms = WaitMs) {
        QByteArray found;
        (void)QTest::qWaitFor(
            [&] {
                while (m_socket.hasPendingDatagrams()) {
                    const QByteArray data = m_socket.receiveDatagram().data();
                    const auto parsed = TerminalDatagram::unframe(data);
                    if (parsed && parsed->text == text && found.isEmpty())
                        found = data;
                }
                return !found.isEmpty();
            },
            ms);
        return found;
    }
    // Drops what was heard so far, so that a full receive buffer does not drop what comes next.
    void drain() {
        while (m_socket.hasPendingDatagrams())
            m_socket.receiveDatagram();
    }
    bool send(const QByteArray &datagram) {
        QUdpSocket out;
        if (!out.bind(QHostAddress::LocalHost, 0))
            return false;
        return out.writeDatagram(datagram, Broadcast, port()) == datagram.size();
    }

    // Sends one datagram after another from one socket; false when it cannot be bound.
    bool sendAll(const QList<QByteArray> &datagrams) {
        QUdpSocket out;
        if (!out.bind(QHostAddress::LocalHost, 0))
            return false;
        for (const QByteArray &datagram : datagrams)
            out.writeDatagram(datagram, Broadcast, port());
        return true;
    }

private:
    QUdpSocket m_socket;
};

} // namespace terminals
