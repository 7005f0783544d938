// Received faxes as PDF: every page on its own sheet, A4 or Letter as the page came, drawn at
// its true shape at both resolutions; read back with poppler's pdfinfo and pdfimages.

#include "fax/FaxDocument.h"
#include "fax/FaxDocumentWriter.h"
#include "fax/FaxPageRenderer.h"
#include "fax/FaxTestPage.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TstFaxPdf final : public QObject {
    Q_OBJECT
private slots:
    void pagesKeepTheirShape_data();
    void pagesKeepTheirShape();
};

namespace {

struct PdfPage {
    double width = 0; // points
    double height = 0;
};
struct PdfImage {
    int width = 0;
    int height = 0;
    double xPpi = 0;
    double yPpi = 0;
};

QString run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<PdfPage> pdfPages(const QString &pdf) {
    const QString info = run("pdfinfo", {"-f", "1", "-l", "99", pdf});
    static const QRegularExpression size(
        QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    QList<PdfPage> pages;
    auto it = size.globalMatch(info);
    while (it.hasNext()) {
        const auto m = it.next();
        pages.append({m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    static const QRegularExpression count(QStringLiteral("Pages:\\s+(\\d+)"));
    if (count.match(info).captured(1).toInt() != pages.size())
        return {};
    return pages;
}

// "page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio".
QList<PdfImage> pdfImages(const QString &pdf) {
    QList<PdfImage> images;
    const QStringList lines = run("pdfimages", {"-list", pdf}).split('\n');
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() < 14 || f[2] != "image")
            continue;
        images.append({f[3].toInt(), f[4].toInt(), f[12].toDouble(), f[13].toDouble()});
    }
    return images;
}

// A page with a frame and a diagonal, `rows` tall.
QImage linedPage(int rows) {
    QImage page(1728, rows, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    for (int x = 0; x < page.width(); ++x) {
        page.setPixel(x, 0, 1);
        page.setPixel(x, rows - 1, 1);
        page.setPixel(x, int(qint64(x) * (rows - 1) / (page.width() - 1)), 1);
    }
    return page;
}

} // namespace

using Pages = QList<std::pair<int, FaxResolution>>; // rows (0: a full A4 test page), resolution

void TstFaxPdf::pagesKeepTheirShape_data() {
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<QStringList>("paper");
    const auto S = FaxResolution::Standard;
    const auto F = FaxResolution::Fine;
    QTest::newRow("two A4 pages at 98 dpi") << Pages{{0, S}, {0, S}} << QStringList{"A4", "A4"};
    QTest::newRow("two A4 pages at 196 dpi") << Pages{{0, F}, {0, F}} << QStringList{"A4", "A4"};
    QTest::newRow("Letter pages, one of each resolution")
        << Pages{{1078, S}, {2156, F}} << QStringList{"Letter", "Letter"};
    QTest::newRow("A4 then Letter") << Pages{{0, F}, {1078, S}} << QStringList{"A4", "Letter"};
}

void TstFaxPdf::pagesKeepTheirShape() {
    QFETCH(Pages, pages);
    QFETCH(QStringList, paper);
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty() ||
        QStandardPaths::findExecutable("pdfimages").isEmpty())
        QSKIP("pdfinfo and pdfimages (Debian poppler-utils) are not installed");
    QTemporaryDir dir;
    const QString faxFile = dir.filePath("12210001.fax");
    {
        FaxDocumentWriter writer(faxFile);
        for (const auto &[rows, resolution] : pages)
            writer.addPage(rows ? linedPage(rows)
                                : FaxTestPage::render(QDate(2026, 12, 21), resolution),
                           resolution);
        writer.finish();
    }
    // As the viewer and the mail read it: from the file.
    QList<QImage> images;
    const FaxDocument document(faxFile);
    for (const FaxPage &page : document.pages())
        images.append(page.image);

    const QString pdf = dir.filePath("12210001.pdf");
    {
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(FaxPageRenderer::writePdf(out, images, "12210001.fax"));
    }
    // Kept where a person can look at it (TELVORAN_SHOTS, when set).
    if (const QByteArray shots = qgetenv("TELVORAN_SHOTS"); !shots.isEmpty())
        QFile::copy(pdf, QString::fromLocal8Bit(shots) + "/" +
                             QString(QTest::currentDataTag()).replace(' ', '-') + ".pdf");
    const QList<PdfPage> sheets = pdfPages(pdf);
    QCOMPARE(sheets.size(), pages.size());
    const QList<PdfImage> drawn = pdfImages(pdf);
    QCOMPARE(drawn.size(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        const PdfPage expected = paper[i] == "A4" ? PdfPage{595.3, 841.9} : PdfPage{612, 792};
        QVERIFY2(
            qAbs(sheets[i].width - expected.width) < 1 &&
                qAbs(sheets[i].height - expected.height) < 1,
            qPrintable(
                QString("page %1: %2 x %3").arg(i + 1).arg(sheets[i].width).arg(sheets[i].height)));
        // Every row and column of the fax is in the PDF, and it is drawn at its true shape: a
        // row of a standard page is twice as tall as one of a fine page.
        const double yDpi = FaxFormat::verticalDpi(pages[i].second);
        QCOMPARE(drawn[i].width, 1728);
        QCOMPARE(drawn[i].height, images[i].height());
        const double shape = drawn[i].xPpi / drawn[i].yPpi;
        QVERIFY2(
            qAbs(shape / (204.0 / yDpi) - 1.0) < 0.01,
            qPrintable(
                QString("page %1: %2 x %3 ppi").arg(i + 1).arg(drawn[i].xPpi).arg(drawn[i].yPpi)));
        // Close to the fax's own size: shrunk only to leave room for the header and footer.
        QVERIFY2(drawn[i].xPpi >= 204 && drawn[i].xPpi < 204 * 1.15,
                 qPrintable(QString::number(drawn[i].xPpi)));
    }
}

QTEST_MAIN(TstFaxPdf)
#include "tst_faxpdf.moc"
