#pragma once

#include "config/DeskSettings.h"
#include "config/SettingsStore.h"

// The desk dialogs' values in the settings store: key "TAPI" under
// "Software\Quillmere Solutions", each read or write one opening of the store. PINs are sealed
// by the store's sealer.
class StoreDeskSettings final : public DeskSettings {
public:
    explicit StoreDeskSettings(const SettingsStore &store)
        : m_store(store) {}

    QString readText(const QString &name, const QString &defaultText) override;
    void writeText(const QString &name, const QString &text) override;
    QString readPin(const QString &name) override;
    void writePin(const QString &name, const QString &pin) override;

private:
    const SettingsStore &m_store;
};
