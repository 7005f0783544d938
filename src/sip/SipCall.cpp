#include "sip/SipCall.h"

#include "sip/AudioPipe.h"
#include "sip/CaptureBuffer.h"
#include "sip/MediaSourceGuard.h"
#include "sip/SipDevice.h"
#include "sip/SipEndpoint.h"
#include "sip/SipRegistration.h"
#include "sip/SipSdp.h"

extern "C" {
#include <re.h>
}
#include <spandsp.h>

#include <netinet/in.h>

#include <algorithm>

struct SipCall::Timer {
    tmr timer;
};

namespace {

// A Session-Expires header (RFC 4028): the interval, and who refreshes, as the request's sender
// ("uac") or its receiver ("uas") sees it.
struct SessionExpires {
    uint32_t seconds = 0;
    enum class Refresher { None, Uac, Uas } refresher = Refresher::None;
};

SessionExpires sessionExpiresOf(const sip_msg *msg) {
    SessionExpires found;
    const sip_hdr *header = sip_msg_hdr(msg, SIP_HDR_SESSION_EXPIRES);
    if (!header)
        return found;
    pl seconds;
    pl params;
    if (re_regex(header->val.p, header->val.l, "[0-9]+[^]*", &seconds, &params) != 0)
        return found;
    found.seconds = pl_u32(&seconds);
    pl refresher;
    if (msg_param_decode(&params, "refresher", &refresher) == 0) {
        if (pl_strcasecmp(&refresher, "uac") == 0)
            found.refresher = SessionExpires::Refresher::Uac;
        else if (pl_strcasecmp(&refresher, "uas") == 0)
            found.refresher = SessionExpires::Refresher::Uas;
    }
    return found;
}

uint32_t minSessionExpiresOf(const sip_msg *msg) {
    const sip_hdr *header = sip_msg_hdr(msg, SIP_HDR_MIN_SE);
    return header ? pl_u32(&header->val) : 0;
}

// The Contact of a refresh of ours, sent from `src`.
int refreshContact(enum sip_transp, const sa *src, const sa *, mbuf *mb, void *arg) {
    return mbuf_printf(mb, "Contact: <sip:%s@%J>\r\n",
                       static_cast<SipCall *>(arg)->contactUser().constData(), src);
}

// A key of an INFO body: "5", "*", or the event numbers 10 to 15 for * # A B C D.
char infoDigit(QByteArray signal) {
    signal = signal.trimmed().toUpper();
    if (signal.size() == 1 && QByteArray("0123456789*#ABCD").contains(signal.at(0)))
        return signal.at(0);
    bool ok = false;
    const int event = signal.toInt(&ok);
    return ok && event >= 10 && event <= 15 ? "*#ABCD"[event - 10] : 0;
}

// A pl is a pointer and a length into the message, not a terminated string. The result is a copy
// that outlives the message, and an unset field gives an empty string.
QString text(const pl &p) {
    return p.p && p.l ? QString::fromUtf8(p.p, int(p.l)) : QString();
}

QString unquoted(QString name) {
    name = name.trimmed();
    // A lone quote mark would pass as both the opening and the closing one, so at least two
    // characters are required.
    if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
        name = name.mid(1, name.size() - 2);
    return name;
}

} // namespace

