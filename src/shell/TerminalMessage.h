#pragma once

#include <QString>
#include <optional>
#include <variant>

// The terminal messages, one type per code. A message text is the code in decimal, then ","
// and the code's fields. A line is a decimal number 1 to 10; a text field is always last and
// runs to the end of the message, so it may hold "," and ".". In the shape line "." text the
// line number ends at the first "." of the message.

struct LineCountRequest {
    static constexpr int code = 1;
    bool operator==(const LineCountRequest &) const = default;
};
struct LineCountReply {
    static constexpr int code = 2;
    int count = 0;
    bool operator==(const LineCountReply &) const = default;
};
struct ArmAnswerCommand {
    static constexpr int code = 3;
    int line = 0;
    bool operator==(const ArmAnswerCommand &) const = default;
};
struct HangUpCommand {
    static constexpr int code = 4;
    int line = 0;
    bool operator==(const HangUpCommand &) const = default;
};
struct DialCommand {
    static constexpr int code = 5;
    int line = 0;
    // The confirmed input: dial prefix, blank and number, exactly as typed.
    QString number;
    bool operator==(const DialCommand &) const = default;
};
struct StopWaveCommand {
    static constexpr int code = 6;
    int line = 0;
    bool operator==(const StopWaveCommand &) const = default;
};
struct HoldMusicCommand {
    static constexpr int code = 7;
    int line = 0;
    bool operator==(const HoldMusicCommand &) const = default;
};
struct TransferOption2Command {
    static constexpr int code = 8;
    int line = 0;
    bool operator==(const TransferOption2Command &) const = default;
};
struct TransferOption9Command {
    static constexpr int code = 9;
    int line = 0;
    bool operator==(const TransferOption9Command &) const = default;
};
struct RecordCallCommand {
    static constexpr int code = 10;
    int line = 0;
    bool operator==(const RecordCallCommand &) const = default;
};
struct StopRecordCommand {
    static constexpr int code = 11;
    int line = 0;
    bool operator==(const StopRecordCommand &) const = default;
};
struct LineStatus {
    static constexpr int code = 12;
    int line = 0;
    QString text;
    bool operator==(const LineStatus &) const = default;
};
struct StatusRequest {
    static constexpr int code = 13;
    int line = 0;
    bool operator==(const StatusRequest &) const = default;
};
struct StatusReply {
    static constexpr int code = 14;
    int line = 0;
    QString text;
    bool operator==(const StatusReply &) const = default;
};
struct NewCallNotice {
    static constexpr int code = 15;
    int line = 0;
    // "In" or "Out" as sent; only "In" pops the line's window up.
    QString direction;
    bool incoming() const { return direction == QLatin1String("In"); }
    bool operator==(const NewCallNotice &) const = default;
};

// The main terminal's sign of life, every few seconds: for each of its lines in turn, a digest
// of the last entry of the line's status list ("-" when the list is empty), separated by
// blanks. A workstation whose own last entry differs asks for that line's status again, so
// it catches up after the network was cut. Terminals that do not know the code ignore it.
struct Heartbeat {
    static constexpr int code = 16;
    QString digests;
    bool operator==(const Heartbeat &) const = default;
};
// A workstation's sign of life, with its name, so the main terminal can list who hears it.
struct WorkstationPresence {
    static constexpr int code = 17;
    QString name;
    bool operator==(const WorkstationPresence &) const = default;
};

using TerminalMessage =
    std::variant<LineCountRequest, LineCountReply, ArmAnswerCommand, HangUpCommand, DialCommand,
                 StopWaveCommand, HoldMusicCommand, TransferOption2Command, TransferOption9Command,
                 RecordCallCommand, StopRecordCommand, LineStatus, StatusRequest, StatusReply,
                 NewCallNotice, Heartbeat, WorkstationPresence>;

namespace TerminalMessages {

constexpr int MinLine = 1;
constexpr int MaxLine = 10;
constexpr int MaxLineCount = 10;

int code(const TerminalMessage &message);
QString encode(const TerminalMessage &message);

// The code before the first "," (the whole text when there is none), when it is a decimal
// number; it says nothing about whether the fields parse.
std::optional<int> codeOf(const QString &text);

// The typed message, or nothing when the code is unknown or a field is malformed.
std::optional<TerminalMessage> parse(const QString &text);

// A line's entry in a heartbeat: eight hexadecimal digits of the SHA-256 of the last status
// text, "-" for an empty status list.
QString statusDigest(const std::optional<QString> &lastStatus);

} // namespace TerminalMessages
