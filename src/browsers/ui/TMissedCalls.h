#pragma once

#include "browsers/MissedCallList.h"

#include <QDialog>

class QPushButton;
class QTableWidget;
class UserPrompts;

// "Missed Calls": the calls that ended before the caller got anywhere, as every desk sees
// them; "Call back" dials the caller on the line the call came in on, "Done" clears it.
class TMissedCalls final : public QDialog {
    Q_OBJECT
public:
    TMissedCalls(MissedCalls &calls, LineCommands &lines, UserPrompts &prompts,
                 QWidget *parent = nullptr);

    MissedCallList &list() { return m_list; }
    QTableWidget *table() const { return m_table; }
    void BtnCallBackClick();
    void BtnDoneClick();

signals:
    void helpRequested(int topic);

private:
    void fill();

    MissedCallList m_list;
    UserPrompts &m_prompts;
    QTableWidget *m_table;
    QPushButton *m_callBack;
    QPushButton *m_done;
};
