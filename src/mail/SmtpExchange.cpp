#include "mail/SmtpExchange.h"

namespace {

bool positive(int code) {
    return code >= 200 && code < 300;
}
bool refusal(int code) {
    return code >= 500 && code < 600;
}

} // namespace

SmtpExchange::Reply SmtpExchange::parse(const QString &line) {
    Reply reply;
    if (line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit())
        reply.code = line.left(3).toInt();
    reply.text = line;
    return reply;
}

void SmtpExchange::commandSent(const char *data, size_t size) {
    if (size >= 4 && qstrnicmp(data, "QUIT", 4) == 0)
        m_quitting = true;
    if (size >= 8 && qstrnicmp(data, "RCPT TO:", 8) == 0) {
        m_rcpt.append(Reply{});
        m_awaitingRcpt = true;
    }
}

void SmtpExchange::replyReceived(const char *data, size_t size) {
    // Frozen once QUIT is sent, so the answer is the one to the message itself.
    if (m_quitting)
        return;
    const QStringList lines = QString::fromUtf8(data, qsizetype(size)).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        m_lastAnswer = line;
        // "250-" goes on; "250 " or a bare code ends the reply.
        if (line.size() > 3 && line.at(3) == u'-')
            continue;
        if (m_awaitingRcpt) {
            m_rcpt.last() = parse(line);
            m_awaitingRcpt = false;
        } else if (m_bodyDone && m_final.code == 0) {
            m_final = parse(line);
        }
    }
}

MailSender::Result SmtpExchange::result(const QStringList &recipients, bool transferOk,
                                        long response, const QString &why) const {
    using Outcome = MailSender::Outcome;
    MailSender::Result result;
    result.answer = m_lastAnswer;
    // The message's fate is known only from the final reply; a connection that ended after
    // the whole message went may still have delivered it.
    result.unknown = m_bodyDone && m_final.code == 0;
    bool anyPending = false;
    bool allAccepted = true;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        MailSender::Recipient r{recipients.at(i), Outcome::Pending, {}};
        const Reply rcpt = i < m_rcpt.size() ? m_rcpt.at(i) : Reply{};
        if (refusal(rcpt.code)) {
            r.outcome = Outcome::Refused;
            r.answer = rcpt.text;
        } else if (positive(rcpt.code) && positive(m_final.code) && transferOk) {
            r.outcome = Outcome::Accepted;
            r.answer = m_final.text;
        } else if (positive(rcpt.code) && refusal(m_final.code)) {
            r.outcome = Outcome::Refused;
            r.answer = m_final.text;
        } else if (rcpt.code == 0 && m_rcpt.isEmpty() && refusal(int(response))) {
            // Refused before any recipient was named (the login, the sender): final for all.
            r.outcome = Outcome::Refused;
            r.answer = m_lastAnswer.isEmpty() ? why : m_lastAnswer;
        } else {
            r.answer = rcpt.code >= 400    ? rcpt.text
                       : m_final.code != 0 ? m_final.text
                       : result.unknown    ? QStringLiteral("No final answer: ") + why
                       : !m_lastAnswer.isEmpty() && response >= 400 ? m_lastAnswer
                                                                    : why;
        }
        anyPending = anyPending || r.outcome == Outcome::Pending;
        allAccepted = allAccepted && r.outcome == Outcome::Accepted;
        result.recipients.append(r);
    }
    result.accepted = allAccepted && transferOk;
    result.permanent = !anyPending;
    if (!result.accepted) {
        if (transferOk) {
            // Taken for some: the answer names those it was not taken for.
            QStringList refused;
            for (const MailSender::Recipient &r : result.recipients)
                if (r.outcome != Outcome::Accepted)
                    refused.append(r.address + QStringLiteral(": ") + r.answer);
            result.answer = refused.join(QStringLiteral("; "));
        } else if (result.unknown) {
            result.answer = QStringLiteral("No final answer: ") + why;
        } else if (result.answer.isEmpty() || response < 400) {
            result.answer = why;
        }
    }
    return result;
}
