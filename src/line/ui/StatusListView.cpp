/*
 * Shows a one-column list in which every row takes the size of the newest one, so positions are
 * plain multiplication and only one row is measured. m_top, the first row in view, decides what is
 * shown; the scroll bars are brought into line later, in one posted event for many changes, or at
 * once where a bar appears, goes or is about to be used. Scrolling moves the pixels already on the
 * screen and paints just what comes into view. The model's signals keep m_top, the hovered row and
 * the cached row size valid as rows come and go.
 */
#include "line/ui/StatusListView.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

StatusListView::StatusListView(QWidget *parent)
    : QAbstractItemView(parent) {
    setSelectionMode(SingleSelection);
    // A press or a turn of the wheel on a scroll bar starts from where the rows are.
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);
    // The vertical bar thus counts rows and the horizontal one pixels, which scrollContentsBy
    // relies on.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
}

void StatusListView::setModel(QAbstractItemModel *model) {
    if (this->model())
        disconnect(this->model(), &QAbstractItemModel::rowsRemoved, this,
                   &StatusListView::rowsRemoved);
    QAbstractItemView::setModel(model);
    m_rowSizeValid = false;
    // The base class offers no rowsRemoved to override, so the signal is connected here, and cut
    // from the old model above so that its removals no longer move this list.
    if (model)
        connect(model, &QAbstractItemModel::rowsRemoved, this, &StatusListView::rowsRemoved);
}

int StatusListView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// Measures the last row and keeps the result until m_rowSizeValid is cleared. Without rows the
// size is invalid, with a height of -1, which is why callers test for a height above zero before
// dividing. An older row with a longer text does not widen the list.
QSize StatusListView::rowSize() const {
    if (m_rowSizeValid)
        return m_rowSize;
    const int rows = rowCount();
    m_rowSize = QSize();
    if (rows > 0) {
        // The option outlives the size: new rows clear only the size, while changeEvent clears
        // both.
        if (!m_sizeOptionValid) {
            initViewItemOption(&m_sizeOption);
            m_sizeOptionValid = true;
        }
        const QModelIndex newest = model()->index(rows - 1, 0, rootIndex());
        if (const QAbstractItemDelegate *delegate = itemDelegateForIndex(newest))
            m_rowSize = delegate->sizeHint(m_sizeOption, newest);
    }
    m_rowSizeValid = true;
    return m_rowSize;
}

// Rows reach at least across the viewport, so a click right of a short text still hits its row.
int StatusListView::rowWidth() const {
    return std::max(viewport()->width(), rowSize().width());
}

// A row cut off at the bottom does not count: a viewport 105 high with rows of 20 has 5.
int StatusListView::fullRows() const {
    const int height = rowSize().height();
    return height > 0 ? viewport()->height() / height : 0;
}

int StatusListView::topRow() const {
    return m_top;
}

// The highest top row that leaves no gap below the last row: 100 rows with 5 in view give 95, and
// fewer rows than fit give 0.
int StatusListView::lastTop() const {
    return std::max(0, rowCount() - fullRows());
}

void StatusListView::setTopRow(int top) {
    top = std::clamp(top, 0, lastTop());
    if (top == m_top)
        return;
    // Going from top row 10 to 13 gives -3, and with rows of 20 the picture moves up by 60 pixels.
    const int rows = m_top - top;
    m_top = top;
    movePicture(0, rows * rowSize().height());
    scheduleScrollBars();
}

void StatusListView::movePicture(int dx, int dy) {
    // What waits to be painted moves with the rows; what comes into view is painted.
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
}

int StatusListView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int StatusListView::verticalOffset() const {
    return topRow() * rowSize().height();
}

int StatusListView::rowAt(int y) const {
    const int height = rowSize().height();
    // Tested before dividing, since integer division rounds towards zero and would turn a point
    // just above the first row into row 0.
    if (height <= 0 || y + verticalOffset() < 0)
        return -1;
    // With top row 10 and rows of 20, y = 45 gives (45 + 200) / 20 = row 12.
    const int row = (y + verticalOffset()) / height;
    return row < rowCount() ? row : -1;
}

