/*
 * Builds the dialog that rehearses a telephone call and shows, step by step, what the caller would
 * hear. The Listen button passes the chosen time, caller ID, line and key to CallPreview::run,
 * which returns the finished call at once. The result is then turned into a summary sentence and a
 * table with one row per step. Selecting a prompt's row opens its wave file in the player panel,
 * and activating the row plays it. The panel is closed before each new run and when the dialog
 * ends.
 */
#include "preview/ui/CallPreviewWindow.h"

#include "line/LineTypes.h"
#include "widgets/DialogButtons.h"
#include "widgets/WavePlayerBar.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels set in the constructor; the values are used directly as
// column numbers.
enum Column { At, Hears, Shows, Length };

// Rounds to the nearest whole second, halves upwards: 1499 ms gives "1 s", 1500 ms gives "2 s" and
// 400 ms gives "0 s".
QString seconds(qint64 ms) {
    return QStringLiteral("%1 s").arg((ms + 500) / 1000);
}

} // namespace

// The profile holds a reference and plain pointers, so the settings, calendar and prospects behind
// it must outlive the window, as must the player and the prompts.
CallPreviewWindow::CallPreviewWindow(CallPreview::Profile profile, int lineCount,
                                     const QDateTime &now, UserPrompts &prompts, WavePlayer &player,
                                     QWidget *parent)
    : QDialog(parent)
    , m_profile(std::move(profile))
    , m_panel(player, prompts, "Status :") {
    setObjectName("CallPreview");
    setWindowTitle("What Does a Caller Hear?");

    m_at = new QDateTimeEdit(now, this);
    m_at->setObjectName("EdRingsAt");
    m_at->setCalendarPopup(true);
    m_at->setDisplayFormat("ddd dd MMM yyyy  hh:mm:ss");
    m_callerId = new QLineEdit(this);
    m_callerId->setObjectName("EdCallerId");
    m_callerId->setPlaceholderText("no caller ID");
    m_line = new QSpinBox(this);
    m_line->setObjectName("SpLine");
    m_line->setRange(1, qMax(1, lineCount));
    m_key = new QComboBox(this);
    m_key->setObjectName("CbKey");
    // Empty data stands for no key; listen() turns it into the null QChar that CallPreview::run
    // takes as "press nothing".
    m_key->addItem("nothing", QString());
    for (int digit = 0; digit <= 9; ++digit)
        m_key->addItem(QString::number(digit), QString::number(digit));
    m_listen = new QPushButton("&Listen", this);
    m_listen->setObjectName("BtnListen");
    m_listen->setDefault(true);
    connect(m_listen, &QPushButton::clicked, this, &CallPreviewWindow::listen);

    auto *form = new QFormLayout;
    form->addRow("The call &rings at:", m_at);
    form->addRow("Caller &ID:", m_callerId);
    form->addRow("On &line:", m_line);
    form->addRow("After the first prompt the caller &presses:", m_key);

    m_summary = new QLabel("Choose when the call rings, then Listen.", this);
    m_summary->setObjectName("LSummary");
    m_summary->setWordWrap(true);

    m_steps = new QTreeWidget(this);
    m_steps->setObjectName("TvSteps");
    m_steps->setRootIsDecorated(false);
    m_steps->setUniformRowHeights(true);
    m_steps->setHeaderLabels({"Time", "The caller hears", "The line shows", "Length"});
    m_steps->header()->setStretchLastSection(false);
    m_steps->header()->setSectionResizeMode(Hears, QHeaderView::Stretch);
    m_steps->header()->setSectionResizeMode(Shows, QHeaderView::Stretch);
    m_steps->setMinimumSize(620, 300);
    connect(m_steps, &QTreeWidget::currentItemChanged, this, &CallPreviewWindow::choose);
    // Selecting the row has already opened its file through choose(), so activating it only has to
    // start the panel.
    connect(m_steps, &QTreeWidget::itemActivated, this, [this] {
        if (m_panel.player().isOpen())
            m_panel.play();
    });

    m_selected = new QLabel("Selected Message : ", this);
    m_selected->setObjectName("LSelected");
    // Reserves room for a file name, so that choosing a prompt does not shift the player's
    // buttons.
    m_selected->setMinimumWidth(
        m_selected->fontMetrics().horizontalAdvance("Selected Message : NoSelect.wav  "));
    m_status = new QLabel(m_panel.status(), this);
    m_status->setObjectName("LStatus");
    connect(&m_panel, &PlayerPanel::statusChanged, m_status, &QLabel::setText);
    auto *close = DialogButtons::close(this, "BtnClose");

    auto *top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(m_listen, 0, Qt::AlignBottom);
    auto *panelRow = new QHBoxLayout;
    panelRow->addWidget(m_selected, 1);
    panelRow->addWidget(new WavePlayerBar(m_panel, this));
    panelRow->addWidget(m_status, 1);
    panelRow->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_summary);
    layout->addWidget(m_steps, 1);
    layout->addLayout(panelRow);
}

