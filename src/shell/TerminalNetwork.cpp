#include "shell/TerminalNetwork.h"

#include "shell/TerminalDatagram.h"

#include "common/Clock.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUdpSocket>

namespace {

Q_LOGGING_CATEGORY(networkLog, "telvoran.network")

// Refusals are logged at most this often, so a flood cannot fill the journal.
constexpr qint64 RefusalLogIntervalMs = 60'000;

} // namespace

QList<QPair<QHostAddress, int>> TerminalNetworkSettings::attachedNetworks() {
    QList<QPair<QHostAddress, int>> networks = {{QHostAddress(QStringLiteral("127.0.0.0")), 8}};
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (!(interface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            networks.append(QHostAddress::parseSubnet(ip.toString() + u'/' +
                                                      QString::number(entry.prefixLength())));
        }
    }
    return networks;
}

TerminalNetwork::TerminalNetwork(TerminalNetworkSettings settings, const Clock &clock,
                                 QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_clock(clock) {
    if (!m_settings.officeKey.isEmpty()) {
        m_sendSeal = std::make_unique<TerminalMessageSeal>(m_settings.officeKey, clock);
        m_receiveSeal =
            std::make_unique<TerminalMessageSeal>(m_settings.officeKey, clock, m_settings.seenFile);
    }
}

TerminalNetwork::~TerminalNetwork() {
    close();
}

QString TerminalNetwork::openErrorText(OpenError error) {
    switch (error) {
    case OpenError::None:
        return {};
    case OpenError::BadName:
        return QStringLiteral("Bad mailslot name");
    case OpenError::CannotOpen:
        return QStringLiteral("Cannot open mailslot");
    }
    return {};
}

TerminalNetwork::OpenError TerminalNetwork::open() {
    close();
    const QHostAddress bindAddress =
        m_settings.bindAddress.isNull() ? m_settings.target : m_settings.bindAddress;
    if (m_settings.target.protocol() != QAbstractSocket::IPv4Protocol ||
        bindAddress.protocol() != QAbstractSocket::IPv4Protocol)
        return OpenError::BadName;

    // Every terminal on this machine listens on the same address and port; broadcasts reach
    // them all.
    auto receiver = new QUdpSocket(this);
    if (!receiver->bind(bindAddress, m_settings.port,
                        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        delete receiver;
        return OpenError::CannotOpen;
    }
    m_receiver = receiver;
    m_port = receiver->localPort();
    m_check = std::make_unique<TerminalDatagramCheck>(m_receiveSeal.get());
    m_sender = new QUdpSocket(this);
    connect(receiver, &QUdpSocket::readyRead, this, &TerminalNetwork::readPending);
    return OpenError::None;
}

void TerminalNetwork::close() {
    // deleteLater: close may be called by a handler running inside the socket's own signal.
    if (m_receiver) {
        m_receiver->disconnect(this);
        m_receiver->close();
        m_receiver->deleteLater();
        m_receiver = nullptr;
    }
    if (m_sender) {
        m_sender->deleteLater();
        m_sender = nullptr;
    }
    m_check.reset();
}

bool TerminalNetwork::isOpen() const {
    return m_receiver != nullptr;
}

quint16 TerminalNetwork::nextId() {
    // 0 would be taken for a duplicate by a receiver that just opened, and repeating our last
    // id would drop this message at every receiver that saw the last one.
    quint16 id = 0;
    do {
        id = quint16(QRandomGenerator::global()->bounded(65536));
    } while (id == 0 || id == m_lastSentId);
    m_lastSentId = id;
    return id;
}

bool TerminalNetwork::send(const TerminalMessage &message) {
    return send(TerminalMessages::encode(message));
}

bool TerminalNetwork::send(const QString &text) {
    if (!m_sender)
        return false;
    QByteArray body = text.toUtf8();
    const quint16 id = nextId();
    if (m_sendSeal) {
        // A receiver's text ends at the first zero byte: the tag must cover what it reads.
        body.truncate(body.indexOf('\0') < 0 ? body.size() : body.indexOf('\0'));
        const QByteArray trailer = m_sendSeal->seal(id, body);
        body.append('\0');
        body.append(trailer);
    }
    const QByteArray datagram = TerminalDatagram::frame(id, body);
    return m_sender->writeDatagram(datagram, m_settings.target, m_port) == datagram.size();
}

bool TerminalNetwork::acceptedSender(const QHostAddress &sender) const {
    for (const auto &network : m_settings.allowedSources) {
        if (sender.isInSubnet(network))
            return true;
    }
    return false;
}

void TerminalNetwork::refused(const QHostAddress &sender, TerminalDatagramCheck::Verdict verdict) {
    ++m_refused;
    ++m_refusedSinceLog;
    const qint64 now = m_clock.nowMs();
    if (m_refusalLogged && now - m_lastRefusalLogMs < RefusalLogIntervalMs)
        return;
    qCWarning(networkLog).noquote()
        << QStringLiteral("%1 terminal message(s) refused (not sealed with this office's key, "
                          "or stale or replayed); the last from %2, %3")
               .arg(m_refusedSinceLog)
               .arg(sender.toString(), verdict == TerminalDatagramCheck::Verdict::Replayed
                                           ? QStringLiteral("stale or replayed")
                                           : QStringLiteral("no valid tag"));
    m_refusedSinceLog = 0;
    m_lastRefusalLogMs = now;
    m_refusalLogged = true;
}

void TerminalNetwork::readPending() {
    // A handler that waits lets the event loop run; the datagrams arriving meanwhile are read
    // by this loop once it returns, never in the middle of it.
    if (m_handing)
        return;
    m_handing = true;
    QPointer<TerminalNetwork> self(this);
    // Also when a handler throws, so the next datagram is handed over normally.
    const auto release = qScopeGuard([&] {
        if (self)
            m_handing = false;
    });
    while (m_receiver && m_receiver->hasPendingDatagrams()) {
        // One byte more than a receiver reads tells an over-long datagram from a full one.
        const QNetworkDatagram datagram =
            m_receiver->receiveDatagram(TerminalDatagram::MaxSize + 1);
        if (!acceptedSender(datagram.senderAddress()))
            continue;
        const auto result = m_check->check(datagram.data());
        switch (result.verdict) {
        case TerminalDatagramCheck::Verdict::Accepted:
            emit messageAvailable(result.text);
            break;
        case TerminalDatagramCheck::Verdict::Damaged:
            emit damaged();
            break;
        case TerminalDatagramCheck::Verdict::Duplicate:
            emit duplicated();
            break;
        case TerminalDatagramCheck::Verdict::TooLong:
            break;
        case TerminalDatagramCheck::Verdict::Unauthenticated:
        case TerminalDatagramCheck::Verdict::Replayed:
            refused(datagram.senderAddress(), result.verdict);
            break;
        }
        if (!self)
            return;
    }
}
