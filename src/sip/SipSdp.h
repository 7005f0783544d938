#pragma once

#include <QStringList>

struct mbuf;
struct sa;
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
// False when they share no codec or the far end declines the audio (port 0). A call already
// running may be put on hold the old way, with the address 0.0.0.0 (`holdAddress`).
bool chooseCodec(sdp_media *media, const QStringList &codecs, int &payloadType,
                 int &eventPayloadType, bool holdAddress = false);
// Whether a new offer `body` for a running call would be taken, tried on a session of its own
// so that a refused one leaves the call's SDP as it was.
bool acceptsOffer(const sa &local, mbuf *body, const QStringList &codecs);
// Marks every local format as offered, for an offer of ours in a running call.
void offerEverything(sdp_media *media);
// Whether the far end may be sent sound: it takes it (not sendonly or inactive) at an address.
bool maySend(const sdp_media *media);
// Whether the far end holds the call: it sends nothing, takes nothing, or both.
bool isHeld(const sdp_media *media);

} // namespace SipSdp
