#pragma once

#include "mail/MailMessage.h"
#include "mail/MailSender.h"
#include "mail/MailSettings.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Clock;
class MailJob;

// Every mail waiting for the server, kept in a directory until the server has accepted it:
// per mail "<id>.mail" (the message with its Message-ID, written once) and "<id>.state"
// (sender, each recipient's outcome, attempts, the server's last answer), each written whole
// or not at all. Mails go one at a time; a mail that some recipients have not yet taken is
// tried again, to those only, after 1, 2, 4 ... minutes, at most an hour apart, and is marked
// failed (and kept) after a day or once every recipient left was refused for good. A mail that
// cannot be written (a full disk) is told, held in memory, sent from there and written again
// every minute until there is room. A mail every recipient accepted is removed before anything
// else happens, so it is never handed over twice.
class MailOutbox final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailOutbox)
public:
    static constexpr qint64 FirstRetryMs = 60 * 1000;
    static constexpr qint64 MaxRetryMs = 60 * 60 * 1000;
    static constexpr qint64 GiveUpMs = 24 * 60 * 60 * 1000;

    struct Entry {
        QString id;
        QString description;
        QString sender;
        QList<MailSender::Recipient> recipients;
        QDateTime queuedAt;
        QDateTime nextAttempt;
        int attempts = 0;
        QString lastAnswer;
        bool failed = false;
        bool sending = false;
        bool onDisk = false;

        // The recipients with this outcome.
        QStringList addresses(MailSender::Outcome outcome) const;
        QStringList addresses() const;
    };

    // The server as set when each attempt starts; may throw (settings unreadable).
    using ServerSettings = std::function<MailSettings()>;

    MailOutbox(QString directory, Clock &clock, ServerSettings server, QObject *parent = nullptr);
    ~MailOutbox() override;

    // Reads what a previous run left and schedules it; call once.
    void start();

    // Queues a mail from message.from to message.to; returns its id.
    QString add(const MailMessage &message, const QString &description);

    QList<Entry> entries() const;
    const QString &directory() const { return m_directory; }
    bool busy() const { return m_job != nullptr; }

    // A failed mail goes out again at once and has another day.
    bool retry(const QString &id);
    // Removes a mail that is not being sent just now.
    bool remove(const QString &id);

    // Writes what is held only in memory; the descriptions of the mails that still could not
    // be written.
    QStringList flush();

    // How long a silent server is waited for; tests shorten it.
    void setPatience(const MailSender::Patience &patience) { m_patience = patience; }

    // The wait after `attempts` failed attempts.
    static qint64 retryDelayMs(int attempts);

signals:
    void changed();
    // A mail or its state could not be written: the text says which, why and what is kept.
    void problem(const QString &text);
    // The server took mail `id` with this answer.
    void delivered(const QString &id, const QString &answer);

private:
    struct Item;
    Item *find(const QString &id);
    QString statePath(const QString &id) const;
    QString mailPath(const QString &id) const;
    bool writeState(const Item &item, QString &why) const;
    bool persist(Item &item);
    void load();
    void schedule();
    void attemptDue();
    void finished(const QString &id, const MailSender::Result &result);

    QString m_directory;
    Clock &m_clock;
    ServerSettings m_server;
    std::vector<std::unique_ptr<Item>> m_items;
    std::unique_ptr<MailJob> m_job;
    // The job that last finished, kept until the next starts: it cannot be deleted inside its
    // own call back.
    std::unique_ptr<MailJob> m_finishedJob;
    quint64 m_timer = 0;
    MailSender::Patience m_patience;
};
