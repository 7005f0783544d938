#include "prospects/ui/TableGrid.h"

#include "common/UserPrompts.h"
#include "prospects/EngineError.h"
#include "prospects/Table.h"
#include "prospects/TableModel.h"
#include "prospects/ui/GridModel.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Yes/no cells are picked from a list of the two texts.
class FieldDelegate final : public QStyledItemDelegate {
public:
    FieldDelegate(Table &table, TableModel &model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_table(table)
        , m_model(model) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        // The combo box is made for Bool fields alone; the two set methods below repeat this test
        // together with a cast, so other editors keep the standard handling.
        if (isBool(index)) {
            auto *box = new QComboBox(parent);
            box->addItems({"True", "False"});
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        if (auto *box = qobject_cast<QComboBox *>(editor); box && isBool(index)) {
            // The cell's edit text has to be exactly "True" or "False" to select an entry, because
            // the box is not editable.
            box->setCurrentText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        if (auto *box = qobject_cast<QComboBox *>(editor); box && isBool(index)) {
            // Comparing texts first means that opening the list and leaving it on the same entry
            // writes nothing to the model.
            if (box->currentText() != index.data(Qt::EditRole).toString())
                model->setData(index, box->currentText());
            return;
        }
        // An unchanged cell leaves the record as it was.
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    bool isBool(const QModelIndex &index) const {
        // A negative result means that the column has no field behind it; testing it first keeps
        // it from being used as an index into the schema.
        const int f = m_model.fieldOf(index.column());
        return f >= 0 && m_table.schema().fields[f].type == FieldType::Bool;
    }
    Table &m_table;
    TableModel &m_model;
};

} // namespace

TableGrid::TableGrid(Table &table, const QStringList &columns, UserPrompts &prompts,
                     QWidget *parent)
    : QTableView(parent)
    , m_table(table)
    , m_prompts(prompts)
    , m_tableModel(new TableModel(table, columns, this))
    , m_model(new GridModel(table, *m_tableModel, prompts, this)) {
    // Row sizes are set before there are rows: on a million rows each change walks them all.
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(12); // the record indicator
    setModel(m_model);
    setItemDelegate(new FieldDelegate(table, *m_tableModel, this));
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    setTabKeyNavigation(true);
    setWordWrap(false);
    const int charWidth = fontMetrics().averageCharWidth();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int chars = m_tableModel->headerData(c, Qt::Horizontal, Qt::UserRole).toInt();
        setColumnWidth(c, qMax(chars, 4) * charWidth + 8);
    }
    fitColumnsToTitles();
    applyFocusState(false);
    connect(&table, &Table::currentChanged, this, &TableGrid::followTable);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TableGrid::followTable);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { moveTable(current); });
    // The current record is marked from the first, not only once the table moves.
    followTable();
}

void TableGrid::fitColumnsToTitles() {
    const QFontMetrics metrics = horizontalHeader()->fontMetrics();
    // The header's own margins and sort indicator room, from the style.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 8;
    // Widths are only raised here, so columns already wide enough keep their size. With a header
    // margin of 4, margins is 16, and a title 50 pixels wide needs a column of 66.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString title = m_model->headerData(c, Qt::Horizontal).toString();
        const int needed = metrics.horizontalAdvance(title) + margins;
        if (columnWidth(c) < needed)
            setColumnWidth(c, needed);
    }
}

void TableGrid::setEditableWhenFocused(bool on) {
    // The new setting is applied at once, since the focus may already be here and no focus event
    // would follow.
    m_editable = on;
    applyFocusState(hasFocus());
}

void TableGrid::applyFocusState(bool focused) {
    // Both conditions must hold for editing. A grid not made editable therefore selects whole rows
    // even while it has the focus.
    const bool edit = m_editable && focused;
    setEditTriggers(edit ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(edit ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TableGrid::focusInEvent(QFocusEvent *e) {
    applyFocusState(true);
    QTableView::focusInEvent(e);
}

void TableGrid::focusOutEvent(QFocusEvent *e) {
    // The in-place editor is part of the grid.
    QWidget *to = QApplication::focusWidget();
    // When no widget of the application has the focus, the pointer is null and the grid also drops
    // back to row selection.
    if (!(to && isAncestorOf(to)))
        applyFocusState(false);
    QTableView::focusOutEvent(e);
}

void TableGrid::keyPressEvent(QKeyEvent *e) {
    // The modifiers must be Ctrl and nothing else; other combinations go on to the view's own key
    // handling.
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::ControlModifier) {
        // An installed handler replaces the question, the deletion and the error handling below,
        // so it has to do all three itself.
        if (m_delete) {
            m_delete();
            return;
        }
        try {
            if (!m_table.isEmpty() &&
                m_prompts.askOkCancel(QStringLiteral("Delete record?")) == UserPrompts::Answer::Ok)
                m_table.deleteRecord();
        } catch (const EngineError &err) {
            m_prompts.error(err.message());
        } catch (const Abort &) {
        }
        return;
    }
    QTableView::keyPressEvent(e);
}

void TableGrid::followTable() {
    if (m_syncing || !m_table.isOpen())
        return;
    // At either end the row is known without counting the records before it.
    int row;
    if (m_table.isEmpty())
        row = -1;
    else if (m_table.bof() && !m_table.eof())
        row = 0;
    else if (m_table.eof() && !m_table.bof() && m_table.state() == Table::State::Browse) {
        m_tableModel->ensureCounted();
        row = m_model->rowCount() - 1;
    } else {
        row = m_tableModel->currentRow();
        if (row >= m_model->rowCount())
            m_tableModel->ensureCounted();
    }
    m_syncing = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
    } else if (currentIndex().row() != row || !selectionModel()->isRowSelected(row)) {
        const int column = qMax(currentIndex().column(), 0);
        const QModelIndex idx = m_model->index(row, column);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        scrollTo(idx);
    }
    m_syncing = false;
}

void TableGrid::moveTable(const QModelIndex &current) {
    if (m_syncing || !current.isValid())
        return;
    m_syncing = true;
    try {
        // A table already at this row is not moved again.
        if (m_table.currentPosition() != current.row())
            m_table.moveToPosition(current.row());
    } catch (const EngineError &e) {
        m_prompts.error(e.message());
    } catch (const Abort &) {
    }
    m_syncing = false;
    // Called after the flag is cleared, or it would return at once. If the move failed or was
    // aborted, this puts the selection back on the table's actual record.
    followTable();
}