bool SipCall::headerHas(const sip_msg *msg, int id, const char *token) {
    // Comma-separated values, each compared without regard to case.
    for (le *e = list_head(&msg->hdrl); e; e = e->next) {
        const auto *header = static_cast<const sip_hdr *>(e->data);
        if (int(header->id) != id)
            continue;
        const QString value = QString::fromUtf8(header->val.p, int(header->val.l));
        for (const QString &item : value.split(u',', Qt::SkipEmptyParts)) {
            if (item.trimmed().compare(QLatin1String(token), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

SipCall::SipCall(SipEndpoint &endpoint, SipDevice *device, uint32_t callId)
    : m_endpoint(endpoint)
    , m_device(device)
    , m_id(callId)
    , m_mediaSource(new MediaSourceGuard(endpoint.account().name))
    , m_frameTimer(new Timer)
    , m_sessionTimer(new Timer) {
    tmr_init(&m_frameTimer->timer);
    tmr_init(&m_sessionTimer->timer);
}

SipCall::~SipCall() {
    tmr_cancel(&m_frameTimer->timer);
    tmr_cancel(&m_sessionTimer->timer);
    m_refresh = static_cast<struct sip_request *>(mem_deref(m_refresh));
    m_refer = static_cast<sipsub *>(mem_deref(m_refer));
    // Dereferencing a ringing session answers 486 Busy Here, a dialled one sends CANCEL, an
    // answered one BYE.
    m_session = static_cast<sipsess *>(mem_deref(m_session));
    m_rtp = static_cast<struct rtp_sock *>(mem_deref(m_rtp));
    m_sdp = static_cast<sdp_session *>(mem_deref(m_sdp));
    m_telev = static_cast<telev *>(mem_deref(m_telev));
    if (m_dtmf)
        dtmf_rx_free(m_dtmf);
    if (m_cng)
        modem_connect_tones_rx_free(m_cng);
    if (m_fax) {
        // A reception cut short by the line's own hang-up is told by the device, not here.
        t30_set_phase_e_handler(fax_get_t30_state(m_fax), nullptr, nullptr);
        fax_free(m_fax);
    }
}

std::unique_ptr<SipCall> SipCall::accept(SipEndpoint &endpoint, SipDevice *device, uint32_t callId,
                                         sipsess_sock *sock, const sip_msg *msg) {
    // On failure setUp() has already answered the INVITE, and dropping the half-built call
    // releases what it had allocated.
    std::unique_ptr<SipCall> call(new SipCall(endpoint, device, callId));
    if (!call->setUp(sock, msg))
        return nullptr;
    return call;
}

std::unique_ptr<SipCall> SipCall::dial(SipEndpoint &endpoint, SipDevice *device, uint32_t callId,
                                       sipsess_sock *sock, const QString &uri) {
    std::unique_ptr<SipCall> call(new SipCall(endpoint, device, callId));
    // Set before connecting, because closed() reads it to tell a failed dial from an ended call.
    call->m_outgoing = true;
    if (!call->prepareMedia() || !call->connect(sock, uri)) {
        SipDevice::queue(device, [callId](SipDevice &d) {
            d.stackDialFailed(callId, 0, QStringLiteral("The call could not be sent."));
        });
        return nullptr;
    }
    return call;
}

void SipCall::callerIdOf(const sip_msg *msg, QString &id, QString &name) {
    // A trunk asserts who calls; From is what the caller says of itself. A caller who asks for
    // privacy, or calls as "anonymous", has withheld the number.
    bool withheld = false;
    if (const sip_hdr *privacy = sip_msg_hdr(msg, SIP_HDR_PRIVACY)) {
        const QString value = text(privacy->val).toLower();
        // Matches values such as "id" or "user;id"; "none" leaves the number visible.
        withheld = value.contains(QLatin1String("id")) || value.contains(QLatin1String("user"));
    }
    sip_addr addr;
    const sip_hdr *asserted = sip_msg_hdr(msg, SIP_HDR_P_ASSERTED_IDENTITY);
    // An asserted identity that cannot be decoded is treated as absent, and From is used.
    if (asserted && sip_addr_decode(&addr, &asserted->val) == 0) {
        id = text(addr.uri.user);
        name = unquoted(text(addr.dname));
    } else {
        id = text(msg->from.uri.user);
        name = unquoted(text(msg->from.dname));
        withheld = withheld ||
                   text(msg->from.uri.host)
                           .compare(QLatin1String("anonymous.invalid"), Qt::CaseInsensitive) == 0;
    }
    if (id.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0)
        withheld = true;
    // Withholding wins over a number the trunk did supply: both the number and the name are
    // replaced, so neither reaches the device.
    if (withheld) {
        id = QString::fromLatin1(WithheldId);
        name.clear();
        return;
    }
    // An "anonymous" name beside a real number hides only the name. A missing number that nobody
    // asked to withhold is marked as unavailable, which is kept apart from withheld.
    if (name.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0)
        name.clear();
    if (id.isEmpty())
        id = QString::fromLatin1(UnavailableId);
}

bool SipCall::prepareMedia() {
    const SipAccount &account = m_endpoint.account();
    const sa &local = m_endpoint.localAddress();
    sa mediaAddress = local;
    sa_set_port(&mediaAddress, 0);
    if (sdp_session_alloc(&m_sdp, &local) != 0 ||
        rtp_listen(&m_rtp, IPPROTO_UDP, &mediaAddress, uint16_t(account.rtpPortFirst()),
                   uint16_t(account.rtpPortMax), false, &SipCall::onRtp, nullptr, this) != 0 ||
        sdp_media_add(&m_media, m_sdp, "audio", sa_port(rtp_local(m_rtp)), "RTP/AVP") != 0)
        return false;
    SipSdp::addFormats(m_media, m_endpoint.account().codecs);
    if (telev_alloc(&m_telev, FrameMs) != 0)
        return false;
    m_dtmf = dtmf_rx_init(nullptr, &SipCall::onInBandDigits, this);
    m_cng =
        modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG, &SipCall::onTone, this);
    return m_dtmf != nullptr && m_cng != nullptr;
}

bool SipCall::connect(sipsess_sock *sock, const QString &uri) {
    mbuf *offer = nullptr;
    if (sdp_encode(&offer, m_sdp, true) != 0)
        return false;
    const SipAccount &account = m_endpoint.account();
    const QByteArray to = uri.toUtf8();
    const QByteArray name = account.name.toUtf8();
    const QByteArray from = account.addressOfRecord().toUtf8();
    const QByteArray user = contactUser();
    m_dialSock = sock;
    m_dialUri = uri;
    const QByteArray route = account.outboundRoute().toUtf8();
    const char *routes[] = {route.constData()};
    // The interval this end asks for; the called party's answer decides who refreshes.
    if (!m_askedExpires)
        m_askedExpires = uint32_t(qMax(int(MinSessionExpires), account.sessionExpires));
    if (!m_askedMinimum)
        m_askedMinimum = MinSessionExpires;
    const std::string timer = account.sessionTimers
                                  ? "Session-Expires: " + std::to_string(m_askedExpires) +
                                        "\r\nMin-SE: " + std::to_string(m_askedMinimum) + "\r\n"
                                  : std::string();
    const int err = sipsess_connect(
        &m_session, sock, to.constData(), name.constData(), from.constData(), user.constData(),
        routes, route.isEmpty() ? 0 : 1, "application/sdp", offer, &SipRegistration::credentials,
        const_cast<SipAccount *>(&account), false, &SipCall::onOffer, &SipCall::onDialAnswer,
        &SipCall::onProgress, &SipCall::onEstablished, &SipCall::onInfo, &SipCall::onRefer,
        &SipCall::onClosed, this, "%s%s", m_endpoint.callHeaders().c_str(), timer.c_str());
    mem_deref(offer);
    return err == 0;
}

bool SipCall::setUp(sipsess_sock *sock, const sip_msg *msg) {
    callerIdOf(msg, m_callerId, m_callerName);
    m_mediaSource->setSignallingSource(msg->src);
    sip *stack = m_endpoint.sipStack();
    if (!prepareMedia()) {
        sip_treply(nullptr, stack, msg, 500, "Server Internal Error");
        return false;
    }
    // Only an INVITE with an offer is taken; libre keeps the body's position at the body.
    if (!mbuf_get_left(msg->mb) || sdp_decode(m_sdp, msg->mb, true) != 0 || !chooseCodec()) {
        sip_treply(nullptr, stack, msg, 488, "Not Acceptable Here");
        return false;
    }
    if (!negotiateSessionTimer(msg))
        return false;
    const QByteArray user = contactUser();
    if (sipsess_accept(&m_session, sock, msg, 180, "Ringing", user.constData(), "application/sdp",
                       nullptr, nullptr, nullptr, false, &SipCall::onOffer, &SipCall::onAnswer,
                       &SipCall::onEstablished, &SipCall::onInfo, &SipCall::onRefer,
                       &SipCall::onClosed, this, "%s", m_endpoint.callHeaders().c_str()) != 0) {
        sip_treply(nullptr, stack, msg, 500, "Server Internal Error");
        return false;
    }
    return true;
}

bool SipCall::chooseCodec() {
    return SipSdp::chooseCodec(m_media, m_endpoint.account().codecs, m_payloadType,
                               m_eventPayloadType);
}

void SipCall::answer() {
    if (m_answered || !m_session)
        return;
    mbuf *desc = nullptr;
    if (sdp_encode(&desc, m_sdp, false) != 0)
        return;
    m_answered = sipsess_answer(m_session, 200, "OK", desc, "%s%s",
                                m_endpoint.callHeaders().c_str(), sessionHeaders().c_str()) == 0;
    mem_deref(desc);
    if (m_answered)
        startFrames();
}

bool SipCall::negotiateSessionTimer(const sip_msg *msg) {
    m_peerTakesUpdate = headerHas(msg, SIP_HDR_ALLOW, "UPDATE");
    const SipAccount &account = m_endpoint.account();
    if (!account.sessionTimers)
        return true;
    m_peerHasTimer =
        headerHas(msg, SIP_HDR_SUPPORTED, "timer") || headerHas(msg, SIP_HDR_REQUIRE, "timer");
    const SessionExpires asked = sessionExpiresOf(msg);
    if (asked.seconds && asked.seconds < MinSessionExpires) {
        sip_treplyf(nullptr, nullptr, m_endpoint.sipStack(), msg, false, 422,
                    "Session Interval Too Small",
                    "Min-SE: %u\r\n"
                    "Content-Length: 0\r\n"
                    "\r\n",
                    unsigned(MinSessionExpires));
        return false;
    }
    // Shorter than the caller asks is allowed, never below anyone's minimum.
    uint32_t interval = uint32_t(qMax(int(MinSessionExpires), account.sessionExpires));
    if (asked.seconds)
        interval = std::min(interval, asked.seconds);
    interval = std::max({interval, minSessionExpiresOf(msg), MinSessionExpires});
    m_sessionExpires = interval;
    // The caller refreshes when it asks to and can; otherwise this end does.
    m_weRefresh = !(m_peerHasTimer && asked.refresher == SessionExpires::Refresher::Uac);
    return true;
}

std::string SipCall::sessionHeaders() const {
    // In an answer: who refreshes as the request's sender and receiver see it.
    if (!m_sessionExpires)
        return {};
    std::string headers = "Session-Expires: " + std::to_string(m_sessionExpires) +
                          ";refresher=" + (m_weRefresh ? "uas" : "uac") + "\r\n";
    if (m_peerHasTimer)
        headers += "Require: timer\r\n";
    return headers;
}

void SipCall::startSessionTimer() {
    tmr_cancel(&m_sessionTimer->timer);
    if (!m_sessionExpires || !m_session)
        return;
    if (m_weRefresh) {
        tmr_start(&m_sessionTimer->timer, uint64_t(m_sessionExpires) * 500, &SipCall::onRefreshDue,
                  this);
        return;
    }
    // The far end's refresh is awaited until shortly before the session would expire.
    const uint32_t wait = m_sessionExpires - std::min(32u, m_sessionExpires / 3);
    tmr_start(&m_sessionTimer->timer, uint64_t(wait) * 1000, &SipCall::onSessionExpired, this);
}

void SipCall::refreshed(const sip_msg *msg, bool answerCarriesTimer) {
    // A refresh of the far end's (re-INVITE or UPDATE), which may change the interval and who
    // refreshes. libre's answer to a re-INVITE cannot carry Session-Expires, so the far end may
    // take the timer as ended: this end refreshes from then on.
    if (!m_sessionExpires)
        return;
    const SessionExpires asked = sessionExpiresOf(msg);
    if (asked.seconds >= MinSessionExpires)
        m_sessionExpires = asked.seconds;
    if (!answerCarriesTimer)
        m_weRefresh = true;
    else if (asked.refresher != SessionExpires::Refresher::None)
        m_weRefresh = asked.refresher == SessionExpires::Refresher::Uas;
    startSessionTimer();
}

void SipCall::onRefreshDue(void *arg) {
    static_cast<SipCall *>(arg)->refresh();
}

void SipCall::refresh() {
    if (!m_session || m_refresh)
        return;
    if (m_peerTakesUpdate) {
        // An UPDATE without SDP: the cheapest refresh, the media left alone.
        const int err = sip_drequestf(&m_refresh, m_endpoint.sipStack(), true, "UPDATE",
                                      sipsess_dialog(m_session), 0, nullptr, &refreshContact,
                                      &SipCall::onRefreshResponse, this,
                                      "%s"
                                      "Session-Expires: %u;refresher=uac\r\n"
                                      "Content-Length: 0\r\n"
                                      "\r\n",
                                      m_endpoint.callHeaders().c_str(), unsigned(m_sessionExpires));
        if (err == 0)
            return;
    }
    // A re-INVITE with the session as it stands; its answer comes to onAnswer.
    mbuf *offer = nullptr;
    if (sdp_encode(&offer, m_sdp, true) == 0)
        sipsess_modify(m_session, offer);
    mem_deref(offer);
    startSessionTimer();
}

QByteArray SipCall::contactUser() const {
    const SipAccount &account = m_endpoint.account();
    // No product name in it: a peer learns only the account's user, or a word of no meaning.
    return account.user.isEmpty() ? QByteArray("line") : account.user.toUtf8();
}

void SipCall::onRefreshResponse(int err, const sip_msg *msg, void *arg) {
    auto *call = static_cast<SipCall *>(arg);
    if (!err && msg && msg->scode < 200)
        return;
    call->m_refresh = nullptr;
    if (!call->m_session)
        return;
    if (err || msg->scode == 408 || msg->scode == 481) {
        // The far end no longer knows the call, or no longer answers.
        call->end(QStringLiteral("Call ended: the session refresh was not answered"));
        return;
    }
    if (msg->scode < 300) {
        const SessionExpires agreed = sessionExpiresOf(msg);
        if (agreed.seconds >= MinSessionExpires)
            call->m_sessionExpires = agreed.seconds;
        if (agreed.refresher != SessionExpires::Refresher::None)
            call->m_weRefresh = agreed.refresher == SessionExpires::Refresher::Uac;
        call->startSessionTimer();
        return;
    }
    if (msg->scode == 422) {
        call->m_sessionExpires = std::max(call->m_sessionExpires, minSessionExpiresOf(msg));
    } else {
        // An UPDATE the far end does not take after all: re-INVITEs from now on.
        call->m_peerTakesUpdate = false;
    }
    call->refresh();
}

void SipCall::onSessionExpired(void *arg) {
    static_cast<SipCall *>(arg)->end(
        QStringLiteral("Call ended: the far end stopped refreshing the session"));
}

void SipCall::play(uint64_t promptId, std::shared_ptr<const std::vector<int16_t>> samples) {
    if (m_fax) {
        // The call belongs to the fax receiver: the prompt has nowhere to play.
        SipDevice::queue(m_device, [callId = m_id, promptId](SipDevice &d) {
            d.stackPromptDone(callId, promptId);
        });
        return;
    }
    m_prompt = std::move(samples);
    m_promptId = promptId;
    m_promptPos = 0;
    startFrames();
}

void SipCall::stopPlaying() {
    m_prompt.reset();
}

void SipCall::startFrames() {
    // One stream from the answer to the end: prompts, the headset and silence take turns in
    // it, so its timestamps and sequence run on and only its first packet has the marker. A
    // far end that hears nothing for long (a border controller, a NAT) would end the call.
    if (m_sending)
        return;
    m_sending = true;
    m_marker = true;
    m_nextFrameMs = tmr_jiffies();
    m_lastHeardMs = m_nextFrameMs;
    sendFrame();
}

void SipCall::stopFrames() {
    tmr_cancel(&m_frameTimer->timer);
    m_sending = false;
}

bool SipCall::fillPromptFrame(int16_t *frame) {
    if (!m_prompt)
        return false;
    if (m_promptPos >= m_prompt->size()) {
        // The last frame's time has passed: the prompt has played.
        const uint64_t id = m_promptId;
        m_prompt.reset();
        SipDevice::queue(m_device,
                         [callId = m_id, id](SipDevice &d) { d.stackPromptDone(callId, id); });
        return false;
    }
    const size_t count = std::min<size_t>(FrameSamples, m_prompt->size() - m_promptPos);
    std::copy_n(m_prompt->begin() + ptrdiff_t(m_promptPos), count, frame);
    m_promptPos += FrameSamples;
    return true;
}

bool SipCall::fillHeadsetFrame(int16_t *frame) {
    if (!m_fromHeadset)
        return false;
    // What has not come yet from the sound input goes out as silence.
    m_fromHeadset->take(frame, FrameSamples);
    return true;
}

void SipCall::setHeadset(std::shared_ptr<AudioPipe> toHeadset,
                         std::shared_ptr<AudioPipe> fromHeadset) {
    m_toHeadset = std::move(toHeadset);
    m_fromHeadset = std::move(fromHeadset);
}

bool SipCall::fillFaxFrame(int16_t *frame) {
    if (m_faxEnded)
        return false;
    // Idle moments of the receiver are sent as silence, so the stream never pauses.
    fax_tx(m_fax, frame, FrameSamples);
    return true;
}

void SipCall::sendFrame() {
    int16_t frame[FrameSamples] = {};
    // Silence whenever nothing else has sound to send.
    const bool sound =
        m_fax ? fillFaxFrame(frame) : (fillPromptFrame(frame) || fillHeadsetFrame(frame));
    // A recorded conversation holds both directions.
    if (sound && m_capture)
        m_capture->putOutgoing(frame, FrameSamples);
    // Read at every frame: a new address or port of the far end takes effect at once; a held
    // call's time runs on without sound going out.
    // Where the caller's RTP comes from, once known (symmetric RTP).
    const sa *remote = m_mediaSource->target(sdp_media_raddr(m_media));
    if (SipSdp::maySend(m_media)) {
        mbuf *mb = mbuf_alloc(RTP_HEADER_SIZE + FrameSamples);
        if (mb) {
            mb->pos = mb->end = RTP_HEADER_SIZE;
            uint8_t *out = mb->buf + RTP_HEADER_SIZE;
            for (size_t i = 0; i < size_t(FrameSamples); ++i)
                out[i] = m_payloadType == 8 ? linear_to_alaw(frame[i]) : linear_to_ulaw(frame[i]);
            mb->end += FrameSamples;
            rtp_send(m_rtp, remote, false, m_marker, uint8_t(m_payloadType), m_timestamp, mb);
            mem_deref(mb);
        }
    }
    m_marker = false;
    m_timestamp += FrameSamples;
    // Deadlines are counted from the first frame, so late timers do not add up to drift.
    m_nextFrameMs += FrameMs;
    const uint64_t now = tmr_jiffies();
    tmr_start(&m_frameTimer->timer, m_nextFrameMs > now ? m_nextFrameMs - now : 0,
              &SipCall::onFrameTimer, this);
    watchMedia(now);
}

void SipCall::watchMedia(uint64_t now) {
    // A held call is quiet by agreement; its time counts again from the resume.
    const int timeoutSeconds = m_endpoint.account().mediaTimeout;
    if (held() || !m_established)
        m_lastHeardMs = now;
    if (timeoutSeconds <= 0 || !m_session || now - m_lastHeardMs < uint64_t(timeoutSeconds) * 1000)
        return;
    end(QStringLiteral("Call ended: no sound from the caller for %1 s").arg(timeoutSeconds));
}

void SipCall::end(const QString &why) {
    // This end hangs up (BYE) and the line hears why, as from a far end that ended the call.
    stopFrames();
    tmr_cancel(&m_sessionTimer->timer);
    m_refresh = static_cast<struct sip_request *>(mem_deref(m_refresh));
    m_session = static_cast<sipsess *>(mem_deref(m_session));
    SipDevice::queue(m_device, [callId = m_id, why](SipDevice &d) { d.stackEnded(callId, why); });
}

void SipCall::receiveFax(const std::string &path) {
    if (m_fax)
        return;
    m_prompt.reset();
    m_capture.reset();
    m_toHeadset.reset();
    m_fromHeadset.reset();
    m_fax = fax_init(nullptr, false);
    if (!m_fax) {
        m_faxEnded = true;
        SipDevice::queue(m_device, [callId = m_id](SipDevice &d) {
            d.stackFaxDone(callId, 0, QStringLiteral("The fax receiver could not start."));
        });
        return;
    }
    fax_set_transmit_on_idle(m_fax, true);
    t30_state_t *t30 = fax_get_t30_state(m_fax);
    t30_set_rx_file(t30, path.c_str(), -1);
    t30_set_ecm_capability(t30, true);
    t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION |
                                            T30_SUPPORT_T4_2D_COMPRESSION |
                                            T30_SUPPORT_T6_COMPRESSION);
    t30_set_phase_e_handler(t30, &SipCall::onPhaseE, this);
}

void SipCall::faxEnded(int completion) {
    if (m_faxEnded)
        return;
    m_faxEnded = true;
    t30_stats_t stats{};
    t30_get_transfer_statistics(fax_get_t30_state(m_fax), &stats);
    const int pages = stats.pages_rx;
    const QString why = completion == T30_ERR_OK
                            ? QString()
                            : QString::fromUtf8(t30_completion_code_to_str(completion));
    SipDevice::queue(m_device, [callId = m_id, pages, why](SipDevice &d) {
        d.stackFaxDone(callId, pages, why);
    });
}

void SipCall::onPhaseE(t30_state_t *, void *arg, int completion) {
    // Inside fax_rx or fax_tx: only remembered here, the receiver is freed with the call.
    static_cast<SipCall *>(arg)->faxEnded(completion);
}

void SipCall::onTone(void *arg, int code, int, int) {
    auto *call = static_cast<SipCall *>(arg);
    if (code != MODEM_CONNECT_TONES_FAX_CNG || call->m_cngHeard)
        return;
    call->m_cngHeard = true;
    SipDevice::queue(call->m_device,
                     [callId = call->m_id](SipDevice &d) { d.stackFaxTone(callId); });
}

void SipCall::key(char digit, bool rfc4733) {
    const uint64_t now = tmr_jiffies();
    // Some equipment sends a key both as an event and as a tone. The same digit by the other way
    // within KeyEchoMs is taken as that echo, while the same digit twice by one way counts as two
    // presses.
    if (digit == m_lastKey && rfc4733 != m_lastKeyRfc4733 && now - m_lastKeyMs < KeyEchoMs)
        return;
    m_lastKey = digit;
    m_lastKeyRfc4733 = rfc4733;
    m_lastKeyMs = now;
    // The key stops the prompt here, at once; the device reports the key first.
    const uint64_t stopped = m_prompt ? m_promptId : 0;
    stopPlaying();
    SipDevice::queue(m_device, [callId = m_id, digit, stopped](SipDevice &d) {
        d.stackKey(callId, QChar::fromLatin1(digit), stopped);
    });
}

bool SipCall::retryLonger(int err, const sip_msg *msg) {
    // A called party whose minimum interval is longer than asked (422) gets the INVITE once more,
    // asking for its minimum (RFC 4028 section 7.4).
    if (!m_outgoing || m_established || err || !msg || msg->scode != 422 || m_retriedLonger ||
        !m_endpoint.account().sessionTimers)
        return false;
    const uint32_t minimum = minSessionExpiresOf(msg);
    if (minimum <= m_askedExpires)
        return false;
    m_retriedLonger = true;
    m_askedExpires = minimum;
    m_askedMinimum = minimum;
    // libre is still inside the ended session's handler: the new INVITE goes from the loop.
    tmr_start(&m_sessionTimer->timer, 0, &SipCall::onRetryDue, this);
    return true;
}

void SipCall::onRetryDue(void *arg) {
    auto *call = static_cast<SipCall *>(arg);
    call->m_session = static_cast<sipsess *>(mem_deref(call->m_session));
    if (call->connect(call->m_dialSock, call->m_dialUri))
        return;
    SipDevice::queue(call->m_device, [callId = call->m_id](SipDevice &d) {
        d.stackDialFailed(callId, 0, QStringLiteral("The call could not be sent."));
    });
    call->m_endpoint.callClosed(call);
}

void SipCall::closed(int err, const sip_msg *msg) {
    if (retryLonger(err, msg))
        return;
    if (m_fax && !m_faxEnded) {
        // The sender hung up before T.30 ended: the pages already complete are kept.
        t30_terminate(fax_get_t30_state(m_fax));
        faxEnded(T30_ERR_CALLDROPPED);
    }
    stopPlaying();
    stopFrames();
    tmr_cancel(&m_sessionTimer->timer);
    if (m_outgoing && !m_established) {
        // The dialled number's final answer: busy, declined, not found, or no answer at all.
        const int code = !err && msg ? int(msg->scode) : 0;
        const QString reason = SipRegistration::failureText(err, msg);
        SipDevice::queue(m_device, [callId = m_id, code, reason](SipDevice &d) {
            d.stackDialFailed(callId, code, reason);
        });
    } else {
        // An answer never acknowledged (a scanner's half call, or a caller gone meanwhile):
        // libre has sent BYE after 64 T1, and the line is free again at once.
        const QString why = !m_outgoing && !m_established && err == ETIMEDOUT
                                ? QStringLiteral("Call ended: the caller never acknowledged "
                                                 "the answer")
                                : QString();
        SipDevice::queue(m_device,
                         [callId = m_id, why](SipDevice &d) { d.stackEnded(callId, why); });
    }
    m_endpoint.callClosed(this);
}

int SipCall::onOffer(mbuf **descp, const sip_msg *msg, void *arg) {
    // A re-INVITE of either end's dialog; an error is answered 488 and changes nothing.
    return static_cast<SipCall *>(arg)->offered(descp, msg);
}

int SipCall::offered(mbuf **descp, const sip_msg *msg) {
    refreshed(msg, false);
    if (!mbuf_get_left(msg->mb)) {
        // The far end asks for an offer: every codec of the account, answered in the ACK.
        SipSdp::offerEverything(m_media);
        return sdp_encode(descp, m_sdp, true);
    }
    if (!takeOffer(msg->mb))
        return EPROTO;
    return sdp_encode(descp, m_sdp, false);
}

bool SipCall::takeOffer(mbuf *body) {
    // Tried aside first: a refused offer leaves the call as it was.
    const QStringList &codecs = m_endpoint.account().codecs;
    if (!SipSdp::acceptsOffer(m_endpoint.localAddress(), body, codecs))
        return false;
    return sdp_decode(m_sdp, body, true) == 0 &&
           SipSdp::chooseCodec(m_media, codecs, m_payloadType, m_eventPayloadType, true);
}

bool SipCall::takeAnswer(mbuf *body) {
    // The first answer of a dialled call must carry sound; later ones may hold the call.
    return mbuf_get_left(body) && sdp_decode(m_sdp, body, false) == 0 &&
           SipSdp::chooseCodec(m_media, m_endpoint.account().codecs, m_payloadType,
                               m_eventPayloadType, m_established);
}

bool SipCall::held() const {
    return m_media && SipSdp::isHeld(m_media);
}

int SipCall::onAnswer(const sip_msg *msg, void *arg) {
    // The answer to an offer of ours (in the ACK after an offer-less re-INVITE, or in the 200 of
    // a re-INVITE of ours); an ACK without one changes nothing.
    auto *call = static_cast<SipCall *>(arg);
    if (!mbuf_get_left(msg->mb))
        return 0;
    return call->takeAnswer(msg->mb) ? 0 : EPROTO;
}

int SipCall::onDialAnswer(const sip_msg *msg, void *arg) {
    // The called party's answer to the offer: the codec it took, and where to send.
    auto *call = static_cast<SipCall *>(arg);
    if (!call->m_established && !mbuf_get_left(msg->mb))
        return EPROTO;
    return onAnswer(msg, arg);
}

std::string SipCall::inviteKeyOf(const sip_msg *msg) {
    std::string key(msg->callid.p, msg->callid.l);
    key += '|';
    key.append(msg->from.tag.p, msg->from.tag.l);
    key += '|' + std::to_string(msg->cseq.num);
    return key;
}

bool SipCall::inDialog(const sip_msg *msg) const {
    return m_session && sip_dialog_cmp(sipsess_dialog(m_session), msg);
}

void SipCall::update(const sip_msg *msg) {
    sip *stack = m_endpoint.sipStack();
    if (!sip_dialog_rseq_valid(sipsess_dialog(m_session), msg)) {
        sip_treply(nullptr, stack, msg, 500, "Server Internal Error");
        return;
    }
    mbuf *desc = nullptr;
    if (mbuf_get_left(msg->mb) && (!takeOffer(msg->mb) || sdp_encode(&desc, m_sdp, false) != 0)) {
        sip_treply(nullptr, stack, msg, 488, "Not Acceptable Here");
        return;
    }
    const QByteArray user = contactUser();
    refreshed(msg, true);
    const auto length = unsigned(desc ? mbuf_get_left(desc) : 0);
    sip_treplyf(nullptr, nullptr, stack, msg, false, 200, "OK",
                "Contact: <sip:%s@%J>\r\n"
                "%s%s"
                "%s"
                "Content-Length: %u\r\n"
                "\r\n"
                "%b",
                user.constData(), &msg->dst, m_endpoint.callHeaders().c_str(),
                sessionHeaders().c_str(), desc ? "Content-Type: application/sdp\r\n" : "", length,
                desc ? mbuf_buf(desc) : nullptr, size_t(length));
    mem_deref(desc);
}

void SipCall::onInfo(sip *stack, const sip_msg *msg, void *arg) {
    // Keys by INFO, as older exchanges send them; any other INFO is taken and ignored.
    sip_treply(nullptr, stack, msg, 200, "OK");
    static_cast<SipCall *>(arg)->infoKey(msg);
}

void SipCall::infoKey(const sip_msg *msg) {
    if (m_fax)
        return;
    const QByteArray body(reinterpret_cast<const char *>(mbuf_buf(msg->mb)),
                          qsizetype(mbuf_get_left(msg->mb)));
    QByteArray signal;
    if (msg_ctype_cmp(&msg->ctyp, "application", "dtmf-relay")) {
        // "Signal=5" and "Duration=160", a line each.
        for (const QByteArray &line : body.split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0 && line.left(equals).trimmed().toLower() == "signal")
                signal = line.mid(equals + 1);
        }
    } else if (msg_ctype_cmp(&msg->ctyp, "application", "dtmf")) {
        signal = body;
    }
    // An out-of-band key, as an RFC 4733 one: its in-band copy is dropped.
    if (const char digit = infoDigit(signal))
        key(digit, true);
}

void SipCall::onRefer(sip *stack, const sip_msg *msg, void *) {
    // A transfer asked for by the far end would have this end call whom the caller names.
    sip_treply(nullptr, stack, msg, 403, "Forbidden");
}

void SipCall::onProgress(const sip_msg *msg, void *arg) {
    auto *call = static_cast<SipCall *>(arg);
    // Only the first 180 or 183 is reported, so a 180 followed by a 183 starts one ringback.
    if ((msg->scode != 180 && msg->scode != 183) || call->m_ringback)
        return;
    call->m_ringback = true;
    SipDevice::queue(call->m_device,
                     [callId = call->m_id](SipDevice &d) { d.stackRingback(callId); });
}

void SipCall::onEstablished(const sip_msg *msg, void *arg) {
    auto *call = static_cast<SipCall *>(arg);
    call->m_established = true;
    call->startFrames();
    if (call->m_outgoing && msg && call->m_endpoint.account().sessionTimers) {
        // The called party's 200 decides: no Session-Expires there, no session timer.
        call->m_peerTakesUpdate = headerHas(msg, SIP_HDR_ALLOW, "UPDATE");
        call->m_peerHasTimer =
            headerHas(msg, SIP_HDR_REQUIRE, "timer") || headerHas(msg, SIP_HDR_SUPPORTED, "timer");
        const SessionExpires agreed = sessionExpiresOf(msg);
        if (agreed.seconds) {
            call->m_sessionExpires = std::max(agreed.seconds, MinSessionExpires);
            call->m_weRefresh = agreed.refresher != SessionExpires::Refresher::Uas;
        }
    }
    call->startSessionTimer();
    SipDevice::queue(call->m_device,
                     [callId = call->m_id](SipDevice &d) { d.stackEstablished(callId); });
}

void SipCall::onClosed(int err, const sip_msg *msg, void *arg) {
    // The caller's BYE and a CANCEL both end here; the device tells them apart by its state.
    static_cast<SipCall *>(arg)->closed(err, msg);
}

void SipCall::transfer(const QString &uri) {
    if (!m_session || !m_established || m_refer) {
        SipDevice::queue(m_device, [callId = m_id](SipDevice &d) {
            d.stackTransfer(callId, false, QStringLiteral("no call to transfer"));
        });
        return;
    }
    const QByteArray target = uri.toUtf8();
    const SipAccount &account = m_endpoint.account();
    const QByteArray user = contactUser();
    const QByteArray from = account.addressOfRecord().toUtf8();
    const int err = sipevent_drefer(
        &m_refer, m_endpoint.events(), sipsess_dialog(m_session), user.constData(),
        &SipRegistration::credentials, const_cast<SipAccount *>(&account), false,
        &SipCall::onReferNotify, &SipCall::onReferClosed, this,
        "Refer-To: <%s>\r\nReferred-By: <%s>\r\n", target.constData(), from.constData());
    if (err) {
        SipDevice::queue(m_device, [callId = m_id, err](SipDevice &d) {
            d.stackTransfer(callId, false, QString::fromLocal8Bit(strerror(err)));
        });
    }
}

void SipCall::onReferNotify(sip *stack, const sip_msg *msg, void *arg) {
    auto *call = static_cast<SipCall *>(arg);
    // The NOTIFY is acknowledged whatever its body says, so the far end does not repeat it.
    sip_treply(nullptr, stack, msg, 200, "OK");
    // The body is a status line of the call the far end makes: "SIP/2.0 200 OK".
    pl code, reason;
    if (call->m_transferDone ||
        re_regex(reinterpret_cast<const char *>(mbuf_buf(msg->mb)), mbuf_get_left(msg->mb),
                 "SIP/2.0 [0-9]+ [^\r\n]*", &code, &reason) != 0)
        return;
    const uint32_t status = pl_u32(&code);
    // "100 Trying" is only progress and is passed over. "200 OK" reports success, and "486 Busy
    // Here" reports a failure with that text.
    if (status < 200)
        return;
    // Marks the outcome as given, so the end of the subscription does not report a second one.
    call->m_transferDone = true;
    const bool done = status < 300;
    const QString text =
        QStringLiteral("%1 %2").arg(status).arg(QString::fromUtf8(reason.p, int(reason.l)));
    SipDevice::queue(call->m_device, [callId = call->m_id, done, text](SipDevice &d) {
        d.stackTransfer(callId, done, text);
    });
}

void SipCall::onReferClosed(int err, const sip_msg *msg, const sipevent_substate *, void *arg) {
    auto *call = static_cast<SipCall *>(arg);
    if (call->m_transferDone)
        return;
    // The REFER refused, or the subscription ended before the far end said how it went.
    call->m_transferDone = true;
    const bool refused = err || (msg && msg->scode >= 300);
    const QString text =
        refused ? SipRegistration::failureText(err, msg) : QStringLiteral("no outcome reported");
    SipDevice::queue(call->m_device, [callId = call->m_id, text](SipDevice &d) {
        d.stackTransfer(callId, false, text);
    });
}

void SipCall::onRtp(const sa *src, const rtp_header *hdr, mbuf *mb, void *arg) {
    auto *call = static_cast<SipCall *>(arg);
    if (!call->m_mediaSource->accept(*src, sdp_media_raddr(call->m_media), tmr_jiffies()))
        return;
    call->m_lastHeardMs = tmr_jiffies();
    if (!call->m_fax && call->m_eventPayloadType >= 0 && hdr->pt == call->m_eventPayloadType) {
        call->telephoneEvent(mb);
        return;
    }
    // Either G.711 law, as the packet says: after a codec change the far end may switch before
    // its answer has arrived here.
    if (hdr->pt != 0 && hdr->pt != 8)
        return;
    const size_t count = std::min<size_t>(mbuf_get_left(mb), 2048);
    int16_t samples[2048];
    const uint8_t *in = mbuf_buf(mb);
    for (size_t i = 0; i < count; ++i)
        samples[i] = hdr->pt == 8 ? alaw_to_linear(in[i]) : ulaw_to_linear(in[i]);
    if (call->m_fax) {
        if (!call->m_faxEnded)
            fax_rx(call->m_fax, samples, int(count));
        return;
    }
    if (call->m_capture)
        call->m_capture->put(hdr->ssrc, hdr->ts, samples, count);
    if (call->m_toHeadset)
        call->m_toHeadset->put(samples, count);
    if (call->m_dtmf)
        dtmf_rx(call->m_dtmf, samples, int(count));
    if (call->m_cng && !call->m_cngHeard)
        modem_connect_tones_rx(call->m_cng, samples, int(count));
}

void SipCall::telephoneEvent(mbuf *mb) {
    int event = -1;
    bool end = false;
    if (telev_recv(m_telev, mb, &event, &end) != 0)
        return;
    const int digit = telev_code2digit(event);
    if (digit <= 0)
        return;
    // One key per press: its start, or its end when the start was lost.
    if (!end && m_televKeyDown != event) {
        m_televKeyDown = event;
        key(char(digit), true);
    } else if (end) {
        if (m_televKeyDown != event)
            key(char(digit), true);
        m_televKeyDown = -1;
    }
}

void SipCall::onFrameTimer(void *arg) {
    static_cast<SipCall *>(arg)->sendFrame();
}

// Several digits can arrive at once. Each passes through key() marked as a tone, which drops those
// already reported as events.
void SipCall::onInBandDigits(void *arg, const char *digits, int len) {
    auto *call = static_cast<SipCall *>(arg);
    for (int i = 0; i < len; ++i)
        call->key(digits[i], false);
}
