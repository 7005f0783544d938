// "Office Network" on the main terminal and "Join Office…" on a workstation: the join code
// one shows is what the other takes, and a mistyped code changes nothing.
#include "config/PinSealer.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "shell/JoinCode.h"
#include "shell/TerminalNetworkConfig.h"
#include "shell/ui/OfficeNetworkDialog.h"
#include "support/ScriptedPrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

class TestOfficeNetworkDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Set TELVORAN_SHOTS to a directory to keep the dialogs' pictures.
    static void shoot(QWidget &w, const QString &name) {
        const QString dir = qEnvironmentVariable("TELVORAN_SHOTS");
        if (dir.isEmpty())
            return;
        w.show();
        QTest::qWait(50);
        w.grab().save(dir + u'/' + name + ".png");
    }

private slots:
    void theMainTerminalsCodeJoinsAWorkstation() {
        const PinSealer sealer(m_dir.filePath("seal.key"), "machine");
        const SettingsStore main(m_dir.filePath("main.reg"), &sealer);
        const SettingsStore workstation(m_dir.filePath("ws.reg"), &sealer);
        QVERIFY(TerminalNetworkConfig::makeKeyIfMissing(main));
        ScriptedPrompts prompts;
        OfficeNetworkDialog dialog(main, prompts,
                                   {{"desk-2", QDateTime(QDate(2026, 3, 2), QTime(10, 42, 5))}});
        // A fresh terminal talks to itself, and says so.
        QCOMPARE(dialog.Address->text(), QString("127.255.255.255"));
        QVERIFY(dialog.Warning->text().contains("this machine's own"));
        QCOMPARE(dialog.Workstations->item(0)->text(), QString("desk-2  (last heard 10:42:05)"));

        dialog.Address->setText("not an address");
        dialog.BtnSaveClick();
        QCOMPARE(prompts.shown().last().kind, QString("error"));
        dialog.Address->setText("10.30.0.255");
        dialog.Port->setValue(40123);
        dialog.BtnSaveClick();
        QVERIFY(dialog.Warning->text().isEmpty());
        const QString code = dialog.JoinCodeText->text();
        QCOMPARE(JoinCode::parse(code)->target, QHostAddress("10.30.0.255"));
        QVERIFY(!dialog.JoinCodeImage->pixmap().isNull());
        shoot(dialog, "office-network");

        JoinOfficeDialog join(workstation, prompts);
        QString mistyped = code;
        mistyped[0] = mistyped[0] == u'A' ? u'B' : u'A';
        join.Code->setText(mistyped);
        QVERIFY(!join.BtnJoinClick());
        QVERIFY(TerminalNetworkConfig::load(workstation, {}).officeKey.isEmpty());
        join.Code->setText(code.toLower());
        shoot(join, "join-office");
        QVERIFY(join.BtnJoinClick());
        const TerminalNetworkSettings joined = TerminalNetworkConfig::load(workstation, {});
        QCOMPARE(joined.officeKey, TerminalNetworkConfig::load(main, {}).officeKey);
        QCOMPARE(joined.target, QHostAddress("10.30.0.255"));
        QCOMPARE(joined.port, quint16(40123));

        // A new key gives a new code; the old one would join nobody.
        prompts.queueAnswer(UserPrompts::Answer::Yes);
        dialog.BtnNewKeyClick();
        QVERIFY(dialog.JoinCodeText->text() != code);
        QVERIFY(TerminalNetworkConfig::load(main, {}).officeKey != joined.officeKey);
    }

    void qrCodeHoldsTheCode() {
        const QImage image = OfficeNetworkDialog::qrCode("ABCDE-FGHIJ", 3);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), image.height());
        // A version 1 code is 21 modules with a quiet zone of 4 each side.
        QCOMPARE(image.width(), (21 + 8) * 3);
        // The finder pattern's dark corner module, past the quiet zone.
        QCOMPARE(image.pixelColor(4 * 3 + 1, 4 * 3 + 1), QColor(Qt::black));
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::white));
    }
};

QTEST_MAIN(TestOfficeNetworkDialog)
#include "tst_officenetworkdialog.moc"
