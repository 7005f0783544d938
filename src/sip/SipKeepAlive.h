#pragma once

#include "sip/SipAccount.h"

#include <QString>
#include <functional>

struct sip;
struct sip_msg;
struct sip_request;

// Keeps an account's flow to its registrar open through a NAT router, whose UDP bindings
// outlive no silence longer than its timeout (often 30 to 60 s, sometimes 20): an OPTIONS
// request every interval, answered by the registrar (any answer shows the flow works). The
// answer's Via says what address the registrar sees (rport and received); when that changes,
// or no answer comes at all, the registration no longer reaches this machine and is made again.
// Only on libre's thread.
class SipKeepAlive final {
public:
    // text: what happened, for the lines and the journal.
    using Broken = std::function<void(const QString &text)>;

    SipKeepAlive(sip *stack, const SipAccount &account, Broken broken);
    ~SipKeepAlive();
    SipKeepAlive(const SipKeepAlive &) = delete;
    SipKeepAlive &operator=(const SipKeepAlive &) = delete;

    // The address the registrar saw in its last answer, "host:port"; empty before one came.
    QString publicAddress() const { return m_public; }

private:
    void send();
    void answered(int err, const sip_msg *msg);
    static void onTimer(void *arg);
    static void onResponse(int err, const sip_msg *msg, void *arg);

    sip *m_sip;
    SipAccount m_account;
    Broken m_broken;
    struct Timer;
    Timer *m_timer;
    struct sip_request *m_request = nullptr;
    QString m_public;
    uint32_t m_sequence = 1;
};
