#include "browsers/ui/TMessageIn.h"

#include "browsers/ui/TRenameMsgIn.h"
#include "common/UserPrompts.h"
#include "widgets/DialogButtons.h"
#include "widgets/WavePlayerBar.h"

#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

// With auto-default off, Enter in the file list is not taken as a click on one of these buttons.
static QPushButton *button(QWidget *parent, const QString &name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

TMessageIn::TMessageIn(DeskSettings &settings, const QString &baseDirectory, bool isMainTerminal,
                       RecMsgCounter &counter, UserPrompts &prompts, WavePlayer &player,
                       QWidget *parent)
    : QDialog(parent)
    , m_messages(settings, baseDirectory, isMainTerminal, counter, prompts, player) {
    setObjectName("MessageIn");
    setWindowTitle("Incomming Messages");

    m_dirModel = new QFileSystemModel(this);
    m_dirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_dirModel->setRootPath("/");
    m_dirTree = new QTreeView(this);
    m_dirTree->setObjectName("DirectoryListBox");
    m_dirTree->setAccessibleName(tr("Folders"));
    m_dirTree->setModel(m_dirModel);
    for (int column = 1; column < m_dirModel->columnCount(); ++column)
        m_dirTree->hideColumn(column);
    m_dirTree->header()->hide();
    m_dirTree->setMinimumWidth(220);
    // The model fills in the background; follow the current directory once its parents exist.
    connect(m_dirModel, &QFileSystemModel::directoryLoaded, this, &TMessageIn::showDirectory);
    connect(m_dirTree, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        m_messages.setDirectory(m_dirModel->filePath(index));
    });
    m_dirLabel = new QLabel(this);
    m_dirLabel->setObjectName("LDirectory");

    m_files = new QListWidget(this);
    m_files->setObjectName("FileListBox");
    m_files->setAccessibleName(tr("Messages"));
    m_files->setMinimumWidth(260);
    connect(m_files, &QListWidget::itemClicked, this, &TMessageIn::onFileActivated);
    connect(m_files, &QListWidget::itemActivated, this, &TMessageIn::onFileActivated);

    auto *selectedLabel = new QLabel("Selected Message:", this);
    selectedLabel->setObjectName("Label1");
    m_fileName = new QLabel(this);
    m_fileName->setObjectName("LFileName");

    auto *deleteOne = button(this, "SpeedButton1", "D&elete    ");
    auto *deleteAll = button(this, "BtnDeleteAll", "Delete &All");
    auto *rename = button(this, "BtnFileRename", "&Rename");
    m_resetButton = button(this, "BtnResetCtr", "Reset &Msg No.");
    m_resetButton->setToolTip("Reset Message Number to Zero");
    m_resetButton->setEnabled(isMainTerminal);
    connect(deleteOne, &QPushButton::clicked, &m_messages, &IncomingMessages::deleteSelected);
    connect(deleteAll, &QPushButton::clicked, &m_messages, &IncomingMessages::deleteAll);
    connect(rename, &QPushButton::clicked, this, [this] {
        m_messages.renameSelected([this](const QString &description, const QString &initial) {
            return TRenameMsgIn::ask(this, description, initial);
        });
        if (!m_messages.renameProblem().isEmpty())
            m_status->setText(m_messages.renameProblem());
    });
    connect(m_resetButton, &QPushButton::clicked, &m_messages,
            &IncomingMessages::resetMessageNumber);

    m_status = new QLabel(m_messages.panel().status(), this);
    m_status->setObjectName("Label2");
    m_status->setStyleSheet("color: red;");
    connect(&m_messages.panel(), &PlayerPanel::statusChanged, m_status, &QLabel::setText);

    auto *help = DialogButtons::help(this, "BitBtn1");
    auto *close = DialogButtons::close(this, "BitBtn2");
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(10); });

    auto *lists = new QGridLayout;
    lists->addWidget(m_dirLabel, 0, 0, 1, 2);
    lists->addWidget(m_dirTree, 1, 0);
    lists->addWidget(m_files, 1, 1);
    auto *selected = new QHBoxLayout;
    selected->addWidget(selectedLabel);
    selected->addWidget(m_fileName, 1);
    auto *commands = new QHBoxLayout;
    for (QPushButton *b : {deleteOne, deleteAll, rename, m_resetButton})
        commands->addWidget(b);
    commands->addStretch();
    auto *playerRow = new QHBoxLayout;
    playerRow->addWidget(new WavePlayerBar(m_messages.panel(), this));
    playerRow->addWidget(m_status, 1);
    playerRow->addWidget(help);
    playerRow->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(selected);
    layout->addLayout(commands);
    layout->addLayout(playerRow);
    resize(640, 460);

    connect(&m_messages, &IncomingMessages::filesChanged, this, &TMessageIn::showFiles);
    connect(&m_messages, &IncomingMessages::selectionChanged, this, &TMessageIn::showSelection);
    showFiles();
    showSelection();
}

// Runs both when the file list changes and when the model has loaded a directory. For a deep path
// the tree may not be able to show the folder until its parents are loaded, so later calls try
// again.
void TMessageIn::showDirectory() {
    const QString directory = m_messages.directory();
    m_dirLabel->setText(directory);
    const QModelIndex index = m_dirModel->index(directory);
    // Once the tree stands on the right folder, further loads leave it alone; otherwise each one
    // would scroll the view back while the user is browsing.
    if (index.isValid() && m_dirTree->currentIndex() != index) {
        m_dirTree->setCurrentIndex(index);
        m_dirTree->scrollTo(index);
    }
}

// The list is rebuilt from scratch, which also drops its highlight; the directory label and tree
// are brought up to date first.
void TMessageIn::showFiles() {
    showDirectory();
    m_files->clear();
    m_files->addItems(m_messages.files());
}

// The highlight is only ever removed here, when no file is selected. Setting it is left to the
// user's click in the list.
void TMessageIn::showSelection() {
    m_fileName->setText(m_messages.selectedText());
    if (m_messages.selectedFile().isEmpty())
        m_files->clearSelection();
}

// The item's text is the key passed on, so the list must show the names exactly as files() gives
// them.
void TMessageIn::onFileActivated(QListWidgetItem *item) {
    if (item)
        m_messages.select(item->text());
}

// Each way of ending the dialog passes through here, so the messages object is closed before the
// window goes.
void TMessageIn::done(int result) {
    m_messages.close();
    QDialog::done(result);
}
