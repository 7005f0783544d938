/*
 * Builds a whole pcap capture in memory, then writes it out in one go. Samples are cut into
 * 160-sample frames; rtpHeader starts each packet and putPacket wraps it in UDP, IP, Ethernet and
 * a pcap record. Event packets are interleaved with the sound and draw on the same sequence
 * counter. Protocol fields go out big-endian through put16 and put32, capture fields little-endian
 * through putLe32.
 */
#include "support/RtpPcap.h"

#include <QFile>
#include <spandsp.h>

namespace {

void put16(QByteArray &b, uint16_t v) {
    b.append(char(v >> 8)).append(char(v & 0xff));
}
void put32(QByteArray &b, uint32_t v) {
    put16(b, uint16_t(v >> 16));
    put16(b, uint16_t(v));
}
void putLe32(QByteArray &b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// One RTP packet in an Ethernet frame from 127.0.0.1:6000 to 127.0.0.1:6002, at `us`.
void putPacket(QByteArray &out, uint64_t us, const QByteArray &rtp) {
    QByteArray udp;
    put16(udp, 6000);
    put16(udp, 6002);
    // The length counts the 8-byte UDP header too: 12 bytes of RTP header and 160 of sound give
    // 180 here, 200 as the IP total below and a frame of 214.
    put16(udp, uint16_t(8 + rtp.size()));
    put16(udp, 0);
    udp += rtp;
    QByteArray ip;
    ip.append(char(0x45)).append(char(0));
    put16(ip, uint16_t(20 + udp.size()));
    put16(ip, 0);
    put16(ip, 0);
    ip.append(char(64)).append(char(17));
    put16(ip, 0);
    put32(ip, 0x7f000001);
    put32(ip, 0x7f000001);
    QByteArray frame(12, char(0));
    put16(frame, 0x0800);
    frame += ip + udp;
    putLe32(out, uint32_t(us / 1000000));
    putLe32(out, uint32_t(us % 1000000));
    putLe32(out, uint32_t(frame.size()));
    putLe32(out, uint32_t(frame.size()));
    out += frame;
}

QByteArray rtpHeader(int payloadType, bool marker, uint16_t sequence, uint32_t timestamp) {
    QByteArray rtp;
    rtp.append(char(0x80)).append(char((marker ? 0x80 : 0x00) | payloadType));
    put16(rtp, sequence);
    put32(rtp, timestamp);
    put32(rtp, 0x5eed1234);
    return rtp;
}

} // namespace

bool RtpPcap::writePcmu(const QString &path, const std::vector<int16_t> &samples,
                        const std::vector<Event> &events) {
    QByteArray out;
    putLe32(out, 0xa1b2c3d4); // pcap, microseconds
    out.append(char(2)).append(char(0)).append(char(4)).append(char(0));
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 65535);
    putLe32(out, 1); // Ethernet
    // Rounds up, so a partial last frame is sent whole, filled with zero samples: 400 samples give
    // 3 frames, the last with 80 zeros.
    const size_t frames = (samples.size() + 159) / 160;
    uint16_t sequence = 1;
    for (size_t f = 0; f < frames; ++f) {
        QByteArray rtp = rtpHeader(0, f == 0, sequence++, uint32_t(f * 160));
        for (size_t i = 0; i < 160; ++i) {
            const size_t at = f * 160 + i;
            rtp.append(char(linear_to_ulaw(at < samples.size() ? samples[at] : 0)));
        }
        putPacket(out, uint64_t(f) * 20000, rtp);
        // Only frames of sound are visited, so an event must end within them or its end packet is
        // never written.
        for (const Event &event : events) {
            if (f < event.fromFrame || f >= event.fromFrame + event.frames)
                continue;
            const bool last = f + 1 == event.fromFrame + event.frames;
            // The duration grows while the timestamp stays at the event's start: 5 frames from
            // frame 10 give 160 at frame 10 and 800 at frame 14. It fits 16 bits up to 409 frames.
            const uint16_t duration = uint16_t((f - event.fromFrame + 1) * 160);
            for (int copy = 0; copy < (last ? 3 : 1); ++copy) {
                QByteArray packet = rtpHeader(101, f == event.fromFrame, sequence++,
                                              uint32_t(event.fromFrame * 160));
                packet.append(char(event.code)).append(char((last ? 0x80 : 0) | 10));
                put16(packet, duration);
                putPacket(out, uint64_t(f) * 20000 + 1000 + uint64_t(copy) * 100, packet);
            }
        }
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}
