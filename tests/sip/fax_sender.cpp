// A fax machine calling over SIP: libre places one call to 127.0.0.1 and spandsp's own T.30
// transmitter sends a TIFF file as G.711 µ-law in 20 ms RTP frames, ECM on, then hangs up.
//
//   fax_sender <target-port> <tiff-file> [seconds-limit] [hang-up-after-pages]
//
// Exit code 0 when T.30 ended well, or when the sender hung up as told once that many pages
// were confirmed; the pages sent and the outcome are printed.
extern "C" {
#include <re.h>
}
#include <spandsp.h>

#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// At 8000 samples a second, 160 samples last 20 ms, so this and FrameMs have to change together.
constexpr int FrameSamples = 160;
constexpr int FrameMs = 20;

struct Sender {
    sip *stack = nullptr;
    sipsess_sock *sessions = nullptr;
    sipsess *session = nullptr;
    sdp_session *sdp = nullptr;
    sdp_media *media = nullptr;
    struct rtp_sock *rtp = nullptr;
    fax_state_t *fax = nullptr;
    tmr frame{};
    tmr limit{};
    tmr ending{};
    uint64_t nextFrameMs = 0;
    uint32_t timestamp = 0;
    std::string file;
    int result = -1;
    int pages = 0;
    bool faxEnded = false;
    int hangUpAfterPages = 0;
    bool hungUpAsTold = false;
    // A gateway that first asks to switch the call to T.38 (a re-INVITE to m=image) and goes on
    // in G.711 when that is refused.
    bool offerT38 = false;
    tmr t38{};
    int t38Answer = 0;
};

// The answer to the T.38 re-INVITE, read off the wire (libre tells a refused re-INVITE to nobody).
Sender *traced = nullptr;

void onTrace(bool tx, enum sip_transp, const sa *, const sa *, const uint8_t *packet, size_t length,
             void *) {
    const std::string text(reinterpret_cast<const char *>(packet), length);
    if (tx || !traced || text.rfind("SIP/2.0 ", 0) != 0 ||
        text.find(" INVITE\r\n") == std::string::npos ||
        text.find("CSeq: 1 INVITE") != std::string::npos)
        return;
    const int code = std::atoi(text.c_str() + 8);
    if (code >= 200)
        traced->t38Answer = code;
}

void offerT38(void *arg) {
    auto *s = static_cast<Sender *>(arg);
    if (!s->session)
        return;
    const std::string sdp =
        "v=0\r\no=fax 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=image " +
        std::to_string(sa_port(rtp_local(s->rtp)) + 2) +
        " udptl t38\r\na=T38FaxVersion:0\r\na=T38MaxBitRate:14400\r\n"
        "a=T38FaxRateManagement:transferredTCF\r\na=T38FaxMaxDatagram:400\r\n"
        "a=T38FaxUdpEC:t38UDPRedundancy\r\n";
    mbuf *desc = mbuf_alloc(sdp.size());
    mbuf_write_str(desc, sdp.c_str());
    desc->pos = 0;
    sipsess_modify(s->session, desc);
    mem_deref(desc);
}

// Sends one frame and schedules the next by due time, so that delays do not add up. If the frame
// due at 1000 goes out at 1007, the next is due at 1020 and the timer runs for 13 ms; when already
// late, it runs for 0.
void sendFrame(void *arg) {
    auto *s = static_cast<Sender *>(arg);
    // Starts as silence, which is what goes out between the end of the fax and the hang-up.
    int16_t samples[FrameSamples] = {};
    if (!s->faxEnded)
        fax_tx(s->fax, samples, FrameSamples);
    // The payload starts after a gap of RTP_HEADER_SIZE bytes, because rtp_send writes the header
    // into the space in front of it.
    mbuf *mb = mbuf_alloc(RTP_HEADER_SIZE + FrameSamples);
    mb->pos = mb->end = RTP_HEADER_SIZE;
    for (int i = 0; i < FrameSamples; ++i)
        mb->buf[mb->end++] = linear_to_ulaw(samples[i]);
    mb->pos = RTP_HEADER_SIZE;
    // The marker bit is set on the first packet only, recognised by timestamp 0. Payload type 0 is
    // PCMU, as offered in main.
    rtp_send(s->rtp, sdp_media_raddr(s->media), false, s->timestamp == 0, 0, s->timestamp, mb);
    mem_deref(mb);
    s->timestamp += FrameSamples;
    s->nextFrameMs += FrameMs;
    const uint64_t now = tmr_jiffies();
    tmr_start(&s->frame, s->nextFrameMs > now ? s->nextFrameMs - now : 0, sendFrame, s);
}

