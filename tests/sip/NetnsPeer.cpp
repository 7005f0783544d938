#include "NetnsPeer.h"

#include <QFile>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace NetnsPeer {

namespace {

uint64_t nowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint8_t ulaw(int16_t sample) {
    // G.711 mu-law, as RFC 3551's PCMU.
    constexpr int Bias = 0x84;
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    if (value < 0)
        value = -value;
    value = std::min(value, 32635) + Bias;
    int exponent = 7;
    for (int mask = 0x4000; !(value & mask) && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (value >> (exponent + 3)) & 0x0F;
    return uint8_t(~(sign | (exponent << 4) | mantissa));
}

int16_t linear(uint8_t code) {
    code = uint8_t(~code);
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0F;
    const int value = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return int16_t(code & 0x80 ? -value : value);
}

} // namespace

QString env(const char *name) {
    const QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    const QString netns = e.value(QStringLiteral("TELVORAN_NETNS_") + QLatin1String(name));
    return netns.isEmpty() ? e.value(QStringLiteral("TELVORAN_") + QLatin1String(name)) : netns;
}

bool underHarness() {
    return !env("PROVIDER").isEmpty() && !env("PROVIDER_IP").isEmpty();
}

QStringList inProvider(const QString &program, const QStringList &arguments) {
    return QStringList{"netns", "exec", env("PROVIDER"), program} + arguments;
}

QStringList registrarLog(const QString &text) {
    QFile log(env("KAMAILIO_LOG"));
    QStringList lines;
    if (!log.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.contains(text.toUtf8()))
            lines << QString::fromUtf8(line);
    }
    return lines;
}

int udpSocket(const QString &address, int port) {
    // A thread of its own enters the provider's namespace: the socket stays there, the
    // process does not move.
    int fd = -1;
    const QByteArray host = address.toLatin1();
    auto open = [&] {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, host.constData(), &local.sin_addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            ::close(fd);
            fd = -1;
        }
    };
    if (env("PROVIDER").isEmpty()) {
        open();
        return fd;
    }
    const QByteArray path = ("/run/netns/" + env("PROVIDER")).toUtf8();
    std::thread([&] {
        const int ns = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (ns < 0)
            return;
        if (setns(ns, CLONE_NEWNET) == 0)
            open();
        ::close(ns);
    }).join();
    return fd;
}

RtpPeer::RtpPeer(const QString &address, int port, int amplitude)
    : m_fd(udpSocket(address, port))
    , m_amplitude(amplitude) {}

RtpPeer::~RtpPeer() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void RtpPeer::sendTo(const QString &address, int port, bool afterFirst) {
    m_afterFirst = afterFirst;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr) != 1)
        return;
    m_target = QByteArray(reinterpret_cast<const char *>(&to), sizeof to);
}

void RtpPeer::pump() {
    if (m_fd < 0)
        return;
    uint8_t packet[2048];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, packet, sizeof packet, 0,
                                     reinterpret_cast<sockaddr *>(&from), &length);
        if (n < 0)
            break;
        if (n <= 12 || (packet[0] >> 6) != 2 || (packet[1] & 0x7F) != 0)
            continue;
        ++received;
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        lastSource = QStringLiteral("%1:%2").arg(QLatin1String(text)).arg(ntohs(from.sin_port));
        double sum = 0;
        for (ssize_t i = 12; i < n; ++i)
            sum += std::abs(int(linear(packet[i])));
        if (sum / double(n - 12) > 1000) {
            ++loud;
            m_levelSum += sum;
            m_samples += uint64_t(n - 12);
        }
    }
    if (m_target.isEmpty() || (m_afterFirst && received == 0))
        return;
    if (m_nextMs == 0)
        m_nextMs = nowMs();
    const auto *to = reinterpret_cast<const sockaddr *>(m_target.constData());
    for (const uint64_t now = nowMs(); m_nextMs <= now; m_nextMs += 20) {
        uint8_t frame[12 + 160];
        frame[0] = 0x80;
        frame[1] = 0;
        frame[2] = uint8_t(m_sequence >> 8);
        frame[3] = uint8_t(m_sequence);
        for (int i = 0; i < 4; ++i) {
            frame[4 + i] = uint8_t(m_timestamp >> (24 - 8 * i));
            frame[8 + i] = uint8_t(0x5EED0000u >> (24 - 8 * i));
        }
        for (int i = 0; i < 160; ++i)
            frame[12 + i] =
                ulaw(int16_t(((m_timestamp + uint32_t(i)) / 10) % 2 ? m_amplitude : -m_amplitude));
        ::sendto(m_fd, frame, sizeof frame, 0, to, socklen_t(m_target.size()));
        ++m_sequence;
        m_timestamp += 160;
        ++sent;
    }
}

} // namespace NetnsPeer
