// A SIP message from the network as a line reads it: decoded by libre, the caller's identity
// and the extensions it names taken from it, and its body (or the whole input, as a bare SDP)
// taken as an offer and answered as the line answers, also as a new offer inside a call. An
// answer must name the codec chosen, and nothing may crash.
#include "FuzzSupport.h"

#include "sip/SipCall.h"
#include "sip/SipSdp.h"

extern "C" {
#include <re.h>
}

using FuzzSupport::require;

namespace {

const QStringList Codecs{QStringLiteral("PCMA"), QStringLiteral("PCMU")};

void answerOffer(mbuf *body) {
    sa local;
    sa_set_str(&local, "127.0.0.1", 5060);
    sdp_session *sdp = nullptr;
    sdp_media *media = nullptr;
    if (sdp_session_alloc(&sdp, &local) != 0)
        return;
    if (sdp_media_add(&media, sdp, "audio", 40000, "RTP/AVP") == 0) {
        SipSdp::addFormats(media, Codecs);
        int payloadType = -1;
        int eventPayloadType = -1;
        if (sdp_decode(sdp, body, true) == 0 &&
            SipSdp::chooseCodec(media, Codecs, payloadType, eventPayloadType)) {
            require(payloadType == 0 || payloadType == 8, "a G.711 codec is chosen");
            mbuf *answer = nullptr;
            if (sdp_encode(&answer, sdp, false) == 0) {
                const QByteArray text(reinterpret_cast<const char *>(answer->buf),
                                      qsizetype(answer->end));
                require(text.contains(payloadType == 8 ? "PCMA/8000" : "PCMU/8000"),
                        "the answer names the codec chosen");
            }
            mem_deref(answer);
            // What the far end says it receives on stays readable.
            sdp_media_raddr(media);
        }
    }
    mem_deref(sdp);

    // A new offer in a running call is tried aside first; one taken must give a G.711 codec.
    if (SipSdp::acceptsOffer(local, body, Codecs)) {
        sdp_session *call = nullptr;
        sdp_media *audio = nullptr;
        if (sdp_session_alloc(&call, &local) == 0 &&
            sdp_media_add(&audio, call, "audio", 40000, "RTP/AVP") == 0) {
            SipSdp::addFormats(audio, Codecs);
            int payloadType = -1;
            int eventPayloadType = -1;
            require(sdp_decode(call, body, true) == 0 &&
                        SipSdp::chooseCodec(audio, Codecs, payloadType, eventPayloadType, true),
                    "an offer tried aside is taken alike");
            require(payloadType == 0 || payloadType == 8, "a G.711 codec is chosen");
            SipSdp::isHeld(audio);
            SipSdp::maySend(audio);
        }
        mem_deref(call);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool started = [] { return libre_init() == 0; }();
    if (!started)
        return 0;
    mbuf *mb = mbuf_alloc(size + 1);
    mbuf_write_mem(mb, data, size);
    mb->pos = 0;

    sip_msg *msg = nullptr;
    if (sip_msg_decode(&msg, mb) == 0) {
        QString id;
        QString name;
        SipCall::callerIdOf(msg, id, name);
        SipCall::headerHas(msg, SIP_HDR_SUPPORTED, "timer");
        SipCall::headerHas(msg, SIP_HDR_ALLOW, "UPDATE");
        if (mbuf_get_left(msg->mb))
            answerOffer(msg->mb);
        mem_deref(msg);
    }

    mb->pos = 0;
    answerOffer(mb);
    mem_deref(mb);
    return 0;
}
