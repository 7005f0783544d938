/*
 * Builds a strip of small text buttons, each of which runs one cursor or editing command on the
 * table. The button mask given to the constructor decides which are made, and every click goes
 * through press, as do calls from code. Engine errors are caught there and shown to the user, so
 * they don't escape into Qt's signal handling.
 */
#include "prospects/ui/TableNavigator.h"

#include "common/UserPrompts.h"
#include "prospects/EngineError.h"
#include "prospects/Table.h"

#include <QAction>
#include <QCoreApplication>

TableNavigator::TableNavigator(Table &table, UserPrompts &prompts, int buttons, QWidget *parent)
    : QToolBar(parent)
    , m_table(table)
    , m_prompts(prompts) {
    setIconSize(QSize(12, 12));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setContentsMargins(0, 0, 0, 0);
    setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; border: none; }"));
    const struct {
        Button button;
        const char *text;
        const char *hint;
    } all[] = {{First, "|<", "First record"},  {Prior, "<", "Prior record"},
               {Next, ">", "Next record"},     {Last, ">|", "Last record"},
               {Insert, "+", "Insert record"}, {Delete, "-", "Delete record"},
               {Edit, "^", "Edit record"},     {Post, "\u2713", "Post edit"},
               {Cancel, "x", "Cancel edit"},   {Refresh, "\u21bb", "Refresh data"}};
    for (const auto &b : all) {
        // Button values are single bits, so a mask is their sum: 15 (1 + 2 + 4 + 8) makes the four
        // movement buttons and skips the rest. The order on the bar follows this array, not the
        // mask.
        if (!(buttons & b.button))
            continue;
        // The check mark and the refresh arrow lie outside Latin-1, hence fromUtf8 for the labels.
        QAction *a = addAction(QString::fromUtf8(b.text));
        a->setToolTip(QString::fromLatin1(b.hint));
        if (QWidget *button = widgetForAction(a))
            button->setFixedWidth(18);
        // Copied because the array is local to the constructor, while the lambda runs on later
        // clicks.
        const Button which = b.button;
        connect(a, &QAction::triggered, this, [this, which] { press(which); });
    }
}

void TableNavigator::press(Button button) {
    try {
        switch (button) {
        case First:
            m_table.first();
            break;
        case Prior:
            m_table.prior();
            break;
        case Next:
            m_table.next();
            break;
        case Last:
            m_table.last();
            break;
        case Insert:
            m_table.insert();
            break;
        case Delete:
            if (m_prompts.askOkCancel(QStringLiteral("Delete record?")) == UserPrompts::Answer::Ok)
                m_table.deleteRecord();
            break;
        case Edit:
            m_table.edit();
            break;
        case Post:
            // Posting is skipped in the Browse state, where no edit is pending.
            if (m_table.state() != Table::State::Browse)
                m_table.post();
            break;
        case Cancel:
            m_table.cancel();
            break;
        case Refresh:
            m_table.refresh();
            break;
        // All is a mask for the constructor and not a command, so pressing it does nothing.
        case All:
            break;
        }
    } catch (const EngineError &e) {
        m_prompts.error(e.message());
    } catch (const Abort &) {
    }
}
