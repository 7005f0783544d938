#include "sip/SipStack.h"

#include <future>

extern "C" {
#include <re.h>
}

namespace {

// Ends the loop at the program's end when held work does not come through in time.
tmr &stackEndingTimer() {
    static tmr timer;
    return timer;
}

} // namespace

SipStack &SipStack::instance() {
    static SipStack stack;
    return stack;
}

SipStack::SipStack() {
    std::promise<void> started;
    m_thread = std::thread([this, &started] {
        if (const int err = libre_init()) {
            m_error = QStringLiteral("libre could not start (error %1)").arg(err);
            started.set_value();
            return;
        }
        if (const int err = mqueue_alloc(&m_queue, &SipStack::handleJob, this)) {
            m_error = QStringLiteral("libre's queue could not be made (error %1)").arg(err);
            libre_close();
            started.set_value();
            return;
        }
        tmr_init(&stackEndingTimer());
        started.set_value();
        re_main(nullptr);
        tmr_cancel(&stackEndingTimer());
        m_queue = static_cast<mqueue *>(mem_deref(m_queue));
        libre_close();
    });
    started.get_future().wait();
}

SipStack::~SipStack() {
    if (m_queue)
        post([this] {
            m_ending = true;
            if (m_held == 0) {
                re_cancel();
                return;
            }
            tmr_start(
                &stackEndingTimer(), EndingLimitMs, [](void *) { re_cancel(); }, nullptr);
        });
    if (m_thread.joinable())
        m_thread.join();
}

void SipStack::post(std::function<void()> job) {
    if (!m_queue)
        return;
    if (onStackThread()) {
        job();
        return;
    }
    // The heap copy belongs to the queue until handleJob takes it over; a failed push leaves it to
    // be freed here.
    auto *held = new std::function<void()>(std::move(job));
    if (mqueue_push(m_queue, 0, held) != 0)
        delete held;
}

void SipStack::run(const std::function<void()> &job) {
    // Waiting on libre's own thread would block the loop that has to run the job, so there it runs
    // directly.
    if (onStackThread() || !m_queue) {
        if (onStackThread())
            job();
        return;
    }
    std::promise<void> done;
    post([&] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

void SipStack::release() {
    if (--m_held == 0 && m_ending)
        re_cancel();
}

void SipStack::handleJob(int, void *data, void *) {
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()> *>(data));
    (*job)();
}
