#include "sip/SipEndpoint.h"

#include "sip/SipCall.h"
#include "sip/SipDevice.h"
#include "sip/SipJournal.h"
#include "sip/SipKeepAlive.h"
#include "sip/SipLinger.h"
#include "sip/SipRegistration.h"

extern "C" {
#include <re.h>
}

#include <QRegularExpression>

#include <netdb.h>

#include <algorithm>
#include <cstring>
#include <map>

struct SipEndpoint::Sockets {
    sa local;
    std::vector<sa> allowed;
    sip_lsnr *requests = nullptr;
    sipsess_sock *sessions = nullptr;
    tmr reaper;
    tmr reRegister;
    tmr held;
};

struct SipEndpoint::Held {
    // Referenced while held.
    const sip_msg *msg = nullptr;
    uint64_t until = 0;
};

namespace {

// Endpoints by local address and port; only touched on libre's thread.
std::map<QString, std::weak_ptr<SipEndpoint>> &endpoints() {
    // Weak references let an endpoint close when its last user lets go; the map only helps to find
    // it while it lives.
    static std::map<QString, std::weak_ptr<SipEndpoint>> open;
    return open;
}

QString keyOf(const SipAccount &account) {
    return account.localAddress + QLatin1Char(':') + QString::number(account.localPort);
}

// The host of "host", "host:port", "[v6]:port" or "host;params".
QString hostOnly(QString text) {
    // "line@pbx:5060;x=1" gives "pbx" and "[v6]:5060" gives "v6". An opening bracket that is never
    // closed gives an empty name, which addressesOf turns into no address.
    text = text.trimmed();
    if (const qsizetype at = text.indexOf(u'@'); at >= 0)
        text = text.mid(at + 1);
    if (text.startsWith(u'[')) {
        const qsizetype end = text.indexOf(u']');
        return end > 0 ? text.mid(1, end - 1) : QString();
    }
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[:;]")));
    return end >= 0 ? text.left(end) : text;
}

// Every address of a host name or literal; nothing when it does not resolve.
std::vector<sa> addressesOf(const QString &host) {
    std::vector<sa> found;
    if (host.isEmpty())
        return found;
    const QByteArray name = host.toUtf8();
    sa literal;
    // A literal address is taken as it stands and never reaches the resolver.
    if (sa_set_str(&literal, name.constData(), 0) == 0) {
        found.push_back(literal);
        return found;
    }
    addrinfo hints{};
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *list = nullptr;
    // This call blocks, so names are looked up when the endpoint opens and not for each INVITE.
    if (getaddrinfo(name.constData(), nullptr, &hints, &list) != 0)
        return found;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        sa address;
        sa_init(&address, AF_UNSPEC);
        if (sa_set_sa(&address, ai->ai_addr) == 0)
            found.push_back(address);
    }
    freeaddrinfo(list);
    return found;
}

} // namespace

// Shares an endpoint between accounts with the same local address and port, since the socket can
// be bound only once. The endpoint found keeps the account it was opened with. An entry whose
// endpoint has gone is overwritten, and one that cannot listen is destroyed here without entering
// the map.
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
    tmr_init(&m_sockets->held);
    tmr_init(&m_sockets->reRegister);
}

SipEndpoint::~SipEndpoint() {
    tmr_cancel(&m_sockets->reaper);
    tmr_cancel(&m_sockets->held);
    for (const Held &held : m_held)
        mem_deref(const_cast<sip_msg *>(held.msg));
    m_held.clear();
    tmr_cancel(&m_sockets->reRegister);
    m_keepAlive.reset();
    m_closing.clear();
    for (Line &line : m_lines)
        line.call.reset();
    m_lines.clear();
    m_registration.reset();
    m_sockets->requests = static_cast<sip_lsnr *>(mem_deref(m_sockets->requests));
    if (m_sockets->sessions)
        sipsess_close_all(m_sockets->sessions);
    m_sockets->sessions = static_cast<sipsess_sock *>(mem_deref(m_sockets->sessions));
    m_events = static_cast<sipevent_sock *>(mem_deref(m_events));
    // The registration's end is still on its way.
    SipLinger::close(m_sip, m_dns, m_sockets->local);
    m_sip = nullptr;
    m_dns = nullptr;
    auto &open = endpoints();
    if (auto it = open.find(keyOf(m_account)); it != open.end() && it->second.expired())
        open.erase(it);
}

