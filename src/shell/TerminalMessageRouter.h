#pragma once

#include "shell/TerminalMessage.h"

class TerminalMessageHandler;
class TerminalMessageSender;

// Dispatches each received terminal message by this terminal's role. The main terminal handles
// codes 1, 3 to 13, 15 and 17 (a workstation's presence); a workstation 2, 12, 14, 15 and 16
// (the main terminal's heartbeat). The main terminal performs line
// commands when they arrive here, which is also how its own commands reach it: every command
// is broadcast to all terminals, the sender included.
class TerminalMessageRouter final {
    Q_DISABLE_COPY_MOVE(TerminalMessageRouter)
public:
    enum class Outcome {
        Handled,
        Ignored, // another role's code, an unknown code, or a status reply no window waits for
        Dropped, // malformed, no such line window, nothing to reply, or a handler error
    };

    TerminalMessageRouter(bool isMainTerminal, TerminalMessageHandler &handler,
                          TerminalMessageSender &sender);

    bool IsMainTerminal() const { return m_isMainTerminal; }

    Outcome dispatch(const QString &text);

private:
    bool handles(int code) const;
    Outcome perform(const TerminalMessage &message);

    bool m_isMainTerminal;
    TerminalMessageHandler &m_handler;
    TerminalMessageSender &m_sender;
};
