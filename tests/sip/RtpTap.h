#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QUdpSocket>

// The far end's RTP port: every packet the line sends there, as it arrives.
class RtpTap {
public:
    struct Packet {
        qint64 ms = 0;
        int payloadType = -1;
        bool marker = false;
        quint16 sequence = 0;
        quint32 timestamp = 0;
        int payloadBytes = 0;
    };

    RtpTap() {
        m_socket.bind(QHostAddress::LocalHost, 0);
        m_clock.start();
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] { read(); });
    }
    int port() const { return m_socket.localPort(); }
    qint64 now() const { return m_clock.elapsed(); }
    const QList<Packet> &packets() const { return m_packets; }
    // The longest time between two packets from `fromMs` on (-1: fewer than two).
    qint64 longestGap(qint64 fromMs = 0, qint64 toMs = INT64_MAX) const {
        qint64 longest = -1;
        for (qsizetype i = 1; i < m_packets.size(); ++i) {
            if (m_packets[i - 1].ms >= fromMs && m_packets[i].ms <= toMs)
                longest = qMax(longest, m_packets[i].ms - m_packets[i - 1].ms);
        }
        return longest;
    }

private:
    void read() {
        while (m_socket.hasPendingDatagrams()) {
            const QByteArray datagram = m_socket.receiveDatagram().data();
            if (datagram.size() < 12)
                continue;
            const auto *b = reinterpret_cast<const uchar *>(datagram.constData());
            Packet p;
            p.ms = m_clock.elapsed();
            p.marker = b[1] & 0x80;
            p.payloadType = b[1] & 0x7f;
            p.sequence = quint16(b[2] << 8 | b[3]);
            p.timestamp = quint32(b[4]) << 24 | quint32(b[5]) << 16 | quint32(b[6]) << 8 | b[7];
            p.payloadBytes = int(datagram.size()) - 12;
            m_packets << p;
        }
    }

    QUdpSocket m_socket;
    QElapsedTimer m_clock;
    QList<Packet> m_packets;
};
