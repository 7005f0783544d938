#include "mail/ui/TMailOutbox.h"

#include "common/DateFormats.h"
#include "common/UserPrompts.h"
#include "mail/MailOutbox.h"
#include "widgets/DialogButtons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order is shared with the header labels and with `texts` in refresh; a new column has to go
// into all three at the same place.
enum Column { Queued, Mail, State, Attempts, Answer, To, ColumnCount };

// The first matching state wins: a mail on its way shows as sending whatever its earlier attempts,
// and nextAttempt appears only for one that has been tried and not given up.
QString stateText(const MailOutbox::Entry &e) {
    if (e.sending)
        return QStringLiteral("Sending");
    if (e.failed)
        return QStringLiteral("Failed");
    if (e.attempts == 0)
        return QStringLiteral("Waiting");
    return "Next try " + DateFormats::formatDateTime(e.nextAttempt.toLocalTime());
}

// Each recipient with what became of the mail for them; the server's words in the tooltip.
QString recipientsText(const MailOutbox::Entry &e, bool withAnswers) {
    QStringList parts;
    for (const MailSender::Recipient &r : e.recipients) {
        QString part = r.address;
        if (r.outcome == MailSender::Outcome::Accepted)
            part += QStringLiteral(" (sent)");
        else if (r.outcome == MailSender::Outcome::Refused)
            part += QStringLiteral(" (refused)");
        if (withAnswers && !r.answer.isEmpty())
            part += QStringLiteral(": ") + r.answer;
        parts.append(part);
    }
    return parts.join(withAnswers ? QStringLiteral("\n") : QStringLiteral(", "));
}

} // namespace

TMailOutbox::TMailOutbox(MailOutbox &outbox, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_outbox(outbox)
    , m_prompts(prompts) {
    setObjectName("MailOutbox");
    setWindowTitle("Mail Outbox");
    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName("GridOutbox");
    m_grid->setHorizontalHeaderLabels(
        {"Queued", "Mail", "State", "Tries", "Server's answer", "To"});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_retry = new QPushButton("&Retry", this);
    m_retry->setObjectName("BtnRetry");
    m_delete = new QPushButton("&Delete", this);
    m_delete->setObjectName("BtnDelete");
    connect(m_retry, &QPushButton::clicked, this, &TMailOutbox::retrySelected);
    connect(m_delete, &QPushButton::clicked, this, &TMailOutbox::deleteSelected);
    connect(&m_outbox, &MailOutbox::changed, this, &TMailOutbox::refresh);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_retry);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(DialogButtons::close(this, "BtnClose"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    refresh();
    resize(900, 300);
}

QString TMailOutbox::selectedId() const {
    const int row = m_grid->currentRow();
    // No row is current in an empty table (-1), and a row just added by setRowCount has no cells
    // yet.
    if (row < 0 || !m_grid->item(row, Queued))
        return {};
    return m_grid->item(row, Queued)->data(Qt::UserRole).toString();
}

void TMailOutbox::refresh() {
    const QString keep = selectedId();
    const QList<MailOutbox::Entry> entries = m_outbox.entries();
    m_grid->setRowCount(int(entries.size()));
    int keepRow = -1;
    for (int row = 0; row < entries.size(); ++row) {
        const MailOutbox::Entry &e = entries.at(row);
        const QStringList texts{DateFormats::formatDateTime(e.queuedAt.toLocalTime()),
                                e.description,
                                stateText(e),
                                QString::number(e.attempts),
                                e.lastAnswer,
                                recipientsText(e, false)};
        for (int column = 0; column < ColumnCount; ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(texts.at(column)));
        m_grid->item(row, Queued)->setData(Qt::UserRole, e.id);
        if (e.id == keep)
            keepRow = row;
    }
    m_grid->resizeColumnsToContents();
    // A long answer or list of addresses shows in full in its tooltip.
    for (int column : {int(Answer), int(Mail)})
        m_grid->setColumnWidth(column, qMin(m_grid->columnWidth(column), 260));
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        m_grid->item(row, Answer)->setToolTip(m_grid->item(row, Answer)->text());
        m_grid->item(row, To)->setToolTip(recipientsText(entries.at(row), true));
    }
    if (keepRow >= 0)
        m_grid->selectRow(keepRow);
}

void TMailOutbox::retrySelected() {
    const QString id = selectedId();
    if (!id.isEmpty())
        m_outbox.retry(id);
}

void TMailOutbox::deleteSelected() {
    const QString id = selectedId();
    if (id.isEmpty())
        return;
    // The id was read before asking, so the answer still applies to the same mail if the rows
    // change meanwhile.
    if (m_prompts.askYesNo("Are You Sure you want to Delete this mail ?") ==
        UserPrompts::Answer::Yes)
        m_outbox.remove(id);
}
