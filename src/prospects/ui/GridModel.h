#pragma once

#include <QHash>
#include <QIdentityProxyModel>

class TableModel;
class UserPrompts;

// A grid's model over the engine's lazy TableModel: column titles of its own, and edits whose
// engine errors are shown to the user instead of escaping into the view.
class GridModel final : public QIdentityProxyModel {
    Q_OBJECT
public:
    GridModel(TableModel &source, UserPrompts &prompts, QObject *parent = nullptr);

    void setColumnTitle(int column, const QString &title) { m_titles.insert(column, title); }
    TableModel &tableModel() const { return m_source; }

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    TableModel &m_source;
    UserPrompts &m_prompts;
    QHash<int, QString> m_titles;
};
