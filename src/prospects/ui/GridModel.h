#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>

class Table;
class TableModel;
class UserPrompts;

// A grid's model over the engine's lazy TableModel: column titles of its own, and in-place edits
// that write the table's record buffer, the row in edit showing the buffer. When the table's
// rows change but their number does not (an edit begins, a record is posted), the grid hears of
// changed data rather than a reset, so an open editor stays where it is. Engine errors are shown
// to the user instead of escaping into the view.
class GridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(Table &table, TableModel &source, UserPrompts &prompts, QObject *parent = nullptr);

    void setColumnTitle(int column, const QString &title) { m_titles.insert(column, title); }
    // A column shown but never edited in place.
    void setColumnReadOnly(int column) { m_readOnly.insert(column); }
    TableModel &tableModel() const { return m_source; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void sourceReset();

    Table &m_table;
    TableModel &m_source;
    UserPrompts &m_prompts;
    QHash<int, QString> m_titles;
    QSet<int> m_readOnly;
    mutable int m_rows = -1;
    int m_editRow = -1;
};
