#pragma once

#include "reports/ReportDataSource.h"

#include "prospects/Table.h"

#include <QHash>
#include <memory>

// A report's view of Company.DB as the prospects window left it: its current index order,
// filter and range. The walk moves the table's own cursor a window of rows at a time, never
// loading the table whole, and puts the cursor back on the record it started from when the
// source goes (or on restore()). With history on, childSource(HistoryName) gives the
// Contact.DB rows of the current company in ContactDate order, read through a cursor of its
// own so the prospects window's contact table is left alone.
//
// value() gives typed values: QString, QDate (invalid: null), bool, qint64; a currency field
// gives whole cents. displayText() gives the field's display form: short dates, "True" and
// "False", currency in the currency form.
class TableReportSource final : public ReportDataSource {
    Q_DISABLE_COPY_MOVE(TableReportSource)
public:
    static constexpr const char *HistoryName = "History";

    TableReportSource(Table &companies, bool withHistory, QString currencySymbol);
    ~TableReportSource() override;

    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(const QString &field) const override;
    QString displayText(const QString &field) const override;
    ReportDataSource *childSource(const QString &name) override;
    qint64 recordCountHint() const override { return m_count; }

    Table &table() const { return m_table; }
    // Back to the record the walk started from (the first record if it has gone). Idempotent.
    void restore();

    // The typed value and display form of one field of a table's current record.
    static QVariant typedValue(const Table &table, int index);
    static QString displayForm(const Table &table, int index, const QString &currencySymbol);

private:
    class History;

    int indexOf(const QString &field) const;

    Table &m_table;
    QString m_symbol;
    Table::Bookmark m_mark;
    bool m_restored = false;
    qint64 m_count = -1;
    mutable QHash<QString, int> m_indexes;
    std::unique_ptr<History> m_history;
};
