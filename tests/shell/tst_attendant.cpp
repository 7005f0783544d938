// The attendant as the office's main terminal, a separate process with no display, and two
// workstations (terminal_driver processes) on the loopback broadcast: the desks see and
// command its lines; SIGTERM ends it cleanly.

#include "TerminalProcess.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "mail/LeftMail.h"
#include "shell/TerminalNetworkConfig.h"

#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace terminals;

namespace {

// systemd's side of sd_notify: a datagram socket whose path goes in NOTIFY_SOCKET; every
// datagram is one notice ("READY=1\nSTATUS=...").
class NotifySocket final {
public:
    explicit NotifySocket(const QString &path)
        : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        qstrncpy(address.sun_path, bytes.constData(), sizeof address.sun_path);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got > 0)
                m_notices << QString::fromUtf8(buffer, got);
        });
    }
    ~NotifySocket() {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_notifier != nullptr; }
    const QString &path() const { return m_path; }
    const QStringList &notices() const { return m_notices; }
    // The first notice from `from` on that starts with `start`, waiting up to `ms`.
    bool waitFor(const QString &start, int ms, qsizetype from = 0) const {
        return QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < m_notices.size(); ++i)
                    if (m_notices.at(i).startsWith(start))
                        return true;
                return false;
            },
            ms);
    }

private:
    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QStringList m_notices;
};

} // namespace

