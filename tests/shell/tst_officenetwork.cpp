// The office network's set-up: the join code, the key a main terminal makes at its first
// start, and a workstation joining with the code.
#include "config/PinSealer.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "shell/JoinCode.h"
#include "shell/TerminalNetworkConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestOfficeNetwork : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static JoinCode sample() {
        QByteArray key(JoinCode::KeySize, '\0');
        for (int i = 0; i < key.size(); ++i)
            key[i] = char(i * 7 + 3);
        return {key, QHostAddress(QStringLiteral("192.168.10.255")), 47611};
    }

private slots:
    void joinCodeReadsBackHoweverItIsTyped_data() {
        QTest::addColumn<QString>("typed");
        const QString text = sample().text();
        QTest::newRow("as shown") << text;
        QTest::newRow("lower case") << text.toLower();
        QTest::newRow("without dashes, with blanks")
            << text.split(u'-').join(u' ') + QStringLiteral("  ");
    }
    void joinCodeReadsBackHoweverItIsTyped() {
        QFETCH(QString, typed);
        const auto code = JoinCode::parse(typed);
        QVERIFY(code);
        QCOMPARE(*code, sample());
    }

    void joinCodeRefusesWhatIsNotOne_data() {
        QTest::addColumn<QString>("typed");
        QString text = sample().text();
        QString mistyped = text;
        mistyped[3] = mistyped[3] == u'A' ? u'B' : u'A';
        QTest::newRow("one letter mistyped") << mistyped;
        QTest::newRow("cut short") << text.chopped(3);
        QTest::newRow("letters outside base32") << text.replace(u'A', u'1').replace(u'B', u'8');
        QTest::newRow("empty") << QString();
        QTest::newRow("other text") << QStringLiteral("hello office");
    }
    void joinCodeRefusesWhatIsNotOne() {
        QFETCH(QString, typed);
        QVERIFY(!JoinCode::parse(typed));
    }

    void aHandSetKeyOrAnIpv6TargetHasNoJoinCode() {
        JoinCode handSet = sample();
        handSet.key = "office secret";
        QCOMPARE(handSet.text(), QString());
        JoinCode ipv6 = sample();
        ipv6.target = QHostAddress::LocalHostIPv6;
        QCOMPARE(ipv6.text(), QString());
    }

    // The main terminal's first start makes a key, sealed in the store; a workstation that
    // takes its join code has the same key, address and port.
    void aWorkstationJoinsWithTheMainTerminalsCode() {
        const PinSealer sealer(m_dir.filePath("seal.key"), "machine");
        const SettingsStore main(m_dir.filePath("main.reg"), &sealer);
        const SettingsStore workstation(m_dir.filePath("ws.reg"), &sealer);
        QVERIFY(!TerminalNetworkConfig::joinCode(main));
        QVERIFY(TerminalNetworkConfig::makeKeyIfMissing(main));
        QVERIFY2(!TerminalNetworkConfig::makeKeyIfMissing(main), "the key is made once");
        const TerminalNetworkSettings mainNetwork = TerminalNetworkConfig::load(main, {});
        QCOMPARE(mainNetwork.officeKey.size(), JoinCode::KeySize);
        // Sealed: neither the key nor its hexadecimal form stands in the file.
        QFile file(m_dir.filePath("main.reg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(!stored.contains(mainNetwork.officeKey.toHex()));
        QVERIFY(stored.contains("OfficeKey"));

        TerminalNetworkConfig::saveTarget(main, QHostAddress(QStringLiteral("10.20.0.255")), 40001);
        const auto code = TerminalNetworkConfig::joinCode(main);
        QVERIFY(code);
        const auto typed = JoinCode::parse(code->text());
        QVERIFY(typed);
        TerminalNetworkConfig::join(workstation, *typed);
        const TerminalNetworkSettings joined = TerminalNetworkConfig::load(workstation, {});
        QCOMPARE(joined.officeKey, mainNetwork.officeKey);
        QCOMPARE(joined.target, QHostAddress(QStringLiteral("10.20.0.255")));
        QCOMPARE(joined.port, quint16(40001));

        // A new key: the old code no longer matches.
        TerminalNetworkConfig::replaceKey(main);
        QVERIFY(TerminalNetworkConfig::load(main, {}).officeKey != mainNetwork.officeKey);
        QVERIFY(TerminalNetworkConfig::joinCode(main)->text() != code->text());
    }

    // An office that chose to run unkeyed gets no key and no join code, and is warned.
    void anUnkeyedOfficeStaysUnkeyedOnlyWhenItSaysSo() {
        const PinSealer sealer(m_dir.filePath("seal.key"), "machine");
        const SettingsStore store(m_dir.filePath("unkeyed.reg"), &sealer);
        store.writeText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey,
                        TerminalNetworkConfig::OfficeUnkeyed, "True");
        QVERIFY(!TerminalNetworkConfig::makeKeyIfMissing(store));
        QVERIFY(TerminalNetworkConfig::load(store, {}).officeKey.isEmpty());
        QVERIFY(!TerminalNetworkConfig::joinCode(store));
        QVERIFY(!TerminalNetworkConfig::unkeyedWarning().isEmpty());
    }

    // A key typed by hand before keys were made is still its own text.
    void aKeyTypedByHandIsItsText() {
        const PinSealer sealer(m_dir.filePath("seal.key"), "machine");
        const SettingsStore store(m_dir.filePath("hand.reg"), &sealer);
        store.writePin(TopKey::SoftwareQuillmere, SettingsNames::TapiKey,
                       TerminalNetworkConfig::OfficeKey, "office secret");
        QCOMPARE(TerminalNetworkConfig::load(store, {}).officeKey, QByteArray("office secret"));
        QVERIFY(!TerminalNetworkConfig::makeKeyIfMissing(store));
    }
};

QTEST_GUILESS_MAIN(TestOfficeNetwork)
#include "tst_officenetwork.moc"
