#pragma once

#include <QTableView>
#include <functional>

class GridModel;
class Table;
class TableModel;
class UserPrompts;

// A grid on a table: only the rows it shows are read (through TableModel), its current row
// follows the table's cursor and moves it, yes/no fields are picked from "True" and "False".
// While it has the focus its cells edit in place; without the focus it shows whole rows and
// cannot be edited.
class TableGrid final : public QTableView {
    Q_OBJECT
public:
    TableGrid(Table &table, const QStringList &columns, UserPrompts &prompts,
              QWidget *parent = nullptr);

    GridModel &gridModel() const { return *m_model; }
    TableModel &tableModel() const { return *m_tableModel; }
    // Editing in place while focused (the company grid); otherwise never editable.
    void setEditableWhenFocused(bool on);
    // Widens each column that is narrower than its title, so no title is cut; call again after
    // a title changes.
    void fitColumnsToTitles();
    // Sets the grid's current row to the table's cursor.
    void followTable();
    // What Ctrl+Delete does; by default it asks "Delete record?" and deletes the record.
    void setDeleteHandler(std::function<void()> handler) { m_delete = std::move(handler); }

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void moveTable(const QModelIndex &current);
    void applyFocusState(bool focused);

    Table &m_table;
    UserPrompts &m_prompts;
    TableModel *m_tableModel;
    GridModel *m_model;
    bool m_editable = false;
    bool m_syncing = false;
    std::function<void()> m_delete;
};
