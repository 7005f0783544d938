// The outbox against a real SMTP server: delivery in each TLS mode, a server that is down,
// refuses or asks for a password, refuses one recipient, answers slowly or drops the line
// before its final answer, a full disk, a restart, and a program killed while sending.

#include "MailFixture.h"
#include "audio/SoundFile.h"
#include "common/ManualClock.h"
#include "line/CallRecords.h"
#include "mail/MailDelivery.h"
#include "mail/MailOutbox.h"
#include "mail/MailService.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

class TstMailOutbox final : public QObject {
    Q_OBJECT
private slots:
    void deliversVoiceMessage_data();
    void deliversVoiceMessage();
    void wrongPasswordFailsForGood();
    void refusedMailIsFailedAndKept();
    void oneRefusedRecipientDoesNotStopTheOthers();
    void slowFinalAnswerIsWaitedFor();
    void droppedBeforeFinalAnswerIsSentAgainUnderItsId();
    void serverDownThenStartedArrivesOnce();
    void backsOffToAnHourAndFailsAfterADay();
    void fullDiskHoldsMailInMemory();
    void endingWithUnwrittenMailSaysSo();
    void restartSendsWhatWasLeft();
    void damagedStateIsKeptNotTakenForDelivered();
    void killedWhileSendingIsSentOnceAfterRestart();
};

namespace {

// Lets the outbox's next attempt start, then waits for it to end.
void attempt(ManualClock &clock, MailOutbox &outbox, qint64 advanceMs = 1) {
    // Moving the clock fires whatever is due on it. If nothing is due the outbox is not busy and
    // the wait ends at once, so this also serves to show that nothing is sent too early.
    clock.advance(advanceMs);
    QVERIFY(waitReal([&] { return !outbox.busy(); }));
}

// The company goes into the caller data and the file name is given separately, so subject and
// attachment name can be checked independently.
SavedRecording message(const QString &file, const QString &company) {
    SavedRecording m;
    m.line = 2;
    m.file = file;
    m.caller = {"01614960000", company, 7};
    m.option = '3';
    m.savedAt = QDateTime(QDate(2026, 12, 21), QTime(10, 5));
    return m;
}

// Every header line of a raw message is printable ASCII and short, so any server takes it.
void checkHeadersWellFormed(const QByteArray &raw) {
    // The extra byte keeps the CR of the last header line, so each line ends in CR after the
    // split. If the blank line is missing, indexOf gives -1, the length becomes 0 and the empty
    // check fails.
    const QByteArray head = raw.left(raw.indexOf("\r\n\r\n") + 1);
    QVERIFY(!head.isEmpty());
    for (const QByteArray &line : head.split('\n')) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        // The CR is not counted; 78 is the line length the mail format recommends, without the
        // line end.
        QVERIFY2(line.size() - 1 <= 78, line.constData());
        // A byte of 0x80 or more fails whether char is signed or not: as a negative value it is
        // below 0x20, as a positive one it is not below 0x7f. Tabs are refused as well.
        for (const char c : line.chopped(1))
            QVERIFY2(c >= 0x20 && c < 0x7f, line.constData());
    }
}

} // namespace

// The rows pair each TLS mode with a different audio format. The attachment keeps the base name of
// the wave file, whatever the company is, and only its suffix follows the format.
void TstMailOutbox::deliversVoiceMessage_data() {
    QTest::addColumn<MailSettings::Tls>("tls");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<MailSettings::Audio>("audio");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("attachmentName");
    QTest::newRow("plain, wave as recorded, non-ASCII company")
        << MailSettings::Tls::None << "plain" << MailSettings::Audio::Wav
        << QString::fromUtf8("Müller & Søn Ünternehmensberatung für Telefonanlagen GmbH")
        << "Call42 Acme Ltd 01614960000.wav";
    QTest::newRow("STARTTLS, FLAC")
        << MailSettings::Tls::StartTls << "starttls" << MailSettings::Audio::Flac << "Acme Ltd"
        << "Call42 Acme Ltd 01614960000.flac";
    QTest::newRow("STARTTLS with login, Opus")
        << MailSettings::Tls::StartTls << "auth" << MailSettings::Audio::Opus
        << QString::fromUtf8("Ζήτα Ltd") << "Call42 Acme Ltd 01614960000.opus";
}

