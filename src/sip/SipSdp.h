#pragma once

#include <QStringList>

struct sdp_media;

// The audio of a call's SDP as the line offers and answers it: G.711 in the account's codec
// order and RFC 4733 telephone events. Used on libre's thread, and by the SDP fuzzer.
namespace SipSdp {

// RTP payload type of "PCMA" (8) or anything else (PCMU, 0).
int payloadTypeOf(const QString &codec);
// Adds the local formats: each codec, then telephone-event as payload type 101.
void addFormats(sdp_media *media, const QStringList &codecs);
// After the far end's SDP is decoded into `media`: the first codec of `codecs` the far end
// takes (matched by number, since static types may come without a name), and its
// telephone-event payload type (-1: none). Marks in the local formats what both ends take.
// False when they share no codec or the far end declines the audio (port 0).
bool chooseCodec(sdp_media *media, const QStringList &codecs, int &payloadType,
                 int &eventPayloadType);

} // namespace SipSdp
