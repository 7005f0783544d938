#pragma once

#include "reports/ReportDefinition.h"
#include "reports/ReportLayout.h"
#include "reports/TableReportSource.h"

#include <memory>

class Clock;
class TDMData;

// One report over Company.DB as the prospects window left it, for one run: its definition,
// its data source and, once asked for, its layout. The layout walks the table when it is laid
// out (at once for printing, a few pages per event-loop turn for the preview); the cursor goes
// back to where it was when the report is destroyed.
class TableReport {
    Q_DISABLE_COPY_MOVE(TableReport)
public:
    virtual ~TableReport();

    const ReportDefinition &definition() const { return m_def; }
    TableReportSource &source() { return *m_source; }
    // Created on the first call; "printed at" is the clock's time then.
    ReportLayout &layout();

protected:
    TableReport(TDMData &dm, Clock &clock, bool withHistory, const QString &currencySymbol);

    TDMData &m_dm;
    Clock &m_clock;
    ReportDefinition m_def;

private:
    std::unique_ptr<TableReportSource> m_source;
    std::unique_ptr<ReportLayout> m_layout;
};
