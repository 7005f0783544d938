#include "sip/SipLinger.h"

#include "sip/SipStack.h"

extern "C" {
#include <re.h>
}

#include <memory>
#include <vector>

namespace {

struct Lingering {
    SipStack *loop = nullptr;
    sip *stack = nullptr;
    dnsc *dns = nullptr;
    sa local;
    uint64_t deadline = 0;
    tmr poll;
};

std::vector<std::unique_ptr<Lingering>> &lingering() {
    // Never freed: libre's thread still closes stacks while the program's statics go.
    static auto *all = new std::vector<std::unique_ptr<Lingering>>;
    return *all;
}

void finish(Lingering *one) {
    tmr_cancel(&one->poll);
    sip_close(one->stack, true);
    mem_deref(one->stack);
    mem_deref(one->dns);
    SipStack *loop = one->loop;
    std::erase_if(lingering(), [one](const auto &l) { return l.get() == one; });
    loop->release();
}

void check(void *arg) {
    auto *one = static_cast<Lingering *>(arg);
    // The registration's client holds the stack until its last answer has come.
    if (mem_nrefs(one->stack) <= 1 || tmr_jiffies() >= one->deadline) {
        finish(one);
        return;
    }
    tmr_start(&one->poll, 20, &check, one);
}

} // namespace

namespace SipLinger {

void close(sip *stack, dnsc *dns, const sa &local) {
    if (!stack) {
        mem_deref(dns);
        return;
    }
    auto one = std::make_unique<Lingering>();
    one->loop = &SipStack::instance();
    one->stack = stack;
    one->dns = dns;
    one->local = local;
    one->deadline = tmr_jiffies() + LimitMs;
    tmr_init(&one->poll);
    Lingering *raw = one.get();
    lingering().push_back(std::move(one));
    raw->loop->hold();
    check(raw);
}

void closeOn(const sa &local) {
    std::vector<Lingering *> bound;
    for (const auto &one : lingering()) {
        if (sa_cmp(&one->local, &local, SA_ALL))
            bound.push_back(one.get());
    }
    for (Lingering *one : bound)
        finish(one);
}

} // namespace SipLinger