// Audio can arrive before onEstablished has created the fax, and such packets are dropped, like
// those with a payload type other than PCMU.
void onRtp(const sa *, const rtp_header *hdr, mbuf *mb, void *arg) {
    auto *s = static_cast<Sender *>(arg);
    if (!s->fax || s->faxEnded || hdr->pt != 0)
        return;
    int16_t samples[2048];
    // The count is held to the size of the array, so whatever a packet carries beyond 2048 samples
    // is left out.
    const size_t count = std::min<size_t>(mbuf_get_left(mb), 2048);
    for (size_t i = 0; i < count; ++i)
        samples[i] = ulaw_to_linear(mbuf_buf(mb)[i]);
    fax_rx(s->fax, samples, int(count));
}

void stop(void *) {
    re_cancel();
}

void hangUp(void *arg) {
    auto *s = static_cast<Sender *>(arg);
    tmr_cancel(&s->frame);
    // Dereferencing the answered session sends BYE; the loop runs on to see it out.
    s->session = static_cast<sipsess *>(mem_deref(s->session));
    // Leaves a second for the BYE to be answered before the loop stops. The session pointer is
    // null by now, so the release in main does nothing to it.
    tmr_start(&s->ending, 1000, stop, s);
}

// spandsp calls this from within fax_tx or fax_rx, so the hang-up is left to a timer. Called
// directly inside sendFrame, hangUp would cancel the frame timer only for sendFrame to start it
// again. Silence goes out during the 200 ms.
void onPhaseE(t30_state_t *t30, void *arg, int completion) {
    auto *s = static_cast<Sender *>(arg);
    s->faxEnded = true;
    s->result = completion;
    t30_stats_t stats{};
    t30_get_transfer_statistics(t30, &stats);
    s->pages = stats.pages_tx;
    tmr_start(&s->ending, 200, hangUp, s);
}

// With a limit of 2, the first page passes and the second starts the hang-up; a limit of 0 turns
// this off. The timer of 0 ms lets the running spandsp call return first.
int onPageDone(t30_state_t *t30, void *arg, int) {
    auto *s = static_cast<Sender *>(arg);
    t30_stats_t stats{};
    t30_get_transfer_statistics(t30, &stats);
    if (s->hangUpAfterPages > 0 && stats.pages_tx >= s->hangUpAfterPages && !s->faxEnded) {
        // A sender that breaks off in the middle of the document.
        s->faxEnded = true;
        s->hungUpAsTold = true;
        s->pages = stats.pages_tx;
        tmr_start(&s->ending, 0, hangUp, s);
    }
    return T30_ERR_OK;
}

// The error refuses a new offer made during the call, so the fax stays on the audio agreed at the
// start.
int onOffer(mbuf **, const sip_msg *, void *) {
    return EPROTO;
}

// Decoding the answer fills in the remote media address that sendFrame sends to, so it has to
// happen before the first frame.
int onAnswer(const sip_msg *msg, void *arg) {
    return sdp_decode(static_cast<Sender *>(arg)->sdp, msg->mb, false);
}

void onEstablished(const sip_msg *, void *arg) {
    auto *s = static_cast<Sender *>(arg);
    s->fax = fax_init(nullptr, true);
    fax_set_transmit_on_idle(s->fax, true);
    t30_state_t *t30 = fax_get_t30_state(s->fax);
    t30_set_tx_file(t30, s->file.c_str(), -1, -1);
    t30_set_tx_ident(t30, "fax_sender");
    t30_set_ecm_capability(t30, true);
    t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION |
                                            T30_SUPPORT_T4_2D_COMPRESSION |
                                            T30_SUPPORT_T6_COMPRESSION);
    t30_set_phase_e_handler(t30, onPhaseE, s);
    t30_set_phase_d_handler(t30, onPageDone, s);
    s->nextFrameMs = tmr_jiffies();
    sendFrame(s);
    if (s->offerT38)
        tmr_start(&s->t38, 1000, offerT38, s);
}