const sa &SipEndpoint::localAddress() const {
    return m_sockets->local;
}

bool SipEndpoint::openStack(sip **stack, dnsc **dns, const sa &local, const QString &host,
                            const QString &userAgent, QString &error) {
    // A registrar named by its host name needs a resolver; an address needs none.
    sa literal;
    const QByteArray name = hostOnly(host).toUtf8();
    if (!name.isEmpty() && sa_set_str(&literal, name.constData(), 0) != 0) {
        sa servers[4];
        uint32_t count = 4;
        char domain[64] = "";
        if (dns_srv_get(domain, sizeof domain, servers, &count) == 0 && count > 0)
            dnsc_alloc(dns, nullptr, servers, count);
    }
    const QByteArray software = userAgent.trimmed().toUtf8();
    int err = sip_alloc(stack, *dns, 32, 32, 32,
                        software.isEmpty() ? nullptr : software.constData(), nullptr, nullptr);
    if (!err)
        err = sip_transp_add(*stack, SIP_TRANSP_UDP, &local);
    if (err)
        error = QString::fromLocal8Bit(strerror(err));
    return err == 0;
}

bool SipEndpoint::listen(QString &error) {
    const QByteArray address = m_account.localAddress.toLatin1();
    if (sa_set_str(&m_sockets->local, address.constData(), uint16_t(m_account.localPort)) != 0) {
        error = QStringLiteral("The local address %1 of SIP account %2 is not valid.")
                    .arg(m_account.localAddress, m_account.name);
        return false;
    }
    // Calls come from the allowed address and from the registrar, nowhere else.
    m_sockets->allowed.clear();
    for (const QString &peer : m_account.allowedPeers()) {
        for (const sa &address : addressesOf(hostOnly(peer)))
            m_sockets->allowed.push_back(address);
    }
    if (!m_account.isDirect()) {
        for (const sa &registrar : addressesOf(hostOnly(m_account.registrarHost())))
            m_sockets->allowed.push_back(registrar);
        for (const sa &proxy : addressesOf(hostOnly(m_account.firstHopHost())))
            m_sockets->allowed.push_back(proxy);
    }
    if (m_sockets->allowed.empty()) {
        error = QStringLiteral("SIP account %1 names no valid address to take calls from.")
                    .arg(m_account.name);
        return false;
    }
    // The same account's stack of a moment ago may still be saying goodbye on this port.
    SipLinger::closeOn(m_sockets->local);
    QString why;
    int err = openStack(&m_sip, &m_dns, m_sockets->local, m_account.firstHopHost(),
                        m_account.userAgent, why)
                  ? 0
                  : 1;
    // Listeners are asked in the order they were made: this one goes before the sessions'.
    if (!err)
        err = sip_listen(&m_sockets->requests, m_sip, true, &SipEndpoint::onRequest, this);
    if (!err)
        err = sipsess_listen(&m_sockets->sessions, m_sip, 32, &SipEndpoint::onConnect, this);
    if (!err)
        err = sipevent_listen(&m_events, m_sip, 32, 32, nullptr, nullptr);
    if (err) {
        error = QStringLiteral("SIP account %1 cannot listen on %2:%3 (%4).")
                    .arg(m_account.name, m_account.localAddress)
                    .arg(m_account.localPort)
                    .arg(why.isEmpty() ? QString::fromLocal8Bit(strerror(err)) : why);
        return false;
    }
    if (!m_account.isDirect()) {
        startRegistration();
        if (m_account.keepAliveSeconds > 0)
            m_keepAlive = std::make_unique<SipKeepAlive>(
                m_sip, m_account, [this](const QString &text) { flowBroken(text); });
    }
    return true;
}

void SipEndpoint::startRegistration() {
    QString why;
    m_registration = SipRegistration::start(
        m_sip, m_account,
        [this](bool registered, const QString &text) { registrationChanged(registered, text); },
        why);
    if (!m_registration)
        registrationChanged(false, why);
}

