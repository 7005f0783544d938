/*
 * Turns each request made of a terminal into a short text in `calls`, in order of arrival, so a
 * test can compare a whole sequence of actions at once. The query methods answer from public
 * fields that the test sets beforehand, while messages sent go to their own list, `sent`. A status
 * reply ends the wait for its line; no other request changes what the queries report.
 */
#pragma once

#include "shell/TerminalMessageHandler.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <stdexcept>

// A terminal with three line windows that records what the router asked of it.
class FakeTerminal final : public TerminalMessageHandler, public TerminalMessageSender {
public:
    QStringList calls;
    QStringList sent;
    int lines = 3;
    // Separate from `lines`, so the reported count can differ from the windows that exist.
    // lineCountReceived leaves it unchanged.
    int lineCount = 3;
    bool bringToFront = true;
    QHash<int, QString> lastStatus{{1, "Auto Answer Mode"}};
    QSet<int> awaiting;
    QString throwOn;

    void record(const QString &call) {
        // Throws before the append, so a failed call leaves no entry. The isEmpty test is needed
        // because every string starts with the empty one.
        if (!throwOn.isEmpty() && call.startsWith(throwOn))
            throw std::runtime_error("line busy");
        calls << call;
    }
    static QString n(int v) { return QString::number(v); }

    bool hasLineWindow(int line) const override { return line >= 1 && line <= lines; }
    int LineCount() const override { return lineCount; }
    void lineCountReceived(int count) override { record("lineCount " + n(count)); }
    void RequestAutoAnswer(int line) override { record("arm " + n(line)); }
    void HangUpByOperator(int line) override { record("hangUp " + n(line)); }
    void dialNumber(int line, const QString &number) override {
        record("dial " + n(line) + " [" + number + "]");
    }
    void PickUpCall(int line) override { record("pickUp " + n(line)); }
    void StartHoldMusic(int line) override { record("music " + n(line)); }
    void TransferToOption2(int line) override { record("transfer2 " + n(line)); }
    void TransferToOption9(int line) override { record("transfer9 " + n(line)); }
    void StartCallRecording(int line) override { record("record " + n(line)); }
    void StopCallRecording(int line) override { record("stopRecord " + n(line)); }
    void ShowStatusText(int line, const QString &text) override {
        record("show " + n(line) + " [" + text + "]");
    }
    std::optional<QString> lastStatusText(int line) const override {
        // Keeps a line without any status apart from one whose last status is an empty text.
        if (!lastStatus.contains(line))
            return std::nullopt;
        return lastStatus.value(line);
    }
    bool AwaitingStatus(int line) const override { return awaiting.contains(line); }
    void acceptStatusReply(int line, const QString &text) override {
        // If this throws, the line stays in `awaiting`.
        record("statusReply " + n(line) + " [" + text + "]");
        awaiting.remove(line);
    }
    void clearStatusList(int line) override { record("clear " + n(line)); }
    bool BringWindowToFront() const override { return bringToFront; }
    void bringLineWindowToFront(int line) override { record("front " + n(line)); }

    bool sendTerminalMessage(const QString &text) override {
        sent << text;
        return true;
    }
};
