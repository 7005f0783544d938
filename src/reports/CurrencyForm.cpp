#include "reports/CurrencyForm.h"

#include <QLocale>

namespace CurrencyForm {

QString systemSymbol() {
    return QLocale::system().currencySymbol(QLocale::CurrencySymbol);
}

QString format(qint64 cents, const QString &symbol) {
    const bool negative = cents < 0;
    // Through unsigned so that the most negative amount has a magnitude too.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    QString whole = QString::number(magnitude / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return QStringLiteral("%1%2%3.%4")
        .arg(symbol, negative ? QStringLiteral("-") : QString(), whole)
        .arg(int(magnitude % 100), 2, 10, QLatin1Char('0'));
}

} // namespace CurrencyForm
