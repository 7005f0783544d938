#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioPipe;
class CaptureBuffer;
class MediaSourceGuard;
class SipDevice;
class SipEndpoint;
struct sip_msg;
struct sipsess;
struct sipsess_sock;
struct sdp_session;
struct sdp_media;
struct rtp_sock;
struct rtp_header;
struct mbuf;
struct sa;
struct telev;
struct dtmf_rx_state_s;
struct modem_connect_tones_rx_state_s;
struct fax_state_s;
struct t30_state_s;
struct sipsub;
struct sipevent_substate;
struct sip;
struct sip_request;

// One call on libre's thread, incoming or dialled: its SIP session, the SDP, the RTP socket, G.711
// in both directions, RFC 4733 and in-band keys, the prompt being sent and the recording
// being filled. It tells its device what happens through queued calls to the device's
// thread, in the order it happens.
class SipCall final {
public:
    // Accepts the INVITE with 180 Ringing; false (with a reply already sent) when the offer
    // cannot be taken.
    static std::unique_ptr<SipCall> accept(SipEndpoint &endpoint, SipDevice *device,
                                           uint32_t callId, sipsess_sock *sock, const sip_msg *msg);
    // Sends the INVITE with an offer to `uri`, answering the registrar's challenge with the
    // account's digest; null when it cannot be sent, the device told why.
    static std::unique_ptr<SipCall> dial(SipEndpoint &endpoint, SipDevice *device, uint32_t callId,
                                         sipsess_sock *sock, const QString &uri);
    ~SipCall();
    SipCall(const SipCall &) = delete;
    SipCall &operator=(const SipCall &) = delete;

    uint32_t id() const { return m_id; }
    SipDevice *device() const { return m_device; }
    QString callerId() const { return m_callerId; }
    QString callerName() const { return m_callerName; }

    // 200 OK with the SDP answer.
    void answer();
    void play(uint64_t promptId, std::shared_ptr<const std::vector<int16_t>> samples);
    void stopPlaying();
    void setCapture(std::shared_ptr<CaptureBuffer> buffer) { m_capture = std::move(buffer); }
    // Hands the call to a T.30 receiver (ECM on) writing the pages into the TIFF file `path`;
    // the device hears of the end through stackFaxDone. Keys and the fax tone are no longer
    // listened for.
    void receiveFax(const std::string &path);
    // The operator's headset: the caller's sound goes into `toHeadset`, and what `fromHeadset`
    // holds is sent whenever no prompt plays. Nulls take the call off the headset.
    void setHeadset(std::shared_ptr<AudioPipe> toHeadset, std::shared_ptr<AudioPipe> fromHeadset);
    // Asks the caller's end to call `uri` instead (REFER); the device hears whether it did.
    void transfer(const QString &uri);
    // An UPDATE in this call's dialog (RFC 3311): a new offer, or none (a session refresh).
    void update(const sip_msg *msg);
    // Whether `msg` belongs to this call's dialog.
    bool inDialog(const sip_msg *msg) const;
    // Call-ID, From tag and CSeq of a request: what tells one INVITE from another.
    static std::string inviteKeyOf(const sip_msg *msg);
    // The user part of this end's Contact.
    QByteArray contactUser() const;
    // Whether the far end has put the call on hold.
    bool held() const;

    // The caller ID of an INVITE: P-Asserted-Identity, else From; a caller who withholds the
    // number gives WithheldId, one who sends none UnavailableId.
    static void callerIdOf(const sip_msg *msg, QString &id, QString &name);
    static constexpr const char *WithheldId = "Withheld";
    static constexpr const char *UnavailableId = "Unavailable";

    // Whether a header `id` (a sip_hdrid) of `msg` has `token` among its comma-separated values.
    static bool headerHas(const sip_msg *msg, int id, const char *token);
    // The shortest session interval this end takes (RFC 4028's own minimum).
    static constexpr uint32_t MinSessionExpires = 90;

