/*
 * Serves a table's records to Qt views from a cache of pages of 64 rows. The row count passes
 * through three states held in m_rows and m_loaded: nothing read (both -1), growing (m_loaded set,
 * m_rows still -1) and counted (m_rows set). rowCount leaves the first state, fetchMore and
 * countKnown advance the second, and reload goes back to the start. The counts and the cache are
 * mutable because const calls from the view fill them.
 */
#include "prospects/TableModel.h"

#include "prospects/EngineError.h"
#include "prospects/Table.h"

// m_fields maps a model column to a field index of the schema. A name the schema does not know is
// dropped and later columns move left: of A, an unknown name and B, B becomes column 1.
TableModel::TableModel(Table &table, QStringList columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table) {
    const TableSchema &s = table.schema();
    if (columns.isEmpty()) {
        for (const FieldDef &f : s.fields) {
            if (!f.hidden)
                columns.append(f.name);
        }
    }
    for (const QString &c : columns) {
        const int i = s.fieldIndex(c);
        if (i >= 0)
            m_fields.append(i);
    }
    connect(&table, &Table::dataChanged, this, &TableModel::reload);
    connect(&table, &Table::stateChanged, this, &TableModel::reload);
    connect(&table, &Table::recordCountKnown, this, &TableModel::countKnown);
}

void TableModel::reload() {
    beginResetModel();
    // Both counts go back to -1 along with the cache, because rowCount reads again only when both
    // are negative.
    m_rows = -1;
    m_loaded = -1;
    m_pages.clear();
    endResetModel();
}

// The reference points into m_pages, so it must not be kept across a call that fills or clears the
// cache. Page 2 asks for 64 rows from position 128. If rowsAt throws, nothing is cached and the
// next call tries again.
const QList<QVariantList> &TableModel::page(qint64 page) const {
    auto it = m_pages.find(page);
    if (it == m_pages.end())
        it = m_pages.insert(page, m_table.rowsAt(page * PageRows, PageRows));
    return it.value();
}

int TableModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() || !m_table.isOpen())
        return 0;
    // With 40 records the first page comes back short and the count is 40. With exactly 64 the
    // page is full and proves nothing, so a count is requested and 64 rows are offered until it
    // arrives.
    if (m_rows < 0 && m_loaded < 0) {
        try {
            // A short first page is the whole count; otherwise a large table is counted in the
            // background and the grid holds the first page meanwhile.
            if (const std::optional<qint64> n = m_table.knownRecordCount()) {
                m_rows = *n;
            } else if (const qint64 first = page(0).size(); first < PageRows) {
                m_rows = first;
            } else if (const std::optional<qint64> n = m_table.requestRecordCount()) {
                m_rows = *n;
            } else {
                m_loaded = first;
            }
        } catch (const EngineError &) {
            // Zero counts as a known count, so a failing read is not repeated at every call until
            // the next reload.
            m_rows = 0;
        }
    }
    return int(qMin<qint64>(m_rows >= 0 ? m_rows : m_loaded, std::numeric_limits<int>::max()));
}

bool TableModel::canFetchMore(const QModelIndex &parent) const {
    return !parent.isValid() && m_rows < 0 && m_loaded >= 0;
}

void TableModel::fetchMore(const QModelIndex &parent) {
    if (!canFetchMore(parent))
        return;
    qint64 got = 0;
    try {
        got = page(m_loaded / PageRows).size();
    } catch (const EngineError &) {
    }
    // A short page is the end of the table: 128 rows offered and 10 more settle the count at 138.
    // A read that threw leaves got at 0 and settles it at the rows already offered.
    if (got < PageRows) {
        countKnown(m_loaded + got);
        return;
    }
    beginInsertRows(QModelIndex(), int(m_loaded), int(m_loaded + got - 1));
    m_loaded += got;
    endInsertRows();
}

// Does nothing once the count is known, or before a first page is read, when rowCount works the
// count out itself.
void TableModel::countKnown(qint64 count) {
    if (m_rows >= 0 || m_loaded < 0)
        return;
    if (count < m_loaded) {
        reload(); // the rows read do not fit the count: read again
        return;
    }
    // With 64 rows offered and a count of 200, rows 64 to 199 are announced as new. m_rows changes
    // between the begin and end calls, where Qt expects the row count to change; when no row is
    // added it is simply set.
    const int last = int(qMin<qint64>(count, std::numeric_limits<int>::max())) - 1;
    if (last >= m_loaded) {
        beginInsertRows(QModelIndex(), int(m_loaded), last);
        m_rows = count;
        endInsertRows();
    } else {
        m_rows = count;
    }
}

void TableModel::ensureCounted() {
    if (m_rows >= 0 || !m_table.isOpen())
        return;
    if (m_loaded < 0) {
        // Reads the first page, so that countKnown has offered rows to grow from; a small table is
        // fully counted by this alone.
        rowCount();
        if (m_rows >= 0)
            return;
    }
    try {
        countKnown(m_table.recordCount());
    } catch (const EngineError &) {
    }
}

int TableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QList<QVariantList> *rowsp = nullptr;
    try {
        rowsp = &page(index.row() / PageRows);
    } catch (const EngineError &) {
        return {};
    }
    const QList<QVariantList> &rows = *rowsp;
    const int r = index.row() % PageRows;
    if (r >= rows.size())
        return {};
    // A cached row holds its values in schema field order, so it is read by field index and not by
    // model column.
    const int f = m_fields[index.column()];
    return Table::storedToText(m_table.schema().fields[f], rows[r].value(f));
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const FieldDef &f = m_table.schema().fields[m_fields[section]];
    if (role == Qt::DisplayRole)
        return f.name;
    // The default column width in characters, for a view that wants to size its columns.
    if (role == Qt::UserRole)
        return f.displayWidth;
    return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (m_table.schema().fields[m_fields[index.column()]].type != FieldType::AutoInc)
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // The move comes before edit(), so that the edit opens on the row that was changed. Engine
    // errors pass on to the caller.
    if (m_table.currentPosition() != index.row())
        m_table.moveToPosition(index.row());
    m_table.edit();
    m_table.field(m_fields[index.column()]).setAsString(value.toString());
    m_pages.clear();
    emit dataChanged(index, index);
    return true;
}

int TableModel::currentRow() const {
    try {
        return int(m_table.currentPosition());
    } catch (const EngineError &) {
        return -1;
    }
}
