#pragma once

#include <QString>
#include <optional>

// The three encodings of stored values: flags, decimal numbers and text.
namespace SettingsText {

// "True" or "False", as written by every writer.
QString flagText(bool set);
// A flag is set only when the text is exactly "True" (case counts).
bool isFlagSet(const QString &text);
// DockWindows reads inversely: not set only when the text is exactly "False".
bool isDockWindowsSet(const QString &text);

// Shortest decimal form: "60", "-3", "0".
QString numberText(qint64 value);
// A signed decimal integer that fits an int (optional sign, digits only); nullopt otherwise.
std::optional<int> parseInteger(const QString &text);
// Strict conversion for the telephony and mailbox values; throws SettingsConversionError
// "'abc' is not a valid integer value" (the empty text included).
int toIntStrict(const QString &text);

} // namespace SettingsText
