// What the main terminal's calls leave behind, mailed through a real SMTP server: a whole
// simulated call leaving a message, and a received fax as the switchboard tells it.

#include "SmtpServer.h"
#include "fax/FaxDocumentWriter.h"
#include "line/LineTestBench.h"
#include "mail/MailDelivery.h"
#include "mail/MailOutbox.h"
#include "mail/MailSettings.h"
#include "shell/Switchboard.h"
#include "shell/TerminalServices.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

// Follows a saved recording or a received fax until it is mailed: MailDelivery turns the event
// into a mail, MailOutbox queues and sends it, and a local SMTP server records what arrived for
// comparison. Two tests go all the way to the server; the third stops at the outbox entries and
// the problem signal. The outbox and the delivery work from the same settings store, so the
// settings are stored before an event is raised. Time is a hand-moved clock, and a queued mail is
// sent after that clock has been advanced. Each test builds its own store, outbox and delivery, so
// none depends on another having run.
class TstMailDelivery final : public QObject {
    Q_OBJECT
private slots:
    void callLeavingAMessageIsMailed();
    void receivedFaxIsMailedAsPdf();
    void nothingIsQueuedWithoutRecipients();
};

namespace {

// Claims success without sending anything, which gives Switchboard the sender it must be built
// with while the test stays off the network.
class NoNetwork final : public TerminalMessageSender {
public:
    bool sendTerminalMessage(const QString &) override { return true; }
};

// The port is read from the server at this moment, so the tests that really send call this after
// start(). The test that queues nothing passes a server it never starts.
MailSettings settingsFor(const SmtpServer &server) {
    MailSettings s;
    s.server = "127.0.0.1";
    s.port = server.port();
    // Unencrypted SMTP passes the settings check for a loopback address such as this one; the same
    // mode with a LAN address is refused.
    s.tls = MailSettings::Tls::None;
    s.sender = "attendant@office.test";
    s.recipients[3] = {"sales@office.test"};
    s.recipients[MailSettings::FaxMailbox] = {"faxes@office.test"};
    return s;
}

// A file that cannot be opened gives an empty array, not an error, so a caller comparing contents
// should first check that the file exists.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TstMailDelivery::callLeavingAMessageIsMailed() {
    if (SmtpServer::python().isEmpty())
        QSKIP("python3 with aiosmtpd (Debian python3-aiosmtpd) is not installed");
    LineTestBench bench;
    SmtpServer server(bench.path("received"));
    QVERIFY(server.start("plain"));
    settingsFor(server).store(bench.store());
    bench.setLine("AutoAnswer", "True");
    bench.setLine("AutoCID", "True");
    bench.setTapi("MaxMsgLength", "4");
    bench.setTapi("MsgIn3", bench.path("Sales"));
    bench.setTapi("Option3Msg", "Sales desk");
    QDir().mkpath(bench.path("Sales"));
    bench.addCompany(QString::fromUtf8("Bäckerei Köhler"), "01614960000");
    // The recording made below takes the next number, 42, which is why its file name starts with
    // Call42.
    bench.shared.setRecMsgNo(41);
    // The settings are loaded through the lambda whenever the outbox asks, not copied here. The
    // outbox is declared before the delivery that refers to it, so it is destroyed after it.
    MailOutbox outbox(bench.path("Outbox"), bench.clock,
                      [&] { return MailSettings::load(bench.store()); });
    outbox.start();
    MailDelivery delivery(bench.store(), outbox);
    LineController &line = bench.addLine();
    // Connected before the call begins, because the signal is raised while the call is running and
    // a later connection would miss it.
    connect(&line, &LineController::messageSaved, &delivery, &MailDelivery::messageSaved);
    QVERIFY(bench.waitForArmed());

    QVERIFY(bench.ringAndAnswer("01614960000"));
    QVERIFY(bench.caller().pressKey('3'));
    QVERIFY(bench.waitForPrompt("Option3.wav"));
    // The option prompt has to finish playing before the clock moves on and the caller speaks, or
    // the speech would overlap the prompt.
    QVERIFY(bench.runUntil([&] { return bench.playing().isEmpty(); }));
    bench.clock.advance(2000);
    QVERIFY(bench.caller().speak(bench.speechFile()));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.waitForArmed());
    bench.clock.advance(100);

    const QString file =
        bench.path(QString::fromUtf8("Sales/Call42 Bäckerei Köhler 01614960000.wav"));
    QVERIFY2(QFile::exists(file), qPrintable(file));
    // Waits in real time because the server is a separate process; reading first() from a still
    // empty list would be invalid.
    QVERIFY(server.waitForMails(1));
    const QJsonObject mail = server.mails().first();
    QCOMPARE(mail["subject"].toString(),
             QString::fromUtf8("Voice message from 01614960000 (Bäckerei Köhler) on line 1, "
                               "option 3: Sales desk"));
    QCOMPARE(mail["rcpt_tos"].toArray(), QJsonArray{"sales@office.test"});
    QCOMPARE(mail["defects"].toArray().size(), 0);
    QCOMPARE(mail["attachments"].toArray()[0].toObject()["filename"].toString(),
             QFileInfo(file).fileName());
    // Equality with the file on disk shows that the default audio setting attaches the recording
    // unconverted.
    QCOMPARE(server.attachment(mail), fileBytes(file));
    // The server can list the mail before the outbox has handled the reply and dropped its entry,
    // so this waits instead of checking once.
    QVERIFY(waitReal([&] { return outbox.entries().isEmpty(); }));
    // The call itself went as before: nothing was shown to the operator.
    QVERIFY(bench.prompts.shown().isEmpty());
}