class TstAttendant : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Listener> m_listener;
    QProcess m_attendant;
    QStringList m_log;
    QStringList m_categories; // "<priority>category" of each line of m_log
    std::unique_ptr<Terminal> m_ws1;
    std::unique_ptr<Terminal> m_ws2;
    std::unique_ptr<SmtpServer> m_smtp;
    std::unique_ptr<NotifySocket> m_notify;

    QString home() const { return m_dir.filePath("attendant"); }
    QString settingsFile() const { return home() + "/.config/Telvoran/registry.reg"; }
    // The attendant's user: its own home, runtime directory and no display at all.
    QProcessEnvironment attendantEnvironment() const {
        QProcessEnvironment environment = withoutMediaPlugins(home());
        environment.insert("HOME", home());
        environment.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        environment.remove("XDG_CONFIG_HOME");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        return environment;
    }
    bool waitForLog(const QString &start, int ms, qsizetype from = 0) {
        return QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < m_log.size(); ++i)
                    if (m_log.at(i).startsWith(start))
                        return true;
                return false;
            },
            ms);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath("runtime")));
        QFile::setPermissions(m_dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_listener = std::make_unique<Listener>();
        const quint16 port = m_listener->port();

        // The profile as the README's first run makes it, then this run's port.
        QProcess provision;
        provision.setProcessEnvironment(attendantEnvironment());
        provision.start(QStringLiteral(PROVISION), {QStringLiteral(TELVORAN_SOURCE_DIR "/data")});
        QVERIFY(provision.waitForFinished(20000));
        QCOMPARE(provision.exitCode(), 0);
        const SettingsStore store(settingsFile());
        const auto top = TopKey::SoftwareQuillmere;
        store.writeText(top, SettingsNames::TapiKey, SettingsNames::Server, "True");
        store.writeText(top, SettingsNames::TapiKey, TerminalNetworkConfig::NetworkTarget,
                        Broadcast.toString());
        store.writeText(top, SettingsNames::TapiKey, TerminalNetworkConfig::NetworkPort,
                        QString::number(port));
        // The workstations here join no office: the attendant makes no key of its own.
        store.writeText(top, SettingsNames::TapiKey, TerminalNetworkConfig::OfficeUnkeyed, "True");

        // A mail an earlier run left in the outbox, for a server that runs now.
        if (!SmtpServer::python().isEmpty()) {
            m_smtp = std::make_unique<SmtpServer>(m_dir.filePath("smtp"));
            QVERIFY(m_smtp->start("plain"));
            leaveMailInOutbox(store, home() + "/.config/Telvoran/Outbox", *m_smtp,
                              "sales@office.test");
        }

        // Each line of the log: the journal's priority, the category, the text.
        connect(&m_attendant, &QProcess::readyReadStandardError, this, [this] {
            static const QRegularExpression head("^<[0-7]>telvoran\\.[a-z]+: ");
            while (m_attendant.canReadLine()) {
                const QString line = QString::fromUtf8(m_attendant.readLine()).chopped(1);
                m_categories << line.left(line.indexOf(": "));
                m_log << QString(line).remove(head);
            }
        });
        // As systemd starts it, with a watchdog of one second.
        m_notify = std::make_unique<NotifySocket>(m_dir.filePath("notify"));
        QVERIFY(m_notify->isValid());
        QProcessEnvironment environment = attendantEnvironment();
        environment.insert("NOTIFY_SOCKET", m_notify->path());
        environment.insert("WATCHDOG_USEC", "1000000");
        m_attendant.setReadChannel(QProcess::StandardError);
        m_attendant.setProcessChannelMode(QProcess::SeparateChannels);
        m_attendant.setProcessEnvironment(environment);
        m_attendant.start(QStringLiteral(ATTENDANT), {});
        QVERIFY2(waitForLog("Attendant ready: 2 lines", StartMs), qPrintable(m_log.join('\n')));
        QVERIFY(m_categories.contains("<6>telvoran.attendant"));
        QVERIFY2(m_notify->waitFor("READY=1\nSTATUS=Attendant ready: 2 lines", WaitMs),
                 qPrintable(m_notify->notices().join('|')));

        m_ws1 = std::make_unique<Terminal>("ws1", m_dir.filePath("ws1"), port, false);
        m_ws2 = std::make_unique<Terminal>("ws2", m_dir.filePath("ws2"), port, false);
        for (Terminal *t : {m_ws1.get(), m_ws2.get()})
            QVERIFY2(t->waitForLine("ready lines=2", StartMs), qPrintable(t->lines().join('\n')));
    }

    void desksSeeTheAttendantsLines() {
        for (Terminal *t : {m_ws1.get(), m_ws2.get()}) {
            QCOMPARE(t->ask("linecount", "linecount "), QStringLiteral("linecount 2"));
            for (int line = 1; line <= 2; ++line)
                QVERIFY2(t->waitForLine(QStringLiteral("shown %1 Auto Answer Mode").arg(line)),
                         qPrintable(t->name()));
        }
    }

    // A desk's dial button: the attendant's line dials the number confirmed there, and every
    // desk sees it; the desk's hang-up arms the line again.
    void aDeskDialsThroughTheAttendant() {
        const QString number = QStringLiteral("01614960001");
        const qsizetype from1 = m_ws1->mark();
        const qsizetype from2 = m_ws2->mark();
        QVERIFY(m_ws1->command("input " + number));
        QVERIFY(m_ws1->command("press 2 BtnDial"));
        QVERIFY(m_ws1->waitForLine("shown 2 Dialing: " + number, WaitMs, from1));
        QVERIFY(m_ws2->waitForLine("shown 2 Dialing: " + number, WaitMs, from2));
        QVERIFY(m_ws2->command("press 2 BtnHangup"));
        QVERIFY(m_ws1->waitForLine("shown 2 Auto Answer Mode", 10000, from1));
    }

    // The main terminal's outbox runs in the attendant: what an earlier run left goes out.
    void mailLeftByAnEarlierRunIsSent() {
        if (!m_smtp)
            QSKIP("python3 with aiosmtpd (Debian python3-aiosmtpd) is not installed");
        QVERIFY(m_smtp->waitForMails(1));
        QVERIFY2(waitForLog("Mail ", WaitMs), qPrintable(m_log.join('\n')));
        QCOMPARE(m_smtp->mails().first()["subject"].toString(), QString("Telvoran test message"));
        QVERIFY(QDir(home() + "/.config/Telvoran/Outbox").entryList(QDir::Files).isEmpty());
    }

    void aSecondCopyIsRefused() {
        QProcess second;
        second.setProcessEnvironment(attendantEnvironment());
        second.start(QStringLiteral(ATTENDANT), {});
        QVERIFY(second.waitForFinished(StartMs));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(
            QString::fromUtf8(second.readAllStandardError()).contains("Mailslot already exists"));
        QVERIFY(m_attendant.state() == QProcess::Running);
    }

    // The watchdog is fed from the event loop at half the unit's interval.
    void theWatchdogIsFed() {
        const qsizetype from = m_notify->notices().size();
        QVERIFY(m_notify->waitFor("WATCHDOG=1", 2000, from));
    }

    // SIGHUP (systemctl reload): every line reads its settings again while a call is up, and
    // the call goes on. A line whose settings no longer read keeps its old ones and says why.
    void sighupReadsTheSettingsAgainWithoutDroppingACall() {
        const QString number = QStringLiteral("01614960002");
        const qsizetype from = m_ws1->mark();
        QVERIFY(m_ws1->command("input " + number));
        QVERIFY(m_ws1->command("press 2 BtnDial"));
        QVERIFY(m_ws1->waitForLine("shown 2 Dialing: " + number, WaitMs, from));

        const SettingsStore store(settingsFile());
        store.writeText(TopKey::SoftwareQuillmere, SettingsNames::lineKey(1), SettingsNames::Ring,
                        "many");
        qsizetype logFrom = m_log.size();
        qsizetype notified = m_notify->notices().size();
        QCOMPARE(::kill(pid_t(m_attendant.processId()), SIGHUP), 0);
        QVERIFY2(waitForLog("Settings read again: 1 of 2 lines", WaitMs, logFrom),
                 qPrintable(m_log.mid(logFrom).join('\n')));
        QVERIFY(m_log.mid(logFrom).contains("'many' is not a valid integer value"));
        QVERIFY(m_notify->waitFor("RELOADING=1", WaitMs, notified));
        QVERIFY(m_notify->waitFor("READY=1", WaitMs, notified));

        store.writeText(TopKey::SoftwareQuillmere, SettingsNames::lineKey(1), SettingsNames::Ring,
                        "2");
        logFrom = m_log.size();
        QCOMPARE(::kill(pid_t(m_attendant.processId()), SIGHUP), 0);
        QVERIFY(waitForLog("Settings read again: 2 of 2 lines", WaitMs, logFrom));

        // The dialled call was not dropped by either reload: the line arms again only at the
        // desk's hang-up.
        QVERIFY(m_attendant.state() == QProcess::Running);
        QVERIFY(!m_ws1->waitForLine("shown 2 Auto Answer Mode", 500, from));
        QVERIFY(m_ws1->command("press 2 BtnHangup"));
        QVERIFY(m_ws1->waitForLine("shown 2 Auto Answer Mode", 10000, from));
    }

    // SIGTERM: the lines are released, RecMsgNo stored and the closing line written; the
    // desks stay up.
    void sigtermEndsItCleanly() {
        const SettingsStore store(settingsFile());
        store.writeText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, SettingsNames::RecMsgNo,
                        "absent");
        m_attendant.terminate();
        QVERIFY(m_attendant.waitForFinished(10000));
        QCOMPARE(m_attendant.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_attendant.exitCode(), 0);
        QVERIFY2(m_log.contains("Ending: the lines are released."), qPrintable(m_log.join('\n')));
        QVERIFY(m_notify->waitFor("STOPPING=1", WaitMs));
        QCOMPARE(store.readText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey,
                                SettingsNames::RecMsgNo, ""),
                 "0");
        QFile callLog(home() + "/Telvoran/CallLog.txt");
        QVERIFY(callLog.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = callLog.readAll().split('\n');
        QVERIFY(lines.size() >= 2);
        // The closing line: date, time and the calls dialled since the start (two).
        QVERIFY2(lines.at(lines.size() - 2).trimmed().endsWith(" 2"),
                 lines.at(lines.size() - 2).constData());
        QCOMPARE(m_ws1->ask("linecount", "linecount "), QStringLiteral("linecount 2"));
    }

    void cleanupTestCase() {
        m_ws1.reset();
        m_ws2.reset();
        if (m_attendant.state() != QProcess::NotRunning) {
            m_attendant.kill();
            m_attendant.waitForFinished(3000);
        }
    }
};

QTEST_GUILESS_MAIN(TstAttendant)
#include "tst_attendant.moc"
