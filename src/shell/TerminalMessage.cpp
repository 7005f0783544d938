#include "shell/TerminalMessage.h"

#include <QCryptographicHash>

namespace TerminalMessages {

namespace {

// Decimal digits only: no sign, no blanks, no hexadecimal prefix.
std::optional<int> decimal(QStringView digits, int min, int max) {
    // Nine digits stay below the int limit, so toInt cannot overflow. Ten are refused even when
    // they are leading zeros, while "007" reads as 7.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int value = digits.toInt();
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<int> lineNumber(QStringView digits) {
    return decimal(digits, MinLine, MaxLine);
}

template <class M> std::optional<TerminalMessage> lineOnly(QStringView fields) {
    const auto line = lineNumber(fields);
    if (!line)
        return std::nullopt;
    M message;
    message.line = *line;
    return message;
}

// fields is everything after the first ","; the line stands before the first "." and the
// text is everything after it.
template <class M, QString M::*Text>
std::optional<TerminalMessage> lineAndText(QStringView fields) {
    const qsizetype dot = fields.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    const auto line = lineNumber(fields.first(dot));
    if (!line)
        return std::nullopt;
    M message;
    message.line = *line;
    // toString copies, so the message does not depend on the caller's string that fields points
    // into.
    message.*Text = fields.sliced(dot + 1).toString();
    return message;
}

// Joins several lambdas into one visitor; overload resolution prefers the lambda for the exact
// type to the generic auto one.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// clang 14 does not deduce aggregate template arguments (P1816) yet.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

int code(const TerminalMessage &message) {
    return std::visit([](const auto &m) { return std::decay_t<decltype(m)>::code; }, message);
}

QString encode(const TerminalMessage &message) {
    const QString head = QString::number(code(message));
    return std::visit(
        Overloaded{
            [&](const LineCountRequest &) { return head; },
            [&](const LineCountReply &m) { return head + u',' + QString::number(m.count); },
            [&](const DialCommand &m) {
                return head + u',' + QString::number(m.line) + u'.' + m.number;
            },
            [&](const LineStatus &m) {
                return head + u',' + QString::number(m.line) + u'.' + m.text;
            },
            [&](const StatusReply &m) {
                return head + u',' + QString::number(m.line) + u'.' + m.text;
            },
            [&](const NewCallNotice &m) {
                return head + u',' + QString::number(m.line) + u'.' + m.direction;
            },
            [&](const Heartbeat &m) { return head + u',' + m.digests; },
            [&](const WorkstationPresence &m) { return head + u',' + m.name; },
            [&](const auto &m) { return head + u',' + QString::number(m.line); },
        },
        message);
}

// "99,x" gives 99 although no message has that code, which lets a caller tell an unknown code from
// an unreadable one. ",3" gives nothing, because the part before the comma is empty.
std::optional<int> codeOf(const QString &text) {
    const qsizetype comma = text.indexOf(u',');
    return decimal(comma < 0 ? QStringView(text) : QStringView(text).first(comma), 0, 999999999);
}

std::optional<TerminalMessage> parse(const QString &text) {
    const auto messageCode = codeOf(text);
    if (!messageCode)
        return std::nullopt;
    const qsizetype comma = text.indexOf(u',');
    if (*messageCode == LineCountRequest::code) {
        // The digit alone: a request never carries fields.
        if (comma >= 0)
            return std::nullopt;
        return LineCountRequest{};
    }
    if (comma < 0)
        return std::nullopt;
    const QStringView fields = QStringView(text).sliced(comma + 1);
    switch (*messageCode) {
    case LineCountReply::code: {
        const auto count = decimal(fields, 0, MaxLineCount);
        if (!count)
            return std::nullopt;
        return LineCountReply{.count = *count};
    }
    case ArmAnswerCommand::code:
        return lineOnly<ArmAnswerCommand>(fields);
    case HangUpCommand::code:
        return lineOnly<HangUpCommand>(fields);
    case DialCommand::code:
        return lineAndText<DialCommand, &DialCommand::number>(fields);
    case StopWaveCommand::code:
        return lineOnly<StopWaveCommand>(fields);
    case HoldMusicCommand::code:
        return lineOnly<HoldMusicCommand>(fields);
    case TransferOption2Command::code:
        return lineOnly<TransferOption2Command>(fields);
    case TransferOption9Command::code:
        return lineOnly<TransferOption9Command>(fields);
    case RecordCallCommand::code:
        return lineOnly<RecordCallCommand>(fields);
    case StopRecordCommand::code:
        return lineOnly<StopRecordCommand>(fields);
    case LineStatus::code:
        return lineAndText<LineStatus, &LineStatus::text>(fields);
    case StatusRequest::code:
        return lineOnly<StatusRequest>(fields);
    case StatusReply::code:
        return lineAndText<StatusReply, &StatusReply::text>(fields);
    case NewCallNotice::code:
        return lineAndText<NewCallNotice, &NewCallNotice::direction>(fields);
    case Heartbeat::code:
        return Heartbeat{.digests = fields.toString()};
    case WorkstationPresence::code:
        return WorkstationPresence{.name = fields.toString()};
    default:
        return std::nullopt;
    }
}

QString statusDigest(const std::optional<QString> &lastStatus) {
    if (!lastStatus)
        return QStringLiteral("-");
    return QString::fromLatin1(
        QCryptographicHash::hash(lastStatus->toUtf8(), QCryptographicHash::Sha256).left(4).toHex());
}

} // namespace TerminalMessages
