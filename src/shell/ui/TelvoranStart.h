#pragma once

#include "config/ProfilePaths.h"

#include <functional>

class QApplication;
class SingleInstanceGuard;
class TMainForm;
class TerminalNetwork;
class UserPrompts;

// The program's start, in order: the process-wide date formats, the application title, the
// settings store, the single-instance guard, the terminal-message slot, the data module, the
// main window and the long-lived windows; then the message loop until the main window closes.
class TelvoranStart final {
public:
    // What a start may be given instead of the user's own profile and message boxes; the
    // program itself uses the defaults, a test runs several terminals with their own.
    struct Setup {
        ProfilePaths profile = ProfilePaths::defaults();
        QString guardDirectory;         // empty: the user's runtime directory
        UserPrompts *prompts = nullptr; // null: message boxes on the screen
        // A number to dial from the command line (a tel: link): proposed on this desk once it is
        // up, or handed to the desk that runs already on this profile.
        QString numberToDial;
        // Called once the main window has been shown, before the message loop runs.
        std::function<void(TMainForm &, TerminalNetwork &, SingleInstanceGuard &)> shown;
    };

    // The exit code of the program.
    int run(QApplication &app);
    int run(QApplication &app, const Setup &setup);
};
