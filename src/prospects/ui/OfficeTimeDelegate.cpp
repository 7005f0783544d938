#include "prospects/ui/OfficeTimeDelegate.h"

#include "prospects/OfficeTimes.h"

#include <QTimeEdit>

OfficeTimeDelegate::OfficeTimeDelegate(std::array<int, 4> columns, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_columns(columns) {}

QWidget *OfficeTimeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &) const {
    auto *editor = new QTimeEdit(parent);
    editor->setDisplayFormat(QStringLiteral("HH:mm"));
    editor->setMinimumTime(QTime(0, 0));
    editor->setSpecialValueText(QStringLiteral("--:--"));
    editor->setAccessibleName(tr("Office time"));
    return editor;
}

void OfficeTimeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *time = static_cast<QTimeEdit *>(editor);
    const QTime shown = OfficeTimes::parse(index.data(Qt::EditRole).toString());
    time->setTime(shown.isValid() ? shown : time->minimumTime());
}

void OfficeTimeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const {
    const QTime typed = static_cast<QTimeEdit *>(editor)->time();
    // The lowest time is the blank field; to the lines a blank counts as 00:00 all the same.
    const QTime value = typed == QTime(0, 0) ? QTime() : typed;
    if (value == OfficeTimes::parse(index.data(Qt::EditRole).toString()))
        return; // an unchanged cell leaves the record as it was
    std::array<QTime, 4> times;
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = m_columns[i] == index.column()
                       ? value
                       : OfficeTimes::parse(
                             model->index(index.row(), m_columns[i]).data(Qt::EditRole).toString());
    const QString problem = OfficeTimes::orderProblem({times[0], times[1], times[2], times[3]});
    emit refused(problem);
    if (!problem.isEmpty())
        return;
    model->setData(index, value.isValid() ? value.toString(QStringLiteral("HH:mm:ss")) : QString());
}
