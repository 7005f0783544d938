/*
 * Checks that PINs are sealed before they reach the settings file and can be opened again only
 * with the same key file on the same machine. The sealer creates its key file when it first seals
 * something, and several tests rely on that by sealing a throwaway PIN beforehand. The later tests
 * put the sealer behind a settings store and look both at what the store returns and at the raw
 * text in the file.
 */
#include "config/PinSealer.h"
#include "config/SettingsError.h"
#include "config/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

constexpr TopKey Soft = TopKey::SoftwareQuillmere;
// Two machine identities; the tests need nothing from them except that they differ.
const QByteArray MachineA = "4c4c4544003a1010804bb8c04f4d3332";
const QByteArray MachineB = "0123456789abcdef0123456789abcdef";

} // namespace

class TestPinSealer : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Gives the path only; the file appears once a sealer has sealed something with it.
    QString keyFile(const char *name = "seal.key") const { return m_dir->filePath(name); }

    // Returns the value as it stands in the file, quotes included, or nothing when the name is
    // absent. The 3 covers the two quotes around the name and the equals sign: MailBox1Pin has 11
    // characters, so its value starts at position 14.
    QByteArray rawValue(const QString &storeFile, const QString &name) const {
        QFile f(storeFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith('"' + name.toUtf8() + "\"="))
                return line.mid(name.size() + 3);
        return {};
    }

