/*
 * Forwards the desk dialogs' values to the settings store under one fixed key, so callers give
 * only value names. The store is held by reference and must outlive this object; its exceptions
 * pass through.
 */
#include "config/StoreDeskSettings.h"

#include "config/SettingsNames.h"

QString StoreDeskSettings::readText(const QString &name, const QString &defaultText) {
    return m_store.readText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, name, defaultText);
}

void StoreDeskSettings::writeText(const QString &name, const QString &text) {
    m_store.writeText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, name, text);
}

QString StoreDeskSettings::readPin(const QString &name) {
    return m_store.readPin(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, name);
}

void StoreDeskSettings::writePin(const QString &name, const QString &pin) {
    m_store.writePin(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, name, pin);
}
