#include "prospects/ui/TAcceptCallTimes.h"

#include "common/UserPrompts.h"
#include "prospects/EngineError.h"
#include "prospects/TDMData.h"
#include "prospects/TableModel.h"
#include "prospects/ui/GridModel.h"
#include "prospects/ui/OfficeTimeDelegate.h"
#include "prospects/ui/TableGrid.h"
#include "prospects/ui/TableNavigator.h"
#include "widgets/DialogButtons.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TAcceptCallTimes::TAcceptCallTimes(TDMData &data, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_prompts(prompts) {
    setWindowTitle(QStringLiteral("Accept Call Times for System "));
    auto *grid = new QGridLayout(this);
    auto *timeNav = new TableNavigator(data.TblTime(), prompts,
                                       TableNavigator::Edit | TableNavigator::Post |
                                           TableNavigator::Cancel | TableNavigator::Refresh,
                                       this);
    timeNav->setObjectName(QStringLiteral("DBNavigator1"));
    m_timeGrid =
        new TableGrid(data.TblTime(), {"Day", "StartDay", "StartBreak", "FinishBreak", "FinishDay"},
                      prompts, this);
    m_timeGrid->setObjectName(QStringLiteral("DBGrid1"));
    m_timeGrid->setAccessibleName(tr("Office hours"));
    m_timeGrid->setEditableWhenFocused(true);
    // The weekday names are the rows' identity, not times to edit.
    m_timeGrid->gridModel().setColumnReadOnly(0);
    // Times are picked, not typed as text, and a time out of order is refused in the dialog's
    // own line rather than by a message box per cell.
    auto *times = new OfficeTimeDelegate({1, 2, 3, 4}, this);
    for (int column = 1; column <= 4; ++column)
        m_timeGrid->setItemDelegateForColumn(column, times);
    m_timeProblem = new QLabel(this);
    m_timeProblem->setObjectName(QStringLiteral("LblTimeProblem"));
    connect(times, &OfficeTimeDelegate::refused, m_timeProblem, &QLabel::setText);
    m_dateNavigator = new TableNavigator(data.TblDate(), prompts, TableNavigator::All, this);
    m_dateNavigator->setObjectName(QStringLiteral("DBNavigator2"));
    m_dateGrid = new TableGrid(data.TblDate(), {"Date"}, prompts, this);
    m_dateGrid->setObjectName(QStringLiteral("DBGrid2"));
    m_dateGrid->setAccessibleName(tr("Closed dates"));
    m_dateGrid->gridModel().setColumnTitle(
        0, QStringLiteral("Do Not Handle Calls On The Following Dates"));
    m_dateGrid->setEditableWhenFocused(true);
    m_dateGrid->setColumnWidth(0, 260);
    m_dateGrid->fitColumnsToTitles();
    // Wide enough to show the whole title, with room for the record mark and a scroll bar.
    m_dateGrid->setMinimumWidth(m_dateGrid->columnWidth(0) + m_dateGrid->verticalHeader()->width() +
                                2 * m_dateGrid->frameWidth() +
                                style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("MonthCalendar"));
    connect(m_calendar, &QCalendarWidget::activated, this, &TAcceptCallTimes::calendarDateChosen);

    grid->addWidget(timeNav, 0, 0, 1, 2);
    grid->addWidget(m_timeGrid, 1, 0, 1, 2);
    grid->addWidget(m_timeProblem, 2, 0, 1, 2);
    grid->addWidget(m_dateNavigator, 3, 0);
    grid->addWidget(m_dateGrid, 4, 0);
    grid->addWidget(m_calendar, 4, 1);
    auto *buttons = new QHBoxLayout();
    auto *help = DialogButtons::help(this, "BtnHelp");
    auto *close = DialogButtons::close(this, "BtnClose");
    buttons->addStretch(1);
    buttons->addWidget(help);
    buttons->addWidget(close);
    grid->addLayout(buttons, 5, 0, 1, 2);
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(25); });
    resize(560, 480);
}

// Puts the table into edit state first and then assigns the field of the current row. Nothing is
// posted here, so the new date is still pending when the method returns.
void TAcceptCallTimes::calendarDateChosen(const QDate &date) {
    Table &t = m_data.TblDate();
    // This runs as a slot, and Qt does not support exceptions passing through its signal delivery,
    // so both kinds end here. An EngineError is shown to the user, while an Abort ends the action
    // silently.
    try {
        // A row just inserted stays in insertion; edit() on it changes nothing.
        t.edit();
        t.field("Date").setAsDate(date);
    } catch (const EngineError &e) {
        m_prompts.error(e.message());
    } catch (const Abort &) {
    }
}
