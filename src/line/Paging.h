#pragma once

#include <QString>

class LineCall;

// Message paging: after a call in which a message was left, the line dials the paging number;
// the person who answers hears the waiting messages, newest first, on '*' (or cancels with
// '#'), and may then use the voice-mail PINs.
class Paging final {
public:
    // How long the paged person has to press '*' or '#'.
    static constexpr qint64 KeyWaitMs = 30000;

    explicit Paging(const LineCall &call)
        : m_call(call) {}

    // LM_PAGE.
    void dialPager();
    // LM_PAGE_CONNECTED.
    void pagedPersonAnswered();
    // LM_PAGE_KEY.
    void pagedPersonKey(qint64 argument);

    // What is dialled: the prefix, one blank, the paging number.
    static QString pagingNumber(const QString &dialPrefix, const QString &pageNumber);

private:
    // Steps the playback of the waiting messages; false when the call ended on the way.
    bool playWaitingMessages(int count);

    const LineCall &m_call;
};
