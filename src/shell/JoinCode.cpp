#include "shell/JoinCode.h"

#include <QCryptographicHash>
#include <cstring>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr char Version = 1;
constexpr int PayloadSize = 1 + JoinCode::KeySize + 4 + 2;
constexpr int CheckSize = 2;

QByteArray check(const QByteArray &payload) {
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).left(CheckSize);
}

QString base32(const QByteArray &bytes) {
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(Alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    if (bits > 0)
        out += QLatin1Char(Alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

std::optional<QByteArray> fromBase32(const QString &text) {
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const char *at = std::strchr(Alphabet, c.toUpper().toLatin1());
        if (c.isNull() || !at || *at == '\0')
            return std::nullopt;
        buffer = (buffer << 5) | quint32(at - Alphabet);
        bits += 5;
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

} // namespace

QString JoinCode::text() const {
    if (key.size() != KeySize || target.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    QByteArray payload;
    payload += Version;
    payload += key;
    const quint32 ip = target.toIPv4Address();
    for (int shift = 24; shift >= 0; shift -= 8)
        payload += char((ip >> shift) & 0xFF);
    payload += char(port >> 8);
    payload += char(port & 0xFF);
    const QString plain = base32(payload + check(payload));
    QString grouped;
    for (qsizetype i = 0; i < plain.size(); i += 5) {
        if (i > 0)
            grouped += u'-';
        grouped += plain.mid(i, 5);
    }
    return grouped;
}

std::optional<JoinCode> JoinCode::parse(const QString &text) {
    QString plain;
    for (const QChar c : text)
        if (c != u'-' && !c.isSpace())
            plain += c;
    const auto bytes = fromBase32(plain);
    if (!bytes || bytes->size() != PayloadSize + CheckSize)
        return std::nullopt;
    const QByteArray payload = bytes->left(PayloadSize);
    if (payload[0] != Version || bytes->mid(PayloadSize) != check(payload))
        return std::nullopt;
    JoinCode code;
    code.key = payload.mid(1, KeySize);
    quint32 ip = 0;
    for (int i = 0; i < 4; ++i)
        ip = (ip << 8) | quint8(payload[1 + KeySize + i]);
    code.target = QHostAddress(ip);
    code.port = quint16((quint8(payload[1 + KeySize + 4]) << 8) | quint8(payload[1 + KeySize + 5]));
    if (code.port == 0)
        return std::nullopt;
    return code;
}
