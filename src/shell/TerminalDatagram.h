#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <optional>

// The frame of one terminal message on the wire, all integers little-endian:
//   bytes 0-1  checksum over bytes 2 to the end
//   bytes 2-3  datagram id
//   bytes 4-   message text, no terminating zero
// The checksum is the office's own 16-bit CRC: the reflected table-driven CRC-16/ARC form
// with four table entries that differ from the standard table. Terminals of other offices
// (and older copies) only interoperate when these four entries match exactly.
class TerminalDatagram final {
public:
    static constexpr int HeaderSize = 4;
    // The largest datagram a receiver reads; longer ones are dropped.
    static constexpr int MaxSize = 65532;

    static const std::array<quint16, 256> &checksumTable();
    static quint16 checksum(QByteArrayView bytes);

    // Frames `text` (already in the wire's character set) with the given id.
    static QByteArray frame(quint16 id, QByteArrayView text);

    struct Parsed {
        quint16 id = 0;
        // Bytes from offset 4 up to the first zero byte (or the end).
        QByteArray text;
        // Bytes after that zero byte, empty when there is none.
        QByteArray trailer;
    };
    // The frame's fields when it is at least a header long and its checksum holds.
    static std::optional<Parsed> unframe(QByteArrayView datagram);
};
