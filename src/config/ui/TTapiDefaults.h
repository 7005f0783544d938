#pragma once

#include "config/TapiDefaultsValues.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class SettingsStore;
class UserPrompts;

// "Telephony Defaults": the telephony settings for all lines ("MF", from the main window) or for
// one line ("CtF", from a line window). Loads when shown, stores when closed however it is
// closed; there is no cancel. On a workstation only the dialling prefix can be changed.
class TTapiDefaults final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTapiDefaults)
public:
    static constexpr int HelpTopic = 5;

    struct Context {
        const SettingsStore &settings;
        UserPrompts &prompts;
        bool isMainTerminal = true;
        // The main window's current number of lines, shown in "&Lines in Use".
        int lineCount = 0;
        // Given the newly stored number of lines when the all-lines dialog closes.
        std::function<void(int)> lineCountChanged;
        // Opens a help topic by number.
        std::function<void(int)> showHelpTopic;
    };

    explicit TTapiDefaults(Context context, QWidget *parent = nullptr);

    // Set by the opener before the dialog is shown.
    void setMode(const QString &modeText) { m_modeText = modeText; }
    void setLineNumber(const QString &lineNumberText) { m_lineNumberText = lineNumberText; }
    QString mode() const { return m_modeText; }

    // What the controls hold now; the line window takes these after the dialog has closed.
    TapiDefaultsValues values() const;

    // Loads the controls from the store (the dialog does this when it is first shown).
    void FormShow();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void putValues(const TapiDefaultsValues &values);
    void disableForWorkstation();
    void CbAcceptMsgClick(bool checked);
    void store();
    TapiDefaultsValues::Mode modeValue() const;
    int lineNumberValue() const;

    QLabel *labelOf(QWidget *control) const { return m_labels.value(control); }

    Context m_context;
    QHash<QWidget *, QLabel *> m_labels;
    QString m_modeText = QString::fromLatin1(TapiDefaultsValues::AllLinesText);
    QString m_lineNumberText;
    bool m_loaded = false;
    bool m_stored = false;
    // What the controls held once loaded; a close with nothing changed stores nothing, so an
    // unchanged template never overwrites lines that were set one by one. Empty after a failed
    // load, whose close stores what the controls hold.
    std::optional<TapiDefaultsValues> m_shownValues;

public:
    // The controls, named as the store's values they carry.
    QSpinBox *Lines;
    QCheckBox *CBAutoAnswer;
    QSpinBox *Ring;
    QSpinBox *TimeOut;
    QCheckBox *CbAcceptFaxes;
    QSpinBox *DialAttempts;
    QSpinBox *RetryWait;
    QCheckBox *CBCIDFix;
    QCheckBox *CBAutoCID;
    QLineEdit *DialPrefix;
    QCheckBox *CbPin;
    QCheckBox *CbCanvass;
    QCheckBox *cbConfigModem;
    QCheckBox *CBAcceptMsgOutOfHours;
    QCheckBox *CbAcceptMsg;
    QGroupBox *RGAcceptMsgBeforeMusic;
    QRadioButton *RGAcceptMsgBeforeMusicNo;
    QRadioButton *RGAcceptMsgBeforeMusicYes;
    QCheckBox *cbMsgPaging;
    QLabel *LblPageNumber;
    QLineEdit *EditPageNumber;
    QCheckBox *cbPlayPagingWave;
    QSpinBox *MaxMsgLength;
    QSpinBox *SilenceThreshold;
    QSpinBox *TrimSeconds;
    QSpinBox *SampleRate;
    QSpinBox *BitRate;
    QPushButton *BtnClose;
    QPushButton *BtnHelp;
};
