/*
 * A line edit with a drop-down list of one field's values, so that a search text can be typed or
 * picked. Both ways end in the textChosen signal, and nothing here moves the table itself. The
 * list's model lives only while the popup is in use: showDropDown creates it, and the event filter
 * removes it when the list hides, however it was closed.
 */
#include "prospects/ui/SearchBox.h"

#include "prospects/Table.h"
#include "prospects/TableModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QToolButton>

SearchBox::SearchBox(Table &table, QWidget *parent)
    : QLineEdit(parent)
    , m_table(table)
    , m_button(new QToolButton(this))
    , m_list(new QTableView(this)) {
    m_button->setArrowType(Qt::DownArrow);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    // Keeps the text clear of the button, which lies over the right end of the box.
    setTextMargins(0, 0, 18, 0);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (isDropDownShown())
            hideDropDown();
        else
            showDropDown();
    });
    // Makes the list a window of its own that closes on a click outside it, while it is still
    // owned and deleted by this box.
    m_list->setWindowFlags(Qt::Popup);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->installEventFilter(this);
    connect(m_list, &QTableView::clicked, this, &SearchBox::pick);
    connect(this, &QLineEdit::textEdited, this, &SearchBox::textChosen);
    setShownField(QStringLiteral("Company"));
}

// A list that is open is rebuilt for the new field at once; a closed one gets its model when it is
// next opened.
void SearchBox::setShownField(const QString &field) {
    m_field = field;
    detachList();
    if (isDropDownShown())
        attachList();
}

// The list reads the table only while it is shown: hidden, it would follow every change of a
// large table (and count it) for nothing.
void SearchBox::attachList() {
    if (m_model)
        return;
    m_model = new TableModel(m_table, {m_field}, this);
    m_list->setModel(m_model);
}

void SearchBox::detachList() {
    if (!m_model)
        return;
    // The view lets go of the model before it is deleted. deleteLater is used because this can run
    // inside one of the list's own events.
    m_list->setModel(nullptr);
    m_model->deleteLater();
    m_model = nullptr;
}

bool SearchBox::isDropDownShown() const {
    return m_list->isVisible();
}

void SearchBox::showDropDown() {
    const int rowHeight = m_list->verticalHeader()->defaultSectionSize();
    const int height = m_list->horizontalHeader()->height() + rowHeight * VisibleRows + 4;
    // A popup is placed in screen coordinates, so the box's lower left corner is mapped first. A
    // narrow box still gets a list 200 pixels wide.
    m_list->setGeometry(
        QRect(mapToGlobal(QPoint(0, this->height())), QSize(qMax(width(), 200), height)));
    // The model must be there before the current record can be looked up and scrolled to, so the
    // list opens at that record.
    attachList();
    const int row = m_model->currentRow();
    if (row >= 0) {
        m_list->setCurrentIndex(m_model->index(row, 0));
        m_list->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtTop);
    }
    m_list->show();
    m_list->setFocus();
}

void SearchBox::hideDropDown() {
    m_list->hide();
    setFocus();
}

void SearchBox::pick(const QModelIndex &index) {
    if (!index.isValid())
        return;
    // Read before hiding, because hiding detaches the model and the index would then no longer be
    // valid.
    const QString text = index.data().toString();
    hideDropDown();
    // setText does not emit textEdited, so the choice is announced explicitly, and only once.
    setText(text);
    emit textChosen(text);
}

void SearchBox::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Down && e->modifiers() & Qt::AltModifier) {
        showDropDown();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void SearchBox::resizeEvent(QResizeEvent *e) {
    QLineEdit::resizeEvent(e);
    // A square with a pixel left free around it: in a box 200 wide and 24 high the side is 22 and
    // the left edge is at 177.
    const int side = height() - 2;
    m_button->setGeometry(width() - side - 1, 1, side, side);
}

bool SearchBox::eventFilter(QObject *watched, QEvent *e) {
    if (watched == m_list && e->type() == QEvent::Hide)
        detachList(); // also when a click elsewhere closes it
    if (watched == m_list && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // With no current row pick does nothing and the list stays open. Returning true keeps the
        // key from the list itself.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            pick(m_list->currentIndex());
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            hideDropDown();
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, e);
}
