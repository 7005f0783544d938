#pragma once

#include <QChar>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// What a call left behind, as the main terminal's follow-up (contact history, e-mail, desktop
// notices, missed calls) takes it. Each is told once, after its file is complete on disk.

// The caller as the caller lookup left it; company empty when the number found no record.
struct CallerOfCall {
    QString callerId;
    QString company;
    // The company's record (ProspectsAccess::Caller::row); 0 when none was found.
    qint64 companyRow = 0;
};

// A caller's voice message in a mailbox, or a recorded conversation in RecCall.
struct SavedRecording {
    int line = 0;
    QString file;
    CallerOfCall caller;
    // The option whose mailbox took the message ('0'..'9'); null for a conversation.
    QChar option;
    QDateTime savedAt;
    // How it came to be kept when that is not the usual way ("recovered after an
    // interruption"); empty otherwise.
    QString note;
};

// A fax received into the fax directory.
struct ReceivedFax {
    int line = 0;
    QString file;
    CallerOfCall caller;
    int pages = 0;
    QDateTime receivedAt;
};

// An incoming call that has ended, with how far the caller got: the furthest step, in this
// order. A call that ended before an option, a message, a fax or the operator is a missed call.
struct EndedCall {
    enum class Reached {
        Ringing,  // hung up before the answer
        Greeting, // heard the greeting or the out-of-hours prompt
        Menu,     // heard the options, or was asked again to choose
        Holding,  // waited on hold for the operator
        Options,  // chose an option (a mailbox's PIN included)
        Message,  // left a message
        Fax,      // sent a fax
        Transfer, // the operator sent the call to an option
        Operator, // the operator took the call
    };
    // Ended before the caller got anywhere.
    static bool isMissed(Reached reached) { return reached <= Reached::Holding; }
    int line = 0;
    CallerOfCall caller;
    QDateTime startedAt;
    QDateTime endedAt;
    Reached reached = Reached::Greeting;
};

Q_DECLARE_METATYPE(SavedRecording)
Q_DECLARE_METATYPE(ReceivedFax)
Q_DECLARE_METATYPE(EndedCall)