void TstMailOutbox::deliversVoiceMessage() {
    QFETCH(MailSettings::Tls, tls);
    QFETCH(QString, mode);
    QFETCH(MailSettings::Audio, audio);
    QFETCH(QString, company);
    QFETCH(QString, attachmentName);
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    QStringList extra;
    // Only the TLS modes need a certificate, so the plain row still runs where openssl is not
    // installed.
    if (tls != MailSettings::Tls::None) {
        if (!f.makeCertificate())
            QSKIP("openssl is not installed");
        extra << "--cert" << f.cert << "--key" << f.key;
    }
    if (mode == "auth")
        extra << "--user"
              << "attendant"
              << "--password"
              << "s3cret pass";
    QVERIFY(f.server.start(mode, extra));
    MailSettings settings = f.settings(tls);
    settings.audio = audio;
    if (mode == "auth") {
        settings.user = "attendant";
        settings.password = "s3cret pass";
    }
    settings.store(f.store);

    ManualClock clock;
    MailOutbox outbox(f.outbox(), clock, [&] { return MailSettings::load(f.store); });
    outbox.start();
    MailDelivery delivery(f.store, outbox);
    QStringList problems;
    connect(&delivery, &MailDelivery::problem, [&](const QString &p) { problems.append(p); });
    const QString wave = f.waveFile();
    delivery.messageSaved(message(wave, company));
    // Compared as a list before the entry count, so that if queuing fails the report shows the
    // problem's text.
    QCOMPARE(problems, QStringList());
    // The entry exists before the clock has moved: messageSaved queues the mail itself, and
    // sending is a later step.
    QCOMPARE(outbox.entries().size(), 1);
    attempt(clock, outbox);
    QVERIFY(f.server.waitForMails(1));
    QVERIFY(outbox.entries().isEmpty());
    // A delivered mail must leave no file at all behind, neither the mail nor its state, or a
    // restart could find it again.
    QVERIFY(QDir(f.outbox()).entryList(QDir::Files).isEmpty());

    const QJsonObject mail = f.server.mails().first();
    QCOMPARE(mail["defects"].toArray().size(), 0);
    QCOMPARE(mail["tls"].toBool(), tls != MailSettings::Tls::None);
    QCOMPARE(mail["authenticated"].toBool(), mode == "auth");
    QCOMPARE(mail["mail_from"].toString(), QString("attendant@office.test"));
    // One mail carries both recipients; it is not sent once for each.
    QCOMPARE(mail["rcpt_tos"].toArray().size(), 2);
    QCOMPARE(mail["subject"].toString(), "Voice message from 01614960000 (" + company +
                                             ") on line 2, option 3: Playing Option Msg: Option#3");
    const QString body = mail["body"].toString();
    QVERIFY2(body.contains("Company: " + company), qPrintable(body));
    QVERIFY(body.contains("Line: 2"));
    // raw() counts from 1, so this is the same mail as mails().first(). The raw bytes are needed
    // because the parsed form has already undone the header encoding.
    checkHeadersWellFormed(f.server.raw(1));

    const QJsonArray attachments = mail["attachments"].toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments[0].toObject()["filename"].toString(), attachmentName);
    const QByteArray bytes = f.server.attachment(mail);
    if (audio == MailSettings::Audio::Wav) {
        QFile original(wave);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(bytes, original.readAll());
        QCOMPARE(attachments[0].toObject()["content_type"].toString(), QString("audio/wav"));
    } else {
        // The same sound, smaller: libsndfile reads it back at the recording's length.
        QVERIFY(bytes.size() < QFileInfo(wave).size() * 3 / 4);
        // The copy keeps the attachment's suffix and goes through a real file because SoundFile
        // opens a path.
        const QString copy = f.path("copy." + QFileInfo(attachmentName).suffix());
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        QString why;
        const auto sound = SoundFile::open(copy, why);
        QVERIFY2(sound, qPrintable(why));
        // The recording lasts 3000 ms. Encoders may pad or trim a little, so lengths from 2901 to
        // 3099 ms pass.
        QVERIFY2(qAbs(sound->durationMs() - 3000) < 100,
                 qPrintable(QString::number(sound->durationMs())));
    }
    // The password went to the server and nowhere else: not into the outbox, not in clear
    // into the settings.
    QFile reg(f.store.filePath());
    QVERIFY(reg.open(QIODevice::ReadOnly));
    // Only the login row has a password to look for; the other rows store none.
    if (mode == "auth")
        QVERIFY(!reg.readAll().contains("s3cret"));
}

