#pragma once

#include "config/LineSettings.h"

#include <QString>
#include <optional>

class SettingsStore;

// What the telephony defaults dialog edits: the eight values that hold for the whole terminal
// and the sixteen per-line values, with the design values of the dialog as defaults. The dialog
// copies them into its controls and back; loading and storing follow the orders the dialog
// keeps for each mode and role.
struct TapiDefaultsValues {
    // "MF": opened from the main window, edits the all-lines template in "TAPI" and copies it
    // over every line. "CtF": opened from a line window, edits that line's key only.
    enum class Mode { AllLines, OneLine };
    static constexpr auto AllLinesText = "MF";
    static constexpr auto OneLineText = "CtF";
    // "CtF" selects one-line mode; any other text all-lines mode.
    static Mode modeFromText(const QString &text);

    static constexpr int MinLines = 0;
    static constexpr int MaxLines = 10;
    static constexpr int MinSilenceThreshold = 1;
    static constexpr int MaxSilenceThreshold = 400;

    int lines = 0;
    int maxMsgLength = 60;
    int silenceThreshold = 50;
    int trimSeconds = 2;
    int sampleRate = 8000;
    int bitRate = 16;
    int dialAttempts = 3;
    int retryWait = 60;
    LineSettings line;

    // "TAPI" in all-lines mode, "Tapi\LINE<n>" in one-line mode.
    static QString keyPath(Mode mode, int lineNumber);
    // "Telephony Defaults - For All Lines" or "Telephony Defaults - Line <n> Specific".
    static QString caption(Mode mode, int lineNumber);

    // Main terminal: `lines` is the main window's current count (not the stored one); the other
    // values come from the chosen key, in the dialog's order. A stored number that is not a
    // decimal integer stops the load at that value, leaving it and the later ones at their
    // design values; the conversion error's text is returned for the user.
    static TapiDefaultsValues loadMainTerminal(const SettingsStore &store, Mode mode,
                                               int lineNumber, int currentLineCount,
                                               std::optional<QString> *conversionError = nullptr);
    // Workstation: the dial prefix alone; everything else keeps its design value.
    static TapiDefaultsValues loadWorkstation(const SettingsStore &store, Mode mode,
                                              int lineNumber);

    // Main terminal, one-line mode: the sixteen per-line values into the line's key.
    // All-lines mode: Lines, the seven other terminal values and the sixteen into "TAPI", then
    // the sixteen into the key of every line from 1 to `lines`; one atomic update.
    void storeMainTerminal(const SettingsStore &store, Mode mode, int lineNumber) const;
    // Workstation: the dial prefix alone, into the chosen key.
    void storeWorkstation(const SettingsStore &store, Mode mode, int lineNumber) const;

    bool operator==(const TapiDefaultsValues &) const = default;
};
