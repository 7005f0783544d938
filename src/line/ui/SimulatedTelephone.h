#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class SimulatedCaller;
class UserPrompts;

// "Simulated Telephone": the far end of a line that uses the simulated device. A person rings
// the line with a caller ID and name, presses keys (buttons or typed 0-9 * #), speaks a wave
// file or a test tone into the line's recording (held until the line records), sends a fax tone,
// hangs up, answers the line's own calls, and sees what the line does.
class SimulatedTelephone final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedTelephone)
public:
    SimulatedTelephone(SimulatedCaller &caller, UserPrompts &prompts, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    static constexpr int ToneMs = 3000;
    void ring();
    void pressKey(QChar key);
    void speak();
    void sendFax(const QStringList &pages);
    void sendFaxDocument();
    void refresh();
    void addToLog(const QString &text);

    SimulatedCaller &m_caller;
    UserPrompts &m_prompts;
    QLabel *m_lineState;
    QLabel *m_telephoneState;
    QLabel *m_speaking;
    QLineEdit *m_callerId;
    QLineEdit *m_callerName;
    QPushButton *m_ring;
    QPushButton *m_hangUp;
    QPushButton *m_answer;
    QPushButton *m_speak;
    QPushButton *m_tone;
    QPushButton *m_silence;
    QPushButton *m_faxTone;
    QPushButton *m_faxDocument;
    QWidget *m_keypad;
    QButtonGroup *m_outcomes;
    QListWidget *m_log;
};
