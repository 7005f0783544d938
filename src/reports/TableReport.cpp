#include "reports/TableReport.h"

#include "common/Clock.h"
#include "prospects/TDMData.h"

TableReport::TableReport(TDMData &dm, Clock &clock, bool withHistory, const QString &currencySymbol)
    : m_dm(dm)
    , m_clock(clock)
    , m_source(std::make_unique<TableReportSource>(dm.TblData(), withHistory, currencySymbol)) {}

TableReport::~TableReport() {
    // The layout refers to the source; it goes first, then the source puts the cursor back.
    m_layout.reset();
    m_source.reset();
}

ReportLayout &TableReport::layout() {
    if (!m_layout)
        m_layout = std::make_unique<ReportLayout>(m_def, *m_source, m_clock.currentDateTime());
    return *m_layout;
}
