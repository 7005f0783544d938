/*
 * Sets up a printer and sends it a range of report pages. Both functions complete the layout
 * first, because the page count bounds the dialog and the default range. The chosen range travels
 * from setupPrinter() to print() inside the QPrinter.
 */
#include "reports/ui/ReportPrinting.h"

#include "common/UserPrompts.h"
#include "reports/ReportLayout.h"
#include "reports/ReportRenderer.h"

#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace ReportPrinting {

bool setupPrinter(ReportLayout &layout, QPrinter &printer, QWidget *parent) {
    layout.layoutAll();
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, std::max(1, layout.pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

bool print(ReportLayout &layout, QPrinter &printer, UserPrompts &prompts, QWidget *parent) {
    layout.layoutAll();
    int from = 0;
    int to = layout.pageCount() - 1;
    // The printer counts pages from 1 and the renderer from 0: pages 2 to 4 become 1 to 3, three
    // progress steps. A from-page of 0 means none was set, so all pages go.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = std::max(from, printer.toPage() - 1);
    }
    printer.setFullPage(true);
    printer.setDocName(layout.definition().title);

    QProgressDialog progress(parent);
    progress.setWindowTitle(QStringLiteral("Printing progress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setRange(0, to - from + 1);
    progress.setValue(0);
    QString error;
    const bool ok = ReportRenderer::renderPages(
        layout, printer, from, to,
        [&](int done, int total) {
            progress.setLabelText(
                QCoreApplication::translate("ReportPrinting", "Printed page %1 of %2")
                    .arg(done)
                    .arg(total));
            progress.setValue(done);
            // Returning false asks the renderer to stop.
            return !progress.wasCanceled();
        },
        &error);
    // A cancelled run also returns false but shows no error.
    if (!ok && !progress.wasCanceled())
        prompts.error(
            QCoreApplication::translate("ReportPrinting", "The report could not be printed: %1")
                .arg(error));
    return ok;
}

} // namespace ReportPrinting
