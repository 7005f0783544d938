#include "support/SippProcess.h"

#include "support/SippCaller.h"

namespace {

QStringList common(const QString &scenarioFile, const QString &localAddress, int port, int calls,
                   int limitSeconds = 30) {
    return {"-sf",
            scenarioFile,
            "-m",
            QString::number(calls),
            "-i",
            localAddress,
            "-p",
            QString::number(port),
            "-mp",
            QString::number(SippCaller::freeMediaPorts(localAddress)),
            "-nostdin",
            "-timeout",
            QString::number(limitSeconds),
            "-timeout_error",
            "-trace_err",
            "-error_file",
            scenarioFile + ".errors",
            "-trace_msg",
            "-message_file",
            scenarioFile + ".messages"};
}

} // namespace

// QProcess cannot be moved, so it lives on the heap and the factories can return this object by
// value.
SippProcess::SippProcess(QStringList arguments)
    : m_arguments(std::move(arguments))
    , m_process(std::make_unique<QProcess>()) {
    m_process->setProcessChannelMode(QProcess::MergedChannels);
}

SippProcess::~SippProcess() {
    // A moved-from object has no process, so the pointer is tested first. Such an object may only
    // be destroyed, as the other methods use the pointer unchecked.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

SippProcess SippProcess::server(const QString &scenarioFile, const QString &localAddress, int port,
                                int calls, int limitSeconds) {
    return SippProcess(common(scenarioFile, localAddress, port, calls, limitSeconds));
}

SippProcess SippProcess::caller(const QString &scenarioFile, const QString &localAddress,
                                int targetPort, int calls, int limitSeconds) {
    QStringList arguments{QStringLiteral("127.0.0.1:%1").arg(targetPort)};
    arguments << common(scenarioFile, localAddress, SippCaller::freeUdpPort(localAddress), calls,
                        limitSeconds)
              << "-l" << QString::number(calls) << "-r" << QString::number(calls) << "-rp"
              << "1000";
    return SippProcess(arguments);
}

bool SippProcess::start() {
    m_process->start(QStringLiteral("sipp"), m_arguments);
    return m_process->waitForStarted(5000);
}

QString SippProcess::output() {
    // readAll empties the process's buffer, so the text is kept in m_output and each call returns
    // everything so far.
    m_output += QString::fromLocal8Bit(m_process->readAll());
    return m_output;
}
