#include "common/Clock.h"
#include "config/PinSealer.h"
#include "config/SettingsStore.h"
#include "sip/SipAccount.h"
#include "sip/ui/SipAccountsDialog.h"
#include "support/ScriptedPrompts.h"
#include "support/SippCaller.h"
#include "support/SippProcess.h"

#include "SipProbe.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

// The SIP accounts dialog: the stored password is never shown, a new account is tested against
// sipp as registrar and stored, and an account that cannot work is not stored.
class TestSipAccountsDialog : public QObject {
    Q_OBJECT
private slots:
    void passwordNeverShown();
    void addTestAndStore();
    void unusableAccountNotStored();
};

namespace {

struct Profile {
    Profile()
        : sealer(dir.filePath("seal.key"), "test-machine")
        , settings(dir.filePath("telvoran.reg"), &sealer) {}
    // Members are built in this order whatever the initialiser list says: the directory must exist
    // before the two file paths are taken from it, and the sealer before the settings get its
    // address. Destruction runs backwards, so the directory goes last.
    QTemporaryDir dir;
    PinSealer sealer;
    SettingsStore settings;
    ScriptedPrompts prompts;
};

} // namespace

void TestSipAccountsDialog::passwordNeverShown() {
    Profile profile;
    SipAccount stored;
    stored.name = "Office";
    stored.registrar = "sip:127.0.0.1:5070";
    stored.user = "alice";
    stored.password = "s3cret-Pass";
    SipAccount::save(profile.settings, {stored});

    SipAccountsDialog dialog(profile.settings, profile.prompts);
    QCOMPARE(dialog.List->count(), 1);
    QCOMPARE(dialog.List->item(0)->text(), QString("Office"));
    QCOMPARE(dialog.EdUser->text(), QString("alice"));
    for (const QLineEdit *box : dialog.findChildren<QLineEdit *>())
        QVERIFY2(!box->text().contains("s3cret"), qPrintable(box->objectName()));
    QCOMPARE(dialog.EdPassword->placeholderText(), QString("(unchanged)"));

    // The defaults of a provider behind NAT.
    QCOMPARE(dialog.EdRtpPortMin->value(), 16384);
    QCOMPARE(dialog.EdRtpPortMax->value(), 32767);
    QCOMPARE(dialog.EdKeepAlive->value(), 25);

    // A provider's trunk as most want it: session timers at 1800 s, silence ended after a
    // minute, no product name.
    QCOMPARE(dialog.EdSessionExpires->value(), 1800);
    QCOMPARE(dialog.EdMediaTimeout->value(), 60);
    QVERIFY(dialog.EdUserAgent->text().isEmpty());
    if (const QString shots = qEnvironmentVariable("TELVORAN_SHOTS"); !shots.isEmpty()) {
        dialog.adjustSize();
        dialog.grab().save(QDir(shots).filePath("sip-accounts.png"));
    }

    // Stored again untouched, the password stays what it was.
    dialog.EdOperator->setText("sip:operator@127.0.0.1:5080");
    // A session timer below the least one allowed runs at the least one.
    dialog.EdSessionExpires->setValue(30);
    dialog.EdMediaTimeout->setValue(0);
    dialog.EdUserAgent->setText("Office PBX");
    dialog.EdOutboundProxy->setText("sip:edge.provider.example");
    dialog.EdRtpPortMin->setValue(20000);
    dialog.EdRtpPortMax->setValue(20999);
    dialog.EdKeepAlive->setValue(0);
    QCOMPARE(dialog.EdKeepAlive->text(), QString("none"));
    dialog.accept();
    const QList<SipAccount> after = SipAccount::load(profile.settings);
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0].password, QString("s3cret-Pass"));
    QCOMPARE(after[0].operatorAddress, QString("sip:operator@127.0.0.1:5080"));
    QCOMPARE(after[0].outboundProxy, QString("sip:edge.provider.example"));
    QCOMPARE(after[0].rtpPortMin, 20000);
    QCOMPARE(after[0].rtpPortMax, 20999);
    QCOMPARE(after[0].keepAliveSeconds, 0);
    QVERIFY(after[0].sessionTimers);
    QCOMPARE(after[0].sessionExpires, 90);
    QCOMPARE(after[0].mediaTimeout, 0);
    QCOMPARE(after[0].userAgent, QString("Office PBX"));
}

