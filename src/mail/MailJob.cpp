#include "mail/MailJob.h"

#include <QMetaObject>
#include <QPointer>

MailJob::MailJob(MailSettings server, MailSender::Envelope envelope, QByteArray message, Done done,
                 MailSender::Patience patience, QObject *parent)
    : QObject(parent) {
    m_thread = std::thread([this, server = std::move(server), envelope = std::move(envelope),
                            message = std::move(message), done = std::move(done), patience] {
        const MailSender::Result result =
            MailSender::send(server, envelope, message, &m_abort, patience);
        // Posted to this object: dropped unseen when the job is deleted first.
        QMetaObject::invokeMethod(
            this,
            [this, result, done] {
                m_running = false;
                done(result);
            },
            Qt::QueuedConnection);
    });
}

MailJob::~MailJob() {
    // Set before the join, which would otherwise last as long as the transfer.
    m_abort = true;
    if (m_thread.joinable())
        m_thread.join();
}
