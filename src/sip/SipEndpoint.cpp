#include "sip/SipEndpoint.h"

#include "sip/SipCall.h"
#include "sip/SipDevice.h"

extern "C" {
#include <re.h>
}

#include <map>

struct SipEndpoint::Sockets {
    sa local;
    sa allowed;
    bool anyAllowed = false;
    sipsess_sock *sessions = nullptr;
    tmr reaper;
};

namespace {

// Endpoints by local address and port; only touched on libre's thread.
std::map<QString, std::weak_ptr<SipEndpoint>> &endpoints() {
    static std::map<QString, std::weak_ptr<SipEndpoint>> open;
    return open;
}

QString keyOf(const SipAccount &account) {
    return account.localAddress + QLatin1Char(':') + QString::number(account.localPort);
}

} // namespace

std::shared_ptr<SipEndpoint> SipEndpoint::open(const SipAccount &account, QString &error) {
    auto &open = endpoints();
    const QString key = keyOf(account);
    if (auto it = open.find(key); it != open.end()) {
        if (auto existing = it->second.lock())
            return existing;
    }
    std::shared_ptr<SipEndpoint> endpoint(new SipEndpoint(account));
    if (!endpoint->listen(error))
        return nullptr;
    open[key] = endpoint;
    return endpoint;
}

SipEndpoint::SipEndpoint(const SipAccount &account)
    : m_account(account)
    , m_sockets(new Sockets) {
    tmr_init(&m_sockets->reaper);
}

SipEndpoint::~SipEndpoint() {
    tmr_cancel(&m_sockets->reaper);
    m_closing.clear();
    for (Line &line : m_lines)
        line.call.reset();
    m_lines.clear();
    if (m_sockets->sessions)
        sipsess_close_all(m_sockets->sessions);
    m_sockets->sessions = static_cast<sipsess_sock *>(mem_deref(m_sockets->sessions));
    if (m_sip)
        sip_close(m_sip, true);
    m_sip = static_cast<sip *>(mem_deref(m_sip));
    auto &open = endpoints();
    if (auto it = open.find(keyOf(m_account)); it != open.end() && it->second.expired())
        open.erase(it);
}

const sa &SipEndpoint::localAddress() const {
    return m_sockets->local;
}

bool SipEndpoint::listen(QString &error) {
    const QByteArray address = m_account.localAddress.toLatin1();
    if (sa_set_str(&m_sockets->local, address.constData(), uint16_t(m_account.localPort)) != 0) {
        error = QStringLiteral("The local address %1 of SIP account %2 is not valid.")
                    .arg(m_account.localAddress, m_account.name);
        return false;
    }
    m_sockets->anyAllowed = false;
    if (sa_set_str(&m_sockets->allowed, m_account.allowedAddress.toLatin1().constData(), 0) != 0) {
        error = QStringLiteral("SIP account %1 names no valid address to take calls from.")
                    .arg(m_account.name);
        return false;
    }
    int err = sip_alloc(&m_sip, nullptr, 32, 32, 32, "Telvoran", nullptr, nullptr);
    if (!err)
        err = sip_transp_add(m_sip, SIP_TRANSP_UDP, &m_sockets->local);
    if (!err)
        err = sipsess_listen(&m_sockets->sessions, m_sip, 32, &SipEndpoint::onConnect, this);
    if (err) {
        error = QStringLiteral("SIP account %1 cannot listen on %2:%3 (%4).")
                    .arg(m_account.name, m_account.localAddress)
                    .arg(m_account.localPort)
                    .arg(QString::fromLocal8Bit(strerror(err)));
        return false;
    }
    return true;
}

void SipEndpoint::onConnect(const sip_msg *msg, void *arg) {
    static_cast<SipEndpoint *>(arg)->incoming(msg);
}

void SipEndpoint::incoming(const sip_msg *msg) {
    // Toll fraud and scanners are the first thing a public SIP port meets: nobody but the
    // allowed peer reaches a line, and nothing is answered to a stranger but 403.
    if (!sa_cmp(&msg->src, &m_sockets->allowed, SA_ADDR)) {
        sip_treply(nullptr, m_sip, msg, 403, "Forbidden");
        return;
    }
    for (Line &line : m_lines) {
        if (!line.armed || line.call)
            continue;
        const uint32_t callId = m_nextCallId++;
        line.call = SipCall::accept(*this, line.device, callId, m_sockets->sessions, msg);
        if (!line.call)
            return;
        // The line answers its arming once.
        line.armed = false;
        SipDevice::queue(line.device,
                         [callId, id = line.call->callerId(), name = line.call->callerName()](
                             SipDevice &d) { d.stackOffered(callId, id, name); });
        return;
    }
    sip_treply(nullptr, m_sip, msg, 486, "Busy Here");
}

SipEndpoint::Line *SipEndpoint::lineOf(SipDevice *device) {
    for (Line &line : m_lines) {
        if (line.device == device)
            return &line;
    }
    return nullptr;
}

void SipEndpoint::attach(SipDevice *device) {
    if (!lineOf(device))
        m_lines.push_back(Line{device, false, nullptr});
}

void SipEndpoint::detach(SipDevice *device) {
    std::erase_if(m_lines, [device](const Line &line) { return line.device == device; });
}

void SipEndpoint::setArmed(SipDevice *device, bool armed) {
    if (Line *line = lineOf(device))
        line->armed = armed;
}

SipCall *SipEndpoint::call(SipDevice *device, uint32_t callId) const {
    for (const Line &line : m_lines) {
        if (line.device == device && line.call && line.call->id() == callId)
            return line.call.get();
    }
    return nullptr;
}

void SipEndpoint::drop(SipDevice *device, uint32_t callId) {
    Line *line = lineOf(device);
    if (line && line->call && line->call->id() == callId)
        line->call.reset();
}

void SipEndpoint::callClosed(SipCall *call) {
    for (Line &line : m_lines) {
        if (line.call.get() == call) {
            m_closing.push_back(std::move(line.call));
            break;
        }
    }
    // libre is still inside the call's handler: free it from the loop.
    tmr_start(
        &m_sockets->reaper, 0,
        [](void *arg) { static_cast<SipEndpoint *>(arg)->m_closing.clear(); }, this);
}
