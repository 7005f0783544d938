/*
 * Shows a received fax page by page from images held in memory, and deletes, renames, prints or
 * exports it. openFaxFile() loads the pages, and the paging and zoom methods change the view and
 * emit changed(). Two paths are kept: m_shownFile names the fax on view and is cleared with it,
 * while m_remembered outlives closing and is what delete and rename use.
 */
#include "browsers/ReceivedFaxes.h"

#include "browsers/FileRename.h"

#include "browsers/IncomingMessages.h"
#include "fax/FaxPageRenderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSaveFile>
#include <exception>

ReceivedFaxes::ReceivedFaxes(DeskSettings &settings, const QString &baseDirectory,
                             bool isMainTerminal, UserPrompts &prompts, FaxPageReader &reader,
                             QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_prompts(prompts)
    , m_reader(reader)
    , m_isMainTerminal(isMainTerminal) {
    m_faxPath = m_settings.readText("FaxPath", baseDirectory + "/Faxes");
    // The file chooser starts here. leavePathBox() changes m_faxPath but not this directory.
    m_chooserDirectory = m_faxPath;
}

void ReceivedFaxes::enterPathBox() {
    if (!m_isMainTerminal)
        m_prompts.information("Path can only be set on the Main Terminal with the device!");
}

void ReceivedFaxes::leavePathBox(const QString &text) {
    // Taken over before it is stored, so the typed path stays even when the write fails.
    m_faxPath = text;
    // Leaving the box happens inside a focus event, where an error must not escape.
    try {
        m_settings.writeText("FaxPath", text);
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromUtf8(e.what()));
        return;
    }
    m_prompts.information("Changes will take place when you re-start the program");
}

void ReceivedFaxes::openFax() {
    const QString path = m_prompts.openFileName("Open Fax File", m_chooserDirectory,
                                                "Fax file (*.fax);;All files (*.*)");
    if (!path.isEmpty())
        openFaxFile(path);
}

void ReceivedFaxes::openFaxFile(const QString &path) {
    // Set before reading, so a damaged file that cannot be shown can still be deleted or renamed.
    m_remembered = path;
    m_zoom = 100;
    m_selected = false;
    try {
        m_pages = m_reader.readPages(path);
    } catch (const std::exception &) {
        // A failed read and a fax without pages take the same way out below.
        m_pages.clear();
    }
    if (m_pages.isEmpty()) {
        // The view is emptied before the error box opens, so the previous fax is not left on show
        // behind it.
        showNothing();
        m_prompts.error("Error opening fax file " + path);
        return;
    }
    m_shownFile = path;
    m_page = 0;
    m_status.clear();
    emit changed();
}

QString ReceivedFaxes::statusText() const {
    // Without a fax this is the text renameFile() left, or empty.
    if (!hasFax())
        return m_status;
    QString text =
        QString::asprintf("  Viewing page %d of %d", int(m_page) + 1, int(m_pages.size())) +
        " in " + m_shownFile;
    if (m_zoom != 100)
        text += QStringLiteral(", zoom %1%").arg(m_zoom);
    return text;
}

// Clears the status as well, so text meant to outlast a close has to be set after this call.
void ReceivedFaxes::showNothing() {
    m_pages.clear();
    m_page = 0;
    m_selected = false;
    m_status.clear();
    m_shownFile.clear();
    emit changed();
}

void ReceivedFaxes::closeFax() {
    showNothing();
}

void ReceivedFaxes::nextPage() {
    // With no pages this compares 1 with 0, so nothing happens.
    if (m_page + 1 < m_pages.size()) {
        ++m_page;
        emit changed();
    }
}

void ReceivedFaxes::previousPage() {
    if (m_page > 0) {
        --m_page;
        emit changed();
    }
}

bool ReceivedFaxes::zoomIn() {
    // Tested before the change, so the zoom does not pass its limit; false means nothing changed.
    if (m_zoom + ZoomStep > MaxZoom)
        return false;
    m_zoom += ZoomStep;
    emit changed();
    return true;
}