private slots:
    // A new directory also means a new key file for each test and row.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void sealRoundTrip_data() {
        QTest::addColumn<QString>("pin");
        QTest::newRow("digits") << "1234";
        QTest::newRow("long") << "98765432109876543210";
        QTest::newRow("non-ascii") << "pé☎";
    }
    void sealRoundTrip() {
        QFETCH(QString, pin);
        const PinSealer sealer(keyFile(), MachineA);
        const QString sealed = sealer.seal(pin);
        QVERIFY(sealed.startsWith("sealed:v1:"));
        QVERIFY(!sealed.contains(pin));
        QVERIFY(PinSealer::isSealed(sealed));
        QCOMPARE(sealer.unseal(sealed), pin);
        // A fresh nonce each time: equal PINs do not give equal texts.
        QVERIFY(sealer.seal(pin) != sealed);
        // Another sealer over the same key file and machine (a later start) reads it.
        QCOMPARE(PinSealer(keyFile(), MachineA).unseal(sealed), pin);
    }

    // An unset PIN stays recognisable as empty text, and handling it does not create a key.
    void emptyPinIsEmptyText() {
        const PinSealer sealer(keyFile(), MachineA);
        QCOMPARE(sealer.seal(QString()), QString());
        QCOMPARE(sealer.unseal(QString()), QString());
        QVERIFY(!QFile::exists(keyFile()));
    }

    void keyFileIsPrivateToTheUser() {
        PinSealer(keyFile(), MachineA).seal("1");
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(keyFile()).constData(), &st), 0);
        // The mask drops the file type bits; what remains must be read and write for the owner and
        // nothing for anyone else.
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    void onlyTheSameKeyAndMachineUnseal_data() {
        QTest::addColumn<QString>("otherKeyFile");
        QTest::addColumn<QByteArray>("otherMachine");
        QTest::newRow("other machine, copied key file") << "seal.key" << MachineB;
        QTest::newRow("other user's key file") << "other.key" << MachineA;
        QTest::newRow("no key file") << "missing.key" << MachineA;
    }
    void onlyTheSameKeyAndMachineUnseal() {
        QFETCH(QString, otherKeyFile);
        QFETCH(QByteArray, otherMachine);
        const QString sealed = PinSealer(keyFile(), MachineA).seal("4321");
        // Sealing anything creates the second key file. Without this the row would only repeat the
        // case of a missing key.
        if (otherKeyFile == "other.key")
            PinSealer(keyFile("other.key"), MachineA).seal("x");
        const PinSealer other(m_dir->filePath(otherKeyFile), otherMachine);
        QVERIFY_THROWS_EXCEPTION(SettingsError, other.unseal(sealed));
        // A failed unseal must not leave a new key file behind.
        QVERIFY(!QFile::exists(keyFile("missing.key")));
    }

    void damagedSealedTextIsAnError_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not base64") << "sealed:v1:***";
        // Valid base64, but it decodes to just three bytes.
        QTest::newRow("too short") << "sealed:v1:AAAA";
        QTest::newRow("prefix alone") << "sealed:v1:";
    }
    void damagedSealedTextIsAnError() {
        QFETCH(QString, stored);
        const PinSealer sealer(keyFile(), MachineA);
        // Creates the key file first, so the error comes from the damaged text and not from a
        // missing key.
        sealer.seal("1");
        QVERIFY_THROWS_EXCEPTION(SettingsError, sealer.unseal(stored));
    }

    void flippedByteIsAnError() {
        const PinSealer sealer(keyFile(), MachineA);
        // The prefix "sealed:v1:" is 10 characters long; the rest is the base64 text.
        QByteArray box = QByteArray::fromBase64(sealer.seal("1234").mid(10).toLatin1());
        // Flipping the lowest bit of the last byte keeps the length and the encoding valid, so the
        // damage shows only if the content itself is verified.
        box[box.size() - 1] = char(box[box.size() - 1] ^ 1);
        QVERIFY_THROWS_EXCEPTION(SettingsError,
                                 sealer.unseal("sealed:v1:" + QString::fromLatin1(box.toBase64())));
    }

    void storeKeepsPinsSealed() {
        const PinSealer sealer(keyFile(), MachineA);
        const QString file = m_dir->filePath("registry.reg");
        const SettingsStore store(file, &sealer);
        store.writePin(Soft, "TAPI", "MailBox1Pin", "2468");
        store.writePin(Soft, "TAPI", "MailBox2Pin", "");
        QVERIFY(rawValue(file, "MailBox1Pin").startsWith("\"sealed:v1:"));
        QVERIFY(!rawValue(file, "MailBox1Pin").contains("2468"));
        // An empty PIN is stored as plain empty text. Reading it gives the same result as reading
        // a PIN that was never written.
        QCOMPARE(rawValue(file, "MailBox2Pin"), QByteArray("\"\""));
        QCOMPARE(store.readPin(Soft, "TAPI", "MailBox1Pin"), QString("2468"));
        QCOMPARE(store.readPin(Soft, "TAPI", "MailBox2Pin"), QString());
        QCOMPARE(store.readPin(Soft, "TAPI", "MailBoxDeletePin"), QString());
    }

    void unsealedValueReadsAsThePinAndIsSealedWhenNextWritten() {
        const PinSealer sealer(keyFile(), MachineA);
        const QString file = m_dir->filePath("registry.reg");
        const SettingsStore store(file, &sealer);
        // writeText goes past the sealer, which puts the bare digits into the file.
        store.writeText(Soft, "TAPI", "MailBoxDeletePin", "9999"); // as an administrator would
        QCOMPARE(store.readPin(Soft, "TAPI", "MailBoxDeletePin"), QString("9999"));
        // A store without a sealer still reads an unsealed PIN.
        QCOMPARE(SettingsStore(file).readPin(Soft, "TAPI", "MailBoxDeletePin"), QString("9999"));
        // Reading and writing back the same PIN is enough to replace the plain text with a sealed
        // one.
        store.writePin(Soft, "TAPI", "MailBoxDeletePin",
                       store.readPin(Soft, "TAPI", "MailBoxDeletePin"));
        QVERIFY(rawValue(file, "MailBoxDeletePin").startsWith("\"sealed:v1:"));
        QCOMPARE(store.readPin(Soft, "TAPI", "MailBoxDeletePin"), QString("9999"));
    }

    void pinThatCannotBeUnsealedIsAReadErrorNamingTheValue() {
        const QString file = m_dir->filePath("registry.reg");
        const PinSealer mine(keyFile(), MachineA);
        SettingsStore(file, &mine).writePin(Soft, "TAPI", "MailBox3Pin", "1357");
        const PinSealer elsewhere(keyFile(), MachineB);
        // Caught by hand, because the message is examined: it has to name the value without
        // revealing the PIN or the sealed text.
        try {
            SettingsStore(file, &elsewhere).readPin(Soft, "TAPI", "MailBox3Pin");
            QFAIL("a PIN sealed on another machine was read");
        } catch (const SettingsError &e) {
            QVERIFY2(e.text().contains("MailBox3Pin"), e.what());
            QVERIFY(!e.text().contains("1357"));
            QVERIFY(!e.text().contains("sealed:v1:"));
        }
        // A store without a sealer must also fail here, not return the sealed text as if it were
        // the PIN.
        QVERIFY_THROWS_EXCEPTION(SettingsError,
                                 SettingsStore(file).readPin(Soft, "TAPI", "MailBox3Pin"));
    }
};

QTEST_GUILESS_MAIN(TestPinSealer)
#include "tst_pinsealer.moc"
