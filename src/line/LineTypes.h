#pragma once

#include <QString>

// The vocabulary of one line: where a call is, the messages a line posts to itself, and the
// status codes whose texts every terminal shows.

// Where the call is. The numbers are fixed (2 is unused) because they are what the line window
// and the soak checks compare against.
enum class CallPhase : int {
    phIdle = 0,
    phMenu = 1,
    phEnding = 3,
    phPinEntry = 4,
    phHolding = 5,
    phRecording = 6,
    phSaving = 7,
    phMailboxPin = 8,
    phPlayingMail = 9,
    phDeletingMail = 10,
    phHoldMusic = 11,
    phRecordingCall = 12,
    phSavingCall = 13,
    phOutOfHours = 14,
    phFax = 15,
    phPagePlayback = 16,
    phPaging = 17,
};

// Messages a line posts to itself; handled one at a time, in posting order.
enum LineMessage : int {
    LM_ARM_ANSWER = 1125,
    LM_HANG_UP = 1126,
    LM_LOOKUP_CALLER = 1127,
    LM_SHOW_STATUS = 1128,
    LM_TAPI_STATUS = 1129,
    LM_OPTION = 1130,
    LM_CONNECTED = 1131,
    LM_PLAY_OPTIONS = 1132,
    LM_PLAY_HOLD = 1133,
    LM_PLAY_MUSIC = 1134,
    LM_INVALID_PIN = 1135,
    LM_VERY_BUSY = 1137,
    LM_CHECK_PIN = 1138,
    LM_NO_SELECTION = 1139,
    LM_RECORD_MESSAGE = 1140,
    LM_SAVE_MESSAGE = 1141,
    LM_BUSY_MESSAGE = 1142,
    LM_MAILBOX_PIN = 1143,
    LM_HOLD_MUSIC = 1144,
    LM_STOP_RECORD = 1145,
    LM_RECORD_CALL = 1146,
    LM_SAVE_CALL = 1147,
    LM_RECEIVE_FAX = 1148,
    LM_MODEM_READY = 1149,
    LM_PAGE = 1150,
    LM_PAGE_CONNECTED = 1151,
    LM_PAGE_KEY = 1152,
    LM_WATCH_MEDIA = 1153,
};

// The argument of LM_OPTION is this base plus the option digit.
constexpr int OptionMessageBase = 1224;
// Arguments of LM_PAGE_KEY.
constexpr int PageKeyPlay = 1187;
constexpr int PageKeyCancel = 1188;

// Status codes, the argument of LM_SHOW_STATUS.
enum StatusCode : int {
    ST_AUTO_ANSWER = 1174,
    ST_NO_CONNECTION = 1175,
    ST_INCOMING_CALL = 1176,
    ST_HANGING_UP = 1178,
    ST_CALLER_NAME = 1179,
    ST_NEW_CALL = 1180,
    ST_WAVE_STOPPED = 1185,
};

namespace LineTexts {
inline const QString AutoAnswer = QStringLiteral("Auto Answer Mode");
inline const QString NoConnection =
    QStringLiteral("No Connection - If Auto Answer is setting, it may report Mode incorrectly!");
inline const QString IncomingCall = QStringLiteral("Incomming Call ");
inline const QString HangingUp = QStringLiteral("Hanging Up");
inline const QString WaveStopped = QStringLiteral("Wave/Music Stopped");
inline const QString Ringing = QStringLiteral("Ringing");
inline const QString NoRecord = QStringLiteral("No Record");
inline const QString NearestPrefix = QStringLiteral("N/A Nearest: ");

inline const QString NoModemReply =
    QStringLiteral("ERROR! No Reply from Modem - Unable to Configure on Startup.");
inline const QString NotTapiCompliant =
    QStringLiteral("The Selected device 1 may not be 100% Tapi Complient.");
inline const QString StateUnknown = QStringLiteral("Tapi State Unknown - Aborting");
inline const QString NoVoice =
    QStringLiteral("The Selected device does not support Voice Extensions.");

inline const QString PlayingGreeting = QStringLiteral("Playing Greeting");
inline const QString PlayingOutOfHours = QStringLiteral("Playing Out Of Hours");
inline const QString PlayingOptions = QStringLiteral("Playing Options");
inline const QString PlayingNoSelection = QStringLiteral("Playing No Selection");
inline const QString PlayingHold = QStringLiteral("Playing Hold");
inline const QString PlayingBusy = QStringLiteral("Playing Busy Msg");
inline const QString PlayingVeryBusy = QStringLiteral("Playing Very Busy Hold");
inline const QString PlayingMusic = QStringLiteral("Playing Music");
inline const QString PlayingHoldingMusic = QStringLiteral("Playing Holding Music");
inline const QString PlayingPinRequest = QStringLiteral("Playing PIN Request");
inline const QString PlayingNoCanvass = QStringLiteral("Playing No Canvass");
inline const QString PlayingInvalidPin = QStringLiteral("Playing Invalid PIN");
inline const QString RecordingMsg = QStringLiteral("Recording Msg");
inline const QString RecordingCall = QStringLiteral("Recording Call");
inline const QString SavingMsg = QStringLiteral("Saving Msg ");
inline const QString SavingCall = QStringLiteral("Saving Call ");
inline const QString NoMailboxDir = QStringLiteral(" Dir does not exist! Can not save message.");
inline const QString NoRecCallDir = QStringLiteral(" Dir does not exist! Can not save call.");

// Default status text while the prompt of option d plays.
inline QString defaultOptionMsg(int digit) {
    return QStringLiteral("Playing Option Msg: Option#") + QString::number(digit);
}
} // namespace LineTexts

// Prompt file names in the prompt directory; matched there without regard to case.
namespace PromptNames {
inline const QString Greeting = QStringLiteral("Greeting.wav");
inline const QString OutOfHours = QStringLiteral("OutOfHrs.wav");
inline const QString Options = QStringLiteral("Options.wav");
inline const QString NoSelection = QStringLiteral("NoSelect.wav");
inline const QString Hold = QStringLiteral("Hold.wav");
inline const QString Busy = QStringLiteral("BusyMsg.wav");
inline const QString VeryBusy = QStringLiteral("VBHold.wav");
inline const QString Music = QStringLiteral("Music.wav");
inline const QString PinRequest = QStringLiteral("ReqPin.wav");
inline const QString NoCanvass = QStringLiteral("NoCanvas.wav");
inline const QString InvalidPin = QStringLiteral("InvalPIN.wav");
inline const QString Beep = QStringLiteral("Beep.wav");
inline QString option(int digit) {
    return QStringLiteral("Option") + QString::number(digit) + QStringLiteral(".wav");
}
} // namespace PromptNames

// Text of a status code; empty for ST_NEW_CALL (which starts a new call's display instead) and
// for codes whose text comes from the call (ST_INCOMING_CALL, ST_CALLER_NAME).
QString fixedStatusText(int code);
