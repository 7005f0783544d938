#pragma once

#include <QImage>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class ReportLayout;

// Draws laid-out pages. The same pages go to the screen, a printer and a PDF file.
namespace ReportRenderer {

// Draws page `index`; the painter's coordinates must be dots from the paper's corner.
void drawPage(QPainter &painter, const ReportLayout &layout, int index);

// The page as an image at `dpi`, on white paper.
QImage pageImage(const ReportLayout &layout, int index, double dpi);

// Called after each page with the pages done and the total; returning false stops the run.
using Progress = std::function<bool(int done, int total)>;

// Lays out the rest of the report, then renders pages `from` to `to` (0-based, inclusive;
// `to` < 0 means the last page) to `device`, whose page size is set to the report's paper.
// False with `error` set if the device cannot be painted on or the run was stopped.
bool renderPages(ReportLayout &layout, QPagedPaintDevice &device, int from = 0, int to = -1,
                 const Progress &progress = {}, QString *error = nullptr);

// Writes the whole report as a PDF file.
bool writePdf(ReportLayout &layout, const QString &path, QString *error = nullptr);

} // namespace ReportRenderer
