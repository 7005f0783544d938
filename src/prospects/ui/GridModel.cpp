#include "prospects/ui/GridModel.h"

#include "common/UserPrompts.h"
#include "prospects/EngineError.h"
#include "prospects/TableModel.h"

GridModel::GridModel(TableModel &source, UserPrompts &prompts, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_source(source)
    , m_prompts(prompts) {
    setSourceModel(&source);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_titles.contains(section))
        return m_titles.value(section);
    // The row header is only the record indicator: no row numbers.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QString();
    return QIdentityProxyModel::headerData(section, orientation, role);
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    try {
        return QIdentityProxyModel::setData(index, value, role);
    } catch (const EngineError &e) {
        m_prompts.error(e.message());
    } catch (const Abort &) {
    }
    return false;
}
