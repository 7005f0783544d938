/*
 * Runs a report to the preview window or the printer, with the printer dialog first on request.
 * Both calls block until the window closes or the print run ends.
 */
#include "reports/ui/ReportOutput.h"

#include "reports/ReportLayout.h"
#include "reports/ui/ReportPreview.h"
#include "reports/ui/ReportPrinting.h"
#include "reports/ui/SaveFileChooser.h"

#include <QPrinter>

void WindowReportOutput::preview(ReportLayout &layout, QWidget *parent) {
    // Declared before the window, which keeps a reference to it.
    DialogSaveFileChooser files(parent);
    ReportPreview window(layout, m_clock, m_prompts, files, parent);
    window.setWindowTitle(layout.definition().title);
    window.exec();
}

void WindowReportOutput::print(ReportLayout &layout, bool setupFirst, QWidget *parent) {
    QPrinter printer(QPrinter::HighResolution);
    if (setupFirst && !ReportPrinting::setupPrinter(layout, printer, parent))
        return;
    ReportPrinting::print(layout, printer, m_prompts, parent);
}
