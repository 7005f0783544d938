#pragma once

#include "reports/CurrencyForm.h"
#include "reports/TableReport.h"

// The call log report "Call Log": each prospect of Company.DB in the table's current order,
// filter and range, as a block of its fields, followed by its contact history from Contact.DB
// under the header "Contact Dates and Comments" and a closing rule. A prospect without history
// prints its block alone.
class TQRCallLog final : public TableReport {
public:
    TQRCallLog(TDMData &dm, Clock &clock,
               const QString &currencySymbol = CurrencyForm::systemSymbol());
};
