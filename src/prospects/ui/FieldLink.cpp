/*
 * Keeps one editor widget and one field of the current record in step, both ways. Table signals
 * lead to load, which fills the widget; widget signals lead to store, which has startEdit put the
 * record into edit and then writes the field. m_busy is set while either side is being changed, so
 * the signals this causes do not run back the other way. Engine errors from starting an edit or
 * writing are shown as a prompt, while an Abort ends the step silently.
 */
#include "prospects/ui/FieldLink.h"

#include "common/UserPrompts.h"
#include "prospects/EngineError.h"
#include "prospects/Table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

FieldLink::FieldLink(Table &table, const QString &field, QWidget *editor, UserPrompts &prompts,
                     QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_field(table.schema().fieldIndex(field))
    , m_editor(editor)
    , m_prompts(prompts) {
    // The name must be one the schema knows, since the index found for it is used directly.
    const FieldType type = table.schema().fields[m_field].type;
    m_textField = type == FieldType::Text || type == FieldType::Memo;
    connect(&table, &Table::currentChanged, this, &FieldLink::load);
    connect(&table, &Table::stateChanged, this, &FieldLink::load);
    connect(&table, &Table::dataChanged, this, &FieldLink::load);
    connect(&table, &Table::fieldChanged, this, [this](int i) {
        if (i == m_field)
            load();
    });
    // A half-typed number or date may not be a valid value yet, so for such fields typing only
    // starts the edit and the text is stored when editing finishes.
    auto typed = [this] {
        if (m_textField)
            store();
        else
            startEdit();
    };
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        connect(line, &QLineEdit::textEdited, this, typed);
        connect(line, &QLineEdit::editingFinished, this, [this] {
            if (!m_textField)
                store();
        });
    } else if (auto *box = qobject_cast<QComboBox *>(editor)) {
        if (box->lineEdit())
            connect(box->lineEdit(), &QLineEdit::textEdited, this, typed);
        connect(box, &QComboBox::textActivated, this, &FieldLink::store);
    } else if (auto *check = qobject_cast<QCheckBox *>(editor)) {
        // Like textEdited and textActivated, clicked is emitted for user actions only, so load can
        // set the box without setting off a store.
        connect(check, &QCheckBox::clicked, this, &FieldLink::store);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        // QPlainTextEdit has no signal for user edits alone: textChanged also fires when load sets
        // the text, and m_busy tells the two apart.
        connect(memo, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_busy)
                store();
        });
    }
    load();
}

void FieldLink::load() {
    // m_editor is a QPointer and turns null if the widget is destroyed before this object.
    if (m_busy || !m_editor || !m_table.isOpen())
        return;
    m_busy = true;
    Field f = m_table.field(m_field);
    if (auto *line = qobject_cast<QLineEdit *>(m_editor)) {
        const QString text = f.asString();
        // setText moves the cursor to the end even for equal text, so an unchanged box is left
        // alone. The memo below is compared for the same reason.
        if (line->text() != text)
            line->setText(text);
    } else if (auto *box = qobject_cast<QComboBox *>(m_editor)) {
        box->setCurrentText(f.asString());
    } else if (auto *check = qobject_cast<QCheckBox *>(m_editor)) {
        check->setChecked(f.asBoolean());
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(m_editor)) {
        if (memo->toPlainText() != f.asString())
            memo->setPlainText(f.asString());
    }
    m_busy = false;
}

void FieldLink::startEdit() {
    if (m_table.state() != Table::State::Browse)
        return;
    // edit() changes the table's state, which calls load; without this flag the old field value
    // would overwrite what the user has just typed.
    m_busy = true;
    try {
        m_table.edit();
    } catch (const EngineError &e) {
        m_prompts.error(e.message());
    } catch (const Abort &) {
    }
    m_busy = false;
}

void FieldLink::store() {
    if (m_busy || !m_editor || !m_table.isOpen())
        return;
    QString text;
    bool checked = false;
    if (auto *line = qobject_cast<QLineEdit *>(m_editor))
        text = line->text();
    else if (auto *box = qobject_cast<QComboBox *>(m_editor))
        text = box->currentText();
    else if (auto *check = qobject_cast<QCheckBox *>(m_editor))
        checked = check->isChecked();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(m_editor))
        text = memo->toPlainText();
    const bool isCheck = qobject_cast<QCheckBox *>(m_editor) != nullptr;
    Field f = m_table.field(m_field);
    // Leaving an untouched box, or picking the value it already shows, must not put the record
    // into edit.
    if (m_table.state() == Table::State::Browse &&
        (isCheck ? f.asBoolean() == checked : f.asString() == text))
        return;
    startEdit();
    // Set again because startEdit may have cleared it. The fieldChanged signal of the write would
    // otherwise reload the box under the user's cursor.
    m_busy = true;
    try {
        if (isCheck)
            f.setAsBoolean(checked);
        else if (f.asString() != text)
            f.setAsString(text);
    } catch (const EngineError &e) {
        m_prompts.error(e.message());
    } catch (const Abort &) {
    }
    m_busy = false;
}
