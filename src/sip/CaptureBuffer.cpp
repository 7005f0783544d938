#include "sip/CaptureBuffer.h"

#include <algorithm>
#include <cstdlib>

CaptureBuffer::CaptureBuffer(TimePoint start)
    : m_start(start) {}

int64_t CaptureBuffer::positionAt(TimePoint t) const {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - m_start).count();
    return std::max<int64_t>(0, us * SampleRate / 1000000);
}

void CaptureBuffer::put(uint32_t ssrc, uint32_t timestamp, const int16_t *samples, size_t count,
                        TimePoint arrival) {
    const std::lock_guard lock(m_mutex);
    const int64_t now = positionAt(arrival);
    // The signed difference survives a timestamp wrap: from anchor 4294967200 to timestamp 64 is
    // 160 samples on. It also lets a late packet fall before the anchor.
    int64_t position = m_anchorPosition + int32_t(timestamp - m_anchorTimestamp);
    // The first packet, a new source, or a timestamp that no longer fits the time that passed
    // (a jump of more than a second either way) is placed by its arrival instead.
    if (!m_anchored || ssrc != m_ssrc || position < 0 ||
        std::abs(position + int64_t(count) - now) > SampleRate) {
        m_anchored = true;
        m_ssrc = ssrc;
        m_anchorTimestamp = timestamp;
        // Arrival marks the packet's end: 160 samples arriving at position 1000 start at 840.
        m_anchorPosition = std::max<int64_t>(0, now - int64_t(count));
        position = m_anchorPosition;
    }
    // Skipped positions stay zero, so a lost packet is heard as silence; a repeated one overwrites
    // itself.
    const size_t end = size_t(position) + count;
    if (m_samples.size() < end)
        m_samples.resize(end, 0);
    std::copy(samples, samples + count, m_samples.begin() + position);
}

// Here the time marks the block's first sample, not its end.
void CaptureBuffer::putOutgoing(const int16_t *samples, size_t count, TimePoint sent) {
    const std::lock_guard lock(m_mutex);
    const size_t position = size_t(positionAt(sent));
    if (m_outgoing.size() < position + count)
        m_outgoing.resize(position + count, 0);
    std::copy(samples, samples + count, m_outgoing.begin() + ptrdiff_t(position));
}

namespace {

int16_t mixed(const std::vector<int16_t> &a, const std::vector<int16_t> &b, size_t i) {
    const int sum = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    // The sum is clamped, not wrapped: 30000 + 10000 gives 32767.
    return int16_t(std::clamp(sum, -32768, 32767));
}

} // namespace

double CaptureBuffer::meanAbs(int64_t from, int64_t to) const {
    if (to <= from)
        return 0.0;
    const std::lock_guard lock(m_mutex);
    const int64_t size = int64_t(std::max(m_samples.size(), m_outgoing.size()));
    double sum = 0;
    for (int64_t i = std::max<int64_t>(0, from); i < to && i < size; ++i)
        sum += std::abs(int(mixed(m_samples, m_outgoing, size_t(i))));
    // Divides by the whole range, so positions without samples count as silence: 100 samples of 50
    // in a range of 200 give 25.
    return sum / double(to - from);
}

std::vector<int16_t> CaptureBuffer::mix(int64_t from, int64_t to) const {
    if (to <= from || from < 0)
        return {};
    const std::lock_guard lock(m_mutex);
    const int64_t size = int64_t(std::max(m_samples.size(), m_outgoing.size()));
    std::vector<int16_t> out(size_t(to - from), 0);
    for (int64_t i = from; i < to && i < size; ++i)
        out[size_t(i - from)] = mixed(m_samples, m_outgoing, size_t(i));
    return out;
}

// The result lasts exactly until the end time, padded with silence or cut; samples beyond it are
// dropped with the rest.
std::vector<int16_t> CaptureBuffer::take(TimePoint end) {
    const std::lock_guard lock(m_mutex);
    std::vector<int16_t> out(size_t(positionAt(end)), 0);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = mixed(m_samples, m_outgoing, i);
    m_samples.clear();
    m_outgoing.clear();
    return out;
}
