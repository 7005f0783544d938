#pragma once

#include "reports/CurrencyForm.h"
#include "reports/TableReport.h"

// The top prospects report "Prospects": one line per prospect of Company.DB in the table's
// current order, filter and range (odds, value, source, timescale, sales person, company) and
// the total of `Value` in the currency form.
class TQRTopLeads final : public TableReport {
public:
    // With showSelectionCriteria the title carries "Selection Criteria: " and the text of the
    // filter window's preset filter choice.
    TQRTopLeads(TDMData &dm, Clock &clock, bool showSelectionCriteria,
                const QString &presetFilterText,
                const QString &currencySymbol = CurrencyForm::systemSymbol());

    static QString selectionLine(bool showSelectionCriteria, const QString &presetFilterText);
    QString selectionLine() const { return m_selection; }

private:
    QString m_selection;
};