void TstMailOutbox::wrongPasswordFailsForGood() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    if (!f.makeCertificate())
        QSKIP("openssl is not installed");
    QVERIFY(f.server.start(
        "auth", {"--cert", f.cert, "--key", f.key, "--user", "attendant", "--password", "right"}));
    MailSettings settings = f.settings(MailSettings::Tls::StartTls);
    settings.user = "attendant";
    settings.password = "wrong";
    ManualClock clock;
    // The lambda returns the local settings object, so this test does not go through the settings
    // store.
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    outbox.start();
    outbox.add(MailDelivery::testMail(settings, clock.currentDateTime()), "test");
    attempt(clock, outbox);
    QCOMPARE(outbox.entries().size(), 1);
    const MailOutbox::Entry e = outbox.entries().first();
    // One attempt is enough to fail the mail: a rejected login is final and does not enter the
    // back-off.
    QVERIFY(e.failed);
    // 535 is the SMTP reply for rejected credentials. The stored answer is kept with the entry, so
    // it must not repeat the password that was tried.
    QVERIFY2(e.lastAnswer.startsWith("535"), qPrintable(e.lastAnswer));
    QVERIFY(!e.lastAnswer.contains("wrong"));
    QCOMPARE(f.server.mails().size(), 0);
}

void TstMailOutbox::refusedMailIsFailedAndKept() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    QVERIFY(f.server.start("refuse"));
    const MailSettings settings = f.settings();
    ManualClock clock;
    // Declared outside the block so that the entry can be recognised after the first outbox is
    // gone.
    QString id;
    {
        MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
        outbox.start();
        id = outbox.add(MailDelivery::testMail(settings, clock.currentDateTime()), "refused");
        attempt(clock, outbox);
        QCOMPARE(outbox.entries().size(), 1);
        QVERIFY(outbox.entries().first().failed);
        // 550 is a permanent refusal, in contrast to a failed connection, which leaves the mail
        // waiting for another attempt.
        QVERIFY2(outbox.entries().first().lastAnswer.startsWith("550"),
                 qPrintable(outbox.entries().first().lastAnswer));
        // A failed mail is not tried again by itself.
        clock.advance(3 * 3600 * 1000);
        // Three hours is well past the longest back-off of one hour, so a mail still in the retry
        // cycle would have started by now.
        QVERIFY(!outbox.busy());
        QCOMPARE(outbox.entries().first().attempts, 1);
    }
    // Kept across a restart, still failed, until it is retried or deleted.
    MailOutbox again(f.outbox(), clock, [&] { return settings; });
    // start() brings back the entries from the directory; the id, the failed mark and the
    // description must all have been saved there.
    again.start();
    QCOMPARE(again.entries().size(), 1);
    QCOMPARE(again.entries().first().id, id);
    QVERIFY(again.entries().first().failed);
    QCOMPARE(again.entries().first().description, QString("refused"));
    // retry() clears the failed mark but does not send by itself; the attempt starts once the
    // clock moves, and the server refuses it again.
    QVERIFY(again.retry(id));
    QVERIFY(!again.entries().first().failed);
    attempt(clock, again);
    QVERIFY(again.entries().first().failed);
    // Removing the entry must delete its files too, otherwise the next start would load it again.
    QVERIFY(again.remove(id));
    QVERIFY(again.entries().isEmpty());
    QVERIFY(QDir(f.outbox()).entryList(QDir::Files).isEmpty());
}

// Each address's outcome as the outbox keeps it.
QStringList outcomes(const MailOutbox::Entry &e) {
    QStringList list;
    for (const MailSender::Recipient &r : e.recipients)
        list.append(r.address + u'=' +
                    (r.outcome == MailSender::Outcome::Accepted  ? "accepted"
                     : r.outcome == MailSender::Outcome::Refused ? "refused"
                                                                 : "pending"));
    return list;
}

