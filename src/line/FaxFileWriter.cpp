/*
 * Builds one fax document out of the page files of a call. writeFax() feeds each file in list
 * order to addPagesOf(), which tries it as a fax document and then as a picture, and addPicture()
 * converts what does not yet have the fax form. The path comes from the writer's finish(), reached
 * only when every page was added.
 */
#include "line/FaxFileWriter.h"

#include "fax/FaxDocument.h"
#include "fax/FaxDocumentWriter.h"
#include "fax/FaxError.h"
#include "fax/FaxImages.h"
#include "fax/FaxTestPage.h"

#include <QImage>
#include <QImageReader>

namespace {

void addPicture(FaxDocumentWriter &writer, const QImage &picture, FaxResolution resolution) {
    // One-bit pictures of exactly the page width go in unconverted.
    if (picture.width() == FaxFormat::PageWidth &&
        (picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB))
        writer.addPage(picture, resolution);
    else
        writer.addPage(FaxImages::toFaxPage(picture, resolution), resolution);
}

void addPagesOf(FaxDocumentWriter &writer, const QString &file) {
    try {
        const FaxDocument document(file);
        for (const FaxPage &page : document.pages())
            addPicture(writer, page.image, page.resolution());
        return;
    } catch (const FaxError &) {
        // Not a fax document: read it as a picture below.
    }
    QImageReader reader(file);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw FaxError(file, QObject::tr("The page cannot be read: %1").arg(reader.errorString()));
    // read() is called once, so a picture file gives a single page; it is added as Fine, while
    // pages of a fax document keep their own resolution.
    addPicture(writer, picture, FaxResolution::Fine);
}

} // namespace

QString FaxFileWriter::writeFax(const QString &directory, const QDate &receivingDate,
                                const QStringList &pageImages) {
    FaxDocumentWriter writer(directory, receivingDate);
    if (pageImages.isEmpty()) {
        writer.addPage(FaxTestPage::render(receivingDate, FaxResolution::Fine),
                       FaxResolution::Fine);
    } else {
        for (const QString &file : pageImages)
            addPagesOf(writer, file);
    }
    return writer.finish();
}
