#pragma once

#include "mail/MailSender.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

// One delivery run on a thread of its own, so that a slow or silent server never holds up the
// lines; the result comes back as a queued call on the thread that started the job. Deleting
// the job stops the transfer and waits for the thread.
class MailJob final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailJob)
public:
    using Done = std::function<void(const MailSender::Result &)>;

    MailJob(MailSettings server, MailSender::Envelope envelope, QByteArray message, Done done,
            MailSender::Patience patience = {}, QObject *parent = nullptr);
    ~MailJob() override;

    bool running() const { return m_running; }

private:
    std::atomic<bool> m_abort{false};
    bool m_running = true;
    std::thread m_thread;
};