QStringList rcptTos(const QJsonObject &mail) {
    QStringList list;
    for (const QJsonValue &v : mail["rcpt_tos"].toArray())
        list.append(v.toString());
    return list;
}

void TstMailOutbox::oneRefusedRecipientDoesNotStopTheOthers() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    QVERIFY(f.server.start("plain", {"--refuse-rcpt", "nobody"}));
    const MailSettings settings = f.settings();
    ManualClock clock;
    MailMessage mail = MailDelivery::testMail(settings, clock.currentDateTime());
    mail.to = QStringList{"sales@office.test", "nobody@office.test", "boss@office.test"};
    QString id;
    {
        MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
        outbox.start();
        id = outbox.add(mail, "three recipients");
        attempt(clock, outbox);
        QVERIFY(f.server.waitForMails(1));
        QCOMPARE(rcptTos(f.server.mails().first()),
                 (QStringList{"sales@office.test", "boss@office.test"}));
        QCOMPARE(outbox.entries().size(), 1);
        const MailOutbox::Entry e = outbox.entries().first();
        QCOMPARE(outcomes(e),
                 (QStringList{"sales@office.test=accepted", "nobody@office.test=refused",
                              "boss@office.test=accepted"}));
        QVERIFY2(e.recipients.at(1).answer.startsWith("550"), qPrintable(e.recipients[1].answer));
        QVERIFY2(e.recipients.at(0).answer.startsWith("250"), qPrintable(e.recipients[0].answer));
        // Nothing is left that trying again would help.
        QVERIFY(e.failed);
    }
    // The outcomes outlive a restart; a retry goes to the refused recipient alone, under the
    // mail's own Message-ID, once the server takes that address.
    f.server.stop();
    QVERIFY(f.server.start("plain", {}, f.server.port()));
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    outbox.start();
    QCOMPARE(outcomes(outbox.entries().first()),
             (QStringList{"sales@office.test=accepted", "nobody@office.test=refused",
                          "boss@office.test=accepted"}));
    QVERIFY(outbox.retry(id));
    attempt(clock, outbox);
    QVERIFY(f.server.waitForMails(2));
    QCOMPARE(rcptTos(f.server.mails().at(1)), QStringList{"nobody@office.test"});
    QCOMPARE(f.server.mails().at(1)["message_id"], f.server.mails().at(0)["message_id"]);
    QVERIFY(outbox.entries().isEmpty());
    QVERIFY(QDir(f.outbox()).entryList(QDir::Files).isEmpty());
}

void TstMailOutbox::slowFinalAnswerIsWaitedFor() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    // The server checks the message for 4 s before it answers: longer than a stall is allowed
    // anywhere else in the exchange, shorter than the wait for the final answer.
    QVERIFY(f.server.start("plain", {"--final-delay", "4"}));
    const MailSettings settings = f.settings();
    ManualClock clock;
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    outbox.setPatience({.stallSeconds = 2, .finalReplySeconds = 30});
    outbox.start();
    outbox.add(MailDelivery::testMail(settings, clock.currentDateTime()), "slow");
    clock.advance(1);
    QVERIFY(waitReal([&] { return !outbox.busy(); }, 40000));
    QVERIFY(f.server.waitForMails(1));
    QVERIFY(outbox.entries().isEmpty());
    // Taken once: nothing is left to send again.
    attempt(clock, outbox, MailOutbox::MaxRetryMs);
    QTest::qWait(200);
    QCOMPARE(f.server.mails().size(), 1);
}

void TstMailOutbox::droppedBeforeFinalAnswerIsSentAgainUnderItsId() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    QVERIFY(f.server.start("drop"));
    const MailSettings settings = f.settings();
    ManualClock clock;
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    outbox.start();
    outbox.add(MailDelivery::testMail(settings, clock.currentDateTime()), "dropped");
    attempt(clock, outbox);
    QVERIFY(!f.server.dropped().isEmpty());
    QCOMPARE(f.server.mails().size(), 0);
    QCOMPARE(outbox.entries().size(), 1);
    const MailOutbox::Entry e = outbox.entries().first();
    QVERIFY(!e.failed);
    QVERIFY2(e.lastAnswer.startsWith("No final answer"), qPrintable(e.lastAnswer));
    QCOMPARE(e.addresses(MailSender::Outcome::Pending), e.addresses());
    // The outcome is unknown, so the same message goes again: a receiver that took the first
    // one knows it by its Message-ID.
    attempt(clock, outbox, MailOutbox::FirstRetryMs);
    QVERIFY(f.server.waitForMails(1));
    QCOMPARE(f.server.mails().first()["message_id"], f.server.dropped()["message_id"]);
    QCOMPARE(rcptTos(f.server.mails().first()), e.addresses());
    QVERIFY(outbox.entries().isEmpty());
}