void SipEndpoint::flowBroken(const QString &text) {
    registrationChanged(false, text);
    if (tmr_isrunning(&m_sockets->reRegister))
        return;
    // The binding points where calls no longer arrive. Its end goes first (it names the same
    // contact), the new REGISTER once that is through.
    m_registration.reset();
    tmr_start(
        &m_sockets->reRegister, SipLinger::LimitMs,
        [](void *arg) { static_cast<SipEndpoint *>(arg)->startRegistration(); }, this);
}

void SipEndpoint::registrationChanged(bool registered, const QString &text) {
    // Renewals that keep the state tell the lines and the journal nothing new.
    if (text == m_registrationText)
        return;
    m_registrationText = text;
    if (registered)
        SipJournal::info(m_account.name, text);
    else
        SipJournal::warning(m_account.name, text);
    for (Line &line : m_lines)
        SipDevice::queue(line.device, [text](SipDevice &d) { d.stackNote(text); });
}

// SA_ADDR leaves the port out of the comparison, so a peer may send from a port other than the one
// in its account entry.
bool SipEndpoint::isAllowed(const sa &source) const {
    for (const sa &allowed : m_sockets->allowed) {
        if (sa_cmp(&source, &allowed, SA_ADDR))
            return true;
    }
    return false;
}

void SipEndpoint::onConnect(const sip_msg *msg, void *arg) {
    static_cast<SipEndpoint *>(arg)->incoming(msg);
}

bool SipEndpoint::onRequest(const sip_msg *msg, void *arg) {
    return static_cast<SipEndpoint *>(arg)->request(msg);
}

SipCall *SipEndpoint::callInDialog(const sip_msg *msg) const {
    for (const Line &line : m_lines) {
        if (line.call && line.call->inDialog(msg))
            return line.call.get();
    }
    return nullptr;
}

namespace {

bool isMethod(const sip_msg *msg, const char *method) {
    return pl_strcmp(&msg->met, method) == 0;
}

// The option tags of the request's Require headers this end does not implement.
std::string unsupportedOf(const SipEndpoint &endpoint, const sip_msg *msg) {
    std::string unsupported;
    for (le *e = list_head(&msg->hdrl); e; e = e->next) {
        const auto *header = static_cast<const sip_hdr *>(e->data);
        if (header->id != SIP_HDR_REQUIRE)
            continue;
        const QString value = QString::fromUtf8(header->val.p, int(header->val.l));
        for (const QString &tag : value.split(u',', Qt::SkipEmptyParts)) {
            const QString option = tag.trimmed().toLower();
            if (option.isEmpty() || endpoint.supports(option))
                continue;
            if (!unsupported.empty())
                unsupported += ", ";
            unsupported += option.toStdString();
        }
    }
    return unsupported;
}

} // namespace

bool SipEndpoint::supports(const QString &option) const {
    return m_account.sessionTimers && option == QLatin1String("timer");
}

const char *SipEndpoint::supportedHeader() const {
    return m_account.sessionTimers ? "Supported: timer\r\n" : "";
}

std::string SipEndpoint::callHeaders() const {
    return std::string(AllowHeader) + supportedHeader();
}

