#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class Table;
class UserPrompts;

// Binds one edit box (QLineEdit, editable QComboBox, QCheckBox or QPlainTextEdit) to a field
// of a table's current record: the box shows the field, and what the user types puts the
// record into edit and sets the field (text at once, other types when the box is left).
class FieldLink final : public QObject {
    Q_OBJECT
public:
    FieldLink(Table &table, const QString &field, QWidget *editor, UserPrompts &prompts,
              QObject *parent = nullptr);

    void load();
    // Sets the field from the box; an engine error is shown.
    void store();

private:
    void startEdit();

    Table &m_table;
    int m_field;
    bool m_textField;
    QPointer<QWidget> m_editor;
    UserPrompts &m_prompts;
    bool m_busy = false;
};