// The fax signal is emitted by hand, so no fax call is simulated; what is tested is the wiring
// made by connectMail and the conversion to PDF.
void TstMailDelivery::receivedFaxIsMailedAsPdf() {
    if (SmtpServer::python().isEmpty())
        QSKIP("python3 with aiosmtpd (Debian python3-aiosmtpd) is not installed");
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdfinfo (Debian poppler-utils) is not installed");
    QTemporaryDir dir;
    const SettingsStore store(dir.filePath("telvoran.reg"));
    SmtpServer server(dir.filePath("received"));
    QVERIFY(server.start("plain"));
    settingsFor(server).store(store);
    ManualClock clock;
    ScriptedPrompts prompts;
    DeviceRegistry devices;
    NoNetwork network;
    Switchboard board({clock, prompts, store, devices, network, dir.path()});
    MailOutbox outbox(dir.filePath("Outbox"), clock, [&] { return MailSettings::load(store); });
    outbox.start();
    MailDelivery delivery(store, outbox);
    TerminalServices::connectMail(board, delivery);

    const QString faxFile = dir.filePath("12210001.fax");
    FaxDocumentWriter writer(faxFile);
    // Pages without text: this runs, as the windowless attendant does, with no fonts at all.
    for (const auto &[rows, resolution] :
         {std::pair{2292, FaxResolution::Fine}, std::pair{1146, FaxResolution::Standard}}) {
        // Fax lines are 1728 dots wide. Fine resolution has twice the rows per unit of height, so
        // 2292 fine rows and 1146 standard rows describe pages of the same length.
        QImage page(1728, rows, QImage::Format_Mono);
        // Pixels of a mono image are indexes into this table: 0 is white and 1 is black, so
        // fill(0) gives a blank page.
        page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        page.fill(0);
        // Puts one black dot on every eighth row, moving right down the page. In the fine page row
        // 1144 gets column 861, and since y stays below rows the column stays below 1727, inside
        // the image.
        for (int y = 0; y < rows; y += 8)
            page.setPixel(y * 1727 / rows, y, 1);
        writer.addPage(page, resolution);
    }
    // The document has to be complete before the signal below, because its handler reads the file.
    writer.finish();
    ReceivedFax fax;
    fax.line = 1;
    fax.file = faxFile;
    fax.caller = {"01614960000", "Acme Ltd", 3};
    fax.pages = 2;
    fax.receivedAt = clock.currentDateTime();
    emit board.faxReceived(fax);
    clock.advance(1);
    QVERIFY(server.waitForMails(1));

    const QJsonObject mail = server.mails().first();
    QCOMPARE(mail["subject"].toString(),
             QString("Fax from 01614960000 (Acme Ltd) on line 1, 2 pages"));
    QCOMPARE(mail["rcpt_tos"].toArray(), QJsonArray{"faxes@office.test"});
    const QJsonObject attachment = mail["attachments"].toArray()[0].toObject();
    QCOMPARE(attachment["filename"].toString(), QString("12210001.pdf"));
    QCOMPARE(attachment["content_type"].toString(), QString("application/pdf"));
    const QString pdf = dir.filePath("mailed.pdf");
    QFile out(pdf);
    // pdfinfo takes a file name, so the attachment is written out, and closed to flush it before
    // the process starts.
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(server.attachment(mail));
    out.close();
    QProcess info;
    info.start("pdfinfo", {pdf});
    QVERIFY(info.waitForFinished(20000));
    QVERIFY2(info.readAllStandardOutput().contains("Pages:           2"), "two pages");
}

// Needs no SMTP server, since neither case gets as far as sending. The two cases differ in whether
// the option has recipients; the recording is missing in both.
void TstMailDelivery::nothingIsQueuedWithoutRecipients() {
    QTemporaryDir dir;
    const SettingsStore store(dir.filePath("telvoran.reg"));
    SmtpServer unused(dir.filePath("received"));
    MailSettings settings = settingsFor(unused);
    settings.recipients[3].clear();
    settings.store(store);
    ManualClock clock;
    MailOutbox outbox(dir.filePath("Outbox"), clock, [&] { return MailSettings::load(store); });
    MailDelivery delivery(store, outbox);
    QStringList problems;
    connect(&delivery, &MailDelivery::problem, [&](const QString &p) { problems.append(p); });
    SavedRecording message;
    message.file = dir.filePath("missing.wav");
    message.option = '3';
    delivery.messageSaved(message); // option 3 has no one to send to
    QVERIFY(outbox.entries().isEmpty());
    // No problem is reported although the file does not exist, so a message without recipients
    // must be dropped before its recording is looked for.
    QVERIFY(problems.isEmpty());
    // Option 0 has recipients, but the recording is gone: told, nothing queued.
    settings.recipients[0] = {"reception@office.test"};
    // The same delivery object is used again, so this also relies on it reading the settings anew
    // for each message.
    settings.store(store);
    message.option = '0';
    delivery.messageSaved(message);
    QVERIFY(outbox.entries().isEmpty());
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems[0].contains("missing.wav"), qPrintable(problems[0]));
}

QTEST_GUILESS_MAIN(TstMailDelivery)
#include "tst_maildelivery.moc"