void TstMailOutbox::serverDownThenStartedArrivesOnce() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    // The port is fixed before any server exists, so the first attempt meets a closed port and the
    // server can later appear exactly there.
    const int port = SmtpServer::freePort();
    MailSettings settings = f.settings();
    settings.port = port;
    ManualClock clock;
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    outbox.start();
    outbox.add(MailDelivery::testMail(settings, clock.currentDateTime()), "while down");
    attempt(clock, outbox);
    QCOMPARE(outbox.entries().size(), 1);
    QCOMPARE(outbox.entries().first().attempts, 1);
    // No connection is a temporary failure: the attempt is counted and its reason kept, but the
    // mail stays in the queue.
    QVERIFY(!outbox.entries().first().failed);
    QVERIFY(!outbox.entries().first().lastAnswer.isEmpty());

    QVERIFY(f.server.start("plain", {}, port));
    // Nothing before the back-off has passed.
    attempt(clock, outbox, MailOutbox::FirstRetryMs - 1000);
    QCOMPARE(f.server.mails().size(), 0);
    // The first wait is one minute. The step before covered 59 seconds of it and this one adds the
    // last second, so the retry falls due here and not earlier.
    attempt(clock, outbox, 1000);
    QVERIFY(f.server.waitForMails(1));
    QVERIFY(outbox.entries().isEmpty());
    // Five more of the longest waits give a mail wrongly kept in the queue ample chance to go out
    // a second time.
    for (int i = 0; i < 5; ++i)
        attempt(clock, outbox, MailOutbox::MaxRetryMs);
    // Real time for a stray second delivery to reach the server before the count is taken.
    QTest::qWait(200);
    QCOMPARE(f.server.mails().size(), 1);
}

void TstMailOutbox::backsOffToAnHourAndFailsAfterADay() {
    MailFixture f;
    MailSettings settings = f.settings();
    settings.port = SmtpServer::freePort(); // nothing listens there
    ManualClock clock;
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    outbox.start();
    // Taken before the mail is added, as the starting point for measuring how long the outbox kept
    // trying.
    const QDateTime queued = clock.currentDateTime();
    outbox.add(MailDelivery::testMail(settings, queued), "never");
    QList<qint64> waitsMinutes;
    attempt(clock, outbox);
    // Jumps straight to each planned attempt, so a whole day passes in a few dozen steps. first()
    // stays valid because a mail that cannot be delivered is not removed.
    while (!outbox.entries().first().failed) {
        const QDateTime next = outbox.entries().first().nextAttempt;
        waitsMinutes.append(clock.currentDateTime().secsTo(next) / 60);
        // Stops a loop that would never end. Six doubling waits make 63 minutes, and 23 hourly
        // ones then pass the 1440 of a day, about 29 waits in all, far below 100.
        QVERIFY(waitsMinutes.size() < 100);
        attempt(clock, outbox, clock.currentDateTime().msecsTo(next));
    }
    // The wait doubles from one minute; after 32 it would be 64, which the cap brings down to 60,
    // where it stays.
    QCOMPARE(waitsMinutes.mid(0, 8), (QList<qint64>{1, 2, 4, 8, 16, 32, 60, 60}));
    const qint64 failedAfter = queued.msecsTo(clock.currentDateTime());
    QVERIFY(failedAfter >= MailOutbox::GiveUpMs);
    // Giving up is decided at an attempt, so it can come later than the limit by up to one longest
    // wait; the extra second allows for the small clock steps.
    QVERIFY(failedAfter < MailOutbox::GiveUpMs + MailOutbox::MaxRetryMs + 1000);
    // Kept, and on disk.
    QCOMPARE(QDir(f.outbox()).entryList({"*.mail"}, QDir::Files).size(), 1);
}

