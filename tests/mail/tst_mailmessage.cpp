// What a mail is made of, without a server: header texts as encoded words, the addresses and
// servers the settings accept, and the settings as stored (the password sealed).

#include "config/PinSealer.h"
#include "config/SettingsStore.h"
#include "mail/MailMessage.h"
#include "mail/MailSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Checks the text forms a mail and its settings take, with no server and no outbox involved.
// Table-driven tests feed header texts, addresses and server settings to MailMessage and
// MailSettings; the others store and reload a full set of settings, and serialize a whole message
// to inspect its bytes. The tests share no state, and each _data method supplies the rows for the
// test of the same name.
class TstMailMessage final : public QObject {
    Q_OBJECT
private slots:
    void encodesHeaderText_data();
    void encodesHeaderText();
    void acceptsAddresses_data();
    void acceptsAddresses();
    void refusesUnsafeServerSettings_data();
    void refusesUnsafeServerSettings();
    void storesSettingsWithPasswordSealed();
    void attachmentNamesAndLineEnds();
};

namespace {

// The text the encoded words of a header stand for.
QString decodeWords(const QByteArray &header) {
    // Captures the base64 part of each UTF-8 encoded word; the folding between words is not
    // matched and so drops out.
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    QByteArray bytes;
    // The bytes of all words are joined before UTF-8 is decoded, so a character split between two
    // words would go unnoticed for a whole header. Passing a single word exposes the split as a
    // replacement character.
    auto it = word.globalMatch(QString::fromLatin1(header));
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

} // namespace

// The plain column picks the check: true expects the header to equal the text, false expects
// encoded words that decode back to it.
void TstMailMessage::encodesHeaderText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");
    QTest::newRow("ASCII stays as it is") << "Voice message from 01614960000 (Acme Ltd)" << true;
    QTest::newRow("umlauts") << QString::fromUtf8("Müller & Söhne GmbH") << false;
    QTest::newRow("long text over several words")
        << QString::fromUtf8("Ärzte- und Zahnärztekammer für Mecklenburg-Vorpommern, "
                             "Körperschaft des öffentlichen Rechts, Abteilung Übermittlung")
        << false;
    // Each face is two QChars and four UTF-8 bytes. A 75-character word has 63 left after its 12
    // of framing, which holds 60 of base64, or 45 bytes: eleven faces and one byte over, where a
    // careless cut would fall inside a character.
    QTest::newRow("characters outside the BMP are never split")
        << QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀 Ltd") << false;
    // This text is pure ASCII, yet sent as it stands a mail reader could take it for an encoded
    // word, so it must be encoded as well.
    QTest::newRow("a literal encoded-word opener") << "=?UTF-8?B?not a word" << false;
    QTest::newRow("a line break cannot end the header") << "Acme\r\nBcc: x@evil.test" << false;
}

void TstMailMessage::encodesHeaderText() {
    QFETCH(QString, text);
    QFETCH(bool, plain);
    const QByteArray header = MailMessage::encodeHeaderText(text);
    if (plain) {
        QCOMPARE(header, text.toLatin1());
        return;
    }
    // Folded between words only; each word at most 75 characters, plain ASCII.
    for (const QByteArray &line : header.split('\n')) {
        // Trimming removes the CR at the end of a folded line and the blank that starts a
        // continuation line, leaving the bare word.
        const QByteArray word = line.trimmed();
        QVERIFY2(word.size() <= 75, word.constData());
        QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        // Each word decodes on its own to whole characters.
        QVERIFY(!decodeWords(word).contains(QChar::ReplacementCharacter));
    }
    QVERIFY(!header.contains("\r\nBcc"));
    // The round trip covers the line break row too: the break survives inside the encoded text,
    // where it cannot start a new header line.
    QCOMPARE(decodeWords(header), text);
}

void TstMailMessage::acceptsAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "sales@office.example" << true;
    QTest::newRow("plus and dots") << "j.smith+fax@mail.office.example" << true;
    QTest::newRow("no at") << "sales" << false;
    QTest::newRow("two ats") << "a@b@c" << false;
    // An address is placed in SMTP command lines, where a line break would end the command and
    // start another, so validation must refuse it.
    QTest::newRow("line break smuggles a command") << "a@b.example\r\nRCPT TO:<x@y>" << false;
    QTest::newRow("angle bracket") << "a@b.example>" << false;
    QTest::newRow("blank") << "a b@c.example" << false;
    QTest::newRow("trailing dot") << "a@b.example." << false;
    QTest::newRow("empty local part") << "@b.example" << false;
}

void TstMailMessage::acceptsAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(MailSettings::validAddress(address), valid);
}

