#pragma once

#include "sip/SipAccount.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

// Tries an account as the account dialog's Test does: registers from a port of its own, reports
// how the registrar answered, and ends the trial registration again. An account in direct mode
// has nothing to register with; its settings are checked.
class SipAccountCheck final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SipAccountCheck)
public:
    static constexpr int AnswerLimitMs = 10000;

    explicit SipAccountCheck(QObject *parent = nullptr);
    ~SipAccountCheck() override;

    // finished follows, also when the account cannot be tried at all.
    void start(const SipAccount &account);
    bool running() const { return m_running; }

signals:
    // text: "Registered to sip:…", "Registration failed: …", or what is wrong with the account.
    void finished(bool ok, const QString &text);

private:
    void finish(bool ok, const QString &text);

    struct Trial;
    std::shared_ptr<Trial> m_trial;
    QTimer m_limit;
    bool m_running = false;
    // A trial went to libre's thread once.
    bool m_started = false;
};
