#pragma once

#include <QString>

// A line's status text as it arrives from the terminal network, decoded once where it
// arrives: an incoming call carries its caller's number; anything else is a status to show.
struct LineEvent {
    enum class Kind { Status, IncomingCall };

    Kind kind = Kind::Status;
    // The text as every terminal shows it.
    QString text;
    // IncomingCall: the number as the main terminal's device gave it.
    QString callerId;

    static LineEvent decode(const QString &text);
};
