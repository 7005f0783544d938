#pragma once

#include "config/SettingsStore.h"

#include <QString>
#include <array>

// The terminal's values in "Software\Quillmere Solutions\TAPI" (one set for the whole terminal),
// with the defaults that make a fresh store a working main terminal with no lines. Arrays of
// options are indexed by the keypad digit (0 to 9); lineDevices[n - 1] belongs to line n.
struct TerminalSettings {
    static constexpr int MaxLines = 10;

    bool server = true;
    int lines = 0;
    int recMsgNo = 0;
    bool bringWindowToFront = true;
    bool dockWindows = true;
    std::array<QString, MaxLines> lineDevices;
    int dialAttempts = 3;
    int retryWait = 60;
    int maxMsgLength = 60;
    int silenceThreshold = 50;
    int trimSeconds = 2;
    int sampleRate = 8000;
    int bitRate = 16;
    QString faxPath;
    // The caller lookup: InternationalLookup matches the number in its international form;
    // any other value is the lookup by the number's digits alone, as profiles made before it
    // have it.
    static constexpr int DigitsLookup = 4;
    static constexpr int InternationalLookup = 8;
    int callerIdAlgorithm = DigitsLookup;
    std::array<QString, 10> msgIn;
    std::array<QString, 10> mailBoxPins;
    QString mailBoxDeletePin;
    QString pageBoxDeletePin;
    std::array<QString, 10> optionMsgs;

    // baseDirectory: the path of the alias "Parlumen", resolved by the caller.
    static TerminalSettings defaults(const QString &baseDirectory);
    // Every value, in the order of the table; a number that is not a decimal integer stops the
    // load with SettingsConversionError.
    static TerminalSettings load(const SettingsStore &store, const QString &baseDirectory);

    // The groups that the readers take, each from one opening of the store on
    // TopKey::SoftwareQuillmere.
    // Server, Lines (read on the main terminal only; a workstation takes 0), RecMsgNo,
    // BringWindowToFront, DockWindows: the main window at start-up.
    void loadStartup(const SettingsView &view);
    void loadLineDevices(const SettingsView &view);
    // DialAttempts ... BitRate.
    void loadDialAndRecording(const SettingsView &view);
    // CIDAlgorithm; a value that is no number is the digits lookup.
    void loadCallerLookup(const SettingsView &view);
    void loadFaxPath(const SettingsView &view, const QString &baseDirectory);
    // MsgIn1..0 and the twelve PINs (needs a store with a PinSealer when PINs are sealed).
    void loadMailboxes(const SettingsView &view, const QString &baseDirectory);
    void loadOptionMessages(const SettingsView &view);

    // What each writer stores. Lines and DialAttempts ... BitRate (telephony defaults,
    // all-lines mode).
    void addTelephonyDefaults(SettingsChanges &changes) const;
    // MsgIn1..0 and the twelve PINs, sealed (message paths dialog).
    void addMailboxes(SettingsChanges &changes) const;
    void addOptionMessages(SettingsChanges &changes) const;

    // Single values written by menu commands and the main window.
    static void writeServer(const SettingsStore &store, bool server);
    static void writeRecMsgNo(const SettingsStore &store, int recMsgNo);
    static void writeBringWindowToFront(const SettingsStore &store, bool set);
    static void writeDockWindows(const SettingsStore &store, bool set);
    static void writeLineDevice(const SettingsStore &store, int lineNumber, const QString &device);
    static void writeFaxPath(const SettingsStore &store, const QString &faxPath);
    // The number of lines alone (the telephony defaults dialog shows it).
    static int readLines(const SettingsStore &store);
    // "SharedGroup": the profile's files are shared with the office's group (FileModes); false
    // when it cannot be read, so the data stays private.
    static bool readSharedGroup(const SettingsStore &store);
};
