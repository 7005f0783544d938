#pragma once

#include <QString>
#include <QVariant>

// The rows a report walks: a cursor over master records, and for each master record the
// cursor of its sub-detail rows. The reports bind it to the table engine; tests use
// MemoryDataSource. Only the user-interface thread touches a data source.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;

    // The current record's value of `field`; an invalid QVariant for an unknown field.
    virtual QVariant value(const QString &field) const = 0;
    // The value in the field's own display form (dates in the short date form and so on).
    virtual QString displayText(const QString &field) const;

    // The sub-detail rows named `name` that belong to the current record, or nullptr when
    // there are none of that name. Valid until the cursor moves.
    virtual ReportDataSource *childSource(const QString &name);

    // Number of records, for progress indications; -1 when not known cheaply.
    virtual qint64 recordCountHint() const { return -1; }

    // The display form used when a source has nothing better: short date, date and time,
    // "True"/"False", numbers without trailing zeros.
    static QString defaultDisplayText(const QVariant &value);
};
