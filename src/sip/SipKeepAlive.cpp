#include "sip/SipKeepAlive.h"

extern "C" {
#include <re.h>
}

struct SipKeepAlive::Timer {
    tmr timer;
    uint64_t callId = 0;
};

SipKeepAlive::SipKeepAlive(sip *stack, const SipAccount &account, Broken broken)
    : m_sip(stack)
    , m_account(account)
    , m_broken(std::move(broken))
    , m_timer(new Timer) {
    tmr_init(&m_timer->timer);
    m_timer->callId = rand_u64();
    tmr_start(&m_timer->timer, uint64_t(m_account.keepAliveSeconds) * 1000, &SipKeepAlive::onTimer,
              this);
}

SipKeepAlive::~SipKeepAlive() {
    tmr_cancel(&m_timer->timer);
    // An answer still on its way finds no handler.
    m_request = static_cast<struct sip_request *>(mem_deref(m_request));
    delete m_timer;
}

void SipKeepAlive::onTimer(void *arg) {
    static_cast<SipKeepAlive *>(arg)->send();
}

void SipKeepAlive::send() {
    tmr_start(&m_timer->timer, uint64_t(m_account.keepAliveSeconds) * 1000, &SipKeepAlive::onTimer,
              this);
    if (m_request)
        return;
    const QByteArray target = m_account.registrarUri().toUtf8();
    const QByteArray from = m_account.addressOfRecord().toUtf8();
    const QByteArray routeText = m_account.outboundRoute().toUtf8();
    uri route;
    pl routePl;
    pl_set_str(&routePl, routeText.constData());
    const bool routed = !routeText.isEmpty() && uri_decode(&route, &routePl) == 0;
    sip_requestf(&m_request, m_sip, true, "OPTIONS", target.constData(), routed ? &route : nullptr,
                 nullptr, nullptr, &SipKeepAlive::onResponse, this,
                 "To: <%s>\r\n"
                 "From: <%s>;tag=%016llx\r\n"
                 "Call-ID: %016llx-ka@telvoran\r\n"
                 "CSeq: %u OPTIONS\r\n"
                 "Content-Length: 0\r\n"
                 "\r\n",
                 target.constData(), from.constData(), m_timer->callId, m_timer->callId,
                 m_sequence++);
}

void SipKeepAlive::onResponse(int err, const sip_msg *msg, void *arg) {
    static_cast<SipKeepAlive *>(arg)->answered(err, msg);
}

void SipKeepAlive::answered(int err, const sip_msg *msg) {
    if (!err && msg && msg->scode < 200)
        return;
    m_request = nullptr;
    if (err || !msg) {
        m_public.clear();
        m_broken(QStringLiteral("Registration flow lost: the registrar does not answer"));
        return;
    }
    // Any answer, even a refusal, came back through the flow.
    pl received, rport;
    const sip_via &via = msg->via;
    QString seen;
    if (msg_param_decode(&via.params, "received", &received) == 0)
        seen = QString::fromLatin1(received.p, int(received.l));
    if (msg_param_decode(&via.params, "rport", &rport) == 0 && rport.l > 0) {
        if (seen.isEmpty())
            seen = QString::fromLatin1(via.sentby.p, int(via.sentby.l)).section(u':', 0, 0);
        seen += QLatin1Char(':') + QString::fromLatin1(rport.p, int(rport.l));
    }
    if (seen.isEmpty())
        return;
    const QString was = m_public;
    m_public = seen;
    if (!was.isEmpty() && was != seen)
        m_broken(QStringLiteral("Public address changed from %1 to %2").arg(was, seen));
}
