/*
 * Presents a sliding window over the controller's status list: m_first is the list index of row 0
 * and m_rows the window's height. The constructor takes up the texts already there, and the
 * controller's signals then move or reset the window.
 */
#include "line/LineStatusModel.h"

#include "line/LineController.h"

#include <algorithm>

LineStatusModel::LineStatusModel(const LineController &controller, int limit, QObject *parent)
    : QAbstractListModel(parent)
    , m_controller(controller)
    , m_limit(std::max(1, limit)) {
    const qsizetype shown = m_controller.statusList().size();
    m_rows = int(std::min<qsizetype>(shown, m_limit));
    // With 250 texts and a limit of 100, row 0 is text 150.
    m_first = shown - m_rows;
    connect(&controller, &LineController::statusTextShown, this, &LineStatusModel::textShown);
    connect(&controller, &LineController::statusListCleared, this, &LineStatusModel::listCleared);
}

int LineStatusModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QVariant LineStatusModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0)
        return {};
    return text(index.row());
}

QString LineStatusModel::text(int row) const {
    const QStringList &texts = m_controller.statusList();
    const qsizetype at = m_first + row;
    // The size check matters because the list belongs to the controller and can be shorter than
    // m_rows implies.
    if (row < 0 || row >= m_rows || at >= texts.size())
        return {};
    return texts.at(at);
}

void LineStatusModel::textShown() {
    // The controller appended the text before telling; it becomes the row after the last.
    if (m_rows == m_limit) {
        // Dropping the top row first keeps m_rows within the limit; the window slides by one and
        // the controller's list stays whole.
        beginRemoveRows(QModelIndex(), 0, 0);
        ++m_first;
        --m_rows;
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), m_rows, m_rows);
    ++m_rows;
    endInsertRows();
}

void LineStatusModel::listCleared() {
    beginResetModel();
    m_first = 0;
    m_rows = 0;
    endResetModel();
}
