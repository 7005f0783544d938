#pragma once

#include "mail/MailSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

// One SMTP delivery through libcurl: connect with the chosen TLS mode (the server's
// certificate and name always checked), log in when a user is set, hand over the message and
// take the server's answer. Blocking; it is safe to run on a thread of its own.
class MailSender final {
public:
    struct Envelope {
        QString sender;
        QStringList recipients;
    };
    struct Result {
        // The server took the message: it must never be handed over again.
        bool accepted = false;
        // The server refused for good (a 5xx answer): trying again will not help.
        bool permanent = false;
        // The server's own last answer ("250 OK", "550 No such user"), or why no server
        // answered ("Couldn't connect to server").
        QString answer;
    };

    // `abort` may be null; when it becomes true the transfer stops soon after.
    static Result send(const MailSettings &server, const Envelope &envelope,
                       const QByteArray &message, const std::atomic<bool> *abort = nullptr);
};