void CallPreviewWindow::listen() {
    m_panel.close();
    m_selected->setText("Selected Message : ");
    // The call runs inside this handler; a second Listen must wait for it.
    m_listen->setEnabled(false);
    const QString key = m_key->currentData().toString();
    // Kept because the steps carry only offsets from the first ring; showResult() adds them to
    // this time.
    m_ranAt = m_at->dateTime();
    // The values are matched by position to the members of CallPreview::Call: at, callerId, line,
    // key.
    m_result = CallPreview::run(m_profile, {m_ranAt, m_callerId->text().trimmed(), m_line->value(),
                                            key.isEmpty() ? QChar() : key[0]});
    m_listen->setEnabled(true);
    showResult();
}

// An answered call can leave officeOpen empty, which equals neither true nor false, so the summary
// then says nothing about office hours.
void CallPreviewWindow::showResult() {
    QStringList summary;
    if (!m_result.answered)
        summary << "The line does not answer.";
    else if (m_result.officeOpen == true)
        summary << "Inside office hours: the caller is greeted.";
    else if (m_result.officeOpen == false)
        summary << "Outside office hours: the caller hears the out-of-hours prompt.";
    // The order matters: a missing ID is told first, then an empty company, and the "no record"
    // text must be caught before the rest is shown as a company's name.
    if (m_callerId->text().trimmed().isEmpty())
        summary << "No caller ID.";
    else if (m_result.company.isEmpty())
        summary << "This line does not look callers up.";
    else if (m_result.company == LineTexts::NoRecord)
        summary << "The caller is not in the prospects.";
    else
        summary << QStringLiteral("Caller: %1%2.")
                       .arg(m_result.company, m_result.queCaller ? " (a queue caller)" : "");
    // Set when an answered call did not end by itself: with the default limit of 12 prompts, as
    // the 13th begins, or after 60 s of silence.
    if (m_result.cutShort)
        summary << "The preview stops here; the call would go on.";
    m_summary->setText(summary.join(' '));

    m_steps->clear();
    for (const PreviewStep &step : std::as_const(m_result.steps)) {
        auto *item = new QTreeWidgetItem(m_steps);
        // The fraction of a second is cut here, not rounded as in the lengths: a call rung at
        // exactly 09:00:00 shows a step at 6700 ms as 09:00:06.
        item->setText(At, m_ranAt.addMSecs(step.atMs).toString("hh:mm:ss"));
        switch (step.kind) {
        case PreviewStep::Kind::Prompt:
            item->setText(Hears, QFileInfo(step.file).fileName());
            item->setText(Shows, step.text);
            item->setText(Length, seconds(step.durationMs));
            // The cell shows the bare file name, so the full path travels with the item; choose()
            // knows a playable row by it.
            item->setData(Hears, Qt::UserRole, step.file);
            item->setToolTip(Hears, "Double-click to play");
            break;
        case PreviewStep::Kind::Silence:
            item->setText(Hears, "(silence, waiting for a key)");
            // Silences under 1000 ms are not recorded, so this is at least "1 s".
            item->setText(Length, seconds(step.durationMs));
            break;
        case PreviewStep::Kind::Ring:
        case PreviewStep::Kind::Answer:
        case PreviewStep::Kind::Key:
        case PreviewStep::Kind::End:
            item->setText(Hears, step.text);
            break;
        case PreviewStep::Kind::Error:
            item->setText(Shows, step.text);
            item->setForeground(Shows, Qt::darkRed);
            break;
        case PreviewStep::Kind::Caller:
        case PreviewStep::Kind::Decision:
            item->setText(Shows, step.text);
            break;
        }
    }
    // The other two columns stretch; these are fitted only now, when the rows they must hold
    // exist.
    m_steps->resizeColumnToContents(At);
    m_steps->resizeColumnToContents(Length);
}

// Also runs when the table is cleared and no row is current. A row without a file leaves the panel
// and the label at the prompt chosen before.
void CallPreviewWindow::choose() {
    const QTreeWidgetItem *item = m_steps->currentItem();
    const QString file = item ? item->data(Hears, Qt::UserRole).toString() : QString();
    if (file.isEmpty())
        return;
    m_selected->setText("Selected Message : " + QFileInfo(file).fileName());
    m_panel.openFile(file);
}

// Accepting and rejecting, Escape included, both pass through here, so the panel closes its file
// before the dialog finishes whichever way it is left.
void CallPreviewWindow::done(int result) {
    m_panel.close();
    QDialog::done(result);
}
