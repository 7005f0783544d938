#include "sip/SipAccountCheck.h"

#include "sip/SipEndpoint.h"
#include "sip/SipLinger.h"
#include "sip/SipRegistration.h"
#include "sip/SipStack.h"

extern "C" {
#include <re.h>
}

#include <QMetaObject>
#include <QPointer>
#include <vector>

// Lives on libre's thread once started.
struct SipAccountCheck::Trial {
    dnsc *dns = nullptr;
    sip *stack = nullptr;
    sa local;
    std::unique_ptr<SipRegistration> registration;

    Trial() { sa_init(&local, AF_UNSPEC); }
    // The trial registration is ended first; the stack goes once that REGISTER is through.
    void end(const std::shared_ptr<Trial> &) {
        registration.reset();
        SipLinger::close(stack, dns, local);
        stack = nullptr;
        dns = nullptr;
    }
};

SipAccountCheck::SipAccountCheck(QObject *parent)
    : QObject(parent) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        finish(false, QStringLiteral("Registration failed: no answer from the registrar"));
    });
}

SipAccountCheck::~SipAccountCheck() {
    // Waits for libre's thread: after this no trial of this check can report to it.
    if (m_started)
        SipStack::instance().run([trial = m_trial] {
            // The trial is null when finish() has already ended it; the run then serves only as
            // the wait.
            if (trial)
                trial->end(trial);
        });
}

void SipAccountCheck::start(const SipAccount &account) {
    if (m_running)
        return;
    m_running = true;
    if (const QString problem = account.problem(); !problem.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, problem] { finish(false, problem); }, Qt::QueuedConnection);
        return;
    }
    if (account.isDirect()) {
        const QString text = QStringLiteral("Direct mode: calls are taken on %1:%2 from %3.")
                                 .arg(account.localAddress)
                                 .arg(account.localPort)
                                 .arg(account.allowedAddress);
        QMetaObject::invokeMethod(
            this, [this, text] { finish(true, text); }, Qt::QueuedConnection);
        return;
    }
    SipStack &stack = SipStack::instance();
    if (!stack.error().isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, why = stack.error()] { finish(false, why); }, Qt::QueuedConnection);
        return;
    }
    m_trial = std::make_shared<Trial>();
    m_started = true;
    m_limit.start(AnswerLimitMs);
    QPointer<SipAccountCheck> self(this);
    stack.post([self, trial = m_trial, account] {
        auto report = [self](bool ok, const QString &text) {
            // Dropped when the check is gone by the time it arrives.
            QMetaObject::invokeMethod(
                self.data(),
                [self, ok, text] {
                    if (self)
                        self->finish(ok, text);
                },
                Qt::QueuedConnection);
        };
        sa &local = trial->local;
        // A port of its own: the account's may be held by its lines.
        if (sa_set_str(&local, account.localAddress.toLatin1().constData(), 0) != 0) {
            report(false,
                   QStringLiteral("The local address %1 is not valid.").arg(account.localAddress));
            return;
        }
        QString error;
        if (!SipEndpoint::openStack(&trial->stack, &trial->dns, local, account.firstHopHost(),
                                    account.userAgent, error)) {
            report(false, QStringLiteral("Registration failed: %1").arg(error));
            return;
        }
        trial->registration = SipRegistration::start(trial->stack, account, report, error);
        if (!trial->registration)
            report(false, error);
    });
}

// Whichever of the limit and the registrar's answer comes first clears m_running; the other is
// dropped while no check runs.
void SipAccountCheck::finish(bool ok, const QString &text) {
    if (!m_running)
        return;
    m_running = false;
    m_limit.stop();
    if (m_trial) {
        SipStack::instance().post([trial = m_trial] { trial->end(trial); });
        m_trial.reset();
    }
    // The signal comes last, with the state already cleared, so a slot may call start() again.
    emit finished(ok, text);
}
