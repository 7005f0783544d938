#pragma once

#include <QLatin1StringView>
#include <QString>

// Key paths and value names of the settings store, in the form to write. Readers may meet other
// capitalisations ("Tapi"/"TAPI", "Timeout"/"TimeOut"); the store compares without regard to
// case. Option and mailbox numbers are the keypad digits 0 to 9.
namespace SettingsNames {

// Keys under "Software\Quillmere Solutions".
inline constexpr QLatin1StringView TapiKey{"TAPI"};
// "Tapi\LINE1" ... "Tapi\LINE10".
QString lineKey(int lineNumber);

// Keys under "Quillmere Solutions".
inline constexpr QLatin1StringView ParlumenKey{"Parlumen"};
inline constexpr QLatin1StringView ReportSettingsKey{"Parlumen\\Report Settings"};
// A shared prospects database on a server: its password (sealed) and this terminal's name, as
// other terminals that meet its record locks are told it.
inline constexpr QLatin1StringView DatabaseKey{"Parlumen\\Database"};
inline constexpr QLatin1StringView DatabasePassword{"Password"};
inline constexpr QLatin1StringView TerminalName{"TerminalName"};

// Terminal values in "TAPI".
inline constexpr QLatin1StringView Server{"Server"};
inline constexpr QLatin1StringView Lines{"Lines"};
inline constexpr QLatin1StringView RecMsgNo{"RecMsgNo"};
inline constexpr QLatin1StringView BringWindowToFront{"BringWindowToFront"};
inline constexpr QLatin1StringView DockWindows{"DockWindows"};
inline constexpr QLatin1StringView DialAttempts{"DialAttempts"};
// "True": the profile's files are shared with the office's group (FileModes).
inline constexpr QLatin1StringView SharedGroup{"SharedGroup"};
// Which caller lookup the terminal's lines run (TerminalSettings::InternationalLookup).
inline constexpr QLatin1StringView CIDAlgorithm{"CIDAlgorithm"};
inline constexpr QLatin1StringView RetryWait{"RetryWait"};
inline constexpr QLatin1StringView MaxMsgLength{"MaxMsgLength"};
inline constexpr QLatin1StringView SilenceThreshold{"SilenceThreshold"};
inline constexpr QLatin1StringView TrimSeconds{"TrimSeconds"};
inline constexpr QLatin1StringView SampleRate{"SampleRate"};
inline constexpr QLatin1StringView BitRate{"BitRate"};
inline constexpr QLatin1StringView FaxPath{"FaxPath"};
inline constexpr QLatin1StringView MailBoxDeletePin{"MailBoxDeletePin"};
inline constexpr QLatin1StringView PageBoxDeletePin{"PageBoxDeletePin"};
// "Line1Device" ... "Line10Device".
QString lineDevice(int lineNumber);
// "MsgIn1" ... "MsgIn9", "MsgIn0".
QString msgIn(int option);
// "MailBox1Pin" ... "MailBox0Pin".
QString mailBoxPin(int option);
// "Option1Msg" ... "Option0Msg".
QString optionMsg(int option);

// Per-line values (each line key, and the all-lines template in "TAPI").
inline constexpr QLatin1StringView Ring{"Ring"};
inline constexpr QLatin1StringView AutoAnswer{"AutoAnswer"};
inline constexpr QLatin1StringView DialPrefix{"DialPrefix"};
inline constexpr QLatin1StringView AutoCID{"AutoCID"};
inline constexpr QLatin1StringView CIDFix{"CIDFix"};
inline constexpr QLatin1StringView UsePin{"UsePin"};
inline constexpr QLatin1StringView ExcludeCanvassCalls{"ExcludeCanvassCalls"};
inline constexpr QLatin1StringView ConfigModem{"ConfigModem"};
inline constexpr QLatin1StringView AcceptMsg{"AcceptMsg"};
inline constexpr QLatin1StringView AcceptCallOutofHrs{"AcceptCallOutofHrs"};
inline constexpr QLatin1StringView AcceptMsgBeforeMusic{"AcceptMsgBeforeMusic"};
inline constexpr QLatin1StringView AcceptFaxes{"AcceptFaxes"};
inline constexpr QLatin1StringView TimeOut{"TimeOut"};
inline constexpr QLatin1StringView MsgPaging{"MsgPaging"};
inline constexpr QLatin1StringView PageNumber{"PageNumber"};
inline constexpr QLatin1StringView PlayPagingWave{"PlayPagingWave"};

// "Parlumen".
inline constexpr QLatin1StringView ExportMrg{"ExportMrg"};
inline constexpr QLatin1StringView CallLog{"CallLog"};
// The 8-bit code page of import files that are not UTF-8; Windows-1252 unless set.
inline constexpr QLatin1StringView ImportCodePage{"ImportCodePage"};

// "Parlumen\Report Settings".
inline constexpr QLatin1StringView Width{"Width"};
inline constexpr QLatin1StringView Length{"Length"};
inline constexpr QLatin1StringView TopMargin{"TopMargin"};
inline constexpr QLatin1StringView BottomMargin{"BottomMargin"};
inline constexpr QLatin1StringView LeftMargin{"LeftMargin"};
inline constexpr QLatin1StringView RightMargin{"RightMargin"};
inline constexpr QLatin1StringView ColumnSpace{"ColumnSpace"};
inline constexpr QLatin1StringView RowSpace{"RowSpace"};
inline constexpr QLatin1StringView Columns{"Columns"};
inline constexpr QLatin1StringView LabelHeight{"LabelHeight"};
inline constexpr QLatin1StringView FontSize{"FontSize"};
inline constexpr QLatin1StringView FontName{"FontName"};

// Keypad order of the ten options as the tables list them: 1 ... 9, 0.
inline constexpr int OptionOrder[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};

} // namespace SettingsNames
