#pragma once

#include <QDialog>

class QCalendarWidget;
class QLabel;
class TDMData;
class TableGrid;
class TableNavigator;
class UserPrompts;

// The office hours dialog "Accept Call Times for System ": the weekly hours of Time.db and the
// closed dates of Date.db, edited in place on the data module's open tables. A double click in
// the calendar copies its date into the current closed-date row.
class TAcceptCallTimes final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAcceptCallTimes)
public:
    TAcceptCallTimes(TDMData &data, UserPrompts &prompts, QWidget *parent = nullptr);

    TableGrid &timeGrid() const { return *m_timeGrid; }
    TableGrid &dateGrid() const { return *m_dateGrid; }
    TableNavigator &dateNavigator() const { return *m_dateNavigator; }
    QCalendarWidget &calendar() const { return *m_calendar; }
    // Why the last time typed was refused; empty once one is taken.
    QLabel &timeProblem() const { return *m_timeProblem; }
    // What a double click on a date of the calendar does.
    void calendarDateChosen(const QDate &date);

signals:
    void helpRequested(int topic);

private:
    TDMData &m_data;
    UserPrompts &m_prompts;
    TableGrid *m_timeGrid;
    TableGrid *m_dateGrid;
    TableNavigator *m_dateNavigator;
    QCalendarWidget *m_calendar;
    QLabel *m_timeProblem;
};
