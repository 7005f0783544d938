/*
 * Each send is first recorded in m_sent and then queued to the line of that number, so the line
 * handles it from the event loop, not inside the sender's call.
 */
#include "line/LoopbackLineOutput.h"

#include "line/LineController.h"

#include <QMetaObject>

void LoopbackLineOutput::addLine(LineController *line) {
    const int index = line->lineNumber() - 1;
    while (m_lines.size() <= index)
        m_lines.append(nullptr);
    m_lines[index] = line;
}

LineController *LoopbackLineOutput::lineOf(int lineNumber) const {
    const int index = lineNumber - 1;
    return index >= 0 && index < m_lines.size() ? m_lines[index].data() : nullptr;
}

void LoopbackLineOutput::lineStatus(int lineNumber, const QString &text) {
    m_sent.append({lineNumber, QStringLiteral("LineStatus"), text});
    // The line is also the context object, so Qt drops the queued call if the line is destroyed
    // before it runs.
    if (LineController *line = lineOf(lineNumber))
        QMetaObject::invokeMethod(
            line, [line, text] { line->statusArrived(LineEvent::decode(text)); },
            Qt::QueuedConnection);
}

void LoopbackLineOutput::newCallNotice(int lineNumber, const QString &direction) {
    m_sent.append({lineNumber, QStringLiteral("NewCallNotice"), direction});
    if (LineController *line = lineOf(lineNumber))
        QMetaObject::invokeMethod(
            line, [line] { line->clearStatusList(); }, Qt::QueuedConnection);
}
