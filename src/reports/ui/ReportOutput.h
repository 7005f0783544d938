#pragma once

class Clock;
class QWidget;
class ReportLayout;
class UserPrompts;

// Where a report run goes: the preview window or the printer. Tests put their own in place of
// the windows.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Shows the preview of the report and returns when the preview window is closed.
    virtual void preview(ReportLayout &layout, QWidget *parent) = 0;
    // Prints the report, after the printer dialog when `setupFirst`; cancelling it prints
    // nothing.
    virtual void print(ReportLayout &layout, bool setupFirst, QWidget *parent) = 0;
};

// The preview window and the printer with its progress window.
class WindowReportOutput final : public ReportOutput {
public:
    WindowReportOutput(Clock &clock, UserPrompts &prompts)
        : m_clock(clock)
        , m_prompts(prompts) {}
    void preview(ReportLayout &layout, QWidget *parent) override;
    void print(ReportLayout &layout, bool setupFirst, QWidget *parent) override;

private:
    Clock &m_clock;
    UserPrompts &m_prompts;
};
