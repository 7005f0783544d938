#pragma once

#include <QMainWindow>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class TDMData;
class UserPrompts;

// The filter window "Filter": a preset box and a free expression box that mirror each other,
// the field and operator lists that add to the expression by double click, and Run, Clear and
// Remove. Created once at start-up, shown without blocking; "E&xit" hides it. It sets the
// prospects window's title to tell whether a filter is in force.
class TFilterForm final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFilterForm)
public:
    // `titleWindow`: the window whose title tells the filter state (the prospects window).
    TFilterForm(TDMData &data, UserPrompts &prompts, const QString &databaseDirectory,
                QWidget *titleWindow, QWidget *parent = nullptr);

    void setTitleWindow(QWidget *window) { m_titleWindow = window; }
    // Reads Filter.txt again into the preset list (general defaults).
    void reloadPresets();

    void apply();
    void clear();
    void remove();

    QComboBox &presetBox() const { return *m_preset; }
    QPlainTextEdit &expressionBox() const { return *m_expression; }
    QListWidget &fieldList() const { return *m_fields; }
    QListWidget &operatorList() const { return *m_operators; }
    QLabel &countLabel() const { return *m_count; }
    QStringList presets() const;

    // What a double click on an entry of the two lists does.
    void addField(const QString &name);
    void addOperator(const QString &op);

signals:
    void helpRequested(int topic);

private:
    void expressionChanged();
    void presetChanged(const QString &text);

    TDMData &m_data;
    UserPrompts &m_prompts;
    QString m_filterFile;
    QWidget *m_titleWindow;
    QComboBox *m_preset;
    QPlainTextEdit *m_expression;
    QListWidget *m_fields;
    QListWidget *m_operators;
    QLabel *m_count;
    bool m_mirroring = false;
    bool m_countAwaited = false; // the count label waits for a background count
};
