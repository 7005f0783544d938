#pragma once

#include <QWidget>

class QCalendarWidget;

// The call-back date calendar "Call Back Date": a month calendar filling the window, shown
// without blocking the prospects window. A double click on a date reports it (dateChosen).
class TCalForm final : public QWidget {
    Q_OBJECT
public:
    explicit TCalForm(QWidget *parent = nullptr);

    QCalendarWidget &calendar() const { return *m_calendar; }

signals:
    void dateChosen(const QDate &date);

private:
    QCalendarWidget *m_calendar;
};
