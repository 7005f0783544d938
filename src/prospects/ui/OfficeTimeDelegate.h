#pragma once

#include <QStyledItemDelegate>
#include <array>

// The office hours grid's time cells: edited with a time editor, so only a time can be typed
// (its lowest value, shown as "--:--", is the blank field), and a time that would put the
// day's times out of order is refused with `refused`, the cell keeping its value.
class OfficeTimeDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The grid's columns of StartDay, StartBreak, FinishBreak and FinishDay, in this order.
    OfficeTimeDelegate(std::array<int, 4> columns, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

signals:
    // Why a time was not taken; empty when the last one was.
    void refused(const QString &why) const;

private:
    std::array<int, 4> m_columns;
};
