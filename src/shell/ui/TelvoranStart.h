#pragma once

class QApplication;

// The program's start, in order: the process-wide date formats, the application title, the
// settings store, the single-instance guard, the terminal-message slot, the data module, the
// main window and the long-lived windows; then the message loop until the main window closes.
class TelvoranStart final {
public:
    // The exit code of the program.
    int run(QApplication &app);
};
