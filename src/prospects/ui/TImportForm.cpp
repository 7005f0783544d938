#include "prospects/ui/TImportForm.h"

#include "prospects/CsvHeader.h"

#include "common/UserPrompts.h"
#include "widgets/DialogButtons.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

TImportForm::TImportForm(Table &company, UserPrompts &prompts, QWidget *parent,
                         const QString &codePage)
    : QDialog(parent)
    , m_import(company, prompts, codePage)
    , m_prompts(prompts) {
    setWindowTitle(QStringLiteral("Import Data"));
    auto *top = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout();
    auto *select = new QPushButton(QStringLiteral("&Select Import File"), this);
    m_importButton = new QPushButton(QStringLiteral("I&mport"), this);
    auto *close = DialogButtons::close(this, "BtnClose", DialogButtons::Ending::Reject);
    auto *help = DialogButtons::help(this, "BtnHelp");
    buttons->addWidget(select);
    buttons->addWidget(m_importButton);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(help);
    top->addLayout(buttons);

    auto *body = new QHBoxLayout();
    auto *frame = new QGroupBox(this);
    auto *grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("Fill Table Field"), frame), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("With Import Field No."), frame), 0, 1);
    for (int i = 0; i < CsvImportMapping::Count; ++i) {
        auto *box = new QSpinBox(frame);
        // No limits of their own: any whole number; 0 or less leaves the field alone.
        box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        box->setValue(0);
        auto *label = new QLabel(QString::fromLatin1(CsvImportMapping::labels()[size_t(i)]), frame);
        label->setBuddy(box);
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(box, i + 1, 1);
        m_boxes[size_t(i)] = box;
    }
    m_boxes[0]->setToolTip(QStringLiteral("Select field number from Import field list"));
    body->addWidget(frame);
    auto *listSide = new QVBoxLayout();
    listSide->addWidget(new QLabel(QStringLiteral("Import Field No. List"), this));
    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("Import Field No. List"));
    listSide->addWidget(m_list, 1);
    m_encoding = new QLabel(this);
    m_encoding->setObjectName(QStringLiteral("LblEncoding"));
    listSide->addWidget(m_encoding);
    m_header = new QCheckBox(QStringLiteral("First line &holds the column names"), this);
    m_header->setObjectName(QStringLiteral("CbHeader"));
    m_header->setToolTip(QStringLiteral("The first line is not imported"));
    listSide->addWidget(m_header);
    body->addLayout(listSide, 1);
    top->addLayout(body, 1);

    auto *progressRow = new QHBoxLayout();
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_lineCount = new QLabel(this);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel import"), this);
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_lineCount);
    progressRow->addWidget(m_cancelButton);
    top->addLayout(progressRow);
    m_progress->hide();
    m_lineCount->hide();
    m_cancelButton->hide();

    connect(select, &QPushButton::clicked, this, &TImportForm::selectImportFile);
    connect(m_importButton, &QPushButton::clicked, this, &TImportForm::runImport);
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(4); });
    connect(m_cancelButton, &QPushButton::clicked, this, &TImportForm::cancelImport);
    resize(542, 370);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

CsvImportMapping TImportForm::mapping() const {
    CsvImportMapping m;
    for (int i = 0; i < CsvImportMapping::Count; ++i)
        m.numbers[size_t(i)] = m_boxes[size_t(i)]->value();
    m.firstLineIsHeader = m_header->isChecked();
    return m;
}

void TImportForm::selectImportFile() {
    const QString name = m_prompts.openFileName(QStringLiteral("Select Import File"), QString(),
                                                QStringLiteral("csv (*.csv)"));
    if (!name.isEmpty()) {
        m_fileName = name;
        QString line;
        if (m_import.readFirstLine(name, line)) {
            m_firstLine = line;
            m_encoding->setText(QStringLiteral("Encoding: ") + m_import.encoding().name());
            // Column names fill the boxes they name; boxes already set stay as they are.
            const CsvLine first(line);
            const bool header = CsvHeader::looksLikeHeader(first);
            m_header->setChecked(header);
            if (header) {
                const CsvImportMapping named = CsvHeader::mappingFrom(first);
                for (int i = 0; i < CsvImportMapping::Count; ++i)
                    if (m_boxes[size_t(i)]->value() <= 0)
                        m_boxes[size_t(i)]->setValue(named.numbers[size_t(i)]);
            }
        }
    }
    m_list->clear();
    m_list->addItems(CsvLine(m_firstLine).numberedFields());
}

// Called by the import for its steps; returning false asks it to stop. The widgets are touched
// only when the settled count changes or the last step is reached, but the cancel flag is answered
// on every call.
bool TImportForm::progress(const CsvImport::Step &step) {
    // Shown once the import has run a while, and only the lines whose records are on disk.
    if (step.settled != m_shownLines || step.done >= step.total) {
        // Below 100 lines the bar, count and cancel button stay hidden, so a short import does not
        // make them flash up.
        if (step.lines >= 100 && m_progress->isHidden()) {
            m_progress->show();
            m_lineCount->show();
            m_cancelButton->show();
        }
        m_shownLines = step.settled;
        // Multiplying first keeps the fraction that integer division would lose: 250 of 2000 gives
        // 250000 / 2000 = 125, or 12.5 percent. A total of 0 shows a full bar and avoids dividing
        // by zero.
        m_progress->setValue(step.total > 0 ? int(step.done * 1000 / step.total) : 1000);
        m_lineCount->setText(QStringLiteral("%1 lines").arg(step.settled));
    }
    return !m_cancelled;
}

CsvImport::Result TImportForm::runImport() {
    // A call during a running import returns an empty result and leaves that import's state
    // untouched.
    if (m_running)
        return {};
    m_running = true;
    m_cancelled = false;
    // No real count is -1, so the first step counts as a change even when nothing has been settled
    // yet.
    m_shownLines = -1;
    m_importButton->setEnabled(false);
    // mapping() is read once here, so changing the boxes during the import has no effect on it.
    const CsvImport::Result r = m_import.importFile(
        m_fileName, mapping(), [this](const CsvImport::Step &step) { return progress(step); });
    // The file may have changed since it was chosen; the label says how it was read.
    if (r.lines > 0)
        m_encoding->setText(QStringLiteral("Encoding: ") + m_import.encoding().name());
    // The line count is not hidden with the bar, so once shown, its last number stays readable
    // after the import.
    m_progress->hide();
    m_cancelButton->hide();
    m_importButton->setEnabled(true);
    m_running = false;
    return r;
}
