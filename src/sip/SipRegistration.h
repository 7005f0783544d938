#pragma once

#include "sip/SipAccount.h"

#include <QString>
#include <functional>
#include <memory>

struct sip;
struct sipreg;
struct sip_msg;

// An account's registration at its registrar, on libre's thread: REGISTER answered with a
// digest for 401 and 407 alike, renewed by libre before it expires and retried after a
// failure. Every outcome is handed on as the text the lines show. Freeing it unregisters.
class SipRegistration final {
public:
    // registered: the registrar took it; text: "Registered to sip:…, expires in 600 s" or
    // "Registration failed: …".
    using Outcome = std::function<void(bool registered, const QString &text)>;

    // Null with `error` set when the REGISTER cannot be sent.
    static std::unique_ptr<SipRegistration> start(sip *stack, const SipAccount &account,
                                                  Outcome outcome, QString &error);
    ~SipRegistration();
    SipRegistration(const SipRegistration &) = delete;
    SipRegistration &operator=(const SipRegistration &) = delete;

    // libre's digest credentials for the account `arg` points to.
    static int credentials(char **user, char **password, const char *realm, void *arg);
    // The text of a failed SIP exchange: the final response, or the transport's error.
    static QString failureText(int err, const sip_msg *msg);

private:
    SipRegistration(const SipAccount &account, Outcome outcome);
    static void onResponse(int err, const sip_msg *msg, void *arg);

    SipAccount m_account;
    Outcome m_outcome;
    sipreg *m_reg = nullptr;
};
