/*
 * Opens the fax as a FaxDocument and copies out its page images in order, letting exceptions reach
 * the caller.
 */
#include "browsers/FaxPageReader.h"

#include "fax/FaxDocument.h"

QList<QImage> FaxDocumentPageReader::readPages(const QString &path) {
    const FaxDocument document(path);
    QList<QImage> pages;
    pages.reserve(document.pageCount());
    for (const FaxPage &page : document.pages())
        pages.append(page.image);
    return pages;
}
