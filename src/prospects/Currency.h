#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// An exact amount of money in hundredths; never binary floating point.
class Currency final {
public:
    constexpr Currency() = default;
    static constexpr Currency fromCents(qint64 cents) { return Currency(cents); }
    // Reads "1234", "1234.5", "-12.34", "1,234.50"; nullopt for anything else or more than
    // two decimals.
    static std::optional<Currency> parse(const QString &text);

    constexpr qint64 cents() const { return m_cents; }
    // "1234.50", "-0.05".
    QString toString() const;

    friend constexpr bool operator==(Currency a, Currency b) { return a.m_cents == b.m_cents; }
    friend constexpr auto operator<=>(Currency a, Currency b) { return a.m_cents <=> b.m_cents; }
    friend constexpr Currency operator+(Currency a, Currency b) {
        return Currency(a.m_cents + b.m_cents);
    }

private:
    constexpr explicit Currency(qint64 cents)
        : m_cents(cents) {}
    qint64 m_cents = 0;
};
