#include "prospects/ProspectFilter.h"

#include "common/UserPrompts.h"
#include "prospects/EngineError.h"
#include "prospects/Table.h"
#include "prospects/TableSchema.h"

#include <QCoreApplication>

namespace ProspectFilter {

QStringList fieldNames(const TableSchema &company) {
    QStringList names;
    // The delivered fields but the last, QueCaller; the international key that follows them
    // is the program's own, never typed.
    const int delivered = company.fieldIndex(QStringLiteral("QueCaller"));
    for (int i = 0; i < delivered; ++i)
        names.append(company.fields[i].name);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

QStringList operators() {
    return {">", "<", "= ", ">=", "<=", "<>", "AND", "OR", "(", ")", "TRUE", "FALSE"};
}

QString presetTextFor(const QString &expression) {
    QString t = expression;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(u'\n').join(u' ');
}

QString withField(const QString &expression, const QString &field) {
    return expression.isEmpty() ? field : expression + u' ' + field;
}

QString withOperator(const QString &expression, const QString &op) {
    return expression.isEmpty() ? expression : expression + u' ' + op;
}

QStringList withPreset(QStringList presets, const QString &text) {
    if (!text.isEmpty() && !presets.contains(text))
        presets.append(text);
    return presets;
}

std::optional<Applied> apply(Table &company, Table &contact, const QString &text,
                             UserPrompts &prompts) {
    company.disableViews();
    contact.disableViews();
    BusyCursor busy(prompts);
    struct WayOut {
        Table &company;
        Table &contact;
        ~WayOut() {
            QCoreApplication::processEvents();
            company.enableViews();
            contact.enableViews();
        }
    } wayOut{company, contact};

    const QString oldText = company.filter();
    const bool wasFiltered = company.isFiltered();
    try {
        Applied a;
        if (!text.isEmpty()) {
            company.setFilter(text);
            company.setFiltered(true);
            a.title = QString::fromLatin1(FilteredTitle);
        } else {
            company.setFilter(QString());
            company.setFiltered(false);
            a.title = QString::fromLatin1(UnfilteredTitle);
        }
        // The first page is shown at once; a long count follows from the background.
        a.count = company.requestRecordCount();
        return a;
    } catch (const EngineError &e) {
        // Put back what was in force: an unfiltered table keeps the text it was given, and an
        // expression may parse yet fail when evaluated.
        if (company.filter() != oldText || company.isFiltered() != wasFiltered) {
            try {
                company.setFiltered(false);
                company.setFilter(oldText);
                company.setFiltered(wasFiltered);
            } catch (const EngineError &) {
            }
        }
        prompts.error(e.message());
        return std::nullopt;
    }
}

} // namespace ProspectFilter
