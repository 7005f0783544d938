#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The provider's side of a namespace test (tests/sip/netns/sip-netns.sh): where the harness put
// everything, programs started in the provider's namespace, and a UDP socket there that plays
// the far end's media. The test program itself runs in the office's namespace.
namespace NetnsPeer {

// The harness's value of TELVORAN_NETNS_<name>, or of TELVORAN_<name> for the addresses.
QString env(const char *name);
// Whether the program runs under the harness.
bool underHarness();
// `program` with `arguments` run in the provider's namespace: "ip netns exec …".
QStringList inProvider(const QString &program, const QStringList &arguments);
// The lines of kamailio's log that hold `text`.
QStringList registrarLog(const QString &text);

// A UDP socket bound in the provider's namespace (in this one when no harness runs); -1 when
// it cannot be made.
int udpSocket(const QString &address, int port);

// The far end's RTP: sends 20 ms PCMU frames of a 400 Hz square wave of `amplitude` to where it
// is told, and counts what comes back and how loud it is.
class RtpPeer {
public:
    RtpPeer(const QString &address, int port, int amplitude = 8000);
    ~RtpPeer();
    bool isOpen() const { return m_fd >= 0; }
    // The address the office's SDP names; nothing is sent before it is set, nor (`afterFirst`)
    // before the office's first packet came, so that the router's flow is the office's own.
    void sendTo(const QString &address, int port, bool afterFirst = true);
    // Reads what has arrived and sends the frames that are due; call it often.
    void pump();

    int received = 0;
    // Packets with sound in them (a mean absolute sample above 1000): the calls send silence
    // between their prompts.
    int loud = 0;
    int sent = 0;
    // Mean absolute sample of the loud packets' payloads (16-bit scale).
    double meanLevel() const { return m_samples ? m_levelSum / double(m_samples) : 0.0; }
    // Where the office's packets came from (the router's public side).
    QString lastSource;

private:
    int m_fd = -1;
    int m_amplitude;
    bool m_afterFirst = true;
    QByteArray m_target;
    uint64_t m_nextMs = 0;
    uint16_t m_sequence = 1;
    uint32_t m_timestamp = 0;
    double m_levelSum = 0;
    uint64_t m_samples = 0;
};

} // namespace NetnsPeer
