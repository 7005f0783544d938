/*
 * Keeps device factories in a list whose order matters, because its first entry is the default.
 * Names are matched through find(), and create() turns the entry found into a new device that the
 * caller owns.
 */
#include "line/DeviceRegistry.h"

#include "line/TelephonyDevice.h"

void DeviceRegistry::add(const QString &name, Factory factory) {
    for (Entry &entry : m_entries) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
            // Replaced in place, the entry keeps its position and its first spelling, so the
            // default device stays the same.
            entry.factory = std::move(factory);
            return;
        }
    }
    m_entries.append({name, std::move(factory)});
}

QStringList DeviceRegistry::names() const {
    QStringList result;
    for (const Entry &entry : m_entries)
        result << entry.name;
    return result;
}

bool DeviceRegistry::contains(const QString &name) const {
    return find(name) != nullptr;
}

QString DeviceRegistry::defaultName() const {
    return m_entries.isEmpty() ? QString() : m_entries.first().name;
}

const DeviceRegistry::Entry *DeviceRegistry::find(const QString &name) const {
    for (const Entry &entry : m_entries) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

std::unique_ptr<TelephonyDevice> DeviceRegistry::create(const QString &name, Clock &clock) const {
    const Entry *entry = find(name.isEmpty() ? defaultName() : name);
    if (!entry)
        return nullptr;
    std::unique_ptr<TelephonyDevice> device = entry->factory(clock);
    // The device is given the registered spelling, not the requested one: asking for "simulated
    // telephone" selects "Simulated Telephone" if it was added so.
    if (device)
        device->setSelectedDevice(entry->name);
    return device;
}
