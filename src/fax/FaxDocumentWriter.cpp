/*
 * Writes a multi-page fax into a temporary TIFF file and gives it its final name only once it is
 * complete. Both constructors go through open(), which creates the temporary file; each page then
 * becomes one TIFF directory, and finish() numbers the pages, syncs the file and renames it.
 * Whether m_receivingDate is valid decides between a dated name chosen at the end and a fixed path
 * that may be replaced. A null m_tiff means that no more pages can be added, and a non-empty
 * m_temporaryPath means that there is still a file to delete. Failures after opening go through
 * abandon(), which may run more than once.
 */
#include "fax/FaxDocumentWriter.h"

#include "fax/FaxError.h"
#include "fax/FaxFileNames.h"
#include "fax/FaxPageBuilder.h"
#include "fax/TiffFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mode a file made now would get: the fax is read from other terminals' accounts, so
// the temporary file's owner-only mode must not stay.
mode_t newFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) {
                    return 0666 & ~mode_t(mask);
                }
            }
        }
    }
    // The owner may write and all accounts may read: what a umask of 022 gives, 0666 & ~022 =
    // 0644.
    return 0644;
}

// QTemporaryFile replaces the six X's with its own characters. removeStaleTemporaryFiles() looks
// for the same shape with six question marks, so the two patterns must change together.
const QString TemporaryPattern = QStringLiteral(".fax-XXXXXX.part");

// Reads errno, so call it straight after the failed call, before anything else can overwrite the
// value.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// Leaves m_receivingDate invalid, which later tells finish() to rename to m_finalPath. The
// temporary file goes into the target's own directory, so that rename stays within one file
// system.
FaxDocumentWriter::FaxDocumentWriter(const QString &path, Options options)
    : m_options(options)
    , m_finalPath(QFileInfo(path).absoluteFilePath()) {
    open(QFileInfo(m_finalPath).absolutePath());
}

// Leaves m_finalPath empty, because the number in the name is settled only in finish(); until then
// errors name the directory.
FaxDocumentWriter::FaxDocumentWriter(const QString &directory, const QDate &receivingDate,
                                     Options options)
    : m_options(options)
    , m_directory(QDir(directory).absolutePath())
    , m_receivingDate(receivingDate) {
    if (!receivingDate.isValid()) {
        throw std::invalid_argument("fax receiving date is invalid");
    }
    if (!QDir().mkpath(m_directory)) {
        throw FaxError(m_directory, QStringLiteral("cannot create the fax directory"));
    }
    open(m_directory);
}

// After a successful finish() the temporary path is empty, so this does not touch the stored fax.
FaxDocumentWriter::~FaxDocumentWriter() {
    abandon();
}

void FaxDocumentWriter::open(const QString &directory) {
    // Hidden and without the ".fax" ending, so that no viewer lists it while it grows.
    QTemporaryFile file(QDir(directory).filePath(TemporaryPattern));
    // The QTemporaryFile only reserves a unique name. With auto-removal on, it would delete the
    // file on leaving this function, while m_tiff is still writing to it.
    file.setAutoRemove(false);
    if (!file.open()) {
        throw FaxError(directory,
                       QStringLiteral("cannot create a fax file: %1").arg(file.errorString()));
    }
    m_temporaryPath = file.fileName();
    file.close();
    // This runs inside a constructor, so if TiffFile throws, the destructor does not run and the
    // temporary file has to be removed here.
    try {
        m_tiff = std::make_unique<TiffFile>(m_temporaryPath, "w");
    } catch (...) {
        QFile::remove(m_temporaryPath);
        m_temporaryPath.clear();
        throw;
    }
}

// The age limit is what spares the files of writers still at work: the caller must pick a time
// before their last change. The names start with a dot, hence QDir::Hidden. A file that cannot be
// removed is skipped and not counted.
int FaxDocumentWriter::removeStaleTemporaryFiles(const QString &directory,
                                                 const QDateTime &olderThan) {
    int removed = 0;
    const QFileInfoList entries = QDir(directory).entryInfoList(
        {QStringLiteral(".fax-??????.part")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.lastModified() < olderThan && QFile::remove(entry.absoluteFilePath())) {
            ++removed;
        }
    }
    return removed;
}

void FaxDocumentWriter::checkOpen() const {
    if (!m_tiff) {
        throw std::logic_error("fax document writer is no longer open");
    }
}

void FaxDocumentWriter::addPage(const QImage &image, FaxResolution resolution) {
    FaxPageBuilder page(resolution);
    page.appendImage(image);
    addPage(page);
}

void FaxDocumentWriter::addPage(const FaxPageBuilder &page) {
    checkOpen();
    // Refused without abandoning the writer, so the pages written so far stay and others can
    // follow. The limit below goes through fail(), which ends the document.
    if (page.isEmpty()) {
        throw std::invalid_argument("fax page without rows");
    }
    // m_pageCount is also the index of the page about to be added. The last one accepted has index
    // 65534, making a total of 65535, which still fits the tag.
    if (m_pageCount >= 0xFFFF) { // the page number tag holds 16 bits
        fail(QStringLiteral("too many pages for one fax"));
    }
    writePage(page.rows(), page.rowCount(), page.resolution());
}

