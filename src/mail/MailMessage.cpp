/*
 * Builds the bytes of a mail from its fields. toBytes() writes the headers first, then the body as
 * a base64 text part, and uses a multipart envelope only when there are attachments. A subject
 * goes one of two ways, folded as it is or cut into encoded words, and both count the characters
 * already on the line.
 */
#include "mail/MailMessage.h"

#include <QLocale>
#include <QRandomGenerator>

namespace {

constexpr int MaxEncodedWord = 75;
constexpr int Base64LineLength = 76;
constexpr int MaxHeaderLine = 78;

bool isPlainHeaderText(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e)
            return false;
    }
    // A literal "=?" could be read back as the start of an encoded word.
    return !text.contains(QStringLiteral("=?"));
}

// Bytes of `text` in UTF-8 cut into pieces that each encode to one word, whole characters only;
// the first word fits in `firstRoom` characters.
QList<QByteArray> wordPieces(const QString &text, int firstRoom) {
    // The frame takes 12 characters, so a full word of 75 leaves 63: 15 whole base64 groups, or 45
    // bytes, for a word of 72 characters. After "Subject: " the room is 69, which gives 42 bytes
    // and a word of 68.
    static const int overhead = int(qstrlen("=?UTF-8?B?") + qstrlen("?="));
    // base64 grows 3 bytes to 4 characters.
    const auto bytesFor = [](int room) { return qMax(3, (room - overhead) / 4 * 3); };
    int maxBytes = bytesFor(qMin(MaxEncodedWord, firstRoom));
    QList<QByteArray> pieces;
    QByteArray piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        // A surrogate pair is taken as one character, since its halves have no UTF-8 form of their
        // own and each encoded word must decode alone.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            length = 2;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        // A character too big for the room still goes into an empty piece, so no empty piece is
        // ever stored.
        if (!piece.isEmpty() && piece.size() + bytes.size() > maxBytes) {
            pieces.append(piece);
            piece.clear();
            maxBytes = bytesFor(MaxEncodedWord);
        }
        piece += bytes;
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// Plain text folded at blanks so that lines stay within the recommended length where a
// blank allows.
QByteArray foldPlain(const QString &text, int used) {
    QByteArray out;
    int lineLength = used;
    const QList<QByteArray> words = text.toLatin1().split(' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QByteArray &word = words.at(i);
        if (i > 0) {
            // The line break goes before the blank, so unfolding gives the text back unchanged.
            // With 69 characters used, a word of 10 would reach 80 and moves to a new line, which
            // is then 11 long. The second test keeps a line that holds just its leading blank from
            // being broken again.
            if (lineLength + 1 + word.size() > MaxHeaderLine && lineLength > 1) {
                out += "\r\n";
                lineLength = 0;
            }
            out += ' ';
            ++lineLength;
        }
        out += word;
        lineLength += int(word.size());
    }
    return out;
}

QByteArray quoted(const QString &text) {
    QByteArray out = "\"";
    for (const char c : text.toLatin1()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The filename parameter: quoted ASCII, or RFC 2231 percent-encoded UTF-8.
QByteArray fileNameParameter(const QString &name) {
    bool plain = true;
    for (const QChar c : name)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (plain)
        return "filename=" + quoted(name);
    return "filename*=UTF-8''" + name.toUtf8().toPercentEncoding();
}

QByteArray base64Lines(const QByteArray &data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / Base64LineLength * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += Base64LineLength)
        out += encoded.mid(i, Base64LineLength) + "\r\n";
    return out;
}

// Body text with CRLF line ends and lines no longer than a mail server accepts.
QByteArray bodyLines(const QString &text) {
    QString normal = text;
    // Order matters: with single CRs replaced first, each CRLF would turn into two line ends.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    QByteArray out;
    for (const QString &line : normal.split(u'\n'))
        out += line.toUtf8() + "\r\n";
    return out;
}

// The contents of the parts are base64, whose alphabet has no "_", so the boundary cannot turn up
// in them. Two 64-bit numbers in base 36 bring it to at most 37 characters, within MIME's limit of
// 70.
QByteArray boundaryText() {
    return "=_telvoran_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace

QByteArray MailMessage::encodeHeaderText(const QString &text, int used) {
    if (isPlainHeaderText(text))
        return foldPlain(text, used);
    QByteArray out;
    for (const QByteArray &piece : wordPieces(text, MaxHeaderLine - used)) {
        if (!out.isEmpty())
            out += "\r\n "; // folded: the blank between two encoded words is not text
        out += "=?UTF-8?B?" + piece.toBase64() + "?=";
    }
    return out;
}

QByteArray MailMessage::dateText(const QDateTime &dateTime) {
    // The C locale keeps the day and month names English, as mail dates require, whatever the
    // user's language.
    const QLocale c = QLocale::c();
    const QDateTime local = dateTime.isValid() ? dateTime : QDateTime::currentDateTime();
    // The offset is in minutes and its sign is written apart from its digits: -12600 seconds is
    // -210 minutes and gives -0330.
    const int offset = local.offsetFromUtc() / 60;
    const QString zone = QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', qAbs(offset) / 60,
                                           qAbs(offset) % 60);
    return (c.toString(local, QStringLiteral("ddd, d MMM yyyy hh:mm:ss ")) + zone).toLatin1();
}

QByteArray MailMessage::mimeTypeFor(const QString &fileName) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(".wav"))
        return "audio/wav";
    if (lower.endsWith(".flac"))
        return "audio/flac";
    if (lower.endsWith(".opus") || lower.endsWith(".ogg"))
        return "audio/ogg";
    if (lower.endsWith(".pdf"))
        return "application/pdf";
    return "application/octet-stream";
}

QByteArray MailMessage::toBytes(const QByteArray &messageId) const {
    QByteArray out;
    const auto header = [&](const char *name, const QByteArray &value) {
        out += QByteArray(name) + ": " + value + "\r\n";
    };
    header("Date", dateText(date));
    header("From", from.toLatin1());
    header("To", foldPlain(to.join(QStringLiteral(", ")), int(qstrlen("To: "))));
    header("Subject", encodeHeaderText(subject, int(qstrlen("Subject: "))));
    const QByteArray domain = from.contains('@') ? from.section('@', -1).toLatin1() : "telvoran";
    header("Message-ID", "<" + messageId + "@" + domain + ">");
    header("MIME-Version", "1.0");
    header("X-Mailer", "Telvoran");

    // The part brings its own headers and the blank line after them. Without attachments they
    // simply continue the message's headers; otherwise they are the headers of the first part.
    const QByteArray textPart = "Content-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n" +
                                base64Lines(bodyLines(body));
    if (attachments.isEmpty()) {
        out += textPart;
        return out;
    }
    const QByteArray boundary = boundaryText();
    header("Content-Type", "multipart/mixed;\r\n boundary=\"" + boundary + "\"");
    out += "\r\nThis is a message in MIME format.\r\n";
    out += "--" + boundary + "\r\n" + textPart;
    for (const Attachment &a : attachments) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + a.mimeType + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; " + fileNameParameter(a.fileName) + "\r\n\r\n";
        out += base64Lines(a.data);
    }
    out += "--" + boundary + "--\r\n";
    return out;
}
