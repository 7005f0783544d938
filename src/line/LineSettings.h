#pragma once

#include <QString>
#include <array>

// What a line reads from the settings store when it is created: its device name and the
// terminal's telephony values (key "TAPI") and its own values (key "Tapi\LINE<n>").
class LineSettingsReader {
public:
    virtual ~LineSettingsReader() = default;
    // keyPath is relative to "Software\Quillmere Solutions"; the default when absent.
    virtual QString readText(const QString &keyPath, const QString &name,
                             const QString &defaultText) = 0;
    // A PIN as typed (unsealed); empty when absent.
    virtual QString readPin(const QString &keyPath, const QString &name) = 0;
};

struct LineSettings {
    // Key "TAPI"
    QString device; // LineNDevice, main terminal only
    int dialAttempts = 3;
    int retryWait = 60;
    int maxMsgLength = 60;
    int silenceThreshold = 50;
    int trimSeconds = 2;
    int sampleRate = 8000;
    int bitRate = 16;
    QString faxPath;
    // Index d is option d (0 to 9).
    std::array<QString, 10> msgIn;
    std::array<QString, 10> mailBoxPin;
    QString mailBoxDeletePin;
    QString pageBoxDeletePin;
    std::array<QString, 10> optionMsg;

    // Key "Tapi\LINE<n>"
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
    int timeoutMinutes = 0;
    bool msgPaging = false;
    QString pageNumber;
    bool playPagingWave = false;

    LineSettings();

    // Reads the values in creation order: the device value (main terminal only), the telephony
    // numbers and the line's key, then the mailboxes, PINs and option texts. A number that is
    // not a decimal integer throws LineSettingsError with the conversion error's text; the
    // values read before it stay set.
    void load(LineSettingsReader &reader, int lineNumber, bool mainTerminal,
              const QString &baseDirectory);

    static QString lineKey(int lineNumber);
};

class LineSettingsError : public std::runtime_error {
public:
    explicit LineSettingsError(const QString &text)
        : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};
