#include "mail/MailOutbox.h"

#include "common/Clock.h"
#include "common/PlainCause.h"
#include "mail/MailJob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <exception>

namespace {

const QString StateSuffix = QStringLiteral(".state");
const QString MailSuffix = QStringLiteral(".mail");

// The file's name and the plain cause of a failed write, errno read before anything else
// can change it.
QString writeProblem(const QString &path, const QFileDevice &file) {
    const int error = errno;
    const QString cause = error ? PlainCause::fromErrno(error) : file.errorString();
    return QFileInfo(path).fileName() + QStringLiteral(": ") + cause;
}

bool writeWhole(const QString &path, const QByteArray &data, QString &why) {
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        why = writeProblem(path, file);
        return false;
    }
    if (file.write(data) != data.size() || !file.flush()) {
        why = writeProblem(path, file);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        why = writeProblem(path, file);
        return false;
    }
    return true;
}

const char *outcomeName(MailSender::Outcome outcome) {
    switch (outcome) {
    case MailSender::Outcome::Accepted:
        return "accepted";
    case MailSender::Outcome::Refused:
        return "refused";
    case MailSender::Outcome::Pending:
        break;
    }
    return "pending";
}

MailSender::Outcome outcomeFrom(const QString &name) {
    if (name == QLatin1String("accepted"))
        return MailSender::Outcome::Accepted;
    if (name == QLatin1String("refused"))
        return MailSender::Outcome::Refused;
    return MailSender::Outcome::Pending;
}

