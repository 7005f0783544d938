#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// An Internet message (RFC 5322, MIME): headers, a plain-text body and attachments, written out
// with CRLF line ends, headers that are not plain ASCII as encoded words (RFC 2047), attachment
// names that are not plain ASCII as RFC 2231 parameters, and attachments in base64.
class MailMessage final {
public:
    struct Attachment {
        QString fileName;
        QByteArray mimeType;
        QByteArray data;
    };

    QString from;
    QStringList to;
    QString subject;
    QString body;
    QDateTime date;
    QList<Attachment> attachments;

    // The whole message. `messageId` is the part before "@" of the Message-ID header.
    QByteArray toBytes(const QByteArray &messageId) const;

    // A header text as it is written after `used` characters of its line: plain when it is
    // printable ASCII (folded at blanks), otherwise encoded words of UTF-8 in base64, each at
    // most 75 characters, never splitting a character; lines kept to 78 characters.
    static QByteArray encodeHeaderText(const QString &text, int used = 0);
    // "Tue, 22 Dec 2026 12:15:04 +0000".
    static QByteArray dateText(const QDateTime &dateTime);
    // The MIME type for a file name's extension.
    static QByteArray mimeTypeFor(const QString &fileName);
};