// In viewport coordinates and not clipped: a row above the view has a negative top.
QRect StatusListView::visualRect(const QModelIndex &index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    const int height = rowSize().height();
    return QRect(-horizontalOffset(), index.row() * height - verticalOffset(), rowWidth(), height);
}

QModelIndex StatusListView::indexAt(const QPoint &point) const {
    const int row = rowAt(point.y());
    if (row < 0 || point.x() < -horizontalOffset() || point.x() >= rowWidth() - horizontalOffset())
        return {};
    return model()->index(row, 0, rootIndex());
}

bool StatusListView::isIndexHidden(const QModelIndex &) const {
    return false;
}

void StatusListView::scrollTo(const QModelIndex &index, ScrollHint hint) {
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    // At least one, so that a viewport lower than a single row still brings the wanted row to its
    // top.
    const int full = std::max(1, fullRows());
    int top = topRow();
    switch (hint) {
    case EnsureVisible:
        // With rows 10 to 14 in view, row 12 moves nothing, row 7 becomes the top, and row 17
        // makes the top 17 - 5 + 1 = 13.
        if (row < top)
            top = row;
        else if (row >= top + full)
            top = row - full + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - full + 1;
        break;
    case PositionAtCenter:
        // With 5 full rows, row 17 gives top 15, which leaves two rows above it and two below.
        top = row - (full - 1) / 2;
        break;
    }
    // The tops worked out above may lie outside the list; setTopRow clamps them.
    setTopRow(top);
    // The row begins at the left edge; that edge is what is brought into view.
    horizontalScrollBar()->setValue(0);
}

QModelIndex StatusListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current row, whatever key was pressed leads to the first row.
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    // One row less than a page, so that a row of the old page stays in sight.
    const int page = std::max(1, fullRows() - 1);
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
    case MoveNext:
        row = std::min(rows - 1, row + 1);
        break;
    case MovePageUp:
        row = std::max(0, row - page);
        break;
    case MovePageDown:
        row = std::min(rows - 1, row + page);
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(row, 0, rootIndex());
}

// The rectangle is in viewport coordinates; adding the vertical offset turns it into positions in
// the whole list, which divide into row numbers.
void StatusListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel())
        return;
    const QRect normal = rect.normalized();
    const int height = rowSize().height();
    const int rows = rowCount();
    QItemSelection selection;
    if (height > 0 && rows > 0) {
        const int top = normal.top() + verticalOffset();
        const int bottom = normal.bottom() + verticalOffset();
        const int first = std::max(0, top / height);
        const int last = std::min(rows - 1, bottom / height);
        const bool across = normal.right() >= -horizontalOffset() &&
                            normal.left() < rowWidth() - horizontalOffset();
        // A rectangle wholly above the first row also divides to row 0, so its bottom edge is
        // tested separately.
        if (bottom >= 0 && first <= last && across)
            selection.select(model()->index(first, 0, rootIndex()),
                             model()->index(last, 0, rootIndex()));
    }
    // An empty selection is passed on too, because the command may ask to clear: a click beside
    // the rows can then deselect.
    selectionModel()->select(selection, command);
}

QRegion StatusListView::visualRegionForSelection(const QItemSelection &selection) const {
    QRegion region;
    const QRect room = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        // Only column 0 is shown, so ranges that begin further right have nothing on the screen.
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > 0)
            continue;
        const QRect rows = visualRect(range.topLeft()).united(visualRect(range.bottomRight()));
        region += rows.intersected(room);
    }
    return region;
}

bool StatusListView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) {
    // A row made current opens no editor here, and the delegate has no event to be told of;
    // the standard path builds the whole style option to find that out.
    if (trigger == CurrentChanged && !event && !(editTriggers() & CurrentChanged))
        return false;
    return QAbstractItemView::edit(index, trigger, event);
}

