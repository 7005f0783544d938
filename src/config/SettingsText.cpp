/*
 * Converts stored values between text and flags or numbers. parseInteger does all the checking of
 * numbers, and toIntStrict turns its nullopt into an exception, so both accept exactly the same
 * texts.
 */
#include "config/SettingsText.h"

#include "config/SettingsError.h"

#include <limits>

namespace SettingsText {

QString flagText(bool set) {
    return set ? QStringLiteral("True") : QStringLiteral("False");
}

bool isFlagSet(const QString &text) {
    return text == QLatin1String("True");
}

bool isDockWindowsSet(const QString &text) {
    return text != QLatin1String("False");
}

QString numberText(qint64 value) {
    return QString::number(value);
}

std::optional<int> parseInteger(const QString &text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Catches the empty text and a lone sign, which would otherwise skip the loop and pass as 0.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // One past INT_MAX is allowed so that INT_MIN still converts.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // The text 2147483648 gets through the loop. Without a sign it is refused here; with a minus
    // it becomes INT_MIN.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}

int toIntStrict(const QString &text) {
    if (const auto value = parseInteger(text))
        return *value;
    throw SettingsConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

} // namespace SettingsText
