#include "shell/TerminalDatagramCheck.h"

#include "shell/TerminalDatagram.h"
#include "shell/TerminalMessageSeal.h"

TerminalDatagramCheck::TerminalDatagramCheck(TerminalMessageSeal *seal)
    : m_seal(seal) {}

TerminalDatagramCheck::Result TerminalDatagramCheck::check(QByteArrayView datagram) {
    if (datagram.size() > TerminalDatagram::MaxSize)
        return {Verdict::TooLong, {}};
    if (m_seal && !m_seal->authentic(datagram))
        return {Verdict::Unauthenticated, {}};
    const auto parsed = TerminalDatagram::unframe(datagram);
    if (!parsed)
        return {m_seal ? Verdict::Unauthenticated : Verdict::Damaged, {}};
    if (m_seal && m_seal->admit(datagram) != TerminalMessageSeal::Admission::Accepted)
        return {Verdict::Replayed, {}};
    if (parsed->id == m_lastId)
        return {Verdict::Duplicate, {}};
    m_lastId = parsed->id;
    return {Verdict::Accepted, QString::fromUtf8(parsed->text)};
}
