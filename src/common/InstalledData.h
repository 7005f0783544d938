#pragma once

#include <QString>

// The data the programs are delivered with (the prompts "MsgOut", the help, the lookup lists'
// defaults), found from the program's own place and never from a path built in, so a copy
// installed under any prefix or DESTDIR and the build tree both find theirs.
class InstalledData final {
public:
    // "<programDirectory>/../share/telvoran" when installed (bin/ beside share/), else
    // "<programDirectory>/share/telvoran" (the build tree's link to the source's data).
    // Empty when neither holds the prompts.
    static QString directory(const QString &programDirectory);
    // The same for the running program.
    static QString directory();
};
