#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Tells systemd how the service stands, when systemd started the program with a notify socket
// (Type=notify): READY once the lines are open, RELOADING and READY again around a reload,
// STOPPING at the end, and the watchdog's WATCHDOG at half the interval the unit sets, from
// the event loop, so a loop that hangs is restarted. Without systemd every call does nothing.
class ServiceNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceNotifier)
public:
    explicit ServiceNotifier(QObject *parent = nullptr);

    void ready(const QString &status);
    void reloading();
    void stopping();
    // The watchdog's interval in milliseconds; 0 when there is none.
    qint64 watchdogIntervalMs() const { return m_watchdogMs; }

private:
    void send(const QByteArray &state);

    QTimer m_watchdog;
    qint64 m_watchdogMs = 0;
};
