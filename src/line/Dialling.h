#pragma once

#include <QString>
#include <functional>
#include <optional>

class LineCall;
struct CallState;
class UserPrompts;

// Dialling out: the operator's dial request on any terminal, and the dial itself on the main
// terminal, which ends what the line is doing, waits until the line is idle and places the
// call.
class Dialling final {
public:
    explicit Dialling(const LineCall &call)
        : m_call(call) {}

    // The text proposed for a dial: the prefix, one blank (also when the prefix is empty),
    // the telephone number as stored.
    static QString dialText(const QString &dialPrefix, const QString &tel);
    // The dial request: the input box "Dial" with the prompt "Number" and the dial text.
    // The text as confirmed, to be sent as DialCommand; nullopt when cancelled.
    static std::optional<QString> request(UserPrompts &prompts, const QString &dialPrefix,
                                          const QString &tel);

    // A telephone number: at least one digit, and only digits, blanks and the dial
    // characters + * # , . ( ) -.
    static bool isTelephoneNumber(const QString &number);
    // Reported instead of dialling a text that is not a telephone number.
    static const QString RefusedText;

    // DialCommand arriving on the main terminal: dials `number` exactly as received once the
    // line is idle. Counts the call in CallsDialled; an unknown call state on the way aborts
    // with a message box and nothing is dialled; a text that is not a telephone number is
    // refused with a status text before the line is touched. True when the number was dialled.
    bool dial(const QString &number);

    // The wait before a dial ends: the line is unarmed and idle, or its state is unknown (and
    // the dial is abandoned).
    static bool readyToDial(const CallState &call);

private:
    const LineCall &m_call;
};
