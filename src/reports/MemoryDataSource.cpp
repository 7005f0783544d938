/*
 * Serves rows from a vector through the report cursor: addRow and addChild fill it, then first,
 * next and eof walk it. Field names are turned into positions through a hash made once in the
 * constructor.
 */
#include "reports/MemoryDataSource.h"

MemoryDataSource::MemoryDataSource(const QStringList &fields)
    : m_fields(fields) {
    // If a name occurs twice, the later position wins.
    for (int i = 0; i < fields.size(); ++i)
        m_index.insert(fields.at(i), i);
}

MemoryDataSource::~MemoryDataSource() = default;

void MemoryDataSource::addRow(const QVariantList &values) {
    Row row;
    row.values = values;
    // Padding keeps the lookup by position in value() within range for short rows.
    while (row.values.size() < m_fields.size())
        row.values.append(QVariant());
    m_rows.push_back(std::move(row));
}

MemoryDataSource &MemoryDataSource::addChild(const QString &name, const QStringList &fields) {
    Q_ASSERT(!m_rows.empty());
    auto &slot = m_rows.back().children[name];
    // A repeated name returns the existing source and ignores `fields`.
    if (!slot)
        slot = std::make_unique<MemoryDataSource>(fields);
    return *slot;
}

void MemoryDataSource::setDisplayFormat(const QString &field, Formatter format) {
    m_formats.insert(field, std::move(format));
}

void MemoryDataSource::next() {
    // The position stops at the row count, so extra calls are harmless.
    if (m_pos < m_rows.size())
        ++m_pos;
}

QVariant MemoryDataSource::value(const QString &field) const {
    const auto it = m_index.constFind(field);
    if (eof() || it == m_index.constEnd())
        return QVariant();
    return m_rows[m_pos].values.at(*it);
}

QString MemoryDataSource::displayText(const QString &field) const {
    const auto format = m_formats.constFind(field);
    // A formatter also receives the invalid QVariant of an unknown field.
    if (format != m_formats.constEnd())
        return (*format)(value(field));
    return defaultDisplayText(value(field));
}

ReportDataSource *MemoryDataSource::childSource(const QString &name) {
    if (eof())
        return nullptr;
    const auto &children = m_rows[m_pos].children;
    const auto it = children.find(name);
    return it == children.end() ? nullptr : it->second.get();
}
