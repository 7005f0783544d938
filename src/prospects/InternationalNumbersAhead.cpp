/*
 * Keeps a queue of number blocks whose E.164 forms are computed on a pool of one thread. expect
 * adds a block at the back, and e164 searches from the front, dropping the blocks it passes and
 * those used up. A number not found there is worked out on the caller's thread.
 */
#include "prospects/InternationalNumbersAhead.h"

#include "prospects/InternationalNumber.h"

#include <QtConcurrent/QtConcurrentMap>

InternationalNumbersAhead::InternationalNumbersAhead() {
    m_pool.setMaxThreadCount(1);
}

InternationalNumbersAhead::~InternationalNumbersAhead() {
    clear();
    m_pool.waitForDone();
}

void InternationalNumbersAhead::expect(const QStringList &numbers, const QString &region) {
    if (numbers.isEmpty())
        return;
    Block block{numbers, region, {}, 0};
    // The region is captured by value because the work goes on after expect has returned.
    block.forms = QtConcurrent::mapped(&m_pool, block.numbers, [region](const QString &number) {
        return InternationalNumber::e164(number, region);
    });
    m_blocks.push_back(std::move(block));
}

void InternationalNumbersAhead::clear() {
    for (Block &b : m_blocks)
        b.forms.cancel();
    m_blocks.clear();
}

QString InternationalNumbersAhead::e164(const QString &number, const QString &region) {
    for (auto block = m_blocks.begin(); block != m_blocks.end(); ++block) {
        if (block->region != region)
            continue;
        // The search starts at the first number not yet asked for, so a number expected twice is
        // answered by its second place the second time.
        const qsizetype at = block->numbers.indexOf(number, block->next);
        if (at < 0)
            continue;
        // This waits when the thread has not reached the number yet.
        const QString form = block->forms.resultAt(int(at));
        block->next = at + 1;
        // What came before it will not be asked for now.
        const bool spent = block->next == block->numbers.size();
        for (auto passed = m_blocks.begin(); passed != block; ++passed)
            passed->forms.cancel();
        m_blocks.erase(m_blocks.begin(), spent ? block + 1 : block);
        return form;
    }
    ++m_unexpected;
    return InternationalNumber::e164(number, region);
}
