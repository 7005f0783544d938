/*
 * Keeps one filter condition in two boxes and applies it to the company and contact tables. An
 * edit in either box is copied to the other by expressionChanged() or presetChanged(), with
 * m_mirroring set while code changes them, so that the copy does not echo back. apply() reads the
 * preset box, not the expression box, and so relies on the two being in step. Its outcome goes to
 * the title window and the count label; when the count is not known at once, m_countAwaited lets a
 * later recordCountKnown signal fill it in.
 */
#include "prospects/ui/TFilterForm.h"

#include "prospects/LookupLists.h"
#include "prospects/ProspectFilter.h"
#include "prospects/TDMData.h"
#include "prospects/Table.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

TFilterForm::TFilterForm(TDMData &data, UserPrompts &prompts, const QString &databaseDirectory,
                         QWidget *titleWindow, QWidget *parent)
    : QMainWindow(parent)
    , m_data(data)
    , m_prompts(prompts)
    , m_filterFile(LookupLists::pathIn(databaseDirectory, LookupLists::FilterFile))
    , m_titleWindow(titleWindow) {
    setWindowTitle(QStringLiteral("Filter"));
    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(6, 4, 6, 4);

    auto *label = new QLabel(QStringLiteral("Filter"), central);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto *run = new QPushButton(QStringLiteral("&Run"), central);
    run->setToolTip(QStringLiteral("Apply filter to dataset"));
    const QString clearHint = QStringLiteral("Remove conditions from filter box, then click "
                                             "apply if no other conditions are required");
    auto *clearButton = new QPushButton(QStringLiteral("C&lear"), central);
    clearButton->setToolTip(clearHint);
    auto *removeButton = new QPushButton(QStringLiteral("Re&move"), central);
    removeButton->setToolTip(clearHint);
    m_count = new QLabel(central);
    m_count->setObjectName(QStringLiteral("FilterCount"));
    auto *buttons = new QHBoxLayout();
    buttons->addWidget(label);
    buttons->addWidget(run);
    buttons->addWidget(clearButton);
    buttons->addWidget(removeButton);
    buttons->addWidget(m_count, 1);
    grid->addLayout(buttons, 0, 0, 1, 3);

    m_preset = new QComboBox(central);
    m_preset->setEditable(true);
    // Pressing Enter on typed text does not add it to the list; clear() is where a typed filter
    // gets remembered.
    m_preset->setInsertPolicy(QComboBox::NoInsert);
    m_preset->setToolTip(QStringLiteral("Select preset filter from drop down list"));
    grid->addWidget(m_preset, 1, 0, 1, 3);

    m_expression = new QPlainTextEdit(central);
    m_expression->setToolTip(QStringLiteral("Enter Free format filter criteria"));
    grid->addWidget(m_expression, 2, 0);
    m_fields = new QListWidget(central);
    m_fields->setToolTip(QStringLiteral("Doubleclick to add field"));
    m_fields->addItems(ProspectFilter::fieldNames(data.TblData().schema()));
    grid->addWidget(m_fields, 2, 1);
    m_operators = new QListWidget(central);
    m_operators->setToolTip(QStringLiteral("Double-click to add conditions"));
    m_operators->addItems(ProspectFilter::operators());
    m_operators->setMaximumWidth(70);
    grid->addWidget(m_operators, 2, 2);
    m_fields->setMaximumWidth(150);
    grid->setColumnStretch(0, 1);
    setCentralWidget(central);

    QMenuBar *bar = menuBar();
    connect(bar->addAction(QStringLiteral("E&xit")), &QAction::triggered, this, &QWidget::hide);
    QMenu *applyMenu = bar->addMenu(QStringLiteral("&Apply Filter"));
    connect(applyMenu->addAction(QStringLiteral("&Apply Filter")), &QAction::triggered, this,
            &TFilterForm::apply);
    QMenu *clearMenu = bar->addMenu(QStringLiteral("&Clear Filter"));
    connect(clearMenu->addAction(QStringLiteral("&Clear Filter")), &QAction::triggered, this,
            &TFilterForm::clear);
    connect(clearMenu->addAction(QStringLiteral("&Remove Filter")), &QAction::triggered, this,
            &TFilterForm::remove);
    connect(bar->addAction(QStringLiteral("&Help")), &QAction::triggered, this,
            [this] { emit helpRequested(99); });

    connect(run, &QPushButton::clicked, this, &TFilterForm::apply);
    connect(clearButton, &QPushButton::clicked, this, &TFilterForm::clear);
    connect(removeButton, &QPushButton::clicked, this, &TFilterForm::remove);
    connect(m_expression, &QPlainTextEdit::textChanged, this, &TFilterForm::expressionChanged);
    connect(m_preset, &QComboBox::editTextChanged, this, &TFilterForm::presetChanged);
    connect(m_fields, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { addField(item->text()); });
    connect(m_operators, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { addOperator(item->text()); });

    // The table may report counts that no filter run here is waiting for. The flag lets through
    // only the first one after an apply() that returned without a count, so a number already shown
    // is not replaced.
    connect(&data.TblData(), &Table::recordCountKnown, this, [this](qint64 n) {
        if (m_countAwaited)
            m_count->setText(QString::number(n));
        m_countAwaited = false;
    });

    reloadPresets();
    resize(460, 235);
    // The window has to be resized before this, because rect().center() is half its size: for 460
    // by 235 it is (229, 117), which is subtracted from the middle of the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QStringList TFilterForm::presets() const {
    QStringList out;
    for (int i = 0; i < m_preset->count(); ++i)
        out.append(m_preset->itemText(i));
    return out;
}