void TstMailMessage::refusesUnsafeServerSettings_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<MailSettings::Tls>("tls");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("STARTTLS anywhere") << "mail.example" << MailSettings::Tls::StartTls << true;
    QTest::newRow("implicit TLS anywhere") << "mail.example" << MailSettings::Tls::Implicit << true;
    QTest::newRow("plain to 127.0.0.1") << "127.0.0.1" << MailSettings::Tls::None << true;
    QTest::newRow("plain to ::1") << "::1" << MailSettings::Tls::None << true;
    QTest::newRow("plain to a LAN server") << "192.168.1.5" << MailSettings::Tls::None << false;
    // The name begins like the local host but belongs to another domain, so a check by prefix
    // would wrongly accept it.
    QTest::newRow("plain to a name")
        << "localhost.evil.example" << MailSettings::Tls::None << false;
    QTest::newRow("no server") << "" << MailSettings::Tls::StartTls << false;
}

void TstMailMessage::refusesUnsafeServerSettings() {
    QFETCH(QString, server);
    QFETCH(MailSettings::Tls, tls);
    QFETCH(bool, accepted);
    MailSettings s;
    s.server = server;
    s.tls = tls;
    // With a valid sender in every row, the outcome depends on the server and TLS mode alone.
    s.sender = "attendant@office.example";
    QCOMPARE(s.problem().isEmpty(), accepted);
}

// Mailboxes 0 and 9 and the fax mailbox are filled, and mailbox 3 is left out, so the reload shows
// both that lists return and that an unset one stays empty.
void TstMailMessage::storesSettingsWithPasswordSealed() {
    QTemporaryDir dir;
    const PinSealer sealer(dir.filePath("seal.key"), "machine");
    const SettingsStore store(dir.filePath("telvoran.reg"), &sealer);
    MailSettings s;
    s.server = "mail.office.example";
    s.port = 465;
    s.tls = MailSettings::Tls::Implicit;
    s.user = "attendant";
    s.password = "pa55word";
    s.sender = "attendant@office.example";
    s.audio = MailSettings::Audio::Opus;
    s.recipients[0] = {"reception@office.example"};
    s.recipients[9] = {"a@office.example", "b@office.example"};
    s.recipients[MailSettings::FaxMailbox] = {"fax@office.example"};
    s.store(store);

    // Reads the raw settings file, past SettingsStore, because loading through the store would
    // unseal the password and hide how it is kept.
    QFile file(store.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("pa55word"));
    QVERIFY(text.contains("sealed:v1:"));

    const MailSettings loaded = MailSettings::load(store);
    QCOMPARE(loaded.password, QString("pa55word"));
    QCOMPARE(loaded.tls, MailSettings::Tls::Implicit);
    QCOMPARE(loaded.port, 465);
    QCOMPARE(loaded.audio, MailSettings::Audio::Opus);
    // Mailbox 9 holds two addresses, so this comparison covers their separation and their order.
    QCOMPARE(loaded.recipients[9], s.recipients[9]);
    QCOMPARE(loaded.recipients[MailSettings::FaxMailbox], s.recipients[MailSettings::FaxMailbox]);
    QVERIFY(loaded.recipients[3].isEmpty());

    // Another machine's key cannot open it: an error, never the sealed text as a password.
    const PinSealer other(dir.filePath("seal.key"), "another machine");
    // The key file is the same and only the machine name differs, so opening a sealed value
    // depends on both.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             MailSettings::load(SettingsStore(store.filePath(), &other)));
}

void TstMailMessage::attachmentNamesAndLineEnds() {
    MailMessage m;
    m.from = "attendant@office.example";
    m.to = {"sales@office.example"};
    m.subject = "Fax";
    // Mixes a bare LF with a CRLF: the first must gain a CR and the second must not be given
    // another.
    m.body = "one\ntwo\r\nthree";
    m.attachments.append({QString::fromUtf8("Call1 Müller 0161.wav"), "audio/wav", "RIFF"});
    m.attachments.append({"Call2 \"Q\" Ltd.wav", "audio/wav", "RIFF"});
    const QByteArray bytes = m.toBytes("id1");
    // Every line ends in CRLF; no bare LF or CR anywhere.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    // Each CRLF pair holds one CR and one LF. If both single counts equal the count of pairs, no
    // CR or LF stands alone.
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    // A name outside ASCII takes the percent-encoded UTF-8 form: the blank becomes %20 and the
    // u-umlaut its two bytes, %C3%BC. An ASCII name stays a quoted string with its inner quotes
    // escaped by backslashes.
    QVERIFY(bytes.contains("filename*=UTF-8''Call1%20M%C3%BCller%200161.wav"));
    QVERIFY(bytes.contains("filename=\"Call2 \\\"Q\\\" Ltd.wav\""));
    // The id passed to toBytes forms the left part of the Message-ID, and the domain of the
    // sender's address forms the right.
    QVERIFY(bytes.contains("Message-ID: <id1@office.example>"));
}

QTEST_GUILESS_MAIN(TstMailMessage)
#include "tst_mailmessage.moc"
