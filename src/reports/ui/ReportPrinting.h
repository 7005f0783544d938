#pragma once

class QPrinter;
class QWidget;
class ReportLayout;
class UserPrompts;

// Printing a laid-out report from a window: the printer dialog, and the print run with its
// progress window.
namespace ReportPrinting {

// The printer dialog ("printer setup"); the report's page count bounds the page range.
// False when cancelled.
bool setupPrinter(ReportLayout &layout, QPrinter &printer, QWidget *parent);

// Prints the pages chosen in `printer` (all, or its page range) and shows the progress window
// "Printing progress", whose cancel button stops the run. An error goes to `prompts`.
// True when every page was sent.
bool print(ReportLayout &layout, QPrinter &printer, UserPrompts &prompts, QWidget *parent);

} // namespace ReportPrinting
