/*
 * Runs sipp as a child process for one call. Ports are found by binding sockets and letting them
 * go, start passes them on the command line, and output gathers what the process prints. The
 * destructor ends a process that is still running.
 */
#include "support/SippCaller.h"

#include <array>

#include <QUdpSocket>
#include <unistd.h>

SippCaller::SippCaller(const QString &scenarioFile, const QString &localAddress, int targetPort)
    : m_scenario(scenarioFile)
    , m_localAddress(localAddress)
    , m_targetPort(targetPort) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

SippCaller::~SippCaller() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waits for the killed process to be gone before m_process is destroyed, for 3 seconds at
        // most.
        m_process.waitForFinished(3000);
    }
}

int SippCaller::freeUdpPort(const QString &address) {
    QUdpSocket socket;
    // Port 0 lets the system choose. The socket closes on return, so the port is free again for
    // sipp but not reserved.
    if (!socket.bind(QHostAddress(address), 0))
        return 0;
    return socket.localPort();
}

int SippCaller::freeMediaPorts(const QString &address) {
    // sipp's media takes four ports from the one given (audio, its RTCP, video, its RTCP): a
    // port whose neighbours another process holds makes sipp fail to start.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int first = freeUdpPort(address);
        // The highest usable start is 65532, whose fourth port is 65535.
        if (first == 0 || first > 65532)
            continue;
        // The sockets stay bound together until the attempt ends, so 40000 is returned only if
        // 40000 to 40003 could all be held at once.
        std::array<QUdpSocket, 4> held;
        bool free = true;
        for (int k = 0; k < 4 && free; ++k)
            free = held[size_t(k)].bind(QHostAddress(address), quint16(first + k));
        if (free)
            return first;
    }
    return 0;
}

bool SippCaller::canSendRawPackets() {
    // Tests for root only: a process allowed raw sockets by a capability alone still gets false.
    return geteuid() == 0;
}

bool SippCaller::start() {
    const int sipPort = freeUdpPort(m_localAddress);
    const int mediaPort = freeMediaPorts(m_localAddress);
    m_process.start(QStringLiteral("sipp"),
                    {QStringLiteral("127.0.0.1:%1").arg(m_targetPort), "-sf", m_scenario, "-m", "1",
                     "-i", m_localAddress, "-p", QString::number(sipPort), "-mp",
                     QString::number(mediaPort), "-nostdin", "-timeout", "60", "-timeout_error",
                     "-trace_err", "-error_file", m_scenario + ".errors"});
    // True means only that the process launched; how the call went shows in exitCode once finished
    // is true.
    return m_process.waitForStarted(5000);
}

QString SippCaller::output() {
    m_output += QString::fromLocal8Bit(m_process.readAll());
    return m_output;
}
