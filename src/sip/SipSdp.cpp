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
                         int &eventPayloadType) {
    payloadType = -1;
    eventPayloadType = -1;
    // Port 0 declines the stream: such a call would carry no sound at all.
    if (sdp_media_rport(media) == 0)
        return false;
    // Nor is there sound without an address to send it to (no connection line): libre answers
    // such a stream as declined.
    if (!sa_isset(sdp_media_raddr(media), SA_ALL))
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