bool ReceivedFaxes::zoomOut() {
    if (m_zoom - ZoomStep < MinZoom)
        return false;
    m_zoom -= ZoomStep;
    emit changed();
    return true;
}

QImage ReceivedFaxes::currentPage() const {
    return hasFax() ? m_pages.at(m_page) : QImage();
}

// Scales the current page for the screen. Fax dots are often not square, so the height is
// stretched by the ratio of the two resolutions. 1728 x 1100 dots at 8031 and 3858 dots per metre
// have a ratio of 2.08, which gives 1728 x 2290 at zoom 100 and 864 x 1145 at zoom 50.
QImage ReceivedFaxes::displayedPage() const {
    const QImage page = currentPage();
    if (page.isNull())
        return {};
    double stretch = 1.0;
    if (page.dotsPerMeterX() > 0 && page.dotsPerMeterY() > 0)
        stretch = double(page.dotsPerMeterX()) / page.dotsPerMeterY();
    // At least one pixel each way, because scaling to a zero size gives a null image.
    const int width = qMax(1, page.width() * m_zoom / 100);
    const int height = qMax(1, int(page.height() * stretch * m_zoom / 100 + 0.5));
    if (width == page.width() && height == page.height())
        return page;
    // Smooth scaling keeps thin strokes readable when the page is made smaller.
    return page.convertToFormat(QImage::Format_Grayscale8)
        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ReceivedFaxes::deleteFile() {
    if (m_remembered.isEmpty())
        return;
    // Closed before the question, so the view stays empty even when the answer is no.
    closeFax();
    if (m_prompts.askYesNo("Are You Sure you want to Delete " + m_remembered + " ?") ==
            UserPrompts::Answer::Yes &&
        QFile::remove(m_remembered)) // a file that will not go stays, without a message
        emit fileDeleted(m_remembered);
}

void ReceivedFaxes::renameFile(const AskNewName &askNewName) {
    if (m_remembered.isEmpty())
        return;
    closeFax();
    const auto newName = askNewName(m_remembered, QDir::toNativeSeparators(m_remembered));
    if (!newName)
        return;
    QString problem;
    const QString from = m_remembered;
    // On failure rename() returns the old path, so m_remembered stays valid either way.
    m_remembered = FileRename::rename(m_remembered, *newName, &problem);
    if (m_remembered != from)
        emit fileRenamed(from, m_remembered);
    // A failed rename shows no box; the status line says why.
    m_status = problem;
    emit changed();
}

QString ReceivedFaxes::fillPrintLine(const QString &pattern, const QString &file, int page,
                                     int count) {
    return FaxPageRenderer::fillPrintLine(pattern, file, page, count);
}

bool ReceivedFaxes::print(QPagedPaintDevice &device) const {
    if (!hasFax())
        return false;
    // Prints the pages in memory; the fax file is not read again.
    return FaxPageRenderer::render(device, m_pages, m_shownFile, false);
}

void ReceivedFaxes::saveAsPdf() {
    if (!hasFax())
        return;
    const QString path =
        m_prompts.saveFileName("Save Fax as PDF", pdfFileName(), "PDF file (*.pdf)");
    if (path.isEmpty())
        return;
    if (!savePdf(path))
        m_prompts.error("Error saving fax as PDF " + path);
}

QString ReceivedFaxes::pdfFileName() const {
    if (!hasFax())
        return {};
    const QFileInfo info(m_shownFile);
    // Suggests the fax's own directory and drops just the last suffix: "a.b.fax" becomes
    // "a.b.pdf".
    return info.dir().filePath(info.completeBaseName() + ".pdf");
}

bool ReceivedFaxes::savePdf(const QString &path) const {
    if (!hasFax())
        return false;
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an existing PDF as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!FaxPageRenderer::writePdf(file, m_pages, QFileInfo(m_shownFile).fileName())) {
        file.cancelWriting();
        return false;
    }
    // Errors in the final write or replacement show up here, so this result decides success.
    return file.commit();
}
