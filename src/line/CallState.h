#pragma once

#include "line/LineTypes.h"

#include <QChar>
#include <QString>

// The state of one line's call, as a value. The controller holds the current one; a service
// is given it and hands back the next one, and never keeps it across a wait, since other
// handlers run inside a wait and change the call meanwhile.
struct CallState {
    CallPhase phase = CallPhase::phIdle;
    int menuRound = 0;
    QChar optionDigit;
    QString pinDigits;
    QString mailboxPinDigits;
    // Wrong remote PINs in this call.
    int wrongPins = 0;
    QString messageFile;
    QString currentMailbox;
    QString callerId = QStringLiteral(" ");
    QString callerCompany;
    bool queCaller = false;
    // The caller's company record (0: none), and whether a number came with this call.
    qint64 callerRow = 0;
    bool callerIdOfCall = false;
    bool answerArmed = false;
    bool dialling = false;
    // An operator's dial is between its attempts: the device retries a busy or unanswered
    // number itself until the call connects or the device gives up.
    bool dialAttempting = false;
    bool musicPlaying = false;
    bool mailWaiting = false;
    // The paged person's key: 0 none yet, 1 play ('*'), 2 cancel ('#').
    int pageKey = 0;
    int lastTapiState = 0;
    bool playDone = false;
    bool lookupDone = false;
    // The number reserved for the recording this line last started.
    int recordingNumber = 0;
    // That recording is of the conversation (kept when the caller's hang-up ends it).
    bool recordingIsCall = false;

    // The call has ended or is being ended: every wait of a service stops on it.
    bool callEnding() const { return phase == CallPhase::phEnding || phase == CallPhase::phIdle; }
};
