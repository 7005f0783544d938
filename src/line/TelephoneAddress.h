#pragma once

#include <QString>
#include <optional>

// The number in a link a browser or mail program hands over: "tel:+44-161-496-0000",
// "sip:+441614960000@pbx.example;user=phone", "callto:+441614960000", "callto://01614960000",
// or a bare number. Only a telephone number comes out (digits and the dial characters, with
// the visual separators of a tel: link taken out): a SIP name or anything else is refused, so
// a link can never put text of its own into a dial.
class TelephoneAddress final {
public:
    static std::optional<QString> number(const QString &address);
};
