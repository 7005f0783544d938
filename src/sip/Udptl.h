#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

// UDPTL, the datagram framing T.38 fax packets (IFPs) travel in (T.38 Annex A), with the
// redundancy form of error recovery: each datagram carries its own IFP and copies of the few
// sent before it, newest first, so a lost datagram is rebuilt from the next one. Parity (FEC)
// datagrams from the far end are read for their primary IFP only. Not thread-aware; one per
// direction of a call.
class Udptl {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Ifp {
        std::uint16_t seq;
        Bytes data;
    };

    // `redundancy`: how many earlier IFPs each datagram sent repeats (0: none).
    explicit Udptl(int redundancy = 3)
        : redundancy_(redundancy) {}

    // The datagram carrying `ifp`, the next sequence number, and the earlier IFPs.
    Bytes encode(std::span<const std::uint8_t> ifp);
    // The IFPs a received datagram brings, in sequence: ones lost before it (rebuilt from its
    // copies), then its own. Nothing for a malformed datagram, a repeat or one too old.
    std::vector<Ifp> decode(std::span<const std::uint8_t> datagram);

    // The largest IFP the framing takes (a two-byte length, no fragments).
    static constexpr std::size_t MaxIfp = 16383;

private:
    int redundancy_;
    std::uint16_t sendSeq_ = 0;
    std::deque<Bytes> sent_; // newest first
    bool received_ = false;
    std::uint16_t expected_ = 0;
};
