/*
 * Keeps libre's main loop on a thread owned by one process-wide object and carries closures to it
 * through a message queue. The constructor blocks until that thread has made the queue or stored
 * an error text. After a failed start there is no queue, and later jobs are dropped.
 */
#include "sip/SipStack.h"

#include <future>

extern "C" {
#include <re.h>
}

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
        started.set_value();
        re_main(nullptr);
        m_queue = static_cast<mqueue *>(mem_deref(m_queue));
        libre_close();
    });
    started.get_future().wait();
}

SipStack::~SipStack() {
    if (m_queue)
        post([] { re_cancel(); });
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

void SipStack::handleJob(int, void *data, void *) {
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()> *>(data));
    (*job)();
}