void TestSipAccountsDialog::addTestAndStore() {
    Profile profile;
    SystemClock clock;
    const int registrarPort = SippCaller::freeUdpPort("127.0.0.1");
    SippProcess registrar = SippProcess::server(
        sippScenario(profile.dir.path(), "registrar_407.xml"), "127.0.0.1", registrarPort);
    QVERIFY(registrar.start());

    SipAccountsDialog dialog(profile.settings, profile.prompts);
    QCOMPARE(dialog.List->count(), 0);
    QVERIFY(!dialog.BtnTest->isEnabled());
    dialog.BtnAdd->click();
    QCOMPARE(dialog.List->count(), 1);
    dialog.EdName->setText("Provider");
    dialog.EdRegistrar->setText(QStringLiteral("sip:127.0.0.1:%1").arg(registrarPort));
    dialog.EdUser->setText("alice");
    dialog.EdPassword->setText("secret");
    dialog.EdLocalPort->setValue(SippCaller::freeUdpPort("127.0.0.1"));
    dialog.BtnTest->click();
    const QString registered =
        QStringLiteral("Registered to sip:127.0.0.1:%1, expires in 60 s").arg(registrarPort);
    QVERIFY2(clock.waitUntil([&] { return dialog.LblOutcome->text() == registered; }, 12000),
             qPrintable(dialog.LblOutcome->text() + registrar.output()));
    QVERIFY(clock.waitUntil([&] { return registrar.finished(); }, 10000));
    QVERIFY2(registrar.exitCode() == 0, qPrintable(registrar.output()));

    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<SipAccount> stored = SipAccount::load(profile.settings);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].name, QString("Provider"));
    QCOMPARE(stored[0].password, QString("secret"));
    QCOMPARE(stored[0].deviceName(), QString("SIP: Provider"));
}

void TestSipAccountsDialog::unusableAccountNotStored() {
    Profile profile;
    SipAccountsDialog dialog(profile.settings, profile.prompts);
    dialog.BtnAdd->click();
    dialog.EdName->setText("Trunk");
    // Neither a registrar nor an address to take calls from.
    dialog.accept();
    // Rejected is also the result of a dialog that was never closed, so this shows only that
    // accept() did not go through. The single prompt checked next shows that it refused and named
    // the account.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(profile.prompts.texts().size(), 1);
    QVERIFY(profile.prompts.texts().first().startsWith("Trunk: "));
    QVERIFY(SipAccount::load(profile.settings).isEmpty());

    // The test says the same without touching the network.
    SystemClock clock;
    dialog.BtnTest->click();
    QVERIFY(clock.waitUntil([&] { return dialog.BtnTest->isEnabled(); }, 2000));
    QVERIFY(dialog.LblOutcome->text().startsWith("An account without a registrar"));

    // Two accounts on one local port would share one socket: refused, nothing stored.
    dialog.EdAllowed->setText("127.0.0.1:5070");
    dialog.EdLocalPort->setValue(5062);
    // From this click on the fields belong to the new account, so Trunk's address and port have to
    // be set before it. Trunk now has an address to take calls from, which leaves the shared port
    // 5062 as the reason to refuse.
    dialog.BtnAdd->click();
    dialog.EdName->setText("Adapter");
    dialog.EdAllowed->setText("127.0.0.1:5071");
    dialog.EdLocalPort->setValue(5062);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The prompts still hold the first refusal, so the new one is the last.
    QVERIFY2(
        profile.prompts.texts().last().startsWith("Accounts Trunk and Adapter both take calls on "),
        qPrintable(profile.prompts.texts().last()));
    QVERIFY(SipAccount::load(profile.settings).isEmpty());
}

QTEST_MAIN(TestSipAccountsDialog)
#include "tst_sipaccountsdialog.moc"
