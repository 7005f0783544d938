#pragma once

#include "shell/TerminalDatagramCheck.h"
#include "shell/TerminalMessage.h"
#include "shell/TerminalMessageHandler.h"
#include "shell/TerminalMessageSeal.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <memory>

class Clock;
class QUdpSocket;

struct TerminalNetworkSettings {
    static constexpr quint16 DefaultPort = 47611;

    // Where every message goes: a broadcast address that reaches every terminal, this one
    // included. The loopback broadcast keeps a fresh install talking only to itself.
    QHostAddress target = QHostAddress(QStringLiteral("127.255.255.255"));
    // 0 takes any free port; messages then go to the port the receiver was given.
    quint16 port = DefaultPort;
    // Where the receiver listens. Null: on the target address itself, which on Linux receives
    // exactly the broadcasts sent to it (an address like 127.0.0.1 would never see them).
    QHostAddress bindAddress;
    // Senders accepted; everything else is dropped unread. Loopback only unless the office
    // adds its own networks (attachedNetworks() lists this machine's).
    QList<QPair<QHostAddress, int>> allowedSources = {
        {QHostAddress(QStringLiteral("127.0.0.0")), 8}};
    // The office key; when set, every message carries a tag and untagged ones are dropped.
    QByteArray officeKey;
    // Where the receiver keeps the keyed messages it has accepted, so they stay refused after
    // a restart; empty: in memory only.
    QString seenFile;

    // Loopback and the IPv4 networks of this machine's interfaces that are up.
    static QList<QPair<QHostAddress, int>> attachedNetworks();
};

// The terminal-message slot: sends each message as one datagram to the network target and
// hands every received datagram, one at a time and in the order received, to whoever listens
// to its signals on this (the user-interface) thread.
//
// A handler may run a nested event loop; no further datagram is handed over until it returns.
// The datagrams that arrive meanwhile wait in the socket and follow in order.
class TerminalNetwork final : public QObject, public TerminalMessageSender {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalNetwork)
public:
    enum class OpenError { None, BadName, CannotOpen };

    TerminalNetwork(TerminalNetworkSettings settings, const Clock &clock,
                    QObject *parent = nullptr);
    ~TerminalNetwork() override;

    // The user's words for an open error.
    static QString openErrorText(OpenError error);

    OpenError open();
    void close();
    bool isOpen() const;
    // The port messages go to and are received on (the bound one when the setting is 0).
    quint16 port() const { return m_port; }

    // Frames and sends one message; true when the whole datagram was written. Nothing is
    // retried: callers ignore the result.
    bool send(const QString &text);
    bool send(const TerminalMessage &message);
    bool sendTerminalMessage(const QString &text) override { return send(text); }

    // Datagrams dropped because they carried no valid tag, or a stale or replayed one. They
    // are logged (at most once a minute, with the count since) and never shown.
    qint64 refusedCount() const { return m_refused; }

signals:
    // An accepted message text.
    void messageAvailable(const QString &text);
    // A datagram failed its checksum (the main window shows "Network Error!").
    void damaged();
    // A datagram repeated the last accepted id.
    void duplicated();

private:
    void readPending();
    bool acceptedSender(const QHostAddress &sender) const;
    void refused(const QHostAddress &sender, TerminalDatagramCheck::Verdict verdict);
    quint16 nextId();

    TerminalNetworkSettings m_settings;
    std::unique_ptr<TerminalMessageSeal> m_sendSeal;
    std::unique_ptr<TerminalMessageSeal> m_receiveSeal;
    std::unique_ptr<TerminalDatagramCheck> m_check;
    QPointer<QUdpSocket> m_receiver;
    QUdpSocket *m_sender = nullptr;
    quint16 m_port = 0;
    quint16 m_lastSentId = 0;
    const Clock &m_clock;
    qint64 m_refused = 0;
    qint64 m_refusedSinceLog = 0;
    qint64 m_lastRefusalLogMs = 0;
    bool m_refusalLogged = false;
    bool m_handing = false;
};