void StatusListView::paintEvent(QPaintEvent *event) {
    const int rows = rowCount();
    const int height = rowSize().height();
    if (rows == 0 || height <= 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel *selections = selectionModel();
    const QRect area = event->rect();
    // Only rows touching the exposed area are drawn: with top row 10 and rows of 20, y from 30 to
    // 69 gives rows 11 to 13.
    const int first = std::max(0, (area.top() + verticalOffset()) / height);
    const int last = std::min(rows - 1, (area.bottom() + verticalOffset()) / height);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // One option serves all rows, so each starts again from the view's own state and keeps
        // nothing of the row before.
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            // Set for enabled rows as well, or the row after a disabled one would keep the
            // disabled colours.
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        // Cleared for the other rows, as the view's own state may carry the flag while the mouse
        // is over it.
        if (row == m_hoverRow)
            option.state |= QStyle::State_MouseOver;
        else
            option.state &= ~QStyle::State_MouseOver;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void StatusListView::scheduleScrollBars() {
    // A bar that comes or goes takes room from the rows or gives it back, which a row
    // scrolled into view in this turn must already see.
    const int rows = rowCount();
    // How far the rows can move sideways: a row 300 wide in a viewport of 200 gives 100.
    const int leftMost = rows == 0 ? 0 : std::max(0, rowSize().width() - viewport()->width());
    if (horizontalScrollBar()->maximum() != leftMost ||
        (lastTop() > 0) != (verticalScrollBar()->maximum() > 0)) {
        updateScrollBars();
        return;
    }
    // One event is enough for any number of changes before it arrives.
    if (m_scrollBarsPending)
        return;
    m_scrollBarsPending = true;
    // After the events of normal priority already posted, the selection of a new row among
    // them, and before the window's paint if that was not already asked for.
    QCoreApplication::postEvent(this, new QEvent(ScrollBarsEvent), Qt::LowEventPriority);
}

bool StatusListView::event(QEvent *event) {
    if (event->type() == ScrollBarsEvent) {
        // The bars may have been updated since the event was posted; the cleared flag then makes
        // it do nothing.
        if (m_scrollBarsPending)
            updateScrollBars();
        return true;
    }
    return QAbstractItemView::event(event);
}

void StatusListView::updateScrollBars() {
    m_scrollBarsPending = false;
    const int rows = rowCount();
    const QSize size = rowSize();
    const int left = horizontalScrollBar()->value();
    const int leftMost = horizontalScrollBar()->maximum();
    const int topMost = verticalScrollBar()->maximum();
    // The rows are already where the bars are about to say.
    m_updatingScrollBars = true;
    if (rows == 0 || size.height() <= 0) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
    } else {
        const int full = fullRows();
        verticalScrollBar()->setSingleStep(1);
        verticalScrollBar()->setPageStep(full);
        verticalScrollBar()->setRange(0, lastTop());
        // Set after the range, since the bar would cut the value down to its old maximum.
        verticalScrollBar()->setValue(m_top);
        horizontalScrollBar()->setSingleStep(std::max(1, size.width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setRange(0, std::max(0, size.width() - viewport()->width()));
    }
    m_updatingScrollBars = false;
    // A smaller range can pull the horizontal value back, and that move was ignored above, so
    // everything is painted anew.
    if (horizontalScrollBar()->value() != left)
        viewport()->update();
    // The scroll area shows or hides a bar whose range has come or gone only on its next
    // turn; the rows must fit the room left at once. Setting the margins lays it out now.
    if ((horizontalScrollBar()->maximum() > 0) != (leftMost > 0) ||
        (verticalScrollBar()->maximum() > 0) != (topMost > 0))
        setViewportMargins(viewportMargins());
}

// Updates bars that lag behind before they handle the input, or a drag or wheel turn would start
// from an old value. The event itself still goes on.
bool StatusListView::eventFilter(QObject *watched, QEvent *event) {
    if (m_scrollBarsPending &&
        (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            updateScrollBars();
            break;
        default:
            break;
        }
    }
    return QAbstractItemView::eventFilter(watched, event);
}

void StatusListView::updateGeometries() {
    m_rowSizeValid = false;
    // A list grown taller, or rows gone, may leave room below the last row.
    if (m_top > lastTop()) {
        m_top = lastTop();
        viewport()->update();
    }
    updateScrollBars();
    QAbstractItemView::updateGeometries();
}

void StatusListView::rowsInserted(const QModelIndex &parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    // The pointer's row moves down with the rows pushed below the new ones; -1, for no row, is
    // below any start and stays.
    if (m_hoverRow >= start)
        m_hoverRow += end - start + 1;
    // Without a valid size to compare, the empty size differs from the new one and leads to a full
    // repaint.
    const QSize before = m_rowSizeValid ? m_rowSize : QSize();
    // Rows appended make another row the newest.
    if (end == rowCount() - 1)
        m_rowSizeValid = false;
    const QSize after = rowSize();
    scheduleScrollBars();
    if (after != before) {
        // Every row takes the newest row's size.
        viewport()->update();
        return;
    }
    // Only the rows from the first new one down change; rows appended below the viewport
    // change nothing in it.
    const int y = start * after.height() - verticalOffset();
    if (y < viewport()->height())
        viewport()->update(
            QRect(0, std::max(0, y), viewport()->width(), viewport()->height() - std::max(0, y)));
}

void StatusListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!bottomRight.isValid() || bottomRight.parent() != rootIndex() ||
        bottomRight.row() < rowCount() - 1)
        return;
    // The newest row's text gives every row its size.
    const QSize before = rowSize();
    m_rowSizeValid = false;
    if (rowSize() != before) {
        updateScrollBars();
        viewport()->update();
    }
}

// Taken before the removal, while topRow still counts in the old row numbers. A removal that
// reaches the top row counts as none above, and rowsRemoved then clamps and repaints.
void StatusListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    m_removedAbove = 0;
    if (parent == rootIndex() && end < topRow())
        m_removedAbove = end - start + 1;
}

