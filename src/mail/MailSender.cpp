/*
 * Delivers one mail in a single blocking libcurl transfer and reports whether the server took it,
 * refused it for good or may take it later. Settings and addresses are checked before curl starts,
 * so a bad envelope never reaches the network. During the transfer three callbacks share one
 * Transfer: one feeds the message, one notes the server's replies, one polls the abort flag.
 * Afterwards curl's result and the last reply code together make the Result.
 */
#include "mail/MailSender.h"

#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

constexpr long ConnectTimeoutSeconds = 20;
// A transfer slower than this many bytes a second for this long is given up.
constexpr long LowSpeedBytes = 16;
constexpr long LowSpeedSeconds = 60;

// State of one transfer, handed back to the callbacks as `user`. `message` and `abort` are
// borrowed from the caller of send.
struct Transfer {
    const QByteArray *message = nullptr;
    qsizetype offset = 0;
    const std::atomic<bool> *abort = nullptr;
    // Lines the server sent, the last one kept; frozen once QUIT is sent, so the answer is the
    // one to the message itself.
    QString lastAnswer;
    bool quitting = false;
};

// Copies the next piece of the message and moves `offset` past it. Returning 0 tells curl that the
// upload is complete. With room for 16384 bytes, a message of 40000 goes out as 16384, 16384 and
// 7232, then 0.
size_t readMessage(char *buffer, size_t size, size_t count, void *user) {
    auto *t = static_cast<Transfer *>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = t->message->size() - t->offset;
    const qsizetype n = qMin(room, left);
    memcpy(buffer, t->message->constData() + t->offset, size_t(n));
    t->offset += n;
    return size_t(n);
}

// Only what the server says is kept: what we send holds the login.
int watchProtocol(CURL *, curl_infotype type, char *data, size_t size, void *user) {
    auto *t = static_cast<Transfer *>(user);
    if (type == CURLINFO_HEADER_OUT && size >= 4 && qstrnicmp(data, "QUIT", 4) == 0)
        t->quitting = true;
    if (type == CURLINFO_HEADER_IN && !t->quitting) {
        const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
        if (!line.isEmpty())
            t->lastAnswer = line;
    }
    return 0;
}

// A result other than 0 makes curl break off the transfer, which send then reports as not
// accepted.
int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto *t = static_cast<Transfer *>(user);
    return t->abort && t->abort->load() ? 1 : 0;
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
                                    const QByteArray &message, const std::atomic<bool> *abort) {
    Result result;
    // Not marked permanent: the settings can be corrected and the same mail tried again, whereas
    // the envelope errors below stay with the mail.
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
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: ::1 becomes
    // [::1]:587.
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(implicit ? "smtps" : "smtp", host)
                               .arg(server.port)
                               .toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, instead of
    // carrying on unencrypted.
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
    // curl_slist_append copies each string, but curl does not copy the list itself, so
    // `recipients` has to hold it through the transfer. By default curl gives up the whole mail
    // when one recipient is refused.
    curl_slist *rcpt = nullptr;
    for (const QString &to : envelope.recipients)
        rcpt = curl_slist_append(rcpt, bracketed(to).constData());
    std::unique_ptr<curl_slist, ListDeleter> recipients(rcpt);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);

    Transfer transfer;
    transfer.message = &message;
    transfer.abort = abort;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
    // curl calls the debug function only in verbose mode, and the progress function only with
    // NOPROGRESS off; without them there is no lastAnswer and no abort.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, watchProtocol);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, LowSpeedBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, LowSpeedSeconds);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(c);
    long response = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    result.accepted = code == CURLE_OK;
    result.answer = transfer.lastAnswer;
    // 550 is permanent and keeps the server's text; 451 keeps the text but may be tried again. If
    // the connection breaks after a 250, that reply would read like success, so curl's own reason
    // replaces it.
    if (!result.accepted) {
        // A 5xx reply is the server's final word; anything else may pass.
        result.permanent = response >= 500 && response < 600;
        if (result.answer.isEmpty() || response < 400) {
            const QString why = QString::fromUtf8(errorText).trimmed();
            result.answer = why.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : why;
        }
    }
    return result;
}
