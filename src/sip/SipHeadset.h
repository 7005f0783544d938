#pragma once

#include "audio/PcmFormat.h"

#include <QString>
#include <memory>

class AudioInput;
class AudioOutput;
class AudioPipe;
class QIODevice;

// The main terminal's headset on a SIP call: what the caller says (8 kHz from libre's thread)
// plays in the sound output, and what the sound input hears goes to the caller, each converted
// between the call's 8 kHz mono and whatever the sound device gives. The sound devices are
// opened at start() and let go at stop(). Lives on the user-interface thread.
class SipHeadset final {
public:
    // Half a second of sound at most waits on either side.
    static constexpr size_t PipeSamples = 4000;

    SipHeadset(std::unique_ptr<AudioInput> input, std::unique_ptr<AudioOutput> output);
    ~SipHeadset();
    SipHeadset(const SipHeadset &) = delete;
    SipHeadset &operator=(const SipHeadset &) = delete;

    // Opens both sound devices. Empty when they play and record, otherwise why not (nothing is
    // left open then).
    QString start();
    void stop();

    // The caller's sound, put in by libre's thread.
    std::shared_ptr<AudioPipe> toHeadset() const { return m_toHeadset; }
    // The operator's sound, taken by libre's thread.
    std::shared_ptr<AudioPipe> fromHeadset() const { return m_fromHeadset; }

private:
    class Speaker;
    class Microphone;

    std::unique_ptr<AudioInput> m_input;
    std::unique_ptr<AudioOutput> m_output;
    std::shared_ptr<AudioPipe> m_toHeadset;
    std::shared_ptr<AudioPipe> m_fromHeadset;
    std::unique_ptr<Speaker> m_speaker;
    std::unique_ptr<Microphone> m_microphone;
};
