#pragma once

#include "sip/SipAccount.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class SipCall;
class SipDevice;
struct sip;
struct sip_msg;
struct sipsess_sock;
struct sa;

// One account on libre's thread: its SIP socket and the lines that take its calls. An INVITE
// from anywhere but the allowed address gets 403 and reaches no line; one for an account with
// no armed, idle line gets 486. Used only on libre's thread.
class SipEndpoint final {
public:
    // The endpoint of the account's local address and port, opened at the first use; null
    // with `error` set when the port cannot be opened.
    static std::shared_ptr<SipEndpoint> open(const SipAccount &account, QString &error);
    ~SipEndpoint();
    SipEndpoint(const SipEndpoint &) = delete;
    SipEndpoint &operator=(const SipEndpoint &) = delete;

    const SipAccount &account() const { return m_account; }
    sip *sipStack() const { return m_sip; }
    const sa &localAddress() const;

    // Lines in the order they attach: the first armed, idle one takes the next call.
    void attach(SipDevice *device);
    void detach(SipDevice *device);
    void setArmed(SipDevice *device, bool armed);
    // The device's call with that id, or null.
    SipCall *call(SipDevice *device, uint32_t callId) const;
    // Ends the device's call: 486 while it rings, BYE once answered.
    void drop(SipDevice *device, uint32_t callId);

    // From a call whose far end ended it; the call is freed once its handler has returned.
    void callClosed(SipCall *call);

private:
    explicit SipEndpoint(const SipAccount &account);
    bool listen(QString &error);
    void incoming(const sip_msg *msg);
    static void onConnect(const sip_msg *msg, void *arg);

    struct Line {
        SipDevice *device = nullptr;
        bool armed = false;
        std::unique_ptr<SipCall> call;
    };
    Line *lineOf(SipDevice *device);

    SipAccount m_account;
    struct Sockets;
    std::unique_ptr<Sockets> m_sockets;
    sip *m_sip = nullptr;
    std::vector<Line> m_lines;
    std::vector<std::unique_ptr<SipCall>> m_closing;
    uint32_t m_nextCallId = 1;
};
