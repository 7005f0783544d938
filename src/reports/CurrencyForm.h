#pragma once

#include <QString>
#include <QtGlobal>

// The currency form of the reports: the system's currency symbol, then "#,###,##0.00"
// (thousands separators, two decimals). Amounts are whole cents, so totals stay exact.
namespace CurrencyForm {

inline constexpr const char *Pattern = "#,###,##0.00";

// The currency symbol of the system's locale; empty where the locale has none.
QString systemSymbol();

// "£1,000,000.00", "£0.00", "£-12.50".
QString format(qint64 cents, const QString &symbol);

} // namespace CurrencyForm
