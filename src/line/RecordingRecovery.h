#pragma once

#include "line/CallRecords.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Recordings written as they were made (WaveSpool) and left unfinished by an interruption (a
// crash, a power cut): each becomes the message or conversation it would have been, with the
// audio received up to then. The note in the file says whose it was.
namespace RecordingRecovery {

inline constexpr const char *RecoveredNote = "recovered after an interruption";

// The note a spool file carries: the recording's kind, line, caller and option.
QByteArray note(const SavedRecording &recording, bool conversation);

struct Recovered {
    SavedRecording recording;
    bool conversation = false;
    // The recording's number, from its name ("Call42 ..." or "Rec42"); 0 when it has none.
    int number = 0;
};

// Repairs and keeps every unfinished recording in `directories`; what could not be repaired is
// told in `problems` and left as it is.
QList<Recovered> recover(const QStringList &directories, QStringList &problems);

} // namespace RecordingRecovery
