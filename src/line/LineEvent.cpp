/*
 * Sorts a line's status text by its prefix, cutting an incoming call's number out.
 */
#include "line/LineEvent.h"

#include "line/LineTypes.h"

LineEvent LineEvent::decode(const QString &text) {
    if (text.startsWith(LineTexts::IncomingCall))
        return {Kind::IncomingCall, text, text.mid(LineTexts::IncomingCall.size())};
    return {Kind::Status, text, {}};
}
