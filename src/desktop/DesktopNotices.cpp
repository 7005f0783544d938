/*
 * Tells the desktop about voice messages, faxes and missed calls over D-Bus, and opens the
 * caller's record when such a notification is clicked. One function per kind of event builds a
 * DesktopNotice; show() sends it without waiting, and the reply brings the id the service gave it.
 * m_rows links that id to the record's row until the notification closes. Replies and clicks
 * arrive through the event loop, so they need one running.
 */
#include "desktop/DesktopNotices.h"

#include "common/DateFormats.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString AppName = QStringLiteral("Telvoran");
// The icon and the desktop entry the run command installs.
const QString AppIcon = QStringLiteral("telvoran");
// In the desktop notification standard this key means a click on the notification itself. show()
// sends it and onActionInvoked() compares with it, so both must use the same text.
const QString DefaultAction = QStringLiteral("default");

// The company, with its number, or the number alone when no record was found.
QString whoCalled(const CallerOfCall &caller) {
    // Trimmed first, so a field of blanks counts as missing. "Acme" with 555 0100 gives "Acme (555
    // 0100)".
    const QString id = caller.callerId.trimmed();
    const QString company = caller.company.trimmed();
    if (!company.isEmpty())
        return id.isEmpty() ? company : QStringLiteral("%1 (%2)").arg(company, id);
    return id.isEmpty() ? QStringLiteral("an unknown caller") : id;
}

// There is no default case, so the compiler can warn when a stage is added to Reached without a
// text here.
QString howFar(EndedCall::Reached reached) {
    switch (reached) {
    case EndedCall::Reached::Ringing:
        return QStringLiteral("hung up while the line rang");
    case EndedCall::Reached::Greeting:
        return QStringLiteral("hung up during the greeting");
    case EndedCall::Reached::Menu:
        return QStringLiteral("hung up at the options");
    case EndedCall::Reached::Holding:
        return QStringLiteral("hung up on hold");
    case EndedCall::Reached::Options:
        return QStringLiteral("chose an option");
    case EndedCall::Reached::Message:
        return QStringLiteral("left a message");
    case EndedCall::Reached::Fax:
        return QStringLiteral("sent a fax");
    case EndedCall::Reached::Operator:
        return QStringLiteral("was taken by the operator");
    case EndedCall::Reached::Transfer:
        return QStringLiteral("was transferred");
    }
    return {};
}

} // namespace

bool isMissedCall(const EndedCall &call) {
    return EndedCall::isMissed(call.reached);
}

DesktopNotices::DesktopNotices(QDBusConnection bus, std::function<void(qint64)> openRecord,
                               QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_openRecord(std::move(openRecord)) {
    // Without a bus the object can still be used but stays silent: show() returns false.
    if (!m_bus.isConnected())
        return;
    // Only the service's owner is heard: another client's forged click opens nothing.
    m_bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path),
                  QString::fromLatin1(Interface), QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path),
                  QString::fromLatin1(Interface), QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    askCapabilities();
}

DesktopNotices::~DesktopNotices() = default;

DesktopNotice DesktopNotices::messageNotice(const SavedRecording &message) {
    QString body =
        QStringLiteral("From %1 on line %2").arg(whoCalled(message.caller)).arg(message.line);
    if (!message.option.isNull())
        body += QStringLiteral(", option %1").arg(message.option);
    return {QStringLiteral("New voice message"), body, QStringLiteral("call"),
            message.caller.companyRow};
}

DesktopNotice DesktopNotices::faxNotice(const ReceivedFax &fax) {
    const QString pages =
        fax.pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(fax.pages);
    return {QStringLiteral("Fax received"),
            QStringLiteral("%1 from %2 on line %3").arg(pages, whoCalled(fax.caller)).arg(fax.line),
            QStringLiteral("transfer.complete"), fax.caller.companyRow};
}

DesktopNotice DesktopNotices::missedCallNotice(const EndedCall &call) {
    const QString at =
        call.startedAt.isValid()
            ? QStringLiteral(" at ") + DateFormats::formatLongTime(call.startedAt.time())
            : QString();
    return {QStringLiteral("Missed call"),
            QStringLiteral("%1 on line %2%3, %4")
                .arg(whoCalled(call.caller))
                .arg(call.line)
                .arg(at, howFar(call.reached)),
            QStringLiteral("call.unanswered"), call.caller.companyRow};
}

void DesktopNotices::callEnded(const EndedCall &call) {
    if (isMissedCall(call))
        show(missedCallNotice(call));
}

// True means only that the request was handed to the bus; noticeShown follows once the service has
// answered with an id.
bool DesktopNotices::show(const DesktopNotice &notice) {
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                       QString::fromLatin1(Interface), QStringLiteral("Notify"));
    // Actions go out as pairs of key and label. Without a record the list stays empty, as a click
    // would have nothing to open.
    QStringList actions;
    if (notice.companyRow > 0)
        actions << DefaultAction << QStringLiteral("Open");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), AppIcon);
    hints.insert(QStringLiteral("category"), notice.category);
    // A company name or a caller ID is the outside world's text: it is never markup.
    const QString body = m_bodyMarkup ? notice.body.toHtmlEscaped() : notice.body;
    // The order and types must match the Notify method, hence the explicit uint and int. The 0
    // replaces no earlier notification, and -1 leaves the display time to the service.
    call << AppName << uint(0) << AppIcon << notice.summary << body << actions << hints << int(-1);
    // Never waits: a slow or absent service must not hold up the lines.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Copied because the notice may be gone by the time the reply arrives.
    const qint64 row = notice.companyRow;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, row](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError())
                    return;
                if (row > 0)
                    m_rows.insert(reply.value(), row);
                emit noticeShown(reply.value());
            });
    return true;
}

// Asks once whether the service reads markup in the body. Until the answer comes, or when the call
// fails, m_bodyMarkup keeps its initial value.
void DesktopNotices::askCapabilities() {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
        QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

// The signal can also concern a notification of another program or one without a record; such an
// id is not in m_rows and is ignored.
void DesktopNotices::onActionInvoked(uint id, const QString &action) {
    if (action != DefaultAction)
        return;
    const auto it = m_rows.constFind(id);
    if (it != m_rows.constEnd() && m_openRecord)
        m_openRecord(it.value());
}

// Ends the link, so m_rows does not keep growing and an id the service uses again cannot open an
// old record. Removing an id that has no entry does nothing.
void DesktopNotices::onNotificationClosed(uint id, uint) {
    m_rows.remove(id);
}
