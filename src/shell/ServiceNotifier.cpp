#include "shell/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

ServiceNotifier::ServiceNotifier(QObject *parent)
    : QObject(parent) {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        m_watchdogMs = qint64(usec / 1000);
        m_watchdog.setInterval(int(qMax<qint64>(1, m_watchdogMs / 2)));
        connect(&m_watchdog, &QTimer::timeout, this, [this] { send("WATCHDOG=1"); });
        m_watchdog.start();
    }
}

void ServiceNotifier::send(const QByteArray &state) {
    // Not a failure when nobody listens: the program then simply runs without systemd.
    sd_notify(0, state.constData());
}

void ServiceNotifier::ready(const QString &status) {
    send("READY=1\nSTATUS=" + status.toUtf8());
}

void ServiceNotifier::reloading() {
    send("RELOADING=1\nSTATUS=Reading the settings again");
}

void ServiceNotifier::stopping() {
    m_watchdog.stop();
    send("STOPPING=1\nSTATUS=Ending: the lines are released");
}
