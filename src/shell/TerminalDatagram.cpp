/*
 * Packs an id and text bytes into a checksummed datagram and takes such a datagram apart again.
 * Both directions share one checksum routine over a lookup table built on first use, so the two
 * ends agree as long as their tables do. Unpacking verifies the checksum before it reads the id or
 * splits the body at its first zero byte.
 */
#include "shell/TerminalDatagram.h"

#include <QtEndian>

namespace {

std::array<quint16, 256> buildTable() {
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        table[i] = crc;
    }
    // The four entries every terminal of the office uses instead of the standard ones.
    table[18] = 0x0080;
    table[26] = 0xC881;
    table[55] = 0x0641;
    table[211] = 0x9041;
    return table;
}

} // namespace

const std::array<quint16, 256> &TerminalDatagram::checksumTable() {
    static const std::array<quint16, 256> table = buildTable();
    return table;
}

// The single byte 0x12 picks table[18] from the start value 0, so its checksum is 0x0080; no bytes
// at all give 0.
quint16 TerminalDatagram::checksum(QByteArrayView bytes) {
    const auto &table = checksumTable();
    quint16 crc = 0;
    for (const char c : bytes)
        crc = quint16(table[(crc ^ quint8(c)) & 0xFF] ^ (crc >> 8));
    return crc;
}

QByteArray TerminalDatagram::frame(quint16 id, QByteArrayView text) {
    QByteArray datagram(HeaderSize, '\0');
    qToLittleEndian<quint16>(id, datagram.data() + 2);
    datagram.append(text.data(), text.size());
    // Comes last because the checksum covers the id and the text, which must both be in place.
    qToLittleEndian<quint16>(checksum(QByteArrayView(datagram).sliced(2)), datagram.data());
    return datagram;
}

std::optional<TerminalDatagram::Parsed> TerminalDatagram::unframe(QByteArrayView datagram) {
    if (datagram.size() < HeaderSize)
        return std::nullopt;
    const quint16 stored = qFromLittleEndian<quint16>(datagram.data());
    if (stored != checksum(datagram.sliced(2)))
        return std::nullopt;
    Parsed parsed;
    parsed.id = qFromLittleEndian<quint16>(datagram.data() + 2);
    const QByteArrayView body = datagram.sliced(HeaderSize);
    // A body of "2,4", a zero byte and "xyz" gives the text "2,4" and the trailer "xyz".
    const qsizetype zero = body.indexOf('\0');
    if (zero < 0) {
        parsed.text = body.toByteArray();
    } else {
        parsed.text = body.first(zero).toByteArray();
        parsed.trailer = body.sliced(zero + 1).toByteArray();
    }
    return parsed;
}