QString isoText(const QDateTime &t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime fromIso(const QJsonValue &v) {
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

} // namespace

struct MailOutbox::Item {
    Entry entry;
    // The message while it is not on disk.
    QByteArray message;
    // The state on disk is older than the entry: written again on the timer.
    bool stateStale = false;
    // The failed write has been told; told again only after a write succeeded.
    bool told = false;
};

QStringList MailOutbox::Entry::addresses(MailSender::Outcome outcome) const {
    QStringList list;
    for (const MailSender::Recipient &r : recipients)
        if (r.outcome == outcome)
            list.append(r.address);
    return list;
}

QStringList MailOutbox::Entry::addresses() const {
    QStringList list;
    for (const MailSender::Recipient &r : recipients)
        list.append(r.address);
    return list;
}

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

bool MailOutbox::writeState(const Item &item, QString &why) const {
    const Entry &e = item.entry;
    QJsonObject o;
    o["description"] = e.description;
    o["sender"] = e.sender;
    QJsonArray recipients;
    for (const MailSender::Recipient &r : e.recipients)
        recipients.append(QJsonObject{{"address", r.address},
                                      {"outcome", QString::fromLatin1(outcomeName(r.outcome))},
                                      {"answer", r.answer}});
    o["recipients"] = recipients;
    o["queuedAt"] = isoText(e.queuedAt);
    o["nextAttempt"] = isoText(e.nextAttempt);
    o["attempts"] = e.attempts;
    o["lastAnswer"] = e.lastAnswer;
    o["failed"] = e.failed;
    return writeWhole(statePath(e.id), QJsonDocument(o).toJson(), why);
}

bool MailOutbox::persist(Item &item) {
    QString why;
    bool written = false;
    if (item.entry.onDisk) {
        written = writeState(item, why);
        item.stateStale = !written;
    } else {
        QDir().mkpath(m_directory);
        QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The state first: a state without its mail is a write that never finished and is
        // dropped at the next start; the mail counts from the moment its file is complete.
        written = writeState(item, why) && writeWhole(mailPath(item.entry.id), item.message, why);
        if (written) {
            item.entry.onDisk = true;
            item.message.clear();
        } else {
            QFile::remove(statePath(item.entry.id));
            QFile::remove(mailPath(item.entry.id));
        }
    }
    if (written) {
        item.told = false;
        return true;
    }
    if (!item.told) {
        item.told = true;
        emit problem(QStringLiteral("The mail \"%1\" could not be written to the outbox (%2). It "
                                    "is kept in memory and written again every minute; it is "
                                    "lost if the program ends before then.")
                         .arg(item.entry.description, why));
    }
    return false;
}

QStringList MailOutbox::flush() {
    QStringList left;
    for (const auto &item : m_items) {
        if ((!item->entry.onDisk || item->stateStale) && !persist(*item))
            left.append(item->entry.description);
    }
    return left;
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
            QJsonParseError parsed{};
            const QJsonObject o = QJsonDocument::fromJson(file.readAll(), &parsed).object();
            auto item = std::make_unique<Item>();
            Entry &e = item->entry;
            e.id = id;
            e.description = o["description"].toString();
            e.sender = o["sender"].toString();
            // A plain address is an outbox of an earlier version: not yet sent to anyone.
            for (const QJsonValue &v : o["recipients"].toArray()) {
                if (v.isString()) {
                    e.recipients.append({v.toString(), MailSender::Outcome::Pending, {}});
                } else {
                    const QJsonObject r = v.toObject();
                    e.recipients.append({r["address"].toString(),
                                         outcomeFrom(r["outcome"].toString()),
                                         r["answer"].toString()});
                }
            }
            e.queuedAt = fromIso(o["queuedAt"]);
            e.nextAttempt = fromIso(o["nextAttempt"]);
            e.attempts = o["attempts"].toInt();
            e.lastAnswer = o["lastAnswer"].toString();
            e.failed = o["failed"].toBool();
            e.onDisk = true;
            // A damaged state no longer says to whom the mail goes: it is kept, never taken
            // for delivered, until someone looks at it.
            if (parsed.error != QJsonParseError::NoError || e.recipients.isEmpty()) {
                e.failed = true;
                e.lastAnswer = QStringLiteral("The mail's state file %1 is damaged: its recipients "
                                              "are not known.")
                                   .arg(path);
            }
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
    e.id = now.toUTC().toString(QStringLiteral("yyyyMMddhhmmsszzz")) + u'-' +
           QUuid::createUuid().toString(QUuid::Id128).left(12);
    e.description = description;
    e.sender = message.from;
    for (const QString &to : message.to)
        e.recipients.append({to, MailSender::Outcome::Pending, {}});
    e.queuedAt = now;
    e.nextAttempt = now;
    item->message = message.toBytes(e.id.toLatin1());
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
    // Those who took it already are not sent it again.
    for (MailSender::Recipient &r : e.recipients)
        if (r.outcome == MailSender::Outcome::Refused)
            r.outcome = MailSender::Outcome::Pending;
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
    if (m_job)
        return;
    const Item *next = nullptr;
    for (const auto &item : m_items)
        if (!item->entry.failed && (!next || item->entry.nextAttempt < next->entry.nextAttempt))
            next = item.get();
    bool unwritten = false;
    for (const auto &item : m_items)
        unwritten = unwritten || !item->entry.onDisk || item->stateStale;
    if (!next && !unwritten)
        return;
    qint64 delay = next
                       ? qMax<qint64>(0, m_clock.currentDateTime().msecsTo(next->entry.nextAttempt))
                       : FirstRetryMs;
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
    flush();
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
            persist(*due);
            emit changed();
            schedule();
            return;
        }
        message = file.readAll();
    }
    MailSettings server;
    try {
        server = m_server();
    } catch (const std::exception &error) {
        MailSender::Result unread;
        unread.answer = QString::fromUtf8(error.what());
        finished(e.id, unread);
        return;
    }
    e.sending = true;
    emit changed();
    const QString id = e.id;
    m_job = std::make_unique<MailJob>(
        server, MailSender::Envelope{e.sender, e.addresses(MailSender::Outcome::Pending)}, message,
        [this, id](const MailSender::Result &result) {
            m_finishedJob = std::move(m_job);
            finished(id, result);
        },
        m_patience);
}

void MailOutbox::finished(const QString &id, const MailSender::Result &result) {
    Item *item = find(id);
    if (!item) {
        schedule();
        return;
    }
    Entry &e = item->entry;
    e.sending = false;
    // Each recipient sent to takes its own outcome; without one (no server reached, the
    // settings unreadable) every recipient left shares the mail's.
    for (MailSender::Recipient &r : e.recipients) {
        if (r.outcome != MailSender::Outcome::Pending)
            continue;
        const auto own = std::find_if(result.recipients.begin(), result.recipients.end(),
                                      [&](const auto &s) { return s.address == r.address; });
        if (own != result.recipients.end()) {
            r.outcome = own->outcome;
            r.answer = own->answer;
        } else if (result.recipients.isEmpty()) {
            r.outcome =
                result.permanent ? MailSender::Outcome::Refused : MailSender::Outcome::Pending;
            r.answer = result.answer;
        }
    }
    if (!e.recipients.isEmpty() &&
        e.addresses(MailSender::Outcome::Accepted).size() == e.recipients.size()) {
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
    if (e.addresses(MailSender::Outcome::Pending).isEmpty() || e.queuedAt.msecsTo(now) >= GiveUpMs)
        e.failed = true;
    else
        e.nextAttempt = now.addMSecs(retryDelayMs(e.attempts));
    persist(*item);
    emit changed();
    schedule();
}
