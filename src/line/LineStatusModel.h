#pragma once

#include <QAbstractListModel>

class LineController;

// The line's status list as a list model for the line window: one row per text the line
// showed, the newest last. The rows are the controller's own texts, never a copy, and each
// text shown is one row inserted, so a view pays the same for a text on an empty list as on
// a long one. A view shows at most `limit` rows, the newest; the older ones leave its top.
class LineStatusModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineStatusModel)
public:
    static constexpr int DefaultLimit = 100;

    explicit LineStatusModel(const LineController &controller, int limit = DefaultLimit,
                             QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The text of a row; empty outside the rows.
    QString text(int row) const;

private:
    void textShown();
    void listCleared();

    const LineController &m_controller;
    int m_limit;
    // The rows are the controller's texts from m_first on.
    qsizetype m_first = 0;
    int m_rows = 0;
};
