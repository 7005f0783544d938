#pragma once

#include <QtGlobal>

// Numbers of the telephony API that the line's devices report in their events. They follow
// TAPI 2.x so that a line controller reads the same values from every device.
namespace Tapi {

// Call state: the bit number of the TAPI LINECALLSTATE_ flag; 0 also when there is no call.
enum CallStateBit : int {
    StateIdle = 0,
    StateOffering = 1,
    StateAccepted = 2,
    StateDialTone = 3,
    StateDialing = 4,
    StateRingback = 5,
    StateBusy = 6,
    StateSpecialInfo = 7,
    StateConnected = 8,
    StateProceeding = 9,
    StateOnHold = 10,
    StateConferenced = 11,
    StateOnHoldPendingConference = 12,
    StateOnHoldPendingTransfer = 13,
    StateDisconnected = 14,
    StateUnknown = 15,
};

// The LINECALLSTATE_ flag of a call state bit, as Param1 of a call-state event carries it.
constexpr quint32 callStateFlag(int bit) {
    return quint32(1) << bit;
}

// Message of an OnTapiStatus event.
enum LineMessage : quint32 {
    LineCallInfo = 1,      // LINE_CALLINFO; Param1 the info that changed (CallInfoCallerId)
    LineCallState = 2,     // LINE_CALLSTATE; Param1 the state flag, Param2 the disconnect mode
    LineDevState = 8,      // LINE_LINEDEVSTATE; Param1 DevStateRinging, Param3 the ring count
    LineMonitorMedia = 10, // LINE_MONITORMEDIA; Param1 the media mode heard
    // The device's own report that it waits before the next dial attempt; Param1 the seconds.
    DeviceRetryWait = 0x7F00,
};

constexpr quint32 CallInfoCallerId = 0x8000; // LINECALLINFOSTATE_CALLERID
constexpr quint32 DevStateRinging = 0x4;     // LINEDEVSTATE_RINGING

// Media modes for WatchMedia and media reports (LINEMEDIAMODE_).
constexpr quint32 MediaAutomatedVoice = 0x08;
constexpr quint32 MediaG3Fax = 0x20;

// Why a call was disconnected (LINEDISCONNECTMODE_), Param2 of a disconnected event.
enum DisconnectMode : quint32 {
    DisconnectNone = 0,
    DisconnectNormal = 0x1,
    DisconnectUnknown = 0x2,
    DisconnectReject = 0x4,
    DisconnectBusy = 0x20,
    DisconnectNoAnswer = 0x40,
    DisconnectUnreachable = 0x100,
    DisconnectNoDialTone = 0x1000,
};

enum class WaveState { Idle, Playing, Recording, Recorded };

// Msg of OnTapiWaveNotify.
enum WaveMessage : int {
    WavePlayOpened = 0,
    WavePlayDone = 1,
    WavePlayClosed = 2,
    WaveRecordOpened = 3,
    WaveRecordReady = 4,
    WaveRecordClosed = 5,
};

} // namespace Tapi
