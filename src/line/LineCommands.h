#pragma once

#include <QString>

// The operator's commands on a line, as a line window gives them. Every terminal sends them
// to the office, and the main terminal's line performs them when they come back to it.
class LineCommands {
public:
    virtual ~LineCommands() = default;

    virtual void hangUp(int line) = 0;
    virtual void armAnswer(int line) = 0;
    // Takes the call from the attendant: the playing prompt stops.
    virtual void pickUp(int line) = 0;
    virtual void holdMusic(int line) = 0;
    virtual void transferToOption2(int line) = 0;
    virtual void transferToOption9(int line) = 0;
    virtual void recordCall(int line) = 0;
    virtual void stopRecording(int line) = 0;
    // Dials the number exactly as given.
    virtual void dial(int line, const QString &number) = 0;
};
