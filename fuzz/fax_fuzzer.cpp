// A fax file as the viewer opens it. Whatever opens must give pages that can be shown with
// square pixels; whatever does not must be refused with a FaxError, never a crash.
#include "FuzzSupport.h"

#include "fax/FaxDocument.h"
#include "fax/FaxError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = FuzzSupport::inputFile("input.fax", data, size);
    try {
        const FaxDocument document(path);
        FuzzSupport::require(document.pageCount() > 0, "an opened fax has a page");
        for (const FaxPage &page : document.pages())
            FuzzSupport::require(!page.squarePixelImage().isNull(), "every page can be shown");
    } catch (const FaxError &) {
    }
    return 0;
}