void TstMailOutbox::fullDiskHoldsMailInMemory() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    const int port = SmtpServer::freePort();
    MailSettings settings = f.settings();
    settings.port = port;
    ManualClock clock;
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    QStringList problems;
    connect(&outbox, &MailOutbox::problem, [&](const QString &p) { problems.append(p); });
    outbox.start();
    MailMessage mail = MailDelivery::testMail(settings, clock.currentDateTime());
    mail.attachments.append({"big.bin", "application/octet-stream", QByteArray(64 * 1024, 'x')});
    {
        const FileSizeLimit full(4096);
        outbox.add(mail, "on a full disk");
        QCOMPARE(outbox.entries().size(), 1);
        QVERIFY(!outbox.entries().first().onDisk);
        // Told once, with the file and the cause.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains("\"on a full disk\"") &&
                     problems.first().contains(".mail: the disk is full"),
                 qPrintable(problems.first()));
        // Nothing half written is left.
        QCOMPARE(QDir(f.outbox()).entryList(QDir::Files).size(), 0);
        attempt(clock, outbox); // the server is down too
        QCOMPARE(outbox.entries().first().attempts, 1);
        QVERIFY(!outbox.entries().first().onDisk);
        QCOMPARE(outbox.flush(), QStringList{"on a full disk"});
        QCOMPARE(problems.size(), 1);
    }
    // Room again: written by the timer though the server is still down, then sent from disk.
    attempt(clock, outbox, MailOutbox::FirstRetryMs);
    QVERIFY(outbox.entries().first().onDisk);
    QCOMPARE(QDir(f.outbox()).entryList({"*.mail"}, QDir::Files).size(), 1);
    QVERIFY(outbox.flush().isEmpty());
    QVERIFY(f.server.start("plain", {}, port));
    attempt(clock, outbox, MailOutbox::MaxRetryMs);
    QVERIFY(f.server.waitForMails(1));
    QCOMPARE(f.server.attachment(f.server.mails().first()), QByteArray(64 * 1024, 'x'));
    QVERIFY(outbox.entries().isEmpty());
    QCOMPARE(QDir(f.outbox()).entryList(QDir::Files).size(), 0);
}

void TstMailOutbox::endingWithUnwrittenMailSaysSo() {
    MailFixture f;
    MailSettings settings = f.settings();
    settings.port = SmtpServer::freePort(); // nothing listens there
    settings.store(f.store);
    ManualClock clock;
    MailService mail(f.store, f.outbox(), clock);
    QCOMPARE(mail.closingProblem(), QString());
    MailMessage message = MailDelivery::testMail(settings, clock.currentDateTime());
    message.attachments.append({"big.bin", "application/octet-stream", QByteArray(64 * 1024, 'x')});
    const FileSizeLimit full(4096);
    mail.outbox().add(message, "Voice message from 01614960000");
    // The ending writes what it can and names what it could not.
    const QString lost = mail.closingProblem();
    QVERIFY2(lost.startsWith("1 mail(s) could not be written to the outbox in " + f.outbox()) &&
                 lost.endsWith("Voice message from 01614960000"),
             qPrintable(lost));
}

void TstMailOutbox::restartSendsWhatWasLeft() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    const int port = SmtpServer::freePort();
    MailSettings settings = f.settings();
    settings.port = port;
    ManualClock clock;
    {
        MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
        outbox.start();
        outbox.add(MailDelivery::testMail(settings, clock.currentDateTime()), "left behind");
        attempt(clock, outbox);
        // One attempt has been used when the outbox is destroyed; the count must come back after
        // the restart.
        QCOMPARE(outbox.entries().first().attempts, 1);
    }
    // What an atomic write that never finished leaves is cleared away.
    QFile stray(f.outbox() + "/x.state.Ab12Cd");
    // Creating the file is enough, as its name alone marks it as a leftover. It has to exist
    // before the next outbox starts, since the final check for an empty directory covers it.
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    QVERIFY(f.server.start("plain", {}, port));
    MailOutbox outbox(f.outbox(), clock, [&] { return settings; });
    outbox.start();
    QCOMPARE(outbox.entries().size(), 1);
    // A count of 1 shows that the state was read from disk; a mail queued afresh would start at 0.
    QCOMPARE(outbox.entries().first().attempts, 1);
    // One full first wait is enough here, so the restart must not have lengthened the back-off.
    attempt(clock, outbox, MailOutbox::FirstRetryMs);
    QVERIFY(f.server.waitForMails(1));
    QVERIFY(outbox.entries().isEmpty());
    QCOMPARE(QDir(f.outbox()).entryList(QDir::Files).size(), 0);
}

