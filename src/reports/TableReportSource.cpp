/*
 * Walks the company table's own cursor for a report and reads each field from the current record,
 * either as a typed value or as display text. The constructor takes a bookmark and a row count
 * before the report moves anything, and restore(), which the destructor also runs, uses that
 * bookmark to put the cursor back. Contact rows come from a second cursor that childSource()
 * ranges anew for the company under the main cursor. Both cursors share typedValue() and
 * displayForm(), so a field type reads the same in either.
 */
#include "reports/TableReportSource.h"

#include "common/DateFormats.h"
#include "prospects/EngineError.h"
#include "prospects/ProspectsSchema.h"
#include "reports/CurrencyForm.h"

#include <QDate>

// The contact rows of the current company: a cursor of its own on Contact.DB, ranged on the
// company's key for each company in turn.
class TableReportSource::History final : public ReportDataSource {
public:
    History(Database &db, QString symbol)
        : m_table(db, ProspectsSchema::contact())
        , m_symbol(std::move(symbol)) {
        m_table.open();
        m_table.setIndexFieldNames(ProspectsSchema::contactOrder());
    }

    // Equal lower and upper bounds leave just the rows that match both company and postal code.
    void rangeOn(const QString &company, const QString &postalCode) {
        m_table.setRange({company, postalCode}, {company, postalCode});
    }

    void first() override { m_table.first(); }
    void next() override { m_table.next(); }
    bool eof() const override { return m_table.eof(); }
    QVariant value(const QString &field) const override {
        return typedValue(m_table, m_table.schema().fieldIndex(field));
    }
    QString displayText(const QString &field) const override {
        return displayForm(m_table, m_table.schema().fieldIndex(field), m_symbol);
    }

private:
    Table m_table;
    QString m_symbol;
};

TableReportSource::TableReportSource(Table &companies, bool withHistory, QString currencySymbol)
    : m_table(companies)
    , m_symbol(std::move(currencySymbol)) {
    m_mark = m_table.bookmark();
    m_count = m_table.recordCount();
    if (withHistory)
        m_history = std::make_unique<History>(m_table.database(), m_symbol);
}

TableReportSource::~TableReportSource() {
    try {
        restore();
    } catch (const EngineError &) {
        // Nothing to be done about a cursor that cannot move back while the report goes.
    }
}

// Runs once. The flag is set before the cursor moves, so if a direct call throws, the destructor
// does not try again.
void TableReportSource::restore() {
    if (m_restored)
        return;
    m_restored = true;
    // An edit or insert still pending is dropped, not posted, before the cursor moves.
    if (m_table.state() == Table::State::Edit || m_table.state() == Table::State::Insert)
        m_table.cancel();
    if (m_mark.isEmpty()) {
        m_table.first();
        return;
    }
    try {
        m_table.gotoBookmark(m_mark);
    } catch (const EngineError &e) {
        // Only a vanished record falls back to the first one; other engine errors go to the
        // caller, or end in the destructor's catch.
        if (e.code() != EngineError::RecordNotFound)
            throw;
        m_table.first();
    }
}

void TableReportSource::first() {
    m_table.first();
}

void TableReportSource::next() {
    m_table.next();
}

bool TableReportSource::eof() const {
    return m_table.eof() || m_table.isEmpty();
}

// Looks a field name up in the schema once and keeps the index. A negative index for an unknown
// name is kept too, and typedValue() and displayForm() answer it with an empty result.
int TableReportSource::indexOf(const QString &field) const {
    auto it = m_indexes.constFind(field);
    if (it == m_indexes.constEnd())
        it = m_indexes.insert(field, m_table.schema().fieldIndex(field));
    return *it;
}

QVariant TableReportSource::value(const QString &field) const {
    return typedValue(m_table, indexOf(field));
}

QString TableReportSource::displayText(const QString &field) const {
    return displayForm(m_table, indexOf(field), m_symbol);
}

// Gives null without history, for another name or past the last company. The same object comes
// back each time, so a new call moves the rows of a pointer handed out earlier.
ReportDataSource *TableReportSource::childSource(const QString &name) {
    if (!m_history || name != QLatin1String(HistoryName) || eof())
        return nullptr;
    m_history->rangeOn(value(QStringLiteral("Company")).toString(),
                       value(QStringLiteral("PostalCode")).toString());
    return m_history.get();
}

QVariant TableReportSource::typedValue(const Table &table, int index) {
    if (index < 0)
        return QVariant();
    const QVariant stored = table.value(index);
    switch (table.schema().fields[index].type) {
    case FieldType::Date: {
        const QString iso = stored.toString();
        // A QVariant made from the type alone is null, which displayForm() tests to print nothing;
        // one holding an invalid QDate would not be null in Qt 6.
        return iso.isEmpty() ? QVariant(QMetaType::fromType<QDate>())
                             : QVariant(QDate::fromString(iso, Qt::ISODate));
    }
    case FieldType::Bool:
        // A null here reads as false, so it displays as "False", not as blank.
        return stored.toInt() != 0;
    case FieldType::Integer:
    case FieldType::Currency:
    case FieldType::AutoInc:
        return stored.isNull() ? QVariant(QMetaType::fromType<qint64>())
                               : QVariant(stored.toLongLong());
    default:
        return stored.toString();
    }
}

QString TableReportSource::displayForm(const Table &table, int index, const QString &symbol) {
    if (index < 0)
        return QString();
    const QVariant v = typedValue(table, index);
    if (v.isNull())
        return QString();
    switch (table.schema().fields[index].type) {
    case FieldType::Date:
        return DateFormats::formatShortDate(v.toDate());
    case FieldType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Currency:
        return CurrencyForm::format(v.toLongLong(), symbol);
    default:
        return v.toString();
    }
}
