#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

class Table;

// A grid's view of a table: the visible records in index order, read a page at a time as the
// grid asks for them. Bound to the table's change signals, so suspended views stay still.
class TableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageRows = 64;

    // `columns`: field names in column order; empty: every field not marked hidden.
    explicit TableModel(Table &table, QStringList columns = {}, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Moves the table to the row, puts it into edit and sets the field from text.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Row of the table's current record, -1 if none.
    int currentRow() const;
    int fieldOf(int column) const { return m_fields.value(column, -1); }

public slots:
    void reload();

private:
    Table &m_table;
    QList<int> m_fields;
    mutable qint64 m_rows = -1;
    mutable QHash<qint64, QList<QVariantList>> m_pages;
};
