#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <optional>

// What a workstation needs to join an office, as a short text to type or scan: the office key
// (32 bytes), the broadcast address and the port. Base32 (RFC 4648, no padding) of
//   version (1) | key (32) | IPv4 address (4) | port (2, big-endian) | check (2)
// where the check is the first two bytes of the SHA-256 of what precedes it, so a mistyped
// code is told apart from a code of another office. Shown in groups of five letters; read
// without regard to case, blanks or dashes.
struct JoinCode {
    static constexpr int KeySize = 32;

    QByteArray key;
    QHostAddress target;
    quint16 port = 0;

    // Empty when the key is not KeySize bytes or the target is not an IPv4 address.
    QString text() const;
    static std::optional<JoinCode> parse(const QString &text);
    bool operator==(const JoinCode &) const = default;
};
