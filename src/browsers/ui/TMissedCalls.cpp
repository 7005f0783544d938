/*
 * Shows the missed calls in a table and lets the user call one back or mark it done.
 * MissedCallList supplies the columns, cells and actions, and its entriesChanged signal makes fill
 * rebuild the table. Both actions pass the current table row to the list, so table rows and list
 * entries must stay in the same order. The two action buttons are enabled only while a row is
 * selected.
 */
#include "browsers/ui/TMissedCalls.h"

#include "common/UserPrompts.h"
#include "widgets/DialogButtons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int HelpTopic = 10;
} // namespace

TMissedCalls::TMissedCalls(MissedCalls &calls, LineCommands &lines, UserPrompts &prompts,
                           QWidget *parent)
    : QDialog(parent)
    , m_list(calls, lines)
    , m_prompts(prompts)
    , m_table(new QTableWidget(this))
    , m_callBack(new QPushButton(QStringLiteral("Call &back"), this))
    , m_done(new QPushButton(QStringLiteral("&Done"), this)) {
    setObjectName(QStringLiteral("MissedCalls"));
    setWindowTitle(QStringLiteral("Missed Calls"));
    m_table->setObjectName(QStringLiteral("GridMissed"));
    // Column count and headings come from the same list, so a new column there needs no change
    // here; its cells must follow the same order.
    m_table->setColumnCount(int(MissedCallList::columns().size()));
    m_table->setHorizontalHeaderLabels(MissedCallList::columns());
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_callBack->setObjectName(QStringLiteral("BtnCallBack"));
    m_done->setObjectName(QStringLiteral("BtnDone"));
    for (QPushButton *b : {m_callBack, m_done})
        b->setAutoDefault(false);
    auto *help = DialogButtons::help(this, QStringLiteral("BtnHelp"));
    auto *close = DialogButtons::close(this, QStringLiteral("BtnClose"));
    connect(m_callBack, &QPushButton::clicked, this, &TMissedCalls::BtnCallBackClick);
    connect(m_done, &QPushButton::clicked, this, &TMissedCalls::BtnDoneClick);
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(HelpTopic); });
    connect(&m_list, &MissedCallList::entriesChanged, this, &TMissedCalls::fill);
    // Both conditions are needed: a table can have a current row with nothing selected, and the
    // buttons should work only on a row the user can see highlighted.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool chosen = m_table->currentRow() >= 0 && !m_table->selectedItems().isEmpty();
        m_callBack->setEnabled(chosen);
        m_done->setEnabled(chosen);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_callBack);
    buttons->addWidget(m_done);
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(640, 320);
    // Draws the calls already in the list, since the connection above only reports later changes.
    fill();
}

// Rebuilds all rows and keeps the selection at the same position, not on the same call. If row 1
// of 4 is cleared, the call after it moves up and becomes the selected one.
void TMissedCalls::fill() {
    // Read before the row count changes, because removing rows can move the current row.
    const int keep = m_table->currentRow();
    const QList<MissedCalls::Entry> &entries = m_list.entries();
    m_table->clearContents();
    m_table->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const QStringList cells = m_list.cells(row);
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    m_table->resizeColumnsToContents();
    if (entries.isEmpty()) {
        // Set directly, so the buttons are off for an empty table even if no selection signal
        // arrives, as when the dialog opens with no calls.
        m_callBack->setEnabled(false);
        m_done->setEnabled(false);
    } else {
        // Limits the old position to the rows that are left: with 3 entries, an old row 3 becomes
        // 2, and -1, meaning no row, becomes 0.
        m_table->selectRow(qBound(0, keep, int(entries.size()) - 1));
    }
}

// A false result is shown to the user as a call without a number.
void TMissedCalls::BtnCallBackClick() {
    if (!m_list.callBack(m_table->currentRow()))
        m_prompts.information(QStringLiteral("The caller left no number to call back."));
}

// The row is not removed here; the table is redrawn when the list reports a change. An exception
// is caught and shown as an error box because it must not escape from a slot into Qt's event loop.
void TMissedCalls::BtnDoneClick() {
    try {
        m_list.done(m_table->currentRow());
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromUtf8(e.what()));
    }
}
