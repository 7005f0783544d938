#pragma once

#include "mail/MailSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

// How long a silent server is waited for (RFC 5321, 4.5.3.2): at each command and data block,
// and for the final answer to the message, which a server may give only after its own checks.
struct MailPatience {
    int stallSeconds = 5 * 60;
    int finalReplySeconds = 10 * 60;
};

// One SMTP delivery through libcurl: connect with the chosen TLS mode (the server's
// certificate and name always checked), log in when a user is set, hand over the message and
// take the server's answer for each recipient. A recipient the server refuses does not stop
// the others. Blocking; it is safe to run on a thread of its own.
class MailSender final {
public:
    struct Envelope {
        QString sender;
        QStringList recipients;
    };
    enum class Outcome {
        // Not taken yet: tried again later.
        Pending,
        // The server took the message for this recipient: never handed over again.
        Accepted,
        // The server refused this recipient for good (a 5xx answer).
        Refused,
    };
    struct Recipient {
        QString address;
        Outcome outcome = Outcome::Pending;
        // What the server said about this recipient, or why it could not say.
        QString answer;
    };
    struct Result {
        // The server took the message for every recipient.
        bool accepted = false;
        // No recipient is left that trying again would help.
        bool permanent = false;
        // The whole message was handed over and the connection ended before the server's
        // final answer: the server may have taken it.
        bool unknown = false;
        // The server's own last answer ("250 OK", "550 No such user"), or why no server
        // answered ("Couldn't connect to server").
        QString answer;
        // One per recipient of the envelope, in its order.
        QList<Recipient> recipients;
    };
    using Patience = MailPatience;

    // `abort` may be null; when it becomes true the transfer stops soon after.
    static Result send(const MailSettings &server, const Envelope &envelope,
                       const QByteArray &message, const std::atomic<bool> *abort = nullptr,
                       const Patience &patience = {});
};
