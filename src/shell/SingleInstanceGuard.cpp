#include "shell/SingleInstanceGuard.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr char ShowRequest[] = "show\n";
// How long a second start waits for the running one's socket; local, so this is generous.
constexpr int ConnectWaitMs = 2000;

QString safeName(const QString &title) {
    QString name;
    for (const QChar c : title)
        name += (c.isLetterOrNumber() || c == u'-' || c == u'_') ? c : QChar(u'_');
    return name;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &directory, const QString &applicationTitle,
                                         QObject *parent)
    : QObject(parent)
    , m_serverName(QDir(directory).filePath(safeName(applicationTitle) + QStringLiteral(".sock")))
    , m_lock(QDir(directory).filePath(safeName(applicationTitle) + QStringLiteral(".lock"))) {
    // A lock left by a crashed instance counts as stale as soon as its process is gone.
    m_lock.setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (m_server)
        m_server->close();
    if (m_held)
        m_lock.unlock();
}

QString SingleInstanceGuard::defaultDirectory() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

bool SingleInstanceGuard::acquire() {
    if (m_held)
        return true;
    if (!m_lock.tryLock(0)) {
        askRunningInstanceToShow();
        return false;
    }
    m_held = true;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind is a crashed instance's.
    QLocalServer::removeServer(m_serverName);
    if (m_server->listen(m_serverName))
        connect(m_server.get(), &QLocalServer::newConnection, this,
                &SingleInstanceGuard::acceptConnections);
    // Without the socket this instance still runs alone; it just cannot be called forward.
    return true;
}

void SingleInstanceGuard::askRunningInstanceToShow() {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(ConnectWaitMs))
        return;
    socket.write(ShowRequest);
    socket.waitForBytesWritten(ConnectWaitMs);
    socket.disconnectFromServer();
}

void SingleInstanceGuard::acceptConnections() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains(ShowRequest))
                emit activationRequested();
        });
        if (socket->bytesAvailable() > 0 && socket->readAll().contains(ShowRequest))
            emit activationRequested();
    }
}
