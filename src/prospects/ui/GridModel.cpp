/*
 * Stands between a view and a TableModel with the same rows and columns, so an index is translated
 * by its row and column numbers alone. Reads go to the source, except that the row in m_editRow
 * comes from the table's record buffer while the table is in edit. setData writes that buffer
 * itself instead of going through the source. m_rows remembers the last row count, by which
 * sourceReset tells changed contents from a changed number of rows.
 */
#include "prospects/ui/GridModel.h"

#include "common/UserPrompts.h"
#include "prospects/EngineError.h"
#include "prospects/Table.h"
#include "prospects/TableModel.h"

GridModel::GridModel(Table &table, TableModel &source, UserPrompts &prompts, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_source(source)
    , m_prompts(prompts) {
    connect(&source, &QAbstractItemModel::modelReset, this, &GridModel::sourceReset);
    // Rows come at the end while the table is counted.
    connect(&source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // The source's two insert signals are passed on as this model's own begin and end
                // calls, which must stay paired.
                beginInsertRows(QModelIndex(), first, last);
            });
    connect(&source, &QAbstractItemModel::rowsInserted, this, [this] {
        m_rows = m_source.rowCount();
        endInsertRows();
    });
    // Once the table is out of edit the buffer no longer stands for that row, and its cells come
    // from the source again.
    connect(&table, &Table::stateChanged, this, [this] {
        if (m_table.state() != Table::State::Edit)
            m_editRow = -1;
    });
    connect(&table, &Table::fieldChanged, this, [this](int field) {
        if (m_editRow < 0)
            return;
        // Setting one field can lead to changes in others, so each column showing the changed
        // field is repainted, whoever changed it.
        for (int c = 0; c < columnCount(); ++c) {
            if (m_source.fieldOf(c) == field)
                emit dataChanged(index(m_editRow, c), index(m_editRow, c));
        }
    });
}

void GridModel::sourceReset() {
    const int before = m_rows;
    const int now = m_source.rowCount();
    // m_rows is -1 until the rows are first counted, so the first pass is a real reset. With 200
    // rows before and after, rows 0 to 199 are reported as changed and the view keeps its editor,
    // selection and scroll position.
    if (before >= 0 && before == now) {
        // An empty table has no last cell to build a range from, and nothing to repaint.
        if (now > 0)
            emit dataChanged(index(0, 0), index(now - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_rows = now;
    endResetModel();
}

int GridModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    m_rows = m_source.rowCount();
    return m_rows;
}

bool GridModel::canFetchMore(const QModelIndex &parent) const {
    return m_source.canFetchMore(parent);
}

void GridModel::fetchMore(const QModelIndex &parent) {
    m_source.fetchMore(parent);
}

int GridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_source.columnCount();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_titles.contains(section))
        return m_titles.value(section);
    // The row header is only the record indicator: no row numbers.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    return m_source.headerData(section, orientation, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const {
    // The source already bars auto-increment fields from editing; the read-only set can only take
    // away more.
    const Qt::ItemFlags flags = m_source.flags(m_source.index(index.row(), index.column()));
    return m_readOnly.contains(index.column()) ? flags & ~Qt::ItemIsEditable : flags;
}

QVariant GridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    // Only setData sets m_editRow, so an edit begun elsewhere, such as in a linked edit box,
    // leaves it at -1 and the grid shows that row through the source.
    if (index.row() == m_editRow && m_table.state() == Table::State::Edit &&
        (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const int f = m_source.fieldOf(index.column());
        if (f >= 0)
            return Table::storedToText(m_table.schema().fields[f], m_table.value(f));
    }
    // The index belongs to this model, and the source needs one of its own for the same cell.
    return m_source.data(m_source.index(index.row(), index.column()), role);
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole || m_readOnly.contains(index.column()))
        return false;
    const int f = m_source.fieldOf(index.column());
    if (f < 0)
        return false;
    try {
        // A second cell in the row already being edited goes straight to the buffer. A first edit,
        // or one in another row, moves the table there and starts the edit.
        if (m_table.state() == Table::State::Browse || index.row() != m_editRow) {
            if (m_table.currentPosition() != index.row())
                m_table.moveToPosition(index.row());
            // Set after the move, because a state change on leaving an earlier edit clears it, and
            // before edit(), so that signals sent from there already find the row marked.
            m_editRow = index.row();
            m_table.edit();
        }
        m_table.field(f).setAsString(value.toString());
        emit dataChanged(index, index);
        return true;
    } catch (const EngineError &e) {
        m_prompts.error(e.message());
    } catch (const Abort &) {
    }
    return false;
}
