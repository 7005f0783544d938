#pragma once

#include <QString>

// Where a line's terminal messages go: the status texts (LineStatus) and the notice of each new
// call (NewCallNotice). The main window's terminal network implements it; every terminal, the
// sender included, then hands the texts back to that line's ShowStatusText.
class LineOutput {
public:
    virtual ~LineOutput() = default;

    // LineStatus: one status text of line `lineNumber`, for every terminal.
    virtual void lineStatus(int lineNumber, const QString &text) = 0;
    // NewCallNotice: a call starts on the line; direction is "In" or "Out".
    virtual void newCallNotice(int lineNumber, const QString &direction) = 0;
};
