#pragma once

#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

// The international forms of numbers about to be typed in (the telephone field of an import's
// coming lines), worked out ahead on a thread of their own: reading a number by the numbering
// plan cost an imported record as much as a third of the program's own time, and the thread
// does it while the records before are written. One thread, because the numbering plan's
// library serialises its readers on one lock: more threads gain little.
//
// Every answer is InternationalNumber::e164's; the work ahead only makes it come sooner.
class InternationalNumbersAhead final {
    Q_DISABLE_COPY_MOVE(InternationalNumbersAhead)
public:
    InternationalNumbersAhead();
    ~InternationalNumbersAhead();

    // Numbers to be asked for next, in that order, as `region` reads them.
    void expect(const QStringList &numbers, const QString &region);
    // Forgets every number not yet asked for.
    void clear();
    // The international form of `number`: from the work ahead when it is expected (numbers
    // expected before it and not asked for are passed over), else worked out now.
    QString e164(const QString &number, const QString &region);
    // Numbers asked for that had not been expected, since this was made.
    int unexpectedCount() const { return m_unexpected; }

private:
    // A form as the thread leaves it: characters in place, no string of its own. A string the
    // thread made and this thread freed went back under the allocator's lock of the thread's
    // arena, against the thread's own allocations: a fifth of an import's waits.
    struct Form {
        static constexpr int Capacity = 24; // "+" and a country code and 17 digits fit
        char16_t text[Capacity];
        qint8 size = -1; // -1: did not fit, worked out again when asked
    };
    struct Block {
        QStringList numbers;
        QString region;
        std::vector<Form> forms;
        std::atomic<qsizetype> done{0}; // forms written, in order
        std::atomic<bool> cancelled{false};
        qsizetype next = 0; // the first number not yet asked for
    };

    QThreadPool m_pool;
    std::deque<std::shared_ptr<Block>> m_blocks;
    int m_unexpected = 0;
};
