#pragma once

#include <QString>
#include <optional>

// The numbering plan's own data, read once from the number library and its patterns compiled
// by a faster regular expression engine, for the numbers an import brings most: plain digits,
// national ("01614960000") or international ("+441614960000"). The library's reading of such a
// number spends most of its time in its regular expressions; this follows the same steps with
// the same patterns and gives the same answer.
namespace NumberingPlan {

// The international form of a plain digit string as `region` reads it, empty when that is no
// valid number; no answer when the text is not plain digits or takes a step this does not
// follow (an international dialling prefix, a national prefix that rewrites the number, a
// country code written without its plus): the library is asked then.
std::optional<QString> e164(const QString &number, const QString &region);

} // namespace NumberingPlan
