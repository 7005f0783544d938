#pragma once

#include "line/LineOutput.h"

#include <QList>
#include <QPointer>
#include <QString>

class LineController;

// The in-process route of terminal messages: what a line sends comes back to the line windows
// of this terminal, as it will from the terminal network, after the running handler returns.
// Until the network carries them (and in tests) it stands in for the main window's sending.
class LoopbackLineOutput final : public LineOutput {
public:
    struct Sent {
        int lineNumber;
        QString kind; // "LineStatus" or "NewCallNotice"
        QString text; // the status text, or the direction
    };

    // Line k is entry k - 1; a line not added receives nothing.
    void addLine(LineController *line);

    void lineStatus(int lineNumber, const QString &text) override;
    void newCallNotice(int lineNumber, const QString &direction) override;

    // Everything sent, in order.
    const QList<Sent> &sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }

private:
    LineController *lineOf(int lineNumber) const;

    QList<QPointer<LineController>> m_lines;
    QList<Sent> m_sent;
};
