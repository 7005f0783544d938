#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Clock;
class TelephonyDevice;

// The telephony devices this program can drive, by the names stored in Line<n>Device. A line
// controller creates its device by name; the device's SelectedDevice is that name. Whoever
// assembles the program adds the devices; the registry starts empty.
class DeviceRegistry final {
public:
    using Factory = std::function<std::unique_ptr<TelephonyDevice>(Clock &clock)>;

    // The name of the simulated device.
    static QString simulatedTelephoneName() { return QStringLiteral("Simulated Telephone"); }

    // Adds a device, or replaces the factory of a name already there (names compared without
    // regard to case).
    void add(const QString &name, Factory factory);
    // Names in the order they were added.
    QStringList names() const;
    bool contains(const QString &name) const;
    // The device used when no device is stored for a line: the first one added.
    QString defaultName() const;
    // A new device of that name (an empty name gives the default device); nullptr when no
    // device has that name.
    std::unique_ptr<TelephonyDevice> create(const QString &name, Clock &clock) const;

private:
    struct Entry {
        QString name;
        Factory factory;
    };
    const Entry *find(const QString &name) const;
    QList<Entry> m_entries;
};
