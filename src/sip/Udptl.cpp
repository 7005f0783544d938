#include "Udptl.h"

#include <optional>

namespace {

// A PER length determinant for a length below 16384: one byte under 128, else two.
void putLength(Udptl::Bytes &out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(std::uint8_t(length));
    } else {
        out.push_back(std::uint8_t(0x80 | (length >> 8)));
        out.push_back(std::uint8_t(length & 0xFF));
    }
}

void putOpenType(Udptl::Bytes &out, std::span<const std::uint8_t> data) {
    putLength(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
}

struct Reader {
    std::span<const std::uint8_t> in;
    std::size_t at = 0;

    std::optional<std::size_t> length() {
        if (at >= in.size())
            return std::nullopt;
        const std::uint8_t first = in[at++];
        if ((first & 0x80) == 0)
            return first;
        // Fragmented lengths (0xC0 and up) never carry a fax datagram.
        if ((first & 0xC0) != 0x80 || at >= in.size())
            return std::nullopt;
        return std::size_t(first & 0x3F) << 8 | in[at++];
    }
    std::optional<Udptl::Bytes> openType() {
        const auto n = length();
        if (!n || *n > in.size() - at)
            return std::nullopt;
        Udptl::Bytes data(in.begin() + at, in.begin() + at + *n);
        at += *n;
        return data;
    }
};

} // namespace

Udptl::Bytes Udptl::encode(std::span<const std::uint8_t> ifp) {
    Bytes out;
    out.reserve(4 + ifp.size() * (1 + sent_.size()) + 2 * sent_.size());
    out.push_back(std::uint8_t(sendSeq_ >> 8));
    out.push_back(std::uint8_t(sendSeq_ & 0xFF));
    putOpenType(out, ifp);
    out.push_back(0x00); // error recovery: secondary IFPs
    putLength(out, sent_.size());
    for (const Bytes &earlier : sent_)
        putOpenType(out, earlier);
    ++sendSeq_;
    if (redundancy_ > 0) {
        sent_.emplace_front(ifp.begin(), ifp.end());
        if (sent_.size() > std::size_t(redundancy_))
            sent_.pop_back();
    }
    return out;
}

std::vector<Udptl::Ifp> Udptl::decode(std::span<const std::uint8_t> datagram) {
    Reader r{datagram};
    if (datagram.size() < 3)
        return {};
    const auto seq = std::uint16_t(datagram[0] << 8 | datagram[1]);
    r.at = 2;
    auto primary = r.openType();
    if (!primary || r.at >= datagram.size())
        return {};
    std::vector<Bytes> secondaries; // newest first: seq - 1, seq - 2, ...
    if ((datagram[r.at++] & 0x80) == 0) {
        const auto count = r.length();
        if (!count || *count > 0x7F)
            return {};
        for (std::size_t i = 0; i < *count; ++i) {
            auto earlier = r.openType();
            if (!earlier)
                return {};
            secondaries.push_back(std::move(*earlier));
        }
    }
    // How far ahead of the expected number this datagram is, across the 16-bit wrap; a repeat
    // or a late one (behind) is dropped, its IFPs were delivered or given up.
    const auto ahead = std::uint16_t(seq - expected_);
    if (received_ && ahead >= 0x8000)
        return {};
    std::vector<Ifp> out;
    if (received_) {
        // The lost ones this datagram still holds copies of, oldest first.
        const std::size_t lost = std::min<std::size_t>(ahead, secondaries.size());
        for (std::size_t i = lost; i > 0; --i)
            out.push_back({std::uint16_t(seq - i), std::move(secondaries[i - 1])});
    }
    out.push_back({seq, std::move(*primary)});
    received_ = true;
    expected_ = std::uint16_t(seq + 1);
    return out;
}
