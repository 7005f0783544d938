#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// sipp (Debian's sip-tester) as the caller of one call: a scenario file sent from a local
// address to the line's SIP port, in the foreground without standard input and with a time
// limit of its own. Only loopback addresses are used.
class SippCaller final {
public:
    SippCaller(const QString &scenarioFile, const QString &localAddress, int targetPort);
    ~SippCaller();

    // A UDP port free on `address` now, for a port fixed for this run.
    static int freeUdpPort(const QString &address);
    // A port whose next three are free too, for sipp's media; 0 when none was found.
    static int freeMediaPorts(const QString &address);
    // sipp's play_pcap_audio sends from a raw socket.
    static bool canSendRawPackets();

    bool start();
    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    // sipp's exit code: 0 when the call went as the scenario says.
    int exitCode() const { return m_process.exitCode(); }
    QString output();

private:
    QString m_scenario;
    QString m_localAddress;
    int m_targetPort;
    QProcess m_process;
    QString m_output;
};
