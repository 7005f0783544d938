#include "prospects/TableModel.h"

#include "prospects/EngineError.h"
#include "prospects/Table.h"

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
}

void TableModel::reload() {
    beginResetModel();
    m_rows = -1;
    m_pages.clear();
    endResetModel();
}

int TableModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() || !m_table.isOpen())
        return 0;
    if (m_rows < 0) {
        try {
            m_rows = m_table.recordCount();
        } catch (const EngineError &) {
            m_rows = 0;
        }
    }
    return int(qMin<qint64>(m_rows, std::numeric_limits<int>::max()));
}

int TableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const qint64 page = index.row() / PageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        try {
            it = m_pages.insert(page, m_table.rowsAt(page * PageRows, PageRows));
        } catch (const EngineError &) {
            return {};
        }
    }
    const QList<QVariantList> &rows = it.value();
    const int r = index.row() % PageRows;
    if (r >= rows.size())
        return {};
    const int f = m_fields[index.column()];
    return Table::storedToText(m_table.schema().fields[f], rows[r].value(f));
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const FieldDef &f = m_table.schema().fields[m_fields[section]];
    if (role == Qt::DisplayRole)
        return f.name;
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
