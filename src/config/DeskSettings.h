#pragma once

#include <QString>
#include <stdexcept>

// The values of key "TAPI" under "Software\Quillmere Solutions" that the desk dialogs read and
// write. Texts are stored as given; PINs go through the store's sealing.
class DeskSettings {
public:
    virtual ~DeskSettings() = default;

    virtual QString readText(const QString &name, const QString &defaultText) = 0;
    virtual void writeText(const QString &name, const QString &text) = 0;
    // The PIN as typed; empty when absent.
    virtual QString readPin(const QString &name) = 0;
    virtual void writePin(const QString &name, const QString &pin) = 0;
};
