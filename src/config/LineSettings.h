#pragma once

#include "config/SettingsStore.h"

#include <QString>

// The sixteen per-line values. Each line reads only its own key "Tapi\LINE<n>"; a line whose key
// is absent runs with these defaults, never with the all-lines template kept in "TAPI".
struct LineSettings {
    int ring = 2;
    bool autoAnswer = false;
    QString dialPrefix;
    bool autoCID = false;
    bool cidFix = false;
    bool usePin = false;
    bool excludeCanvassCalls = false;
    bool configModem = false;
    bool acceptMsg = true;
    bool acceptCallOutofHrs = true;
    bool acceptMsgBeforeMusic = false;
    bool acceptFaxes = false;
    int timeOut = 0;
    bool msgPaging = false;
    QString pageNumber;
    bool playPagingWave = false;

    // The values of line n (counting from 1). Numbers convert strictly: SettingsConversionError.
    static LineSettings load(const SettingsView &view, int lineNumber);
    static LineSettings load(const SettingsStore &store, int lineNumber);
    // The all-lines template in "TAPI" (telephony defaults dialog, all-lines mode).
    static LineSettings loadTemplate(const SettingsStore &store);

    // All sixteen into the key at keyPath under "Software\Quillmere Solutions".
    void addTo(SettingsChanges &changes, const QString &keyPath) const;
    // The template and a copy over every line key from 1 to lineCount; keys of higher line
    // numbers are left as they are.
    void addAllLines(SettingsChanges &changes, int lineCount) const;

    // One-line mode on the main terminal.
    void store(const SettingsStore &store, int lineNumber) const;
    // All-lines mode, one atomic update.
    void storeAllLines(const SettingsStore &store, int lineCount) const;
    // One-line mode on a workstation writes the dial prefix alone.
    static void storeDialPrefix(const SettingsStore &store, int lineNumber,
                                const QString &dialPrefix);

    bool operator==(const LineSettings &) const = default;

private:
    static LineSettings loadFrom(const SettingsView &view, const QString &keyPath);
};
