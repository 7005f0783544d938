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

struct SipCall::Timer {
    tmr timer;
};

namespace {

constexpr const char *AllowHeader = "Allow: INVITE, ACK, BYE, CANCEL\r\n";

QString text(const pl &p) {
    return p.p && p.l ? QString::fromUtf8(p.p, int(p.l)) : QString();
}

QString unquoted(QString name) {
    name = name.trimmed();
    if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
        name = name.mid(1, name.size() - 2);
    return name;
}

} // namespace

SipCall::SipCall(SipEndpoint &endpoint, SipDevice *device, uint32_t callId)
    : m_endpoint(endpoint)
    , m_device(device)
    , m_id(callId)
    , m_mediaSource(new MediaSourceGuard(endpoint.account().name))
    , m_frameTimer(new Timer) {
    tmr_init(&m_frameTimer->timer);
}

SipCall::~SipCall() {
    tmr_cancel(&m_frameTimer->timer);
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
    std::unique_ptr<SipCall> call(new SipCall(endpoint, device, callId));
    if (!call->setUp(sock, msg))
        return nullptr;
    return call;
}

std::unique_ptr<SipCall> SipCall::dial(SipEndpoint &endpoint, SipDevice *device, uint32_t callId,
                                       sipsess_sock *sock, const QString &uri) {
    std::unique_ptr<SipCall> call(new SipCall(endpoint, device, callId));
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
        withheld = value.contains(QLatin1String("id")) || value.contains(QLatin1String("user"));
    }
    sip_addr addr;
    const sip_hdr *asserted = sip_msg_hdr(msg, SIP_HDR_P_ASSERTED_IDENTITY);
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
    if (withheld) {
        id = QString::fromLatin1(WithheldId);
        name.clear();
        return;
    }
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
    const QByteArray user = account.user.isEmpty() ? QByteArray("telvoran") : account.user.toUtf8();
    const QByteArray route = account.outboundRoute().toUtf8();
    const char *routes[] = {route.constData()};
    const int err = sipsess_connect(
        &m_session, sock, to.constData(), name.constData(), from.constData(), user.constData(),
        routes, route.isEmpty() ? 0 : 1, "application/sdp", offer, &SipRegistration::credentials,
        const_cast<SipAccount *>(&account), false, &SipCall::onOffer, &SipCall::onDialAnswer,
        &SipCall::onProgress, &SipCall::onEstablished, nullptr, nullptr, &SipCall::onClosed, this,
        AllowHeader);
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
    if (sipsess_accept(&m_session, sock, msg, 180, "Ringing", "telvoran", "application/sdp",
                       nullptr, nullptr, nullptr, false, &SipCall::onOffer, &SipCall::onAnswer,
                       &SipCall::onEstablished, nullptr, nullptr, &SipCall::onClosed, this,
                       AllowHeader) != 0) {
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
    m_answered = sipsess_answer(m_session, 200, "OK", desc, AllowHeader) == 0;
    mem_deref(desc);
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
    if ((!m_fax || m_faxEnded) && !m_fromHeadset) {
        tmr_cancel(&m_frameTimer->timer);
        m_sending = false;
    }
}

void SipCall::startFrames() {
    if (m_sending)
        return;
    m_sending = true;
    m_marker = true;
    m_nextFrameMs = tmr_jiffies();
    sendFrame();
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
    if (m_fromHeadset && !m_fax)
        startFrames();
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
    if (!(m_fax ? fillFaxFrame(frame) : (fillPromptFrame(frame) || fillHeadsetFrame(frame)))) {
        m_sending = false;
        return;
    }
    // A recorded conversation holds both directions.
    if (m_capture)
        m_capture->putOutgoing(frame, FrameSamples);
    const sa *remote = m_mediaSource->target(sdp_media_raddr(m_media));
    if (remote && sa_isset(remote, SA_ALL)) {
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
    startFrames();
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

void SipCall::closed(int err, const sip_msg *msg) {
    if (m_fax && !m_faxEnded) {
        // The sender hung up before T.30 ended: the pages already complete are kept.
        t30_terminate(fax_get_t30_state(m_fax));
        faxEnded(T30_ERR_CALLDROPPED);
    }
    stopPlaying();
    if (m_outgoing && !m_established) {
        // The dialled number's final answer: busy, declined, not found, or no answer at all.
        const int code = !err && msg ? int(msg->scode) : 0;
        const QString reason = SipRegistration::failureText(err, msg);
        SipDevice::queue(m_device, [callId = m_id, code, reason](SipDevice &d) {
            d.stackDialFailed(callId, code, reason);
        });
    } else {
        SipDevice::queue(m_device, [callId = m_id](SipDevice &d) { d.stackEnded(callId); });
    }
    m_endpoint.callClosed(this);
}

int SipCall::onOffer(mbuf **, const sip_msg *, void *) {
    // A re-INVITE that changes the media is not taken.
    return EPROTO;
}

int SipCall::onAnswer(const sip_msg *, void *) {
    return 0;
}

int SipCall::onDialAnswer(const sip_msg *msg, void *arg) {
    // The called party's answer to the offer: the codec it took, and where to send.
    auto *call = static_cast<SipCall *>(arg);
    if (!mbuf_get_left(msg->mb) || sdp_decode(call->m_sdp, msg->mb, false) != 0)
        return EPROTO;
    call->m_payloadType = -1;
    return call->chooseCodec() ? 0 : EPROTO;
}

void SipCall::onProgress(const sip_msg *msg, void *arg) {
    auto *call = static_cast<SipCall *>(arg);
    if ((msg->scode != 180 && msg->scode != 183) || call->m_ringback)
        return;
    call->m_ringback = true;
    SipDevice::queue(call->m_device,
                     [callId = call->m_id](SipDevice &d) { d.stackRingback(callId); });
}

void SipCall::onEstablished(const sip_msg *, void *arg) {
    auto *call = static_cast<SipCall *>(arg);
    call->m_established = true;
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
    const QByteArray user = account.user.isEmpty() ? QByteArray("telvoran") : account.user.toUtf8();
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
    sip_treply(nullptr, stack, msg, 200, "OK");
    // The body is a status line of the call the far end makes: "SIP/2.0 200 OK".
    pl code, reason;
    if (call->m_transferDone ||
        re_regex(reinterpret_cast<const char *>(mbuf_buf(msg->mb)), mbuf_get_left(msg->mb),
                 "SIP/2.0 [0-9]+ [^\r\n]*", &code, &reason) != 0)
        return;
    const uint32_t status = pl_u32(&code);
    if (status < 200)
        return;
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
    if (!call->m_fax && call->m_eventPayloadType >= 0 && hdr->pt == call->m_eventPayloadType) {
        call->telephoneEvent(mb);
        return;
    }
    if (hdr->pt != call->m_payloadType)
        return;
    const size_t count = std::min<size_t>(mbuf_get_left(mb), 2048);
    int16_t samples[2048];
    const uint8_t *in = mbuf_buf(mb);
    for (size_t i = 0; i < count; ++i)
        samples[i] = call->m_payloadType == 8 ? alaw_to_linear(in[i]) : ulaw_to_linear(in[i]);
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

void SipCall::onInBandDigits(void *arg, const char *digits, int len) {
    auto *call = static_cast<SipCall *>(arg);
    for (int i = 0; i < len; ++i)
        call->key(digits[i], false);
}
