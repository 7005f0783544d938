#pragma once

#include "line/CallRecords.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <functional>

// A notice as the desktop shows it.
struct DesktopNotice {
    QString summary;
    QString body;
    // Freedesktop category hint ("call.unanswered", ...).
    QString category;
    // The company record a click opens; 0 when none (the notice then offers no click).
    qint64 companyRow = 0;
};

// A call the office will want to return: the caller hung up before leaving a message, choosing
// an option, sending a fax or being taken by the operator.
bool isMissedCall(const EndedCall &call);

// The notices of what the main terminal's calls left behind, on the freedesktop notification
// service of the session bus: a new voice message, a received fax, a missed call. Without a
// bus, or without a notification service on it, nothing is shown and nothing is said. A click
// on a notice (its default action) opens the caller's record.
class DesktopNotices final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotices)
public:
    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *Path = "/org/freedesktop/Notifications";
    static constexpr const char *Interface = "org.freedesktop.Notifications";

    // `openRecord` shows a company record; `bus` is normally the session bus.
    DesktopNotices(QDBusConnection bus, std::function<void(qint64 row)> openRecord,
                   QObject *parent = nullptr);
    ~DesktopNotices() override;

    // Follows the switchboard's messages, faxes and ended calls; a template, so that the
    // notices need not link the switchboard's library above them.
    template <typename Source> void follow(Source &board) {
        connect(&board, &Source::messageSaved, this, &DesktopNotices::messageSaved);
        connect(&board, &Source::faxReceived, this, &DesktopNotices::faxReceived);
        connect(&board, &Source::callEnded, this, &DesktopNotices::callEnded);
    }

    static DesktopNotice messageNotice(const SavedRecording &message);
    static DesktopNotice faxNotice(const ReceivedFax &fax);
    static DesktopNotice missedCallNotice(const EndedCall &call);

    void messageSaved(const SavedRecording &message) { show(messageNotice(message)); }
    void faxReceived(const ReceivedFax &fax) { show(faxNotice(fax)); }
    void callEnded(const EndedCall &call);

    // Sends the notice; false when there is no bus to send it on.
    bool show(const DesktopNotice &notice);

    // Notices shown and not yet closed that a click would open.
    int openNotices() const { return int(m_rows.size()); }

signals:
    // The service took a notice and gave it this id.
    void noticeShown(uint id);

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities();

    QDBusConnection m_bus;
    std::function<void(qint64)> m_openRecord;
    // The record behind each notice the service has shown.
    QHash<uint, qint64> m_rows;
    // Until the service says otherwise it is taken to read markup, so texts are escaped.
    bool m_bodyMarkup = true;
};
