#include "sip/SipSdp.h"

extern "C" {
#include <re.h>
}

int SipSdp::payloadTypeOf(const QString &codec) {
    return codec == QLatin1String("PCMA") ? 8 : 0;
}

void SipSdp::addFormats(sdp_media *media, const QStringList &codecs) {
    for (const QString &codec : codecs) {
        const QByteArray pt = QByteArray::number(payloadTypeOf(codec));
        sdp_format_add(nullptr, media, false, pt.constData(), codec.toLatin1().constData(), 8000, 1,
                       nullptr, nullptr, nullptr, false, nullptr);
    }
    sdp_format_add(nullptr, media, false, "101", "telephone-event", 8000, 1, nullptr, nullptr,
                   nullptr, false, "0-15");
}

bool SipSdp::chooseCodec(sdp_media *media, const QStringList &codecs, int &payloadType,
                         int &eventPayloadType, bool holdAddress) {
    payloadType = -1;
    eventPayloadType = -1;
    // Port 0 declines the stream: such a call would carry no sound at all.
    if (sdp_media_rport(media) == 0)
        return false;
    // Nor is there sound without an address to send it to (no connection line): libre answers
    // such a stream as declined.
    if (!sa_isset(sdp_media_raddr(media), holdAddress ? SA_PORT : SA_ALL))
        return false;
    const list *remote = sdp_media_format_lst(media, false);
    for (const QString &codec : codecs) {
        const int pt = payloadTypeOf(codec);
        for (le *e = list_head(remote); e; e = e->next) {
            if (static_cast<sdp_format *>(e->data)->pt == pt) {
                payloadType = pt;
                break;
            }
        }
        if (payloadType >= 0)
            break;
    }
    for (le *e = list_head(remote); e; e = e->next) {
        const auto *format = static_cast<sdp_format *>(e->data);
        if (format->name && str_casecmp(format->name, "telephone-event") == 0)
            eventPayloadType = format->pt;
    }
    if (payloadType < 0)
        return false;
    // The answer names what both ends take, by number too.
    for (le *e = list_head(sdp_media_format_lst(media, true)); e; e = e->next) {
        auto *format = static_cast<sdp_format *>(e->data);
        format->sup = format->pt == payloadType ||
                      (eventPayloadType >= 0 && format->pt == 101 && eventPayloadType == 101);
    }
    return true;
}

bool SipSdp::acceptsOffer(const sa &local, mbuf *body, const QStringList &codecs) {
    if (!body || !mbuf_get_left(body))
        return false;
    sdp_session *trial = nullptr;
    sdp_media *media = nullptr;
    bool accepted = false;
    if (sdp_session_alloc(&trial, &local) == 0 &&
        sdp_media_add(&media, trial, "audio", 9, "RTP/AVP") == 0) {
        addFormats(media, codecs);
        // libre reads the body from its position and leaves the position where it was.
        int payloadType = -1;
        int eventPayloadType = -1;
        accepted = sdp_decode(trial, body, true) == 0 &&
                   chooseCodec(media, codecs, payloadType, eventPayloadType, true);
    }
    mem_deref(trial);
    return accepted;
}

bool SipSdp::maySend(const sdp_media *media) {
    return (sdp_media_rdir(media) & SDP_SENDONLY) && sa_isset(sdp_media_raddr(media), SA_ALL);
}

bool SipSdp::isHeld(const sdp_media *media) {
    return sdp_media_rdir(media) != SDP_SENDRECV || !sa_isset(sdp_media_raddr(media), SA_ADDR);
}

void SipSdp::offerEverything(sdp_media *media) {
    for (le *e = list_head(sdp_media_format_lst(media, true)); e; e = e->next)
        static_cast<sdp_format *>(e->data)->sup = true;
}
