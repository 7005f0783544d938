/*
 * Wraps a month calendar in a window and passes its activated signal on as dateChosen, without
 * storing the date itself.
 */
#include "prospects/ui/TCalForm.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

// Qt::Window keeps this a separate top-level window even when a parent is given, which still owns
// it.
TCalForm::TCalForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_calendar(new QCalendarWidget(this)) {
    setWindowTitle(QStringLiteral("Call Back Date"));
    setToolTip(QStringLiteral("Double click date to enter"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_calendar);
    m_calendar->setGridVisible(true);
    // activated: a double click on a date (or Enter).
    connect(m_calendar, &QCalendarWidget::activated, this, &TCalForm::dateChosen);
    resize(260, 200);
}
