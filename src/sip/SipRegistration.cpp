#include "sip/SipRegistration.h"

extern "C" {
#include <re.h>
}

#include <cstring>

namespace {

// The digest's user and password as libre's own object: the client that sends the ending
// REGISTER outlives this registration, and keeps its reference to them until it is through.
struct HeldCredentials {
    char *user;
    char *password;
};

void heldCredentialsGone(void *arg) {
    auto *held = static_cast<HeldCredentials *>(arg);
    if (held->password)
        std::memset(held->password, 0, std::strlen(held->password));
    mem_deref(held->user);
    mem_deref(held->password);
}

HeldCredentials *holdCredentials(const SipAccount &account) {
    auto *held =
        static_cast<HeldCredentials *>(mem_zalloc(sizeof(HeldCredentials), &heldCredentialsGone));
    if (!held)
        return nullptr;
    const QByteArray user = account.digestUser().toUtf8();
    const QByteArray password = account.password.toUtf8();
    if (str_dup(&held->user, user.constData()) != 0 ||
        str_dup(&held->password, password.constData()) != 0)
        return static_cast<HeldCredentials *>(mem_deref(held));
    return held;
}

int heldCredentials(char **user, char **password, const char *, void *arg) {
    const auto *held = static_cast<const HeldCredentials *>(arg);
    int err = str_dup(user, held->user);
    if (!err)
        err = str_dup(password, held->password);
    return err;
}

} // namespace

SipRegistration::SipRegistration(const SipAccount &account, Outcome outcome)
    : m_account(account)
    , m_outcome(std::move(outcome)) {}

SipRegistration::~SipRegistration() {
    // libre sends the REGISTER that ends the binding when the last reference goes.
    m_reg = static_cast<sipreg *>(mem_deref(m_reg));
}

std::unique_ptr<SipRegistration> SipRegistration::start(sip *stack, const SipAccount &account,
                                                        Outcome outcome, QString &error) {
    std::unique_ptr<SipRegistration> registration(new SipRegistration(account, std::move(outcome)));
    const QByteArray registrar = account.registrarUri().toUtf8();
    const QByteArray aor = account.addressOfRecord().toUtf8();
    const QByteArray name = account.name.toUtf8();
    const QByteArray user = account.user.toUtf8();
    const QByteArray route = account.outboundRoute().toUtf8();
    const char *routes[] = {route.constData()};
    HeldCredentials *held = holdCredentials(account);
    const int err =
        !held ? ENOMEM
              : sipreg_register(&registration->m_reg, stack, registrar.constData(), aor.constData(),
                                name.constData(), aor.constData(),
                                uint32_t(account.registerExpires), user.constData(), routes,
                                route.isEmpty() ? 0 : 1, 0, &heldCredentials, held, true,
                                &SipRegistration::onResponse, registration.get(), nullptr, nullptr);
    mem_deref(held);
    if (err) {
        error =
            QStringLiteral("Registration failed: %1").arg(QString::fromLocal8Bit(strerror(err)));
        return nullptr;
    }
    return registration;
}

int SipRegistration::credentials(char **user, char **password, const char *, void *arg) {
    const auto *account = static_cast<const SipAccount *>(arg);
    const QByteArray u = account->digestUser().toUtf8();
    const QByteArray p = account->password.toUtf8();
    // libre frees both strings itself, so they must come from its own allocator, which str_dup
    // uses.
    int err = str_dup(user, u.constData());
    if (!err)
        err = str_dup(password, p.constData());
    return err;
}

// A transport error comes before any response. The reason phrase is not null-terminated, hence the
// explicit length; a refusal reads like "403 Forbidden".
QString SipRegistration::failureText(int err, const sip_msg *msg) {
    if (err)
        return QString::fromLocal8Bit(strerror(err));
    if (!msg)
        return QStringLiteral("no answer");
    return QStringLiteral("%1 %2")
        .arg(msg->scode)
        .arg(QString::fromUtf8(msg->reason.p, int(msg->reason.l)));
}

void SipRegistration::onResponse(int err, const sip_msg *msg, void *arg) {
    auto *self = static_cast<SipRegistration *>(arg);
    if (!err && msg && msg->scode < 200)
        return;
    if (!err && msg && msg->scode < 300) {
        // The registrar may grant less time than asked for.
        const uint32_t granted = sipreg_proxy_expires(self->m_reg);
        QString text = QStringLiteral("Registered to ") + self->m_account.registrarUri();
        if (granted > 0)
            text += QStringLiteral(", expires in %1 s").arg(granted);
        self->m_outcome(true, text);
        return;
    }
    self->m_outcome(false, QStringLiteral("Registration failed: ") + failureText(err, msg));
}