// Expects `rows` to hold rowCount packed rows of FaxFormat::RowBytes each, with no padding between
// them.
void FaxDocumentWriter::writePage(const QByteArray &rows, int rowCount, FaxResolution resolution) {
    TIFF *tiff = m_tiff->get();
    const bool twoD = m_options.compression == FaxCompression::T4TwoD;
    // The Group 3 options tag belongs to the codec and must follow the compression tag.
    const bool tagsSet =
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(FaxFormat::PageWidth)) &&
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(rowCount)) &&
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1)) &&
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1)) &&
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX3)) &&
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, uint32_t(twoD ? GROUP3OPT_2DENCODING : 0)) &&
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE)) &&
        TIFFSetField(tiff, TIFFTAG_FILLORDER, uint16_t(FILLORDER_LSB2MSB)) &&
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT)) &&
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rowCount)) &&
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH)) &&
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(FaxFormat::HorizontalDpi)) &&
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(FaxFormat::verticalDpi(resolution))) &&
        // The page total is filled in by finish(), when it is known.
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(m_pageCount), uint16_t(0)) &&
        TIFFSetField(tiff, TIFFTAG_CLEANFAXDATA, uint16_t(CLEANFAXDATA_CLEAN)) &&
        TIFFSetField(tiff, TIFFTAG_SOFTWARE, "Telvoran");
    // The chain of && stops at the first tag libtiff refuses, so the error text belongs to that
    // tag.
    if (!tagsSet) {
        fail(m_tiff->errorText(QStringLiteral("cannot set the page's tags")));
    }

    unsigned char row[FaxFormat::RowBytes];
    const char *in = rows.constData();
    for (int y = 0; y < rowCount; ++y, in += FaxFormat::RowBytes) {
        // libtiff may scribble on the buffer it is given.
        std::memcpy(row, in, FaxFormat::RowBytes);
        if (TIFFWriteScanline(tiff, row, uint32_t(y), 0) < 0) {
            fail(m_tiff->errorText(QStringLiteral("cannot write page %1").arg(m_pageCount + 1)));
        }
    }
    // Closes this page's directory, so that the next TIFFSetField starts a new page. An error
    // recorded along the way counts even when the call itself succeeds.
    if (!TIFFWriteDirectory(tiff) || m_tiff->hasErrors()) {
        fail(m_tiff->errorText(QStringLiteral("cannot write page %1").arg(m_pageCount + 1)));
    }
    // Counted only once the directory is written, so the value is the next page's index as well as
    // the total.
    ++m_pageCount;
}

// The total is known only after the last page, so the finished file is opened again and each
// directory rewritten. With three pages, the tags (0,0), (1,0), (2,0) become (0,3), (1,3), (2,3).
void FaxDocumentWriter::completePageNumbers() {
    TiffFile file(m_temporaryPath, "r+");
    TIFF *tiff = file.get();
    for (int page = 0; page < m_pageCount; ++page) {
        if (!TIFFSetDirectory(tiff, tdir_t(page)) ||
            !TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(m_pageCount)) ||
            !TIFFRewriteDirectory(tiff)) {
            file.addError(QStringLiteral("cannot number page %1").arg(page + 1));
            break;
        }
    }
    if (!file.close()) {
        throw FaxError(m_temporaryPath, file.errorText({}));
    }
}

QString FaxDocumentWriter::finish() {
    checkOpen();
    // Checked before the close, since a document without pages has nothing to number or publish.
    if (m_pageCount == 0) {
        fail(QStringLiteral("a fax without pages is not stored"));
    }
    try {
        // Closing may still write buffered data, so its result is checked like that of any other
        // write.
        if (!m_tiff->close()) {
            fail(m_tiff->errorText({}));
        }
        // The writing handle must be gone before completePageNumbers() opens the same file for
        // update.
        m_tiff.reset();
        completePageNumbers();

        // On disk before it gets its name, so a power cut cannot leave a named empty file.
        const int fd = ::open(QFile::encodeName(m_temporaryPath).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0 || ::fchmod(fd, newFileMode()) != 0) {
            // Taken before the close below, which could change errno.
            const QString reason = systemError();
            if (fd >= 0) {
                ::close(fd);
            }
            throw FaxError(m_temporaryPath, reason);
        }
        ::close(fd);

        QString finalPath;
        if (m_receivingDate.isValid()) {
            finalPath = FaxFileNames::publish(m_temporaryPath, m_directory, m_receivingDate);
        } else {
            // Replaces an existing file in one step, so a reader sees either the old document or
            // the complete new one.
            if (::rename(QFile::encodeName(m_temporaryPath).constData(),
                         QFile::encodeName(m_finalPath).constData()) != 0) {
                throw FaxError(m_finalPath, systemError());
            }
            finalPath = m_finalPath;
        }
        // The file now lives under its final name. Clearing the path keeps abandon(), and so the
        // destructor, from trying to remove it.
        m_temporaryPath.clear();
        return finalPath;
    } catch (...) {
        // Needed for errors thrown without fail(), such as those of completePageNumbers() or
        // publish(). After fail() this second call finds nothing left to do.
        abandon();
        throw;
    }
}

void FaxDocumentWriter::abandon() {
    // Releases the TIFF handle before the file under it is removed.
    m_tiff.reset();
    if (!m_temporaryPath.isEmpty()) {
        QFile::remove(m_temporaryPath);
        m_temporaryPath.clear();
    }
}

// Names the target the caller asked for, not the temporary file. The reason must be a finished
// string, because abandon() destroys the m_tiff it often comes from.
void FaxDocumentWriter::fail(const QString &reason) {
    const QString path = m_finalPath.isEmpty() ? m_directory : m_finalPath;
    abandon();
    throw FaxError(path, reason);
}
