// An office on one subnet, each machine in a network namespace of its own on one bridge: the
// main terminal, a workstation that joined with the main terminal's code, and a stranger on
// the same subnet. The stranger can neither command a line nor make a terminal show
// "Network Error!", a datagram it recorded is refused (also after the main terminal
// restarted), and a workstation cut off while a call came in shows the main terminal's state
// again soon after the network is back.
//
// Namespaces, the bridge and the subnet are this run's own (a suffix per run) and are removed
// at the end, also when a check fails. Without the right to make namespaces the test is
// skipped.
#include "TerminalProcess.h"

#include "config/PinSealer.h"
#include "config/ProfilePaths.h"
#include "config/SettingsStore.h"
#include "shell/JoinCode.h"
#include "shell/TerminalNetworkConfig.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

using terminals::Terminal;

namespace {

// Runs a command; its exit code (-1 when it did not end within 20 s).
int run(const QString &program, const QStringList &args, QString *output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(20'000)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int ip(const QStringList &args, QString *output = nullptr) {
    return run(QStringLiteral("ip"), args, output);
}

// The office's machines and the bridge between them.
class Office final {
public:
    Office() {
        const QString suffix =
            QString::number(QRandomGenerator::global()->bounded(0x100000, 0xFFFFFF), 16);
        const int subnet = int(QRandomGenerator::global()->bounded(100, 250));
        m_prefix = QStringLiteral("10.%1.%2.")
                       .arg(subnet)
                       .arg(QRandomGenerator::global()->bounded(1, 250));
        bridge = "tvb-" + suffix;
        main = "tvm-" + suffix;
        workstation = "tvw-" + suffix;
        stranger = "tvs-" + suffix;
    }
    ~Office() { remove(); }

    // False, with the reason, when namespaces cannot be made here.
    bool make(QString *why) {
        for (const QString &ns : {bridge, main, workstation, stranger}) {
            QString out;
            if (ip({"netns", "add", ns}, &out) != 0) {
                *why = "cannot make network namespaces here: " + out.trimmed();
                return false;
            }
            m_made << ns;
        }
        if (ip({"-n", bridge, "link", "add", "br0", "type", "bridge"}) != 0 ||
            ip({"-n", bridge, "link", "set", "br0", "up"}) != 0) {
            *why = "cannot make a bridge";
            return false;
        }
        int host = 1;
        for (const QString &ns : {main, workstation, stranger}) {
            const QString port = "p" + QString::number(host);
            const QString address = m_prefix + QString::number(host) + "/24";
            if (ip({"-n", bridge, "link", "add", port, "type", "veth", "peer", "name", "eth0",
                    "netns", ns}) != 0 ||
                ip({"-n", bridge, "link", "set", port, "master", "br0", "up"}) != 0 ||
                ip({"-n", ns, "addr", "add", address, "brd", "+", "dev", "eth0"}) != 0 ||
                ip({"-n", ns, "link", "set", "eth0", "up"}) != 0 ||
                ip({"-n", ns, "link", "set", "lo", "up"}) != 0) {
                *why = "cannot wire " + ns;
                return false;
            }
            ++host;
        }
        return true;
    }
    void remove() {
        for (const QString &ns : std::as_const(m_made))
            ip({"netns", "del", ns});
        m_made.clear();
    }
    QString broadcast() const { return m_prefix + "255"; }

    // The workstation hears nothing of the office, nor the office of it, until healed.
    bool cut() {
        return run("ip", {"netns", "exec", workstation, "nft",
                          "add table inet cut; add chain inet cut in { type filter hook input "
                          "priority 0; policy drop; }; add chain inet cut out { type filter hook "
                          "output priority 0; policy drop; }; add rule inet cut in iif lo accept; "
                          "add rule inet cut out oif lo accept"}) == 0;
    }
    bool heal() {
        return run("ip", {"netns", "exec", workstation, "nft", "delete table inet cut"}) == 0;
    }

    QString bridge, main, workstation, stranger;

private:
    QString m_prefix;
    QStringList m_made;
};

constexpr quint16 Port = 47611;

// The last entry of a line's status list ("status K [T1][T2]...").
QString lastStatus(Terminal &t, int line) {
    static const QRegularExpression last(QStringLiteral("\\[([^\\]]*)\\]$"));
    return last.match(t.status(line)).captured(1);
}

} // namespace

class TestOfficeNamespaces : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString home(const QString &name) const { return m_dir.filePath(name); }
    QStringList driverOptions(const Office &office) const {
        return {"--target", office.broadcast(), "--keyed", "True"};
    }
    int stranger(const Office &office, const QStringList &args) {
        return run("ip", QStringList{"netns", "exec", office.stranger, "python3",
                                     TELVORAN_SOURCE_DIR "/tests/shell/office/stranger.py"} +
                             args);
    }

private slots:
    void aKeyedOfficeOnOneSubnet() {
        if (QStandardPaths::findExecutable("nft").isEmpty() ||
            QStandardPaths::findExecutable("python3").isEmpty())
            QSKIP("nft or python3 missing (scripts/packages.txt)");
        Office office;
        const auto cleanUp = qScopeGuard([&] { office.remove(); });
        QString why;
        if (!office.make(&why))
            QSKIP(qPrintable(why));

        // The main terminal keys the office at its first start; its join code goes to the
        // workstation before that one's first start.
        auto main = std::make_unique<Terminal>("main", home("main"), Port, true, QString(),
                                               QString(), driverOptions(office), office.main);
        QVERIFY(
            main->waitFor(QRegularExpression("^ready"), terminals::StartMs).startsWith("ready"));
        const ProfilePaths mainProfile = ProfilePaths::inDirectory(home("main") + "/config");
        const PinSealer mainSealer(mainProfile.sealKeyFile, PinSealer::systemMachineId());
        const auto code =
            TerminalNetworkConfig::joinCode(SettingsStore(mainProfile.settingsFile, &mainSealer));
        QVERIFY2(code, "the main terminal made no key");
        QCOMPARE(code->target.toString(), office.broadcast());
        const ProfilePaths wsProfile = ProfilePaths::inDirectory(home("ws") + "/config");
        QDir().mkpath(wsProfile.directory);
        {
            const PinSealer sealer(wsProfile.sealKeyFile, PinSealer::systemMachineId());
            TerminalNetworkConfig::join(SettingsStore(wsProfile.settingsFile, &sealer),
                                        *JoinCode::parse(code->text()));
        }
        Terminal ws("ws", home("ws"), Port, false, QString(), QString(), driverOptions(office),
                    office.workstation);
        QVERIFY2(ws.waitForLine("ready lines=2", terminals::NoMainTerminalMs),
                 "the workstation did not hear the main terminal across the bridge");

        // A call on line 1; the stranger's unkeyed hang-up and its bad checksum do nothing.
        QVERIFY(main->command("ring 1 01614960000"));
        QVERIFY(!ws.waitFor(QRegularExpression("^shown 1 Incomming Call")).isEmpty());
        QCOMPARE(stranger(office, {"send", office.broadcast(), QString::number(Port)}), 0);
        QTest::qWait(1000);
        for (Terminal *t : {main.get(), &ws})
            for (const QString &line : t->lines())
                QVERIFY2(!line.startsWith("prompt") && line != "heard 4,1", qPrintable(line));

        // The workstation's operator hangs up; the stranger records the command...
        const QString recorded = m_dir.filePath("recorded");
        QProcess capture;
        capture.start("ip", {"netns", "exec", office.stranger, "python3",
                             TELVORAN_SOURCE_DIR "/tests/shell/office/stranger.py", "capture",
                             office.broadcast(), QString::number(Port), recorded});
        QVERIFY(capture.waitForReadyRead(5000));
        const qsizetype beforeHangUp = main->mark();
        QVERIFY(ws.command("press 1 BtnHangup"));
        QVERIFY(main->waitForLine("heard 4,1"));
        // It may have ended already, while an earlier wait ran the event loop.
        QVERIFY(capture.state() == QProcess::NotRunning || capture.waitForFinished(10'000));
        QVERIFY(QFile::exists(recorded));
        QVERIFY(
            !main->waitFor(QRegularExpression("^shown 1 Auto Answer Mode"), 10'000, beforeHangUp)
                 .isEmpty());

        // ...and plays it back during the next call, before and after the main terminal
        // restarted: refused each time.
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                main.reset();
                main = std::make_unique<Terminal>("main", home("main"), Port, true, QString(),
                                                  QString(), driverOptions(office), office.main);
                QVERIFY(main->waitFor(QRegularExpression("^ready"), terminals::StartMs)
                            .startsWith("ready"));
            }
            QVERIFY(
                !main->waitFor(QRegularExpression("^shown 1 Auto Answer Mode"), 10'000).isEmpty());
            const qsizetype from = main->mark();
            QVERIFY(main->command("ring 1 01614960000"));
            QVERIFY(!main->waitFor(QRegularExpression("^shown 1 Incomming Call"), terminals::WaitMs,
                                   from)
                         .isEmpty());
            QCOMPARE(
                stranger(office, {"replay", office.broadcast(), QString::number(Port), recorded}),
                0);
            QTest::qWait(1000);
            QCOMPARE(main->lines().mid(from).count("heard 4,1"), 0);
            QVERIFY(main->command("hangup 1"));
        }

        // The workstation is cut off while a call comes in on line 2, then the network heals:
        // it shows the main terminal's state within seconds.
        QVERIFY(office.cut());
        QVERIFY(main->command("ring 2 01614960002"));
        QVERIFY(!main->waitFor(QRegularExpression("^shown 2 Incomming Call")).isEmpty());
        QTest::qWait(12'000); // four heartbeats lost
        QVERIFY(lastStatus(ws, 2) != lastStatus(*main, 2));
        QVERIFY(office.heal());
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString theirs = lastStatus(*main, 2);
                return !theirs.isEmpty() && lastStatus(ws, 2) == theirs;
            },
            5000));
        QVERIFY(main->command("hangup 2"));
    }
};

QTEST_GUILESS_MAIN(TestOfficeNamespaces)
#include "tst_officenamespaces.moc"
