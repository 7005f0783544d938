#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

// What is said during one recording, 8000 samples a second, shared between libre's thread
// (which puts decoded packets in) and the user-interface thread (which judges silence and takes
// the recording). The caller's packets are placed by their RTP timestamp, so a peer that sends
// nothing leaves zeros: missing RTP counts as silence. What the line sends the caller (the
// operator's voice in a conversation) is placed by its sending time and mixed in, so a
// recorded conversation holds both directions.
class CaptureBuffer final {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr int SampleRate = 8000;

    explicit CaptureBuffer(TimePoint start = std::chrono::steady_clock::now());

    void put(uint32_t ssrc, uint32_t timestamp, const int16_t *samples, size_t count,
             TimePoint arrival = std::chrono::steady_clock::now());
    // A frame sent to the caller at `sent`.
    void putOutgoing(const int16_t *samples, size_t count,
                     TimePoint sent = std::chrono::steady_clock::now());
    // Mean absolute sample of the mix in [from, to) (sample positions since the start); zeros where
    // nothing arrived.
    double meanAbs(int64_t from, int64_t to) const;
    // The mix in [from, to), zeros where nothing arrived: what a recording written as it goes
    // takes block by block.
    std::vector<int16_t> mix(int64_t from, int64_t to) const;
    // The recording up to `end`: exactly as long as the time since the start.
    std::vector<int16_t> take(TimePoint end = std::chrono::steady_clock::now());

    int64_t positionAt(TimePoint t) const;

private:
    TimePoint m_start;
    mutable std::mutex m_mutex;
    bool m_anchored = false;
    uint32_t m_ssrc = 0;
    uint32_t m_anchorTimestamp = 0;
    int64_t m_anchorPosition = 0;
    std::vector<int16_t> m_samples;
    std::vector<int16_t> m_outgoing;
};