void TstMailOutbox::damagedStateIsKeptNotTakenForDelivered() {
    MailFixture f;
    QDir().mkpath(f.outbox());
    QFile state(f.outbox() + "/20261221100000000-abc.state");
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write("{\"description\": \"Voice message\", \"recipients\": [{\"address\": \"sa");
    state.close();
    QFile mail(f.outbox() + "/20261221100000000-abc.mail");
    QVERIFY(mail.open(QIODevice::WriteOnly));
    mail.write("Subject: x\r\n\r\nbody\r\n");
    mail.close();
    ManualClock clock;
    MailOutbox outbox(f.outbox(), clock, [&] { return f.settings(); });
    outbox.start();
    QCOMPARE(outbox.entries().size(), 1);
    QVERIFY(outbox.entries().first().failed);
    QVERIFY2(outbox.entries().first().lastAnswer.contains("damaged"),
             qPrintable(outbox.entries().first().lastAnswer));
    // Tried again, it goes to nobody and stays: never removed as if it had been delivered.
    QVERIFY(outbox.retry(outbox.entries().first().id));
    attempt(clock, outbox);
    QCOMPARE(outbox.entries().size(), 1);
    QVERIFY(outbox.entries().first().failed);
    QCOMPARE(QDir(f.outbox()).entryList({"*.mail"}, QDir::Files).size(), 1);
}

void TstMailOutbox::killedWhileSendingIsSentOnceAfterRestart() {
    REQUIRE_SMTP_SERVER();
    MailFixture f;
    // The server takes the first mail's data and never answers it.
    QVERIFY(f.server.start("hang"));
    // The child is a separate process and can learn the server and port only from the settings
    // file.
    f.settings().store(f.store);
    // The order is what the child expects: settings file, seal key file, outbox directory. An
    // added fourth argument tells it to queue a test mail.
    const QStringList args{f.store.filePath(), f.path("seal.key"), f.outbox()};
    QProcess first;
    first.start(QStringLiteral(TELVORAN_OUTBOX_CHILD), args + QStringList{"add"});
    QVERIFY(first.waitForStarted());
    // Killing before the server has taken the data would test a much easier case, so the test
    // waits until the server reports that it is holding the mail.
    QVERIFY(waitReal([&] { return f.server.hung(); }));
    first.kill(); // SIGKILL in the middle of the transfer
    QVERIFY(first.waitForFinished());
    // The server never confirmed the mail, so its file must still be there for the next start.
    QCOMPARE(QDir(f.outbox()).entryList({"*.mail"}, QDir::Files).size(), 1);

    QProcess second;
    second.start(QStringLiteral(TELVORAN_OUTBOX_CHILD), args);
    // Started without the add argument, so it can send only what the first left. The 20 seconds
    // are shorter than the child's own limit of 60, so a child that hangs fails the test here.
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(f.server.waitForMails(1));
    QCOMPARE(QDir(f.outbox()).entryList(QDir::Files).size(), 0);
    // A third start finds nothing to send.
    QProcess third;
    // With an empty outbox the child's first check quits at once with code 0.
    third.start(QStringLiteral(TELVORAN_OUTBOX_CHILD), args);
    QVERIFY(third.waitForFinished(20000));
    QCOMPARE(third.exitCode(), 0);
    QTest::qWait(200);
    // The unanswered first transfer is not among the server's mails, so one entry means the mail
    // was accepted exactly once over three runs.
    QCOMPARE(f.server.mails().size(), 1);
    QCOMPARE(f.server.mails().first()["subject"].toString(), QString("Telvoran test message"));
}

QTEST_GUILESS_MAIN(TstMailOutbox)
#include "tst_mailoutbox.moc"
