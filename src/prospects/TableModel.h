#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

class Table;

// A grid's view of a table: the visible records in index order, read a page at a time as the
// grid asks for them. Bound to the table's change signals, so suspended views stay still.
// The grid does not wait for the records to be counted: while a large table is counted in the
// background it holds the pages read so far, grows a page at a time as the grid scrolls, and
// takes the full number of rows as soon as the count is known.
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
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Moves the table to the row, puts it into edit and sets the field from text.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Row of the table's current record, -1 if none.
    int currentRow() const;
    int fieldOf(int column) const { return m_fields.value(column, -1); }
    // Counts now if the count is not known yet, so that every row is there.
    void ensureCounted();
    bool isCounted() const { return m_rows >= 0; }

public slots:
    void reload();

private:
    void countKnown(qint64 count);
    const QList<QVariantList> &page(qint64 page) const;

    Table &m_table;
    QList<int> m_fields;
    mutable qint64 m_rows = -1;   // -1: not counted yet
    mutable qint64 m_loaded = -1; // rows offered while not counted; -1: none read yet
    mutable QHash<qint64, QList<QVariantList>> m_pages;
};
