#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Writes RTP streams as capture files that sipp's play_pcap_audio sends into a call: 20 ms
// G.711 packets of the samples given, one packet every 20 ms.
namespace RtpPcap {

// 8 kHz samples as PCMU (payload type 0); false when the file cannot be written.
bool writePcmu(const QString &path, const std::vector<int16_t> &samples);

} // namespace RtpPcap
