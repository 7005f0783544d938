#include "mail/MailSender.h"

#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

constexpr long ConnectTimeoutSeconds = 20;

using Steady = std::chrono::steady_clock;

// What the server said: the code and the text of a reply's last line.
struct Reply {
    int code = 0;
    QString text;
};

struct Transfer {
    const QByteArray *message = nullptr;
    qsizetype offset = 0;
    const std::atomic<bool> *abort = nullptr;
    MailSender::Patience patience;
    Steady::time_point lastActivity = Steady::now();
    bool stalled = false;
    // Lines the server sent, the last one kept; frozen once QUIT is sent, so the answer is the
    // one to the message itself.
    QString lastAnswer;
    bool quitting = false;
    // The replies to each RCPT, in the order sent; the one being waited for is the last.
    QList<Reply> rcptReplies;
    bool awaitingRcpt = false;
    // The whole message was handed over; the next reply is the final one.
    bool bodyDone = false;
    Reply finalReply;
};

size_t readMessage(char *buffer, size_t size, size_t count, void *user) {
    auto *t = static_cast<Transfer *>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = t->message->size() - t->offset;
    const qsizetype n = qMin(room, left);
    memcpy(buffer, t->message->constData() + t->offset, size_t(n));
    t->offset += n;
    t->lastActivity = Steady::now();
    if (t->offset == t->message->size())
        t->bodyDone = true;
    return size_t(n);
}

Reply parseReply(const QString &line) {
    Reply reply;
    if (line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit())
        reply.code = line.left(3).toInt();
    reply.text = line;
    return reply;
}

// Only what the server says is kept: what we send holds the login.
int watchProtocol(CURL *, curl_infotype type, char *data, size_t size, void *user) {
    auto *t = static_cast<Transfer *>(user);
    if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_OUT)
        t->lastActivity = Steady::now();
    if (type == CURLINFO_HEADER_OUT && size >= 4 && qstrnicmp(data, "QUIT", 4) == 0)
        t->quitting = true;
    if (type == CURLINFO_HEADER_OUT && size >= 8 && qstrnicmp(data, "RCPT TO:", 8) == 0) {
        t->rcptReplies.append(Reply{});
        t->awaitingRcpt = true;
    }
    if (type != CURLINFO_HEADER_IN || t->quitting)
        return 0;
    const QStringList lines = QString::fromUtf8(data, qsizetype(size)).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        t->lastAnswer = line;
        // "250-" goes on; "250 " or a bare code ends the reply.
        if (line.size() > 3 && line.at(3) == u'-')
            continue;
        if (t->awaitingRcpt) {
            t->rcptReplies.last() = parseReply(line);
            t->awaitingRcpt = false;
        } else if (t->bodyDone && t->finalReply.code == 0) {
            t->finalReply = parseReply(line);
        }
    }
    return 0;
}

int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto *t = static_cast<Transfer *>(user);
    if (t->abort && t->abort->load())
        return 1;
    const int limit = t->bodyDone && t->finalReply.code == 0 ? t->patience.finalReplySeconds
                                                             : t->patience.stallSeconds;
    if (Steady::now() - t->lastActivity > std::chrono::seconds(limit)) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

QByteArray bracketed(const QString &address) {
    return "<" + address.toUtf8() + ">";
}

bool positive(int code) {
    return code >= 200 && code < 300;
}
bool refusal(int code) {
    return code >= 500 && code < 600;
}

} // namespace

