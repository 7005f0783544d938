#pragma once

#include "mail/MailSender.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a server said in one delivery, read from the protocol lines as they pass: the reply to
// each RCPT in the order sent, the final reply to the message once all of it was handed over,
// and the last line before QUIT. Only the server's lines are kept: ours hold the login.
class SmtpExchange final {
public:
    // A command line we sent ("RCPT TO:<a@b>", "QUIT").
    void commandSent(const char *data, size_t size);
    // What the server sent: one or more lines.
    void replyReceived(const char *data, size_t size);
    // The whole message was handed over: the next reply is the final one.
    void bodyDone() { m_bodyDone = true; }
    bool awaitingFinalReply() const { return m_bodyDone && m_final.code == 0; }
    const QString &lastAnswer() const { return m_lastAnswer; }

    // The outcome for each of `recipients` (in the order the RCPTs went), given whether the
    // transfer itself ended well, the last reply code the transfer saw and why it ended when
    // it did not.
    MailSender::Result result(const QStringList &recipients, bool transferOk, long response,
                              const QString &why) const;

private:
    struct Reply {
        int code = 0;
        QString text;
    };
    static Reply parse(const QString &line);

    QList<Reply> m_rcpt;
    bool m_awaitingRcpt = false;
    bool m_bodyDone = false;
    bool m_quitting = false;
    Reply m_final;
    QString m_lastAnswer;
};
