/*
 * Keeps a queue of mails in a directory and sends them one at a time, retrying until the server
 * accepts or the mail is given up. Each mail is a pair of files, the message and a JSON state.
 * add() stores a mail, schedule() sets a single timer for the earliest one waiting, attemptDue()
 * starts a MailJob for it, and finished() deletes the mail or sets its next attempt and schedules
 * again. m_items has no lock: the job's result comes back by a queued call, so the queue stays on
 * one thread.
 */
#include "mail/MailOutbox.h"

#include "common/Clock.h"
#include "mail/MailJob.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>
#include <exception>

namespace {

const QString StateSuffix = QStringLiteral(".state");
const QString MailSuffix = QStringLiteral(".mail");

// QSaveFile writes to a temporary file and renames it in commit(), so a crash or a full disk
// leaves the previous file whole.
bool writeWhole(const QString &path, const QByteArray &data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString isoText(const QDateTime &t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime fromIso(const QJsonValue &v) {
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

} // namespace

// Held through unique pointers, so an Item pointer or Entry reference stays good while m_items
// grows; it ends when the item is erased.
struct MailOutbox::Item {
    Entry entry;
    // The message while it is not on disk.
    QByteArray message;
};

MailOutbox::MailOutbox(QString directory, Clock &clock, ServerSettings server, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_clock(clock)
    , m_server(std::move(server)) {}

MailOutbox::~MailOutbox() {
    // The timer's callback captures this object and must not fire after it is gone.
    if (m_timer)
        m_clock.cancelTimer(m_timer);
    // Stops a transfer under way; that mail stays queued for the next run.
    m_job.reset();
    m_finishedJob.reset();
}

// One failed attempt waits FirstRetryMs, two wait twice that and three four times. Doubling stops
// once MaxRetryMs is reached, so a high count cannot overflow.
qint64 MailOutbox::retryDelayMs(int attempts) {
    qint64 delay = FirstRetryMs;
    for (int i = 1; i < attempts && delay < MaxRetryMs; ++i)
        delay *= 2;
    return qMin(delay, MaxRetryMs);
}

QString MailOutbox::statePath(const QString &id) const {
    return m_directory + u'/' + id + StateSuffix;
}

QString MailOutbox::mailPath(const QString &id) const {
    return m_directory + u'/' + id + MailSuffix;
}

MailOutbox::Item *MailOutbox::find(const QString &id) {
    for (const auto &item : m_items)
        if (item->entry.id == id)
            return item.get();
    return nullptr;
}

bool MailOutbox::writeState(const Item &item) const {
    const Entry &e = item.entry;
    QJsonObject o;
    o["description"] = e.description;
    o["sender"] = e.sender;
    o["recipients"] = QJsonArray::fromStringList(e.recipients);
    o["queuedAt"] = isoText(e.queuedAt);
    o["nextAttempt"] = isoText(e.nextAttempt);
    o["attempts"] = e.attempts;
    o["lastAnswer"] = e.lastAnswer;
    o["failed"] = e.failed;
    return writeWhole(statePath(e.id), QJsonDocument(o).toJson());
}

bool MailOutbox::persist(Item &item) {
    // The message of a stored mail does not change any more, so only its state is rewritten.
    if (item.entry.onDisk)
        return writeState(item);
    QDir().mkpath(m_directory);
    // Owner-only access, as the mails lie here as plain files.
    QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The state first: a state without its mail is a write that never finished and is
    // dropped at the next start; the mail counts from the moment its file is complete.
    if (!writeState(item) || !writeWhole(mailPath(item.entry.id), item.message)) {
        QFile::remove(statePath(item.entry.id));
        QFile::remove(mailPath(item.entry.id));
        return false;
    }
    item.entry.onDisk = true;
    item.message.clear();
    return true;
}

void MailOutbox::load() {
    const QDir dir(m_directory);
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        if (name.endsWith(StateSuffix)) {
            const QString id = name.chopped(StateSuffix.size());
            if (!QFile::exists(mailPath(id))) {
                QFile::remove(path);
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
            auto item = std::make_unique<Item>();
            Entry &e = item->entry;
            e.id = id;
            e.description = o["description"].toString();
            e.sender = o["sender"].toString();
            for (const QJsonValue &v : o["recipients"].toArray())
                e.recipients.append(v.toString());
            e.queuedAt = fromIso(o["queuedAt"]);
            e.nextAttempt = fromIso(o["nextAttempt"]);
            e.attempts = o["attempts"].toInt();
            e.lastAnswer = o["lastAnswer"].toString();
            e.failed = o["failed"].toBool();
            e.onDisk = true;
            // A missing or unreadable date parses as invalid. Falling back to the queue time makes
            // the mail due at once instead of leaving it without a usable time to compare.
            if (!e.queuedAt.isValid())
                e.queuedAt = m_clock.currentDateTime();
            if (!e.nextAttempt.isValid())
                e.nextAttempt = e.queuedAt;
            m_items.push_back(std::move(item));
        } else if (name.endsWith(MailSuffix)) {
            // A mail without its state was accepted and half removed: never again.
            if (!QFile::exists(dir.filePath(name.chopped(MailSuffix.size()) + StateSuffix)))
                QFile::remove(path);
        } else {
            // What an interrupted atomic write leaves behind.
            QFile::remove(path);
        }
    }
    std::sort(m_items.begin(), m_items.end(),
              [](const auto &a, const auto &b) { return a->entry.queuedAt < b->entry.queuedAt; });
}

// Call once, before the first add(): load() appends each stored mail without checking whether
// m_items already holds it, so a mail written earlier in the same run would be listed twice.
void MailOutbox::start() {
    load();
    emit changed();
    schedule();
}

QString MailOutbox::add(const MailMessage &message, const QString &description) {
    auto item = std::make_unique<Item>();
    Entry &e = item->entry;
    const QDateTime now = m_clock.currentDateTime();
    // The id names both files and goes into the Message-ID. The message is turned into bytes once,
    // here, so each retry sends the same Message-ID.
    e.id = now.toUTC().toString(QStringLiteral("yyyyMMddhhmmsszzz")) + u'-' +
           QUuid::createUuid().toString(QUuid::Id128).left(12);
    e.description = description;
    e.sender = message.from;
    e.recipients = message.to;
    e.queuedAt = now;
    e.nextAttempt = now;
    item->message = message.toBytes(e.id.toLatin1());
    // A failed write does not stop the mail: its bytes stay in memory, can be sent from there, and
    // attemptDue() tries the disk again.
    persist(*item);
    const QString id = e.id;
    m_items.push_back(std::move(item));
    emit changed();
    schedule();
    return id;
}

QList<MailOutbox::Entry> MailOutbox::entries() const {
    QList<Entry> list;
    for (const auto &item : m_items)
        list.append(item->entry);
    return list;
}

bool MailOutbox::retry(const QString &id) {
    Item *item = find(id);
    if (!item || item->entry.sending)
        return false;
    Entry &e = item->entry;
    e.failed = false;
    e.attempts = 0;
    // The queue time restarts as well, because finished() measures GiveUpMs from it; with the old
    // time, a mail that had expired would be given up again after a single failure.
    e.queuedAt = m_clock.currentDateTime();
    e.nextAttempt = e.queuedAt;
    persist(*item);
    emit changed();
    schedule();
    return true;
}

bool MailOutbox::remove(const QString &id) {
    Item *item = find(id);
    if (!item || item->entry.sending)
        return false;
    QFile::remove(statePath(id));
    QFile::remove(mailPath(id));
    std::erase_if(m_items, [&](const auto &i) { return i.get() == item; });
    emit changed();
    schedule();
    return true;
}

void MailOutbox::schedule() {
    if (m_timer) {
        m_clock.cancelTimer(m_timer);
        m_timer = 0;
    }
    // One transfer at a time; finished() calls schedule() again when this one ends.
    if (m_job)
        return;
    const Item *next = nullptr;
    for (const auto &item : m_items)
        if (!item->entry.failed && (!next || item->entry.nextAttempt < next->entry.nextAttempt))
            next = item.get();
    bool unwritten = false;
    for (const auto &item : m_items)
        unwritten = unwritten || !item->entry.onDisk;
    if (!next)
        return;
    // A time already past gives a negative difference, which becomes an immediate timer.
    qint64 delay = qMax<qint64>(0, m_clock.currentDateTime().msecsTo(next->entry.nextAttempt));
    // attemptDue() also writes mails that are not yet on disk, so it is woken within FirstRetryMs
    // even if the next attempt is hours away; finding nothing due, it just schedules again.
    if (unwritten)
        delay = qMin(delay, FirstRetryMs);
    m_timer = m_clock.startTimer(delay, [this] {
        m_timer = 0;
        attemptDue();
    });
}

void MailOutbox::attemptDue() {
    m_finishedJob.reset();
    if (m_job)
        return;
    for (const auto &item : m_items)
        if (!item->entry.onDisk)
            persist(*item);
    const QDateTime now = m_clock.currentDateTime();
    Item *due = nullptr;
    for (const auto &item : m_items)
        if (!item->entry.failed && item->entry.nextAttempt <= now &&
            (!due || item->entry.nextAttempt < due->entry.nextAttempt))
            due = item.get();
    if (!due) {
        schedule();
        return;
    }
    Entry &e = due->entry;
    QByteArray message = due->message;
    if (e.onDisk) {
        QFile file(mailPath(e.id));
        if (!file.open(QIODevice::ReadOnly)) {
            e.failed = true;
            e.lastAnswer = QStringLiteral("The mail's file cannot be read: ") + file.errorString();
            writeState(*due);
            emit changed();
            schedule();
            return;
        }
        message = file.readAll();
    }
    MailSettings server;
    // The server settings are asked for at each attempt, so a correction reaches mails already
    // queued. If they cannot be read, that counts as a temporary failure and the mail is tried
    // again later.
    try {
        server = m_server();
    } catch (const std::exception &error) {
        finished(e.id, {false, false, QString::fromUtf8(error.what())});
        return;
    }
    // Set before changed() goes out: retry() and remove() refuse an item being sent, so a listener
    // cannot erase it while `e` is still in use.
    e.sending = true;
    emit changed();
    const QString id = e.id;
    m_job = std::make_unique<MailJob>(server, MailSender::Envelope{e.sender, e.recipients}, message,
                                      [this, id](const MailSender::Result &result) {
                                          // This runs inside a call on the job itself, so the job
                                          // must not be deleted here; it is parked until the next
                                          // attemptDue(). m_job has to be empty before finished(),
                                          // or schedule() would return without setting a timer.
                                          m_finishedJob = std::move(m_job);
                                          finished(id, result);
                                      });
}

void MailOutbox::finished(const QString &id, const MailSender::Result &result) {
    Item *item = find(id);
    if (!item) {
        schedule();
        return;
    }
    Entry &e = item->entry;
    e.sending = false;
    if (result.accepted) {
        // The state goes first: a mail file without it is never sent again.
        QFile::remove(statePath(id));
        QFile::remove(mailPath(id));
        std::erase_if(m_items, [&](const auto &i) { return i.get() == item; });
        emit delivered(id, result.answer);
        emit changed();
        schedule();
        return;
    }
    const QDateTime now = m_clock.currentDateTime();
    ++e.attempts;
    e.lastAnswer = result.answer;
    // A permanent refusal, or GiveUpMs gone since queueing, ends the attempts. The mail stays in
    // the list, passed over by schedule(), until retry() or remove() is called.
    if (result.permanent || e.queuedAt.msecsTo(now) >= GiveUpMs)
        e.failed = true;
    else
        e.nextAttempt = now.addMSecs(retryDelayMs(e.attempts));
    persist(*item);
    emit changed();
    schedule();
}
