// A datagram from the office network: unframed and checked as the receiver does, with and
// without an office key, then parsed. A parsed message must encode to a text that parses to
// the same message.
#include "FuzzSupport.h"

#include "common/ManualClock.h"
#include "shell/TerminalDatagram.h"
#include "shell/TerminalDatagramCheck.h"
#include "shell/TerminalMessage.h"
#include "shell/TerminalMessageSeal.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray datagram = FuzzSupport::bytes(data, size);

    static ManualClock clock;
    TerminalMessageSeal seal(QByteArray(32, 'k'), clock);
    TerminalDatagramCheck sealed(&seal);
    sealed.check(datagram);

    if (const auto parsed = TerminalDatagram::unframe(datagram)) {
        require(TerminalDatagram::unframe(TerminalDatagram::frame(parsed->id, parsed->text)) &&
                    TerminalDatagram::unframe(TerminalDatagram::frame(parsed->id, parsed->text))
                            ->text == parsed->text,
                "a text framed again unframes to itself");
    }

    // Framed again with a valid checksum as well, so that mutated texts reach the parser.
    const QByteArray body = datagram.mid(TerminalDatagram::HeaderSize);
    const QByteArray framed = TerminalDatagram::frame(size > 2 ? quint16(data[2] | 1) : 1, body);
    TerminalDatagramCheck open;
    const TerminalDatagramCheck::Result raw = open.check(datagram);
    TerminalDatagramCheck fresh;
    const TerminalDatagramCheck::Result refreshed = fresh.check(framed);
    require(framed.size() > TerminalDatagram::MaxSize ||
                refreshed.verdict == TerminalDatagramCheck::Verdict::Accepted,
            "a well-framed datagram of a new id is accepted");
    for (const QString &text : {raw.text, refreshed.text}) {
        TerminalMessages::codeOf(text);
        const auto message = TerminalMessages::parse(text);
        if (!message)
            continue;
        const QString encoded = TerminalMessages::encode(*message);
        const auto reparsed = TerminalMessages::parse(encoded);
        require(reparsed.has_value(), "an encoded message parses");
        require(*reparsed == *message, "an encoded message parses to itself");
        require(TerminalMessages::code(*message) == TerminalMessages::codeOf(text),
                "the message has the code its text starts with");
    }
    return 0;
}
