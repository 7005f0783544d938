#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Writes RTP streams as capture files that sipp's play_pcap_audio sends into a call: 20 ms
// G.711 packets of the samples given, one packet every 20 ms.
namespace RtpPcap {

// An RFC 4733 telephone event (payload type 101) sent beside the sound, from 20 ms frame
// `fromFrame` for `frames` frames, its end packet three times as senders do.
struct Event {
    int code = 0;
    size_t fromFrame = 0;
    size_t frames = 5;
};

// 8 kHz samples as PCMU (payload type 0), with the events given; false when the file cannot be
// written.
bool writePcmu(const QString &path, const std::vector<int16_t> &samples,
               const std::vector<Event> &events = {});

} // namespace RtpPcap
