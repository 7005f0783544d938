#pragma once

#include "config/ProfilePaths.h"

#include <functional>

class QCoreApplication;
class Switchboard;

// The main terminal without windows, for a machine with no screen: the same start as the
// program's (settings store, single-instance guard, terminal network, data module) and then
// the switchboard's lines, until SIGTERM or SIGINT. Its messages go to the log. It ends
// cleanly: a call up is dropped, RecMsgNo stored, the call log's closing line written, the
// devices released.
class AttendantStart final {
public:
    struct Setup {
        ProfilePaths profile = ProfilePaths::defaults();
        QString guardDirectory; // empty: the user's runtime directory
        // Called once the lines are open, before the message loop runs.
        std::function<void(Switchboard &)> started;
    };

    // The exit code: 0 after a clean ending, 1 when it cannot start.
    int run(QCoreApplication &app);
    int run(QCoreApplication &app, const Setup &setup);
};