bool SipEndpoint::request(const sip_msg *msg) {
    // An ACK is never answered, and one that matches nothing is dropped by the sessions.
    if (isMethod(msg, "ACK"))
        return false;
    if (!isAllowed(msg->src)) {
        sip_treply(nullptr, m_sip, msg, 403, "Forbidden");
        return true;
    }
    if (isMethod(msg, "CANCEL"))
        return false;
    // An extension the request cannot do without and this end lacks (100rel, replaces, …).
    if (const std::string unsupported = unsupportedOf(*this, msg); !unsupported.empty()) {
        sip_treplyf(nullptr, nullptr, m_sip, msg, false, 420, "Bad Extension",
                    "Unsupported: %s\r\n"
                    "Content-Length: 0\r\n"
                    "\r\n",
                    unsupported.c_str());
        return true;
    }
    if (isMethod(msg, "OPTIONS")) {
        sip_treplyf(nullptr, nullptr, m_sip, msg, false, 200, "OK",
                    "%s%s%s"
                    "Content-Length: 0\r\n"
                    "\r\n",
                    AllowHeader, AcceptHeader, supportedHeader());
        return true;
    }
    // A transfer asked for by the far end, in a call or outside one, would have this end call
    // whom the caller names (toll fraud); so would an INVITE that takes another call's place.
    if (isMethod(msg, "REFER") || (isMethod(msg, "INVITE") && sip_msg_hdr(msg, SIP_HDR_REPLACES))) {
        sip_treply(nullptr, m_sip, msg, 403, "Forbidden");
        return true;
    }
    if (isMethod(msg, "INVITE") && !pl_isset(&msg->to.tag)) {
        // Sent again after its transaction: absorbed, as RFC 6026 has it (a 2xx is resent by
        // the call itself); the same request by another path is a merged request (482).
        switch (repeatOf(msg)) {
        case Repeat::Again:
            return true;
        case Repeat::Merged:
            sip_treply(nullptr, m_sip, msg, 482, "Loop Detected");
            return true;
        case Repeat::New:
            break;
        }
    }
    if (isMethod(msg, "UPDATE")) {
        SipCall *call = callInDialog(msg);
        if (!call)
            sip_treply(nullptr, m_sip, msg, 481, "Call/Transaction Does Not Exist");
        else
            call->update(msg);
        return true;
    }
    return false;
}

// Calls waiting in m_closing count too, since their objects still exist until the timer frees
// them.
int SipEndpoint::liveCalls() const {
    int count = int(m_closing.size());
    for (const Line &line : m_lines)
        count += line.call ? 1 : 0;
    return count;
}

void SipEndpoint::incoming(const sip_msg *msg) {
    // Toll fraud and scanners are the first thing a public SIP port meets: nobody but the
    // registrar or the allowed peer reaches a line, and a stranger hears only 403.
    if (!isAllowed(msg->src)) {
        sip_treply(nullptr, m_sip, msg, 403, "Forbidden");
        return;
    }
    if (liveCalls() >= MaxDialogs) {
        sip_treply(nullptr, m_sip, msg, 503, "Service Unavailable");
        return;
    }
    Line *free = freeLine();
    if (!free) {
        if (!hold(msg))
            sip_treply(nullptr, m_sip, msg, 486, "Busy Here");
        return;
    }
    take(*free, msg);
}

SipEndpoint::Line *SipEndpoint::freeLine() {
    Line *free = nullptr;
    for (Line &line : m_lines) {
        if (line.armed && !line.call && (!free || line.number < free->number))
            free = &line;
    }
    return free;
}

void SipEndpoint::take(Line &line, const sip_msg *msg) {
    const uint32_t callId = nextCallId();
    line.call = SipCall::accept(*this, line.device, callId, m_sockets->sessions, msg);
    if (!line.call)
        return;
    // The line answers its arming once.
    line.armed = false;
    SipDevice::queue(line.device,
                     [callId, id = line.call->callerId(), name = line.call->callerName()](
                         SipDevice &d) { d.stackOffered(callId, id, name); });
}

bool SipEndpoint::hold(const sip_msg *msg) {
    const uint64_t now = tmr_jiffies();
    for (const Held &held : m_held) {
        if (pl_cmp(&held.msg->callid, &msg->callid) == 0)
            return true; // a retransmission of one already held
    }
    // Busy means every line has a call: a line whose call has just ended is about to be armed
    // again by its controller, and the caller waits for it.
    const bool rearming = std::any_of(m_lines.begin(), m_lines.end(), [now](const Line &line) {
        return !line.armed && !line.call && line.freedAt != 0 && now - line.freedAt < RearmWaitMs;
    });
    if (!rearming)
        return false;
    m_held.push_back(
        {static_cast<const sip_msg *>(mem_ref(const_cast<sip_msg *>(msg))), now + RearmWaitMs});
    tmr_start(
        &m_sockets->held, 20, [](void *arg) { static_cast<SipEndpoint *>(arg)->serveHeld(); },
        this);
    return true;
}