MailSender::Result MailSender::send(const MailSettings &server, const Envelope &envelope,
                                    const QByteArray &message, const std::atomic<bool> *abort,
                                    const Patience &patience) {
    Result result;
    if (const QString problem = server.problem(); !problem.isEmpty()) {
        result.answer = problem;
        return result;
    }
    if (envelope.recipients.isEmpty() || !MailSettings::validAddress(envelope.sender)) {
        result.answer = QStringLiteral("The mail has no valid sender or no recipient.");
        result.permanent = true;
        return result;
    }
    for (const QString &to : envelope.recipients) {
        if (!MailSettings::validAddress(to)) {
            result.answer = QStringLiteral("Not a valid e-mail address: ") + to;
            result.permanent = true;
            return result;
        }
    }
    initialiseOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.answer = QStringLiteral("The mail library could not be started.");
        return result;
    }
    CURL *c = curl.get();
    const bool implicit = server.tls == MailSettings::Tls::Implicit;
    QString host = server.server.trimmed();
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(implicit ? "smtps" : "smtp", host)
                               .arg(server.port)
                               .toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (server.tls == MailSettings::Tls::StartTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = server.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray from = bracketed(envelope.sender);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    // Every recipient the server takes gets the message, though it refuses others.
    // (RCPT_ALLOWFAILS; libcurl before 8.2 spells it with three Ls, and keeps that name after)
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    curl_slist *rcpt = nullptr;
    for (const QString &to : envelope.recipients)
        rcpt = curl_slist_append(rcpt, bracketed(to).constData());
    std::unique_ptr<curl_slist, ListDeleter> recipients(rcpt);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);

    Transfer transfer;
    transfer.message = &message;
    transfer.abort = abort;
    transfer.patience = patience;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, watchProtocol);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(c);
    long response = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    result.answer = transfer.lastAnswer;
    const QString why = transfer.stalled ? QStringLiteral("The server stopped answering.")
                        : QString::fromUtf8(errorText).trimmed().isEmpty()
                            ? QString::fromUtf8(curl_easy_strerror(code))
                            : QString::fromUtf8(errorText).trimmed();
    // The message's fate is known only from the final reply; a connection that ended after
    // the whole message went may still have delivered it.
    const Reply &final = transfer.finalReply;
    result.unknown = transfer.bodyDone && final.code == 0;
    bool anyPending = false;
    bool allAccepted = true;
    for (qsizetype i = 0; i < envelope.recipients.size(); ++i) {
        MailSender::Recipient r{envelope.recipients.at(i), Outcome::Pending, {}};
        const Reply rcpt = i < transfer.rcptReplies.size() ? transfer.rcptReplies.at(i) : Reply{};
        if (refusal(rcpt.code)) {
            r.outcome = Outcome::Refused;
            r.answer = rcpt.text;
        } else if (positive(rcpt.code) && positive(final.code) && code == CURLE_OK) {
            r.outcome = Outcome::Accepted;
            r.answer = final.text;
        } else if (positive(rcpt.code) && refusal(final.code)) {
            r.outcome = Outcome::Refused;
            r.answer = final.text;
        } else if (rcpt.code == 0 && transfer.rcptReplies.isEmpty() && refusal(int(response))) {
            // Refused before any recipient was named (the login, the sender): final for all.
            r.outcome = Outcome::Refused;
            r.answer = result.answer.isEmpty() ? why : result.answer;
        } else {
            r.answer = rcpt.code >= 400  ? rcpt.text
                       : final.code != 0 ? final.text
                       : result.unknown  ? QStringLiteral("No final answer: ") + why
                       : !result.answer.isEmpty() && response >= 400 ? result.answer
                                                                     : why;
        }
        anyPending = anyPending || r.outcome == Outcome::Pending;
        allAccepted = allAccepted && r.outcome == Outcome::Accepted;
        result.recipients.append(r);
    }
    result.accepted = allAccepted && code == CURLE_OK;
    result.permanent = !anyPending;
    if (!result.accepted) {
        if (code == CURLE_OK) {
            // Taken for some: the answer names those it was not taken for.
            QStringList refused;
            for (const MailSender::Recipient &r : result.recipients)
                if (r.outcome != Outcome::Accepted)
                    refused.append(r.address + QStringLiteral(": ") + r.answer);
            result.answer = refused.join(QStringLiteral("; "));
        } else if (result.unknown)
            result.answer = QStringLiteral("No final answer: ") + why;
        else if (result.answer.isEmpty() || response < 400)
            result.answer = why;
    }
    return result;
}
