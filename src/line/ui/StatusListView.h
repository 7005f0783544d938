#pragma once

#include <QAbstractItemView>
#include <QEvent>
#include <QStyleOptionViewItem>

// A one-column list whose rows all have the height and width of its newest (last) row, shown
// and worked as a list view with uniform item sizes shows and works it: rows scroll a whole row
// at a time, the arrow, page, Home and End keys move the current row, a click selects. Where a
// list view lays out every row again whenever a row comes or goes, this one finds a row's place
// by arithmetic, so a row appended costs the same on a short list as on a long one; rows taken
// from above the visible ones leave the picture as it is.
class StatusListView final : public QAbstractItemView {
    Q_OBJECT
public:
    explicit StatusListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

    // The first row at the top of the viewport.
    int topRow() const;
    // Rows wholly inside the viewport.
    int fullRows() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    static constexpr QEvent::Type ScrollBarsEvent = QEvent::Type(QEvent::User + 1);

    void rowsRemoved(const QModelIndex &parent, int start, int end);
    int rowCount() const;
    int rowAt(int y) const;
    // The row's size: the newest row's, or empty without rows.
    QSize rowSize() const;
    int rowWidth() const;
    int lastTop() const;
    void setTopRow(int top);
    void movePicture(int dx, int dy);
    // The scroll bars follow the rows once the handlers of this turn have run: rows that come
    // and go and are scrolled back into view in one turn leave the bars as they were.
    void scheduleScrollBars();
    void updateScrollBars();

    // The style option sizes are asked with; the list's font and style alone change it.
    mutable QStyleOptionViewItem m_sizeOption;
    mutable bool m_sizeOptionValid = false;
    mutable QSize m_rowSize;
    mutable bool m_rowSizeValid = false;
    // Rows above the top that are about to go: the same rows stay in view.
    int m_removedAbove = 0;
    // The row at the top; the vertical scroll bar shows it once updated.
    int m_top = 0;
    bool m_scrollBarsPending = false;
    bool m_updatingScrollBars = false;
    int m_hoverRow = -1;
};
