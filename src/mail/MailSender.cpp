#include "mail/MailSender.h"

#include "mail/SmtpExchange.h"

#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

constexpr long ConnectTimeoutSeconds = 20;

using Steady = std::chrono::steady_clock;

struct Transfer {
    const QByteArray *message = nullptr;
    qsizetype offset = 0;
    const std::atomic<bool> *abort = nullptr;
    MailSender::Patience patience;
    Steady::time_point lastActivity = Steady::now();
    bool stalled = false;
    SmtpExchange exchange;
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
        t->exchange.bodyDone();
    return size_t(n);
}

int watchProtocol(CURL *, curl_infotype type, char *data, size_t size, void *user) {
    auto *t = static_cast<Transfer *>(user);
    if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_OUT)
        t->lastActivity = Steady::now();
    if (type == CURLINFO_HEADER_OUT)
        t->exchange.commandSent(data, size);
    else if (type == CURLINFO_HEADER_IN)
        t->exchange.replyReceived(data, size);
    return 0;
}

int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto *t = static_cast<Transfer *>(user);
    if (t->abort && t->abort->load())
        return 1;
    const int limit =
        t->exchange.awaitingFinalReply() ? t->patience.finalReplySeconds : t->patience.stallSeconds;
    if (Steady::now() - t->lastActivity > std::chrono::seconds(limit)) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

// curl's global set-up has to run once, and send may be called from several threads.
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
    const QString error = QString::fromUtf8(errorText).trimmed();
    const QString why = transfer.stalled  ? QStringLiteral("The server stopped answering.")
                        : error.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code))
                                          : error;
    return transfer.exchange.result(envelope.recipients, code == CURLE_OK, response, why);
}