    // The silence of 20 ms frames: what a prompt sends between its samples.
    static constexpr int FrameSamples = 160;
    static constexpr int FrameMs = 20;
    // The in-band copy of an RFC 4733 key (or the other way round) arrives within this time.
    static constexpr int KeyEchoMs = 300;

private:
    SipCall(SipEndpoint &endpoint, SipDevice *device, uint32_t callId);
    bool setUp(sipsess_sock *sock, const sip_msg *msg);
    bool prepareMedia();
    bool connect(sipsess_sock *sock, const QString &uri);
    bool retryLonger(int err, const sip_msg *msg);
    static void onRetryDue(void *arg);
    bool chooseCodec();
    int offered(mbuf **descp, const sip_msg *msg);
    bool takeOffer(mbuf *body);
    bool takeAnswer(mbuf *body);
    void infoKey(const sip_msg *msg);
    void sendFrame();
    void key(char digit, bool rfc4733);
    void closed(int err, const sip_msg *msg);
    void telephoneEvent(mbuf *mb);
    void startFrames();
    void stopFrames();
    void watchMedia(uint64_t now);
    void end(const QString &why);
    bool negotiateSessionTimer(const sip_msg *msg);
    std::string sessionHeaders() const;
    void startSessionTimer();
    void refreshed(const sip_msg *msg, bool answerCarriesTimer);
    void refresh();
    static void onRefreshDue(void *arg);
    static void onSessionExpired(void *arg);
    static void onRefreshResponse(int err, const sip_msg *msg, void *arg);
    bool fillFaxFrame(int16_t *frame);
    bool fillPromptFrame(int16_t *frame);
    bool fillHeadsetFrame(int16_t *frame);
    void faxEnded(int completion);

    static int onOffer(mbuf **descp, const sip_msg *msg, void *arg);
    static int onAnswer(const sip_msg *msg, void *arg);
    static void onEstablished(const sip_msg *msg, void *arg);
    static void onProgress(const sip_msg *msg, void *arg);
    static void onInfo(sip *stack, const sip_msg *msg, void *arg);
    static void onRefer(sip *stack, const sip_msg *msg, void *arg);
    static int onDialAnswer(const sip_msg *msg, void *arg);
    static void onReferNotify(sip *stack, const sip_msg *msg, void *arg);
    static void onReferClosed(int err, const sip_msg *msg, const sipevent_substate *state,
                              void *arg);
    static void onClosed(int err, const sip_msg *msg, void *arg);
    static void onRtp(const sa *src, const rtp_header *hdr, mbuf *mb, void *arg);
    static void onFrameTimer(void *arg);
    static void onInBandDigits(void *arg, const char *digits, int len);
    static void onTone(void *arg, int code, int level, int delay);
    static void onPhaseE(t30_state_s *t30, void *arg, int completion);

    SipEndpoint &m_endpoint;
    SipDevice *m_device;
    uint32_t m_id;
    QString m_callerId;
    QString m_callerName;

    sipsess *m_session = nullptr;
    sdp_session *m_sdp = nullptr;
    sdp_media *m_media = nullptr;
    struct rtp_sock *m_rtp = nullptr;
    std::unique_ptr<MediaSourceGuard> m_mediaSource;
    telev *m_telev = nullptr;
    dtmf_rx_state_s *m_dtmf = nullptr;
    modem_connect_tones_rx_state_s *m_cng = nullptr;
    bool m_cngHeard = false;
    fax_state_s *m_fax = nullptr;
    bool m_faxEnded = false;
    int m_payloadType = -1;
    int m_eventPayloadType = -1;
    bool m_answered = false;
    bool m_established = false;
    bool m_outgoing = false;
    bool m_ringback = false;
    sipsub *m_refer = nullptr;
    bool m_transferDone = false;

    // What goes out, prompt or fax: 8 kHz samples sent in 20 ms frames on absolute deadlines.
    bool m_sending = false;
    std::shared_ptr<const std::vector<int16_t>> m_prompt;
    uint64_t m_promptId = 0;
    size_t m_promptPos = 0;
    uint64_t m_nextFrameMs = 0;
    uint32_t m_timestamp = 0;
    bool m_marker = true;
    // When the far end's last packet came.
    uint64_t m_lastHeardMs = 0;
    struct Timer;
    std::unique_ptr<Timer> m_frameTimer;

    // The session timer (RFC 4028): the interval agreed (0: none), whether this end refreshes,
    // and how the far end takes a refresh.
    uint32_t m_sessionExpires = 0;
    bool m_weRefresh = false;
    bool m_peerHasTimer = false;
    bool m_peerTakesUpdate = false;
    std::unique_ptr<Timer> m_sessionTimer;
    // What a dialled call's INVITE asked for, sent once more when the called party wants longer.
    sipsess_sock *m_dialSock = nullptr;
    QString m_dialUri;
    uint32_t m_askedExpires = 0;
    uint32_t m_askedMinimum = 0;
    bool m_retriedLonger = false;
    struct sip_request *m_refresh = nullptr;

    std::shared_ptr<CaptureBuffer> m_capture;
    std::shared_ptr<AudioPipe> m_toHeadset;
    std::shared_ptr<AudioPipe> m_fromHeadset;

    // The last key reported, to drop its copy from the other source.
    char m_lastKey = 0;
    bool m_lastKeyRfc4733 = false;
    uint64_t m_lastKeyMs = 0;
    int m_televKeyDown = -1;
};
