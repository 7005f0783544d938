#include "config/ui/TPathForm.h"

#include "common/UserPrompts.h"
#include "config/DeskSettings.h"
#include "widgets/DialogButtons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

// Password echo hides only the display: text() still returns the PIN as typed, which done() relies
// on.
static QLineEdit *pinBox(const QString &name, const QString &pin, QWidget *parent) {
    auto *box = new QLineEdit(pin, parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    box->setFixedWidth(90);
    return box;
}

TPathForm::TPathForm(DeskSettings &settings, const QString &baseDirectory, UserPrompts &prompts,
                     QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_prompts(prompts) {
    setObjectName("PathForm");
    setWindowTitle("Incomming Messages - Path Settings");
    try {
        m_paths = MessagePaths::load(settings, baseDirectory);
    } catch (const std::exception &e) {
        m_loaded = false;
        m_prompts.error(QString::fromUtf8(e.what()));
    }

    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    // Its access key reaches the first PIN box; without a buddy the label would show the '&'.
    auto *pinTitle = new QLabel("Remote &Pin", this);
    grid->addWidget(pinTitle, 0, 2);
    for (int row = 0; row < MessagePaths::RowCount; ++row) {
        auto *label =
            new QLabel("Option #&" + QString::number(MessagePaths::optionOfRow(row)), this);
        auto *directory = new QLineEdit(m_paths.directories[row], this);
        directory->setObjectName(MessagePaths::directoryName(row));
        directory->setMinimumWidth(320);
        label->setBuddy(directory);
        m_directories[row] = directory;
        m_pins[row] = pinBox(MessagePaths::pinName(row), m_paths.pins[row], this);
        m_pins[row]->setAccessibleName(
            tr("Remote PIN of option #%1").arg(MessagePaths::optionOfRow(row)));
        if (row == 0)
            pinTitle->setBuddy(m_pins[row]);
        grid->addWidget(label, row + 1, 0);
        grid->addWidget(directory, row + 1, 1);
        grid->addWidget(m_pins[row], row + 1, 2);
    }
    const int next = MessagePaths::RowCount + 1;
    auto *deleteLabel = new QLabel("Remote &Delete PIN", this);
    m_deletePin = pinBox("MailBoxDeletePin", m_paths.deletePin, this);
    deleteLabel->setBuddy(m_deletePin);
    grid->addWidget(deleteLabel, next, 1, Qt::AlignRight);
    grid->addWidget(m_deletePin, next, 2);

    // Carried through unchanged: the dialog neither shows nor edits the paging list PIN.
    auto *pageLabel = new QLabel("Remote Delete Paging Message &Que PIN", this);
    m_pageBoxDeletePin = pinBox("PageBoxDeletePin", m_paths.pageBoxDeletePin, this);
    pageLabel->setBuddy(m_pageBoxDeletePin);
    for (QWidget *hidden :
         {static_cast<QWidget *>(pageLabel), static_cast<QWidget *>(m_pageBoxDeletePin)}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
    }
    grid->addWidget(pageLabel, next + 1, 1, Qt::AlignRight);
    grid->addWidget(m_pageBoxDeletePin, next + 1, 2);

    auto *help = DialogButtons::help(this, "BtnHelp");
    auto *close = DialogButtons::close(this, "BtnClose");
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(10); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void TPathForm::done(int result) {
    // Storing the blanks of a failed load would wipe every directory and PIN it could not read.
    if (!m_loaded) {
        QDialog::done(result);
        return;
    }
    const MessagePaths shown = m_paths;
    for (int row = 0; row < MessagePaths::RowCount; ++row) {
        m_paths.directories[row] = m_directories[row]->text();
        m_paths.pins[row] = m_pins[row]->text();
    }
    m_paths.deletePin = m_deletePin->text();
    // m_paths.pageBoxDeletePin stays as loaded.
    // Closed with nothing changed: nothing to store, nothing to restart for.
    if (m_paths == shown) {
        QDialog::done(result);
        return;
    }
    // A weak PIN is stored as typed; the warning says what a caller could guess.
    if (const QStringList weak = m_paths.weakPinWarnings(); !weak.isEmpty())
        m_prompts.information(QStringLiteral("Some PINs are easy to guess:\n") + weak.join(u'\n'));
    try {
        m_paths.store(m_settings);
        m_prompts.information("Changes will take place when you re-start the program");
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromUtf8(e.what()));
    }
    QDialog::done(result);
}
