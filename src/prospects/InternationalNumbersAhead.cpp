#include "prospects/InternationalNumbersAhead.h"

#include "prospects/InternationalNumber.h"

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
    auto block = std::make_shared<Block>();
    block->numbers = numbers;
    block->region = region;
    block->forms.resize(size_t(numbers.size()));
    m_pool.start([block] {
        for (qsizetype i = 0; i < block->numbers.size(); ++i) {
            if (block->cancelled.load(std::memory_order_relaxed))
                break;
            const QString form = InternationalNumber::e164(block->numbers[i], block->region);
            Form &out = block->forms[size_t(i)];
            if (form.size() <= Form::Capacity) {
                std::copy(form.utf16(), form.utf16() + form.size(), out.text);
                out.size = qint8(form.size());
            }
            block->done.store(i + 1, std::memory_order_release);
            block->done.notify_all();
        }
    });
    m_blocks.push_back(std::move(block));
}

void InternationalNumbersAhead::clear() {
    for (const std::shared_ptr<Block> &b : m_blocks)
        b->cancelled.store(true, std::memory_order_relaxed);
    m_blocks.clear();
}

QString InternationalNumbersAhead::e164(const QString &number, const QString &region) {
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
        Block &block = **it;
        if (block.region != region)
            continue;
        const qsizetype at = block.numbers.indexOf(number, block.next);
        if (at < 0)
            continue;
        for (qsizetype done = block.done.load(std::memory_order_acquire); done <= at;
             done = block.done.load(std::memory_order_acquire))
            block.done.wait(done, std::memory_order_acquire);
        const Form &form = block.forms[size_t(at)];
        // No valid number is a null string, as the numbering plan gives it: it is stored so.
        const QString answer = form.size < 0    ? InternationalNumber::e164(number, region)
                               : form.size == 0 ? QString()
                                                : QString::fromUtf16(form.text, form.size);
        block.next = at + 1;
        // What came before it will not be asked for now.
        const bool spent = block.next == block.numbers.size();
        for (auto passed = m_blocks.begin(); passed != it; ++passed)
            (*passed)->cancelled.store(true, std::memory_order_relaxed);
        m_blocks.erase(m_blocks.begin(), spent ? it + 1 : it);
        return answer;
    }
    ++m_unexpected;
    return InternationalNumber::e164(number, region);
}