// Rebuilds the preset list while keeping the text the user has in the box. The guard stops the
// clearing and refilling from reaching presetChanged(), which would overwrite the expression. If
// the file cannot be read, the list ends up empty but the text is still restored.
void TFilterForm::reloadPresets() {
    const QString text = m_preset->currentText();
    m_mirroring = true;
    m_preset->clear();
    if (const std::optional<QStringList> list = LookupLists::read(m_filterFile, m_prompts))
        m_preset->addItems(*list);
    // Adding to an empty combo box can make the first item current. Index -1 undoes that but also
    // blanks the edit text, so the text is put back afterwards.
    m_preset->setCurrentIndex(-1);
    m_preset->setEditText(text);
    m_mirroring = false;
}

void TFilterForm::expressionChanged() {
    if (m_mirroring)
        return;
    // Without the guard, setEditText() would call presetChanged(), whose setPlainText() replaces
    // the expression and sends the cursor to the start while the user is typing.
    m_mirroring = true;
    m_preset->setEditText(ProspectFilter::presetTextFor(m_expression->toPlainText()));
    m_mirroring = false;
}

// Runs for typing as well as for picking an entry, since both change the edit text. The whole
// expression is replaced, not added to.
void TFilterForm::presetChanged(const QString &text) {
    if (m_mirroring)
        return;
    m_mirroring = true;
    m_expression->setPlainText(text);
    m_mirroring = false;
}

void TFilterForm::addField(const QString &name) {
    // setPlainText() emits textChanged, so the preset box follows without further code. It also
    // resets the cursor, hence the move to the end, where typing can go on.
    m_expression->setPlainText(ProspectFilter::withField(m_expression->toPlainText(), name));
    m_expression->moveCursor(QTextCursor::End);
}

void TFilterForm::addOperator(const QString &op) {
    const QString text = m_expression->toPlainText();
    // An operator needs something before it, so a double click with an empty expression does
    // nothing.
    if (text.isEmpty())
        return;
    m_expression->setPlainText(ProspectFilter::withOperator(text, op));
    m_expression->moveCursor(QTextCursor::End);
}

void TFilterForm::apply() {
    const std::optional<ProspectFilter::Applied> a = ProspectFilter::apply(
        m_data.TblData(), m_data.TblContact(), m_preset->currentText(), m_prompts);
    // Without a result, the title, the count and the awaited flag all stay as they were.
    if (!a)
        return;
    if (m_titleWindow)
        m_titleWindow->setWindowTitle(a->title);
    // A large table's count comes later, from the background, without holding up the window.
    m_count->setText(a->count ? QString::number(*a->count) : QString());
    // With a count of 42 the label reads "42" and nothing is awaited; without one the label is
    // blank and the flag is set for the signal handler.
    m_countAwaited = !a->count;
}

// Empties both boxes but leaves the filter on the tables in force until apply() runs. Text that is
// not yet in the list, compared with regard to case, is added so that it can be picked again; it
// stays there until reloadPresets() rebuilds the list.
void TFilterForm::clear() {
    m_mirroring = true;
    m_expression->clear();
    const QString text = m_preset->currentText();
    m_preset->setEditText(QString());
    if (!text.isEmpty() && m_preset->findText(text, Qt::MatchExactly) < 0) {
        m_preset->addItem(text);
        // If the list was empty, the added item becomes current and its text returns to the box,
        // so index and text are cleared again.
        m_preset->setCurrentIndex(-1);
        m_preset->setEditText(QString());
    }
    m_mirroring = false;
    // Lets the emptied boxes repaint before a possibly slow apply() in remove(). Other waiting
    // events, user input included, are handled here too.
    QCoreApplication::processEvents();
}

// The order matters: apply() reads the preset box, which clear() has just emptied.
void TFilterForm::remove() {
    clear();
    apply();
}
