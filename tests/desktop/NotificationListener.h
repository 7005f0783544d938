#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>

// A session bus of the test's own: dbus-daemon with a session configuration of its own (the
// type is in the file, which --session would override) on a socket in a temporary directory, ended
// when the object goes.
class PrivateSessionBus final {
public:
    PrivateSessionBus() {
        const QString config = m_dir.filePath("session.conf");
        m_address = "unix:path=" + m_dir.filePath("bus");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>" +
                   m_address.toUtf8() +
                   "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_daemon.setProgram("dbus-daemon");
        m_daemon.setArguments(
            {"--nofork", "--nopidfile", "--config-file=" + config, "--address=" + m_address});
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return;
        for (int i = 0; i < 500 && !QFile::exists(m_dir.filePath("bus")); ++i)
            QThread::msleep(10);
        m_up = QFile::exists(m_dir.filePath("bus"));
    }
    ~PrivateSessionBus() {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
        }
    }
    bool isUp() const { return m_up; }
    // A connection of its own to the bus, named `name` in this process.
    QDBusConnection connect(const QString &name) const {
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    bool m_up = false;
};

// The desktop's notification service as the test plays it: it owns the service's name, keeps
// every Notify call and clicks a notice when told to.
class NotificationListener final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString appName;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    NotificationListener(QDBusConnection bus, QStringList capabilities)
        : m_bus(std::move(bus))
        , m_capabilities(std::move(capabilities)) {
        m_registered = m_bus.registerObject("/org/freedesktop/Notifications", this,
                                            QDBusConnection::ExportAllSlots) &&
                       m_bus.registerService("org.freedesktop.Notifications");
    }
    ~NotificationListener() override {
        if (m_registered)
            m_bus.unregisterService("org.freedesktop.Notifications");
        m_bus.unregisterObject("/org/freedesktop/Notifications");
    }
    bool isRegistered() const { return m_registered; }

    // The user clicks notice `id`.
    void click(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << QStringLiteral("default");
        m_bus.send(signal);
    }
    // The user closes notice `id` without clicking it.
    void dismiss(uint id) {
        QDBusMessage signal =
            QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "NotificationClosed");
        signal << id << uint(2);
        m_bus.send(signal);
    }

    QList<Notice> notices;

public slots:
    uint Notify(const QString &app_name, uint, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int) {
        notices.append({app_name, app_icon, summary, body, actions, hints, ++m_lastId});
        return m_lastId;
    }
    QStringList GetCapabilities() { return m_capabilities; }
    void CloseNotification(uint) {}
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) {
        vendor = "test";
        version = "1";
        specVersion = "1.2";
        return "listener";
    }

private:
    QDBusConnection m_bus;
    QStringList m_capabilities;
    uint m_lastId = 100;
    bool m_registered = false;
};