// Runs when the call fails to come up or the other side ends it. Restarting the ending timer also
// replaces a hangUp that may still be pending, since there is no session left to end.
void onClosed(int err, const sip_msg *msg, void *arg) {
    auto *s = static_cast<Sender *>(arg);
    std::fprintf(stderr, "call closed: %s %u\n", err ? std::strerror(err) : "",
                 msg ? unsigned(msg->scode) : 0u);
    s->session = nullptr;
    if (!s->faxEnded)
        s->result = -2;
    tmr_cancel(&s->frame);
    tmr_start(&s->ending, 0, stop, s);
}

// The last way out if the call hangs. A result already recorded by onPhaseE is kept.
void onTimeLimit(void *arg) {
    auto *s = static_cast<Sender *>(arg);
    std::fprintf(stderr, "time limit reached\n");
    if (!s->faxEnded)
        s->result = -3;
    re_cancel();
}

// This program only places a call, so any call coming in is turned away as busy.
void refuse(const sip_msg *msg, void *arg) {
    sip_treply(nullptr, static_cast<Sender *>(arg)->stack, msg, 486, "Busy Here");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fax_sender <target-port> <tiff-file> [seconds-limit] "
                             "[hang-up-after-pages] [t38]\n");
        return 64;
    }
    const int port = std::atoi(argv[1]);
    const int limitSeconds = argc > 3 ? std::atoi(argv[3]) : 60;
    Sender s;
    s.file = argv[2];
    s.hangUpAfterPages = argc > 4 ? std::atoi(argv[4]) : 0;
    s.offerT38 = argc > 5 && std::strcmp(argv[5], "t38") == 0;
    traced = &s;
    if (libre_init() != 0)
        return 70;
    sa local;
    sa_set_str(&local, "127.0.0.1", 0);
    mbuf *offer = nullptr;
    const std::string target = "sip:attendant@127.0.0.1:" + std::to_string(port);
    if (sip_alloc(&s.stack, nullptr, 32, 32, 32, "fax_sender", nullptr, nullptr) != 0 ||
        sip_transp_add(s.stack, SIP_TRANSP_UDP, &local) != 0 ||
        (sip_set_trace_handler(s.stack, onTrace), false) ||
        sipsess_listen(&s.sessions, s.stack, 32, refuse, &s) != 0 ||
        sdp_session_alloc(&s.sdp, &local) != 0 ||
        rtp_listen(&s.rtp, IPPROTO_UDP, &local, 10000, 49999, false, onRtp, nullptr, &s) != 0 ||
        sdp_media_add(&s.media, s.sdp, "audio", sa_port(rtp_local(s.rtp)), "RTP/AVP") != 0 ||
        sdp_format_add(nullptr, s.media, false, "0", "PCMU", 8000, 1, nullptr, nullptr, nullptr,
                       false, nullptr) != 0 ||
        sdp_encode(&offer, s.sdp, true) != 0 ||
        sipsess_connect(&s.session, s.sessions, target.c_str(), "Fax Machine",
                        "sip:01614960111@127.0.0.1", "fax", nullptr, 0, "application/sdp", offer,
                        nullptr, nullptr, false, onOffer, onAnswer, nullptr, onEstablished, nullptr,
                        nullptr, onClosed, &s, nullptr) != 0) {
        std::fprintf(stderr, "the call could not be placed\n");
        return 70;
    }
    mem_deref(offer);
    tmr_start(&s.limit, uint64_t(limitSeconds) * 1000, onTimeLimit, &s);
    re_main(nullptr);

    std::printf("result %d (%s), pages %d\n", s.result,
                s.result >= 0 ? t30_completion_code_to_str(s.result) : "no T.30 end", s.pages);
    if (s.offerT38)
        std::printf("T.38 answered %d\n", s.t38Answer);
    tmr_cancel(&s.frame);
    tmr_cancel(&s.limit);
    tmr_cancel(&s.ending);
    tmr_cancel(&s.t38);
    if (s.fax)
        fax_free(s.fax);
    mem_deref(s.session);
    mem_deref(s.rtp);
    mem_deref(s.sdp);
    if (s.sessions)
        sipsess_close_all(s.sessions);
    mem_deref(s.sessions);
    sip_close(s.stack, true);
    mem_deref(s.stack);
    libre_close();
    return s.hungUpAsTold || s.result == T30_ERR_OK ? 0 : 1;
}
