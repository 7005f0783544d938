#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// sipp (Debian's sip-tester) run with a scenario as registrar, called party or a caller of
// several calls at once: on a loopback address and a port of its own, in the foreground without
// standard input and with a time limit of its own.
class SippProcess final {
public:
    // A server: answers on `localAddress`:`port` until `calls` calls have ended.
    static SippProcess server(const QString &scenarioFile, const QString &localAddress, int port,
                              int calls = 1, int limitSeconds = 30);
    // A caller: `calls` calls to 127.0.0.1:`targetPort`, all at once, each given `limitSeconds`.
    static SippProcess caller(const QString &scenarioFile, const QString &localAddress,
                              int targetPort, int calls, int limitSeconds = 30);
    SippProcess(SippProcess &&) = default;
    ~SippProcess();

    bool start();
    bool finished() const { return m_process->state() == QProcess::NotRunning; }
    int exitCode() const { return m_process->exitCode(); }
    QString output();

private:
    explicit SippProcess(QStringList arguments);

    QStringList m_arguments;
    std::unique_ptr<QProcess> m_process;
    QString m_output;
};
