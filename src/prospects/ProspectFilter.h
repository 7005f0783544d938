#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class Table;
class UserPrompts;
struct TableSchema;

// The rules of the filter window without its widgets: the field and operator lists, how the
// two boxes mirror each other, the additions by double click, and apply.
namespace ProspectFilter {

constexpr auto FilteredTitle = "Parlumen - Filtered";
constexpr auto UnfilteredTitle = "Parlumen - Unfiltered";

// The fields of Company.DB before QueCaller (the delivered fields but their last), in
// alphabetical order.
QStringList fieldNames(const TableSchema &company);
QStringList operators();

// The preset box's text for an expression: its lines joined by one space.
QString presetTextFor(const QString &expression);
// A field name appended, after one space unless the expression is empty.
QString withField(const QString &expression, const QString &field);
// One space and the operator appended; an empty expression stays empty.
QString withOperator(const QString &expression, const QString &op);
// The preset list after Clear: the text added at the end unless empty or already there.
QStringList withPreset(QStringList presets, const QString &text);

struct Applied {
    QString title;
    // Visible records; nullopt while a large table is still being counted in the background
    // (Table::recordCountKnown tells the number).
    std::optional<qint64> count;
};

// Sets `text` as Company.DB's filter (on) or, for empty text, switches the filter off.
// Views of both tables are suspended meanwhile. An expression the engine refuses is shown
// with the engine's message and leaves the filter in force as it was: nullopt.
std::optional<Applied> apply(Table &company, Table &contact, const QString &text,
                             UserPrompts &prompts);

} // namespace ProspectFilter
