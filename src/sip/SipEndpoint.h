#pragma once

#include "sip/SipAccount.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SipCall;
class SipDevice;
class SipKeepAlive;
class SipRegistration;
struct dnsc;
struct sip;
struct sip_msg;
struct sipevent_sock;
struct sipsess_sock;
struct sa;

// One account on libre's thread: its SIP socket, its registration and the lines that take its
// calls. An INVITE from anywhere but the registrar or the allowed address gets 403 and reaches
// no line; one for an account with no armed, idle line gets 486; the lowest-numbered armed,
// idle line takes it. Used only on libre's thread.
class SipEndpoint final {
public:
    // Calls an endpoint holds at once, ringing, connected and closing together.
    static constexpr int MaxDialogs = 64;
    // What this end takes, told in answers to calls and to OPTIONS.
    static constexpr const char *AllowHeader =
        "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, UPDATE, INFO\r\n";
    static constexpr const char *AcceptHeader =
        "Accept: application/sdp, application/dtmf-relay, application/dtmf\r\n";

    // The endpoint of the account's local address and port, opened at the first use; null
    // with `error` set when the port cannot be opened.
    static std::shared_ptr<SipEndpoint> open(const SipAccount &account, QString &error);
    ~SipEndpoint();
    SipEndpoint(const SipEndpoint &) = delete;
    SipEndpoint &operator=(const SipEndpoint &) = delete;

    const SipAccount &account() const { return m_account; }
    sip *sipStack() const { return m_sip; }
    sipevent_sock *events() const { return m_events; }
    const sa &localAddress() const;
    // Whether a message from `source` may start a call.
    bool isAllowed(const sa &source) const;

    // Lines by number: the lowest-numbered armed, idle one takes the next call.
    void attach(SipDevice *device, int lineNumber);
    void detach(SipDevice *device);
    void setArmed(SipDevice *device, bool armed);
    // The device's call with that id, or null.
    SipCall *call(SipDevice *device, uint32_t callId) const;
    // Ends the device's call: 486 while it rings, CANCEL while it is dialled, BYE once answered.
    void drop(SipDevice *device, uint32_t callId);
    // Calls `uri` for the device; false with the reason told to the device when it cannot.
    bool dial(SipDevice *device, uint32_t callId, const QString &uri);
    // A new id for a call of this endpoint.
    uint32_t nextCallId() { return m_nextCallId++; }

    // Whether this end implements the option tag `option`: "timer" when the account runs
    // session timers; and the Supported header that says so (empty when nothing is).
    bool supports(const QString &option) const;
    const char *supportedHeader() const;
    // The headers every answer of a call and every request in it carries: Allow, Supported.
    std::string callHeaders() const;

    // From a call whose far end ended it; the call is freed once its handler has returned.
    void callClosed(SipCall *call);

    // Opens libre's SIP stack on `local` with UDP, for this endpoint and for an account check;
    // `userAgent` goes into Server and User-Agent, none when empty.
    static bool openStack(sip **stack, dnsc **dns, const sa &local, const QString &host,
                          const QString &userAgent, QString &error);

private:
    explicit SipEndpoint(const SipAccount &account);
    bool listen(QString &error);
    // How long an INVITE waits for a line that is being armed again: less than the caller's
    // first retransmission would matter, more than a re-arm takes on a loaded machine.
    static constexpr uint64_t RearmWaitMs = 2000;
    void incoming(const sip_msg *msg);
    // Requests ahead of libre's session layer: what it does not handle, or not as it should.
    bool request(const sip_msg *msg);
    static bool onRequest(const sip_msg *msg, void *arg);
    SipCall *callInDialog(const sip_msg *msg) const;
    enum class Repeat { New, Again, Merged };
    Repeat repeatOf(const sip_msg *msg);
    void registrationChanged(bool registered, const QString &text);
    void startRegistration();
    // The flow to the registrar broke or now arrives from another public address.
    void flowBroken(const QString &text);
    int liveCalls() const;
    static void onConnect(const sip_msg *msg, void *arg);

    struct Line {
        SipDevice *device = nullptr;
        int number = 0;
        bool armed = false;
        std::unique_ptr<SipCall> call;
        // When its last call ended (libre's clock, ms); 0 while it has had none.
        uint64_t freedAt = 0;
    };
    Line *lineOf(SipDevice *device);
    Line *freeLine();
    void take(Line &line, const sip_msg *msg);
    // An INVITE that came while a line whose call just ended was not armed again yet: held
    // (unanswered, its retransmissions ignored) until a line arms or the wait runs out.
    bool hold(const sip_msg *msg);
    void serveHeld();
    struct Held;
    std::vector<Held> m_held;

    SipAccount m_account;
    struct Sockets;
    std::unique_ptr<Sockets> m_sockets;
    dnsc *m_dns = nullptr;
    sip *m_sip = nullptr;
    sipevent_sock *m_events = nullptr;
    std::unique_ptr<SipRegistration> m_registration;
    std::unique_ptr<SipKeepAlive> m_keepAlive;
    QString m_registrationText;
    std::vector<Line> m_lines;
    std::vector<std::unique_ptr<SipCall>> m_closing;
    // The INVITEs that started a transaction lately (Call-ID, From tag, CSeq and branch).
    struct SeenInvite {
        std::string key;
        std::string branch;
        uint64_t untilMs = 0;
    };
    static constexpr size_t MaxSeenInvites = 4096;
    std::vector<SeenInvite> m_seenInvites;
    uint32_t m_nextCallId = 1;
};
