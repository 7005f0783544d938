#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

// 8 kHz samples handed between libre's thread and the user-interface thread: one side puts,
// the other takes. It holds at most `limit` samples; older ones go first, so a side that falls
// behind hears late sound for a moment, never for ever.
class AudioPipe final {
public:
    explicit AudioPipe(size_t limit)
        : m_limit(limit) {}

    void put(const int16_t *samples, size_t count) {
        const std::lock_guard lock(m_mutex);
        m_samples.insert(m_samples.end(), samples, samples + count);
        if (m_samples.size() > m_limit)
            m_samples.erase(m_samples.begin(),
                            m_samples.begin() + ptrdiff_t(m_samples.size() - m_limit));
    }
    // Up to `count` samples into `out`; how many there were.
    size_t take(int16_t *out, size_t count) {
        const std::lock_guard lock(m_mutex);
        const size_t n = std::min(count, m_samples.size());
        std::copy_n(m_samples.begin(), n, out);
        m_samples.erase(m_samples.begin(), m_samples.begin() + ptrdiff_t(n));
        return n;
    }

private:
    std::mutex m_mutex;
    size_t m_limit;
    std::deque<int16_t> m_samples;
};
