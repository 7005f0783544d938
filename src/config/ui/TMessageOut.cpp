#include "config/ui/TMessageOut.h"

#include "common/UserPrompts.h"
#include "config/DeskSettings.h"
#include "widgets/DialogButtons.h"
#include "widgets/WavePlayerBar.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

TMessageOut::TMessageOut(DeskSettings &settings, const QString &baseDirectory, bool isMainTerminal,
                         UserPrompts &prompts, WavePlayer &player, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_prompts(prompts)
    , m_messages(baseDirectory, isMainTerminal)
    , m_panel(player, prompts, "Status :") {
    setObjectName("MessageOut");
    setWindowTitle("Out Going Messages");
    try {
        // An exception is reported and not passed on, so the dialog still opens and its messages
        // can be chosen after a failed load.
        m_messages.load(settings);
    } catch (const std::exception &e) {
        m_loaded = false;
        m_prompts.error(QString::fromUtf8(e.what()));
    }

    auto *promptGroup = new QGroupBox("Out Going &Messages", this);
    promptGroup->setObjectName("RGMessages");
    auto *promptGrid = new QGridLayout(promptGroup);
    m_choices = new QButtonGroup(this);
    // Rounded up so that an odd count puts the extra button in the first column. With 7 prompts a
    // column has 4 rows, and index 5 goes to row 1 of the second column.
    const int perColumn = (OutgoingMessages::PromptCount + 1) / 2;
    for (int i = 0; i < OutgoingMessages::PromptCount; ++i) {
        auto *choice =
            new QRadioButton(QString::fromLatin1(OutgoingMessages::prompts()[i].caption), this);
        choice->setObjectName("Prompt" + QString::number(i));
        // The button's id is the prompt's index, which idClicked hands to choosePrompt.
        m_choices->addButton(choice, i);
        promptGrid->addWidget(choice, i % perColumn, i / perColumn);
    }
    connect(m_choices, &QButtonGroup::idClicked, this, &TMessageOut::choosePrompt);

    m_optionGroup = new QGroupBox("Option Number Status Screen Messages:", this);
    m_optionGroup->setObjectName("GBOptionMessages");
    auto *form = new QFormLayout(m_optionGroup);
    for (int row = 0; row < OutgoingMessages::OptionCount; ++row) {
        auto *box = new QLineEdit(m_messages.optionTexts[row], this);
        box->setObjectName(OutgoingMessages::optionTextName(row));
        box->setMinimumWidth(260);
        m_optionBoxes[row] = box;
        // The last row is option 0 and the others count from 1, as on a keypad: with ten rows, row
        // 0 is option 1 and row 9 is option 0. The ampersand makes the digit the shortcut to its
        // box.
        const int option = row == OutgoingMessages::OptionCount - 1 ? 0 : row + 1;
        form->addRow("Option #&" + QString::number(option), box);
    }
    // A workstation shows the design texts and neither reads nor writes them.
    m_optionGroup->setEnabled(m_messages.isMainTerminal());

    m_selected = new QLabel(this);
    m_selected->setObjectName("LSelected");
    m_selected->setText("Selected Message : ");
    m_status = new QLabel(m_panel.status(), this);
    m_status->setObjectName("LStatus");
    connect(&m_panel, &PlayerPanel::statusChanged, m_status, &QLabel::setText);

    auto *help = DialogButtons::help(this, "BtnHelp");
    auto *close = DialogButtons::close(this, "BtnClose");
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(11); });

    auto *panelRow = new QHBoxLayout;
    panelRow->addWidget(m_selected, 1);
    panelRow->addWidget(new WavePlayerBar(m_panel, this));
    panelRow->addWidget(m_status, 1);
    panelRow->addWidget(help);
    panelRow->addWidget(close);

    auto *top = new QHBoxLayout;
    top->addWidget(promptGroup, 3);
    top->addWidget(m_optionGroup, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(panelRow);
}

void TMessageOut::choosePrompt(int choice) {
    // Keeps the index within prompts(), which is read below; a button group also uses -1 as the id
    // for no button.
    if (choice < 0 || choice >= OutgoingMessages::PromptCount)
        return;
    // Brings the buttons into step when the call does not come from a click. setChecked does not
    // emit idClicked, so this cannot call choosePrompt again.
    if (auto *button = m_choices->button(choice); button && !button->isChecked())
        button->setChecked(true);
    m_selected->setText("Selected Message : " +
                        QString::fromLatin1(OutgoingMessages::prompts()[choice].caption));
    m_panel.openFile(m_messages.promptPath(choice));
}

void TMessageOut::done(int result) {
    m_panel.close();
    // After a failed load the boxes hold defaults; storing them would replace the real texts.
    if (m_messages.isMainTerminal() && m_loaded) {
        const auto shown = m_messages.optionTexts;
        for (int row = 0; row < OutgoingMessages::OptionCount; ++row)
            m_messages.optionTexts[row] = m_optionBoxes[row]->text();
        // Closed with nothing changed: nothing to store, nothing to restart for.
        if (m_messages.optionTexts == shown) {
            QDialog::done(result);
            return;
        }
        try {
            m_messages.store(m_settings);
            m_prompts.information(
                "Option Status Message Changes will take place when you re-start the program");
        } catch (const std::exception &e) {
            m_prompts.error(QString::fromUtf8(e.what()));
        }
    }
    QDialog::done(result);
}
