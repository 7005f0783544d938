#pragma once

#include "audio/PlayerPanel.h"
#include "config/OutgoingMessages.h"

#include <QDialog>
#include <array>

class DeskSettings;
class UserPrompts;
class WavePlayer;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;

// The outgoing messages dialog: listen to each prompt the lines play and, on the main terminal,
// edit the option status texts. Closing stops the player and, on the main terminal, stores the
// texts.
class TMessageOut final : public QDialog {
    Q_OBJECT
public:
    TMessageOut(DeskSettings &settings, const QString &baseDirectory, bool isMainTerminal,
                UserPrompts &prompts, WavePlayer &player, QWidget *parent = nullptr);

    void choosePrompt(int choice);
    PlayerPanel &panel() { return m_panel; }
    void done(int result) override;

signals:
    void helpRequested(int topic);

private:
    DeskSettings &m_settings;
    UserPrompts &m_prompts;
    OutgoingMessages m_messages;
    // False when the option texts could not be read: the boxes then show the defaults.
    bool m_loaded = true;
    PlayerPanel m_panel;
    QButtonGroup *m_choices = nullptr;
    QGroupBox *m_optionGroup = nullptr;
    std::array<QLineEdit *, OutgoingMessages::OptionCount> m_optionBoxes{};
    QLabel *m_selected = nullptr;
    QLabel *m_status = nullptr;
};
