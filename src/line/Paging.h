#pragma once

#include <QString>

class LineCall;
struct CallState;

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

    // The decisions of a page, on the call as it stands.
    // The paged person has answered: the playback offer starts, no message waits any more.
    static CallState answered(CallState call);
    enum class KeyOutcome { CallEnded, TimedOut, Cancelled, Play };
    // What the end of the wait for the paged person's key leads to.
    static KeyOutcome keyOutcome(const CallState &call);
    // The playback is over: the paged person may type a voice-mail PIN unless the call ends.
    static CallState playbackEnded(CallState call);
    // LM_PAGE_KEY's argument as the call keeps it: 1 play, 2 cancel, 0 anything else.
    static int pageKeyOf(qint64 argument);

private:
    // Steps the playback of the waiting messages; false when the call ended on the way.
    bool playWaitingMessages(int count);

    const LineCall &m_call;
};
