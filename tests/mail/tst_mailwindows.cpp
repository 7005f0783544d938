// The e-mail settings dialog and the outbox window, offscreen, against a real SMTP server.

#include "MailFixture.h"
#include "common/ManualClock.h"
#include "mail/MailDelivery.h"
#include "mail/MailOutbox.h"
#include "mail/ui/TMailOutbox.h"
#include "mail/ui/TMailSettings.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

class TstMailWindows final : public QObject {
    Q_OBJECT
private slots:
    void settingsLoadAndStoreWithoutShowingThePassword();
    void testMessageReportsTheServersAnswer_data();
    void testMessageReportsTheServersAnswer();
    void outboxShowsFailedMailsToRetryOrDelete();
    void outboxShowsEachRecipientsOutcome();
};

namespace {

// Looks a widget up by object name and type together. A miss ends the whole test program through
// qFatal, which is why callers use the pointer without a null check. Renaming a widget in a dialog
// therefore breaks these tests at run time, not at compile time.
template <typename W> W *child(QWidget &w, const char *name) {
    W *found = w.findChild<W *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// Saved where a person can look at it (TELVORAN_SHOTS, when set).
void shot(QWidget &w, const QString &name) {
    // An unset variable reads as an empty array, and then no picture is taken. The directory has
    // to exist already, since saving a pixmap does not create it.
    const QByteArray dir = qgetenv("TELVORAN_SHOTS");
    if (!dir.isEmpty())
        w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

} // namespace

void TstMailWindows::settingsLoadAndStoreWithoutShowingThePassword() {
    MailFixture f;
    MailSettings s = f.settings(MailSettings::Tls::StartTls);
    s.server = "mail.office.example";
    s.user = "attendant";
    s.password = "hidden-pass";
    // Stored before the dialog is built, because the dialog is given the store and not this
    // object.
    s.store(f.store);
    ScriptedPrompts prompts;
    {
        TMailSettings dialog(f.store, prompts);
        dialog.show();
        QCOMPARE(child<QLineEdit>(dialog, "EditServer")->text(), QString("mail.office.example"));
        // The stored password is in no box of the window.
        for (QLineEdit *box : dialog.findChildren<QLineEdit *>())
            QVERIFY(!box->text().contains("hidden-pass"));
        auto *grid = child<QTableWidget>(dialog, "GridRecipients");
        QCOMPARE(grid->rowCount(), 11);
        // Rows count from 0 and options from 1, so row 2 is option 3, and the edit of row 0 below
        // has to arrive in recipients[1].
        QCOMPARE(grid->item(2, 0)->text(), QString("Option 3: Playing Option Msg: Option#3"));
        QCOMPARE(grid->item(2, 1)->text(), QString("sales@office.test; boss@office.test"));
        QCOMPARE(grid->item(10, 0)->text(), QString("Fax directory"));
        // Typed with a comma although the grid shows lists with a semicolon; the stored list must
        // still come out as two addresses.
        grid->item(0, 1)->setText("one@office.test, two@office.test");
        child<QComboBox>(dialog, "CbAudio")->setCurrentIndex(2);
        shot(dialog, "mail-settings");
        dialog.accept(); // closing stores
    }
    // Loaded afresh from the store, so the checks see what was written and not what the dialog
    // held.
    MailSettings stored = MailSettings::load(f.store);
    QCOMPARE(stored.password, QString("hidden-pass")); // kept: nothing was typed
    QCOMPARE(stored.recipients[1], (QStringList{"one@office.test", "two@office.test"}));
    QCOMPARE(stored.audio, MailSettings::Audio::Opus);
    {
        TMailSettings dialog(f.store, prompts);
        child<QLineEdit>(dialog, "EditPassword")->setText("new-pass");
        dialog.accept();
    }
    QCOMPARE(MailSettings::load(f.store).password, QString("new-pass"));
    {
        TMailSettings dialog(f.store, prompts);
        // An empty password box means "keep the old one", as checked above, so removing the
        // password takes this separate box.
        child<QCheckBox>(dialog, "CbForgetPassword")->setChecked(true);
        dialog.accept();
    }
    QCOMPARE(MailSettings::load(f.store).password, QString());
    QVERIFY(prompts.shown().isEmpty());
}

void TstMailWindows::testMessageReportsTheServersAnswer_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("answer");
    // The first value is the mode the server is started in, the second the whole text the dialog
    // must show, with the server's own reply after the dialog's words.
    QTest::newRow("accepted") << "plain"
                              << "Sent. The server answered: 250 2.0.0 Message accepted for "
                                 "delivery";
    QTest::newRow("refused") << "refuse"
                             << "Not sent. 550 5.1.1 Mailbox unavailable";
}

void TstMailWindows::testMessageReportsTheServersAnswer() {
    QFETCH(QString, mode);
    QFETCH(QString, answer);
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    QVERIFY(f.server.start(mode));
    f.settings().store(f.store);
    ScriptedPrompts prompts;
    TMailSettings dialog(f.store, prompts);
    dialog.show();
    QTest::mouseClick(child<QPushButton>(dialog, "BtnTest"), Qt::LeftButton);
    // The click starts the test message and may return before it is finished, so the answer is
    // read only once testRunning() is false.
    QVERIFY(waitReal([&] { return !dialog.testRunning(); }));
    QCOMPARE(dialog.testAnswer(), answer);
    if (mode == "plain") {
        // The dialog's answer and the server's list of mails are separate things; waiting for one
        // mail makes sure that first() is not called on an empty list.
        QVERIFY(f.server.waitForMails(1));
        const QJsonObject mail = f.server.mails().first();
        QCOMPARE(mail["subject"].toString(), QString("Telvoran test message"));
        QCOMPARE(mail["rcpt_tos"].toArray().size(), 3); // every recipient once
        shot(dialog, "mail-settings-tested");
    }
}

void TstMailWindows::outboxShowsFailedMailsToRetryOrDelete() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    QVERIFY(f.server.start("refuse"));
    // The outbox's callback captures this by reference. It is declared before the outbox and so
    // outlives it.
    const MailSettings settings = f.settings();
    ManualClock clock;
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    outbox.start();
    outbox.add(MailDelivery::testMail(settings, clock.currentDateTime()),
               "Voice message from 01614960000 (Acme Ltd)");
    outbox.add(MailDelivery::testMail(settings, clock.currentDateTime()),
               "Fax from 01614960001 (Other Ltd)");
    ScriptedPrompts prompts;
    TMailOutbox window(outbox, prompts);
    window.show();
    QCOMPARE(window.grid()->rowCount(), 2);
    QCOMPARE(window.grid()->item(0, 2)->text(), QString("Waiting"));
    // Two mails, two rounds: each round moves the manual clock one step and then waits in real
    // time until the outbox has finished sending.
    for (int i = 0; i < 2; ++i) {
        clock.advance(1);
        QVERIFY(waitReal([&] { return !outbox.busy(); }));
    }
    QCOMPARE(window.grid()->item(0, 2)->text(), QString("Failed"));
    QCOMPARE(window.grid()->item(1, 2)->text(), QString("Failed"));
    // Column 4 holds the reason of the failure, here the server's refusal, beginning with its
    // code.
    QVERIFY(window.grid()->item(0, 4)->text().startsWith("550"));
    shot(window, "mail-outbox");

