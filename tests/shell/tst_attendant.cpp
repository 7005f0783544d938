// The attendant as the office's main terminal, a separate process with no display, and two
// workstations (terminal_driver processes) on the loopback broadcast: the desks see and
// command its lines; SIGTERM ends it cleanly.

#include "TerminalProcess.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "mail/LeftMail.h"
#include "shell/TerminalNetworkConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

using namespace terminals;

class TstAttendant : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Listener> m_listener;
    QProcess m_attendant;
    QStringList m_log;
    std::unique_ptr<Terminal> m_ws1;
    std::unique_ptr<Terminal> m_ws2;
    std::unique_ptr<SmtpServer> m_smtp;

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
    bool waitForLog(const QString &start, int ms) {
        return QTest::qWaitFor(
            [&] {
                for (const QString &line : std::as_const(m_log))
                    if (line.startsWith(start))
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

        connect(&m_attendant, &QProcess::readyReadStandardError, this, [this] {
            while (m_attendant.canReadLine())
                m_log << QString::fromUtf8(m_attendant.readLine()).chopped(1).mid(3);
        });
        m_attendant.setReadChannel(QProcess::StandardError);
        m_attendant.setProcessChannelMode(QProcess::SeparateChannels);
        m_attendant.setProcessEnvironment(attendantEnvironment());
        m_attendant.start(QStringLiteral(ATTENDANT), {});
        QVERIFY2(waitForLog("Attendant ready: 2 lines", StartMs), qPrintable(m_log.join('\n')));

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
        QCOMPARE(store.readText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey,
                                SettingsNames::RecMsgNo, ""),
                 "0");
        QFile callLog(home() + "/Telvoran/CallLog.txt");
        QVERIFY(callLog.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = callLog.readAll().split('\n');
        QVERIFY(lines.size() >= 2);
        // The closing line: date, time and the calls dialled since the start (one).
        QVERIFY2(lines.at(lines.size() - 2).trimmed().endsWith(" 1"),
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
