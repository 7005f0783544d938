#include "shell/TerminalMessageRouter.h"

#include "shell/TerminalMessageHandler.h"

#include <exception>

namespace {

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// clang 14 does not deduce aggregate template arguments (P1816) yet.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

int lineOf(const TerminalMessage &message) {
    return std::visit(Overloaded{
                          [](const LineCountRequest &) { return 0; },
                          [](const LineCountReply &) { return 0; },
                          [](const Heartbeat &) { return 0; },
                          [](const WorkstationPresence &) { return 0; },
                          [](const auto &m) { return m.line; },
                      },
                      message);
}

} // namespace

// Handler and sender are kept as references, so both must outlive the router.
TerminalMessageRouter::TerminalMessageRouter(bool isMainTerminal, TerminalMessageHandler &handler,
                                             TerminalMessageSender &sender)
    : m_isMainTerminal(isMainTerminal)
    , m_handler(handler)
    , m_sender(sender) {}

bool TerminalMessageRouter::handles(int code) const {
    if (m_isMainTerminal)
        return code == LineCountRequest::code ||
               (code >= ArmAnswerCommand::code && code <= StatusRequest::code) ||
               code == NewCallNotice::code || code == WorkstationPresence::code;
    return code == LineCountReply::code || code == LineStatus::code || code == StatusReply::code ||
           code == NewCallNotice::code || code == Heartbeat::code;
}

TerminalMessageRouter::Outcome TerminalMessageRouter::dispatch(const QString &text) {
    // Whatever goes wrong with one message goes no further than that message.
    try {
        const auto code = TerminalMessages::codeOf(text);
        if (!code)
            return Outcome::Dropped;
        // Codes of the other role, and unknown ones, are not even parsed.
        if (!handles(*code))
            return Outcome::Ignored;
        const auto message = TerminalMessages::parse(text);
        if (!message)
            return Outcome::Dropped;
        // Codes a workstation handles come only from the main terminal.
        if (!m_isMainTerminal)
            m_handler.mainTerminalHeard();
        const int line = lineOf(*message);
        if (line != 0 && !m_handler.hasLineWindow(line))
            return Outcome::Dropped;
        return perform(*message);
    } catch (const std::exception &) {
        return Outcome::Dropped;
    } catch (...) {
        return Outcome::Dropped;
    }
}

TerminalMessageRouter::Outcome TerminalMessageRouter::perform(const TerminalMessage &message) {
    auto &h = m_handler;
    return std::visit(Overloaded{
                          [&](const LineCountRequest &) {
                              m_sender.sendTerminalMessage(
                                  TerminalMessages::encode(LineCountReply{.count = h.LineCount()}));
                              return Outcome::Handled;
                          },
                          [&](const LineCountReply &m) {
                              h.lineCountReceived(m.count);
                              return Outcome::Handled;
                          },
                          [&](const ArmAnswerCommand &m) {
                              h.RequestAutoAnswer(m.line);
                              return Outcome::Handled;
                          },
                          [&](const HangUpCommand &m) {
                              h.HangUpByOperator(m.line);
                              return Outcome::Handled;
                          },
                          [&](const DialCommand &m) {
                              h.dialNumber(m.line, m.number);
                              return Outcome::Handled;
                          },
                          [&](const StopWaveCommand &m) {
                              h.PickUpCall(m.line);
                              return Outcome::Handled;
                          },
                          [&](const HoldMusicCommand &m) {
                              h.StartHoldMusic(m.line);
                              return Outcome::Handled;
                          },
                          [&](const TransferOption2Command &m) {
                              h.TransferToOption2(m.line);
                              return Outcome::Handled;
                          },
                          [&](const TransferOption9Command &m) {
                              h.TransferToOption9(m.line);
                              return Outcome::Handled;
                          },
                          [&](const RecordCallCommand &m) {
                              h.StartCallRecording(m.line);
                              return Outcome::Handled;
                          },
                          [&](const StopRecordCommand &m) {
                              h.StopCallRecording(m.line);
                              return Outcome::Handled;
                          },
                          [&](const LineStatus &m) {
                              h.ShowStatusText(m.line, m.text);
                              return Outcome::Handled;
                          },
                          [&](const StatusRequest &m) {
                              const auto last = h.lastStatusText(m.line);
                              if (!last)
                                  return Outcome::Dropped;
                              m_sender.sendTerminalMessage(TerminalMessages::encode(
                                  StatusReply{.line = m.line, .text = *last}));
                              return Outcome::Handled;
                          },
                          [&](const StatusReply &m) {
                              // A reply to another workstation's request serves a window still
                              // waiting here.
                              if (!h.AwaitingStatus(m.line))
                                  return Outcome::Ignored;
                              h.acceptStatusReply(m.line, m.text);
                              return Outcome::Handled;
                          },
                          [&](const Heartbeat &m) {
                              h.heartbeatArrived(m.digests);
                              return Outcome::Handled;
                          },
                          [&](const WorkstationPresence &m) {
                              h.workstationHeard(m.name);
                              return Outcome::Handled;
                          },
                          [&](const NewCallNotice &m) {
                              h.clearStatusList(m.line);
                              if (m.incoming() && h.BringWindowToFront())
                                  h.bringLineWindowToFront(m.line);
                              return Outcome::Handled;
                          },
                      },
                      message);
}
