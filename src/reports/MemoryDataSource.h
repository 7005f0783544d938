#pragma once

#include "reports/ReportDataSource.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Rows held in memory, with optional sub-detail rows per row: for tests, benchmarks and
// reports over data that is already loaded.
class MemoryDataSource final : public ReportDataSource {
    Q_DISABLE_COPY_MOVE(MemoryDataSource)
public:
    using Formatter = std::function<QString(const QVariant &)>;

    explicit MemoryDataSource(const QStringList &fields);
    ~MemoryDataSource() override;

    // Appends a row; values are matched to the fields by position, missing ones are null.
    void addRow(const QVariantList &values);
    // The sub-detail rows named `name` of the last row added (created empty on first use).
    MemoryDataSource &addChild(const QString &name, const QStringList &fields);
    // Display form of one field, replacing the default one.
    void setDisplayFormat(const QString &field, Formatter format);

    int rowCount() const { return int(m_rows.size()); }

    void first() override { m_pos = 0; }
    void next() override;
    bool eof() const override { return m_pos >= m_rows.size(); }
    QVariant value(const QString &field) const override;
    QString displayText(const QString &field) const override;
    ReportDataSource *childSource(const QString &name) override;
    qint64 recordCountHint() const override { return qint64(m_rows.size()); }

private:
    struct Row {
        QVariantList values;
        std::map<QString, std::unique_ptr<MemoryDataSource>> children;
    };

    QStringList m_fields;
    QHash<QString, int> m_index;
    QHash<QString, Formatter> m_formats;
    std::vector<Row> m_rows;
    size_t m_pos = 0;
};
