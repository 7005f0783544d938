/*
 * Converts between text and a whole number of cents, so "1,234.5" becomes 123450 and prints back
 * as "1234.50".
 */
#include "prospects/Currency.h"

#include <QRegularExpression>

std::optional<Currency> Currency::parse(const QString &text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([+-]?)(\d{1,3}(?:,\d{3})+|\d+)?(?:\.(\d{0,2}))?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return std::nullopt;
    QString whole = m.captured(2);
    whole.remove(',');
    // Sixteen digits times 100 still fit in a qint64; nineteen would not. Leading zeros count
    // towards the limit.
    if (whole.size() > 16)
        return std::nullopt;
    QString frac = m.captured(3);
    // Pads on the right, so ".5" gives 50 cents, not 5.
    while (frac.size() < 2)
        frac.append('0');
    const qint64 cents = whole.toLongLong() * 100 + frac.toLongLong();
    return Currency(m.captured(1) == "-" ? -cents : cents);
}

QString Currency::toString() const {
    const qint64 a = m_cents < 0 ? -m_cents : m_cents;
    return QStringLiteral("%1%2.%3")
        .arg(m_cents < 0 ? "-" : "")
        .arg(a / 100)
        .arg(a % 100, 2, 10, QChar('0'));
}
