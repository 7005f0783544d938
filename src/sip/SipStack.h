#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <thread>

struct mqueue;

// libre's main loop in a thread of its own. Every libre object is made, used and freed on
// that thread: other threads hand it jobs through libre's message queue, which wakes the loop
// at once (entering the loop from outside made its timers late).
class SipStack final {
public:
    // The process's stack, started at its first use.
    static SipStack &instance();
    ~SipStack();
    SipStack(const SipStack &) = delete;
    SipStack &operator=(const SipStack &) = delete;

    // Runs `job` on libre's thread, after the jobs posted before it.
    void post(std::function<void()> job);
    // Runs `job` on libre's thread and waits until it has run.
    void run(const std::function<void()> &job);
    bool onStackThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Why the stack could not start; empty when it runs.
    QString error() const { return m_error; }
    // Work that must be through before the loop ends at the program's end (the REGISTER that
    // ends a binding), held and released on libre's thread. The loop waits EndingLimitMs at most.
    void hold() { ++m_held; }
    void release();
    static constexpr int EndingLimitMs = 2500;

private:
    SipStack();
    void loop();
    static void handleJob(int id, void *data, void *arg);

    std::thread m_thread;
    mqueue *m_queue = nullptr;
    QString m_error;
    // Only touched on libre's thread.
    int m_held = 0;
    bool m_ending = false;
};
