#pragma once

#include "audio/PlayerPanel.h"
#include "preview/CallPreview.h"

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class UserPrompts;
class WavePlayer;

// "What does a caller hear?": the date and time a call rings, its caller ID, the line and a
// key the caller presses; "Listen" runs the call and lists what the caller hears and what the
// attendant decides, each prompt playable.
class CallPreviewWindow final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallPreviewWindow)
public:
    CallPreviewWindow(CallPreview::Profile profile, int lineCount, const QDateTime &now,
                      UserPrompts &prompts, WavePlayer &player, QWidget *parent = nullptr);

    QDateTimeEdit *ringsAt() const { return m_at; }
    QLineEdit *callerId() const { return m_callerId; }
    QSpinBox *line() const { return m_line; }
    QComboBox *key() const { return m_key; }
    QPushButton *listenButton() const { return m_listen; }
    QLabel *summary() const { return m_summary; }
    QTreeWidget *steps() const { return m_steps; }
    PlayerPanel &panel() { return m_panel; }
    const CallPreview::Result &result() const { return m_result; }

    // Runs the call as the boxes say and lists its steps.
    void listen();

protected:
    void done(int result) override;

private:
    void showResult();
    void choose();

    CallPreview::Profile m_profile;
    PlayerPanel m_panel;
    CallPreview::Result m_result;
    QDateTime m_ranAt;
    QDateTimeEdit *m_at;
    QLineEdit *m_callerId;
    QSpinBox *m_line;
    QComboBox *m_key;
    QPushButton *m_listen;
    QLabel *m_summary;
    QTreeWidget *m_steps;
    QLabel *m_selected;
    QLabel *m_status;
};
