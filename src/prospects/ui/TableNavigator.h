#pragma once

#include <QToolBar>

class Table;
class UserPrompts;

// A record navigator: buttons that move, edit, post, cancel and refresh one table. Engine
// errors are shown; a delete asks first.
class TableNavigator final : public QToolBar {
    Q_OBJECT
public:
    enum Button {
        First = 1,
        Prior = 2,
        Next = 4,
        Last = 8,
        Insert = 16,
        Delete = 32,
        Edit = 64,
        Post = 128,
        Cancel = 256,
        Refresh = 512,
        All = 1023
    };

    TableNavigator(Table &table, UserPrompts &prompts, int buttons, QWidget *parent = nullptr);

    // Presses a button as the user would.
    void press(Button button);

private:
    Table &m_table;
    UserPrompts &m_prompts;
};