    // Retry sends the chosen mail again (refused again here).
    window.grid()->selectRow(1);
    QTest::mouseClick(child<QPushButton>(window, "BtnRetry"), Qt::LeftButton);
    // The state changes with the click itself, before the clock moves. Row 0 stays "Failed", which
    // shows that only the selected mail is retried.
    QCOMPARE(window.grid()->item(1, 2)->text(), QString("Waiting"));
    QCOMPARE(window.grid()->item(0, 2)->text(), QString("Failed"));
    clock.advance(1);
    QVERIFY(waitReal([&] { return !outbox.busy(); }));
    QCOMPARE(window.grid()->item(1, 2)->text(), QString("Failed"));

    // Delete asks first; No keeps it.
    window.grid()->selectRow(0);
    // The question is asked while the click is being handled, so the answer must be queued first.
    prompts.queueAnswer(UserPrompts::Answer::No);
    QTest::mouseClick(child<QPushButton>(window, "BtnDelete"), Qt::LeftButton);
    QCOMPARE(window.grid()->rowCount(), 2);
    prompts.queueAnswer(UserPrompts::Answer::Yes);
    QTest::mouseClick(child<QPushButton>(window, "BtnDelete"), Qt::LeftButton);
    QCOMPARE(window.grid()->rowCount(), 1);
    // The fax was row 1 and has moved up to row 0, so it was the selected voice message that went.
    QCOMPARE(window.grid()->item(0, 1)->text(), QString("Fax from 01614960001 (Other Ltd)"));
}

void TstMailWindows::outboxShowsEachRecipientsOutcome() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    QVERIFY(f.server.start("plain", {"--refuse-rcpt", "boss"}));
    const MailSettings settings = f.settings();
    ManualClock clock;
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    outbox.start();
    MailMessage mail = MailDelivery::testMail(settings, clock.currentDateTime());
    mail.to = QStringList{"sales@office.test", "boss@office.test"};
    outbox.add(mail, "Voice message from 01614960000 (Acme Ltd)");
    ScriptedPrompts prompts;
    TMailOutbox window(outbox, prompts);
    window.show();
    clock.advance(1);
    QVERIFY(waitReal([&] { return !outbox.busy(); }));
    QVERIFY(f.server.waitForMails(1));
    QCOMPARE(window.grid()->item(0, 2)->text(), QString("Failed"));
    QCOMPARE(window.grid()->item(0, 5)->text(),
             QString("sales@office.test (sent), boss@office.test (refused)"));
    QCOMPARE(window.grid()->item(0, 4)->text(),
             QString("boss@office.test: 550 5.1.1 No such user here"));
    const QString tip = window.grid()->item(0, 5)->toolTip();
    QVERIFY2(tip.contains("boss@office.test (refused): 550 5.1.1 No such user here"),
             qPrintable(tip));
    shot(window, "mail-outbox-recipients");
}

QTEST_MAIN(TstMailWindows)
#include "tst_mailwindows.moc"