void SipEndpoint::serveHeld() {
    const uint64_t now = tmr_jiffies();
    while (!m_held.empty()) {
        Line *free = freeLine();
        const Held held = m_held.front();
        if (!free && now < held.until)
            break;
        m_held.erase(m_held.begin());
        if (free)
            take(*free, held.msg);
        else
            sip_treply(nullptr, m_sip, held.msg, 486, "Busy Here");
        mem_deref(const_cast<sip_msg *>(held.msg));
    }
    if (!m_held.empty())
        tmr_start(
            &m_sockets->held, 20, [](void *arg) { static_cast<SipEndpoint *>(arg)->serveHeld(); },
            this);
}

bool SipEndpoint::dial(SipDevice *device, uint32_t callId, const QString &uri) {
    Line *line = lineOf(device);
    if (!line)
        return false;
    // The line's previous call ends before the limit is checked, so it does not count against the
    // new one. Disarming keeps incoming calls off the line until setArmed is called again.
    line->call.reset();
    line->armed = false;
    if (liveCalls() >= MaxDialogs) {
        SipDevice::queue(device, [callId](SipDevice &d) {
            d.stackDialFailed(callId, 503, QStringLiteral("Service Unavailable"));
        });
        return false;
    }
    line->call = SipCall::dial(*this, device, callId, m_sockets->sessions, uri);
    return bool(line->call);
}

SipEndpoint::Line *SipEndpoint::lineOf(SipDevice *device) {
    for (Line &line : m_lines) {
        if (line.device == device)
            return &line;
    }
    return nullptr;
}

void SipEndpoint::attach(SipDevice *device, int lineNumber) {
    // Attaching a device again only renumbers its line; its arming and any call stay as they are.
    if (Line *line = lineOf(device)) {
        line->number = lineNumber;
        return;
    }
    m_lines.push_back(Line{device, lineNumber, false, nullptr});
    // A line attached after the registration has reported would otherwise hear nothing until the
    // text changes.
    if (!m_registrationText.isEmpty())
        SipDevice::queue(device, [text = m_registrationText](SipDevice &d) { d.stackNote(text); });
}

void SipEndpoint::detach(SipDevice *device) {
    // Erasing the line also destroys its call. A device must be detached before it goes, since the
    // endpoint keeps only a bare pointer to it.
    std::erase_if(m_lines, [device](const Line &line) { return line.device == device; });
}

void SipEndpoint::setArmed(SipDevice *device, bool armed) {
    if (Line *line = lineOf(device))
        line->armed = armed;
    if (armed && !m_held.empty())
        serveHeld();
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
    if (line && line->call && line->call->id() == callId) {
        line->call.reset();
        line->freedAt = tmr_jiffies();
    }
}

SipEndpoint::Repeat SipEndpoint::repeatOf(const sip_msg *msg) {
    // A transaction absorbs its own INVITE sent again; one that reaches this far comes after
    // the transaction ended (answered, refused, or its call given up) and must not become a new
    // call. It is kept for as long as a client may go on sending it: its transaction here may
    // last 64 T1 past the first sighting, and the client's own 64 T1 may start as late.
    const uint64_t now = tmr_jiffies();
    constexpr uint64_t KeptMs = 2 * 64 * SIP_T1;
    std::erase_if(m_seenInvites, [now](const SeenInvite &seen) { return seen.untilMs <= now; });
    const std::string key = SipCall::inviteKeyOf(msg);
    const std::string branch(msg->via.branch.p, msg->via.branch.l);
    for (SeenInvite &seen : m_seenInvites) {
        if (seen.key == key) {
            seen.untilMs = now + KeptMs;
            return seen.branch == branch ? Repeat::Again : Repeat::Merged;
        }
    }
    if (m_seenInvites.size() >= MaxSeenInvites)
        m_seenInvites.erase(m_seenInvites.begin());
    m_seenInvites.push_back(SeenInvite{key, branch, now + KeptMs});
    return Repeat::New;
}

void SipEndpoint::callClosed(SipCall *call) {
    for (Line &line : m_lines) {
        if (line.call.get() == call) {
            m_closing.push_back(std::move(line.call));
            line.freedAt = tmr_jiffies();
            break;
        }
    }
    // libre is still inside the call's handler: free it from the loop.
    tmr_start(
        &m_sockets->reaper, 0,
        [](void *arg) { static_cast<SipEndpoint *>(arg)->m_closing.clear(); }, this);
}
