#pragma once

#include "line/Tapi.h"

#include <QtGlobal>

// A caller's fax tone is told to the line once per call, as soon as it has been heard while
// the line watches for fax (WatchMedia), whichever of the two comes first.
class FaxToneWatch final {
public:
    void watch(quint32 modes) { m_modes = modes; }
    bool watchesForFax() const { return (m_modes & Tapi::MediaG3Fax) != 0; }
    // Whether the tone is to be told now: heard, watched for and not yet told on this call.
    bool due(bool heard) {
        if (!heard || m_told || !watchesForFax())
            return false;
        m_told = true;
        return true;
    }
    // Told again for another reason.
    void told() { m_told = true; }
    // A new call.
    void reset() { *this = FaxToneWatch(); }

private:
    quint32 m_modes = 0;
    bool m_told = false;
};
