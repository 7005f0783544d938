#pragma once

#include <QLineEdit>

class QTableView;
class QToolButton;
class Table;
class TableModel;

// The search box: a line of text with a drop-down list over the company table itself, in the
// table's current index order, showing one field with its title, 15 rows at a time. The list
// reads only the rows it shows. Typing or picking a row changes the text (textChosen).
class SearchBox final : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int VisibleRows = 15;

    SearchBox(Table &table, QWidget *parent = nullptr);

    void setShownField(const QString &field);
    QString shownField() const { return m_field; }
    bool isDropDownShown() const;
    void showDropDown();
    void hideDropDown();

signals:
    void textChosen(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void pick(const QModelIndex &index);

    Table &m_table;
    QString m_field;
    QToolButton *m_button;
    QTableView *m_list;
    void attachList();
    void detachList();
    TableModel *m_model = nullptr; // while the list is shown
};
