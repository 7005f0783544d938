#include "shell/SingleInstanceGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace {

constexpr char ShowRequest[] = "show";
constexpr char DialRequest[] = "dial ";
// How long a second start waits for the running one's socket; local, so this is generous.
constexpr int ConnectWaitMs = 2000;
// A request is one short line; a peer that sends more is cut off.
constexpr qsizetype MaxRequest = 256;

QString guardName(const QString &title, const QString &profileDirectory) {
    QString name;
    for (const QChar c : title)
        name += (c.isLetterOrNumber() || c == u'-' || c == u'_') ? c : QChar(u'_');
    if (!profileDirectory.isEmpty()) {
        const QByteArray path =
            QDir::cleanPath(QFileInfo(profileDirectory).absoluteFilePath()).toUtf8();
        name +=
            u'-' + QString::fromLatin1(
                       QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
    }
    return name;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &directory, const QString &applicationTitle,
                                         const QString &profileDirectory, QObject *parent)
    : QObject(parent)
    , m_serverName(QDir(directory).filePath(guardName(applicationTitle, profileDirectory) +
                                            QStringLiteral(".sock")))
    , m_lock(QDir(directory).filePath(guardName(applicationTitle, profileDirectory) +
                                      QStringLiteral(".lock"))) {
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

bool SingleInstanceGuard::acquire(const QString &numberToDial) {
    if (m_held)
        return true;
    if (!m_lock.tryLock(0)) {
        askRunningInstance(numberToDial.isEmpty()
                               ? QByteArray(ShowRequest) + '\n'
                               : QByteArray(DialRequest) + numberToDial.toUtf8() + '\n');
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

bool SingleInstanceGuard::lockOnly() {
    if (!m_held)
        m_held = m_lock.tryLock(0);
    return m_held;
}

void SingleInstanceGuard::askRunningInstance(const QByteArray &request) {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(ConnectWaitMs))
        return;
    socket.write(request);
    socket.waitForBytesWritten(ConnectWaitMs);
    socket.disconnectFromServer();
}

void SingleInstanceGuard::acceptConnections() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readLines = [this, socket = QPointer<QLocalSocket>(socket)] {
            QList<QByteArray> requests;
            while (socket && socket->canReadLine())
                requests << socket->readLine(MaxRequest).trimmed();
            if (socket && socket->bytesAvailable() > MaxRequest)
                socket->abort();
            // Handled once this slot has returned: the desk may open a dialog on a request, and
            // the socket may be gone by the time it closes.
            for (const QByteArray &request : std::as_const(requests))
                QMetaObject::invokeMethod(
                    this, [this, request] { handle(request); }, Qt::QueuedConnection);
        };
        connect(socket, &QLocalSocket::readyRead, this, readLines);
        readLines();
    }
}

void SingleInstanceGuard::handle(const QByteArray &request) {
    if (request == ShowRequest) {
        emit activationRequested();
    } else if (request.startsWith(DialRequest)) {
        emit activationRequested();
        emit numberHanded(QString::fromUtf8(request.mid(qsizetype(sizeof DialRequest) - 1)));
    }
}