void StatusListView::rowsRemoved(const QModelIndex &parent, int start, int end) {
    if (parent != rootIndex())
        return;
    // The count is already the new one: removing rows 8 and 9 of 10 leaves 8, and start 8 shows
    // that the newest row went.
    if (start >= rowCount())
        m_rowSizeValid = false;
    // After rows 2 to 4 go, a hovered row 7 becomes 4, while a hovered row 3 is gone itself.
    if (m_hoverRow > end)
        m_hoverRow -= end - start + 1;
    else if (m_hoverRow >= start)
        m_hoverRow = -1;
    const int above = m_removedAbove;
    m_removedAbove = 0;
    if (above > 0) {
        // The rows in view stay where they are on the screen: only their numbers change.
        m_top -= above;
    } else {
        m_top = std::min(m_top, lastTop());
        viewport()->update();
    }
    scheduleScrollBars();
}

void StatusListView::scrollContentsBy(int dx, int dy) {
    if (m_updatingScrollBars)
        return;
    // The user moved a scroll bar.
    m_top = verticalScrollBar()->value();
    // dy counts rows, since the vertical bar scrolls by item: three rows down gives -3, or -60
    // pixels with rows of 20.
    movePicture(dx, dy * rowSize().height());
}

bool StatusListView::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // A point on no row gives an invalid index, whose row is -1, the same value that leaving
        // the view sets.
        m_hoverRow = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint()).row();
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hoverRow = -1;
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void StatusListView::changeEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::LocaleChange:
        // The kept option holds the font, style, palette, direction and locale, so a change of any
        // of them makes both it and the size measured with it stale.
        m_sizeOptionValid = false;
        m_rowSizeValid = false;
        break;
    default:
        break;
    }
    QAbstractItemView::changeEvent(event);
}
