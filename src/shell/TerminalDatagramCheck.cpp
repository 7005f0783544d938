/*
 * Judges a received datagram by size, checksum, optional seal and repeated id, in that order, and
 * hands out its text only when all of them pass.
 */
#include "shell/TerminalDatagramCheck.h"

#include "shell/TerminalDatagram.h"
#include "shell/TerminalMessageSeal.h"

TerminalDatagramCheck::TerminalDatagramCheck(TerminalMessageSeal *seal)
    : m_seal(seal) {}

TerminalDatagramCheck::Result TerminalDatagramCheck::check(QByteArrayView datagram) {
    if (datagram.size() > TerminalDatagram::MaxSize)
        return {Verdict::TooLong, {}};
    const auto parsed = TerminalDatagram::unframe(datagram);
    if (!parsed)
        return {Verdict::Damaged, {}};
    if (m_seal && !m_seal->accept(parsed->text, parsed->trailer))
        return {Verdict::Unauthenticated, {}};
    // Only one id is remembered, and a refusal leaves it alone: 7, 8, 7 pass this test, a second 7
    // in a row does not.
    if (parsed->id == m_lastId)
        return {Verdict::Duplicate, {}};
    m_lastId = parsed->id;
    return {Verdict::Accepted, QString::fromUtf8(parsed->text)};
}
