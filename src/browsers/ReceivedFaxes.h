#pragma once

#include "browsers/FaxPageReader.h"
#include "common/UserPrompts.h"
#include "config/DeskSettings.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class QPagedPaintDevice;

// What the received faxes viewer does: the fax directory setting, the shown fax page by page,
// the zoom level, and delete and rename of the file last chosen.
class ReceivedFaxes final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceivedFaxes)
public:
    static constexpr int MinZoom = 25;
    static constexpr int MaxZoom = 400;
    static constexpr int ZoomStep = 25;

    using AskNewName =
        std::function<std::optional<QString>(const QString &description, const QString &initial)>;

    ReceivedFaxes(DeskSettings &settings, const QString &baseDirectory, bool isMainTerminal,
                  UserPrompts &prompts, FaxPageReader &reader, QObject *parent = nullptr);

    // The path box: loaded from the fax directory setting; the chooser starts there.
    QString faxPath() const { return m_faxPath; }
    QString chooserDirectory() const { return m_chooserDirectory; }
    void enterPathBox();
    // Leaving the box stores its text, changed or not.
    void leavePathBox(const QString &text);

    // Asks for a file and shows it at 100 %; nothing happens when the chooser is cancelled.
    void openFax();
    // Shows `path` as if it had been chosen.
    void openFaxFile(const QString &path);
    void closeFax();
    bool hasFax() const { return !m_pages.isEmpty(); }
    QString rememberedFile() const { return m_remembered; }
    QString shownFile() const { return hasFax() ? m_shownFile : QString(); }

    int pageCount() const { return int(m_pages.size()); }
    int pageIndex() const { return m_page; }
    void nextPage();
    void previousPage();
    // The page shown, of how many, in which file, and the zoom when it is not 100%; without a
    // fax, why the last rename failed (or nothing).
    QString statusText() const;

    int zoom() const { return m_zoom; }
    // False when the step would leave 25..400: the level stays and the caller beeps.
    bool zoomIn();
    bool zoomOut();

    // The shown page as stored, and as it is drawn at the zoom level (a page of standard
    // resolution drawn twice as tall so it keeps its shape).
    QImage currentPage() const;
    QImage displayedPage() const;

    void selectAll() { m_selected = hasFax(); }
    bool hasSelection() const { return m_selected && hasFax(); }
    // The selected page as an image for the clipboard; null when nothing is selected.
    QImage selection() const { return hasSelection() ? currentPage() : QImage(); }

    void deleteFile();
    void renameFile(const AskNewName &askNewName);

    // "FILE: $F" and "PAGE: $P of $N" filled in.
    static QString fillPrintLine(const QString &pattern, const QString &file, int page, int count);
    // One fax page per sheet at its own size, with the header and footer. False with no fax.
    bool print(QPagedPaintDevice &device) const;
    // The shown fax as a PDF through the same page rendering, each sheet A4 or Letter as the
    // page came; written whole or not at all. False with no fax or when it cannot be written.
    bool savePdf(const QString &path) const;
    // Asks where and saves there; an error box when it cannot be written.
    void saveAsPdf();
    // The name the chooser proposes: the fax file's own, ending in ".pdf".
    QString pdfFileName() const;

signals:
    void changed();
    // The remembered file was renamed or moved, or deleted: what names it follows.
    void fileRenamed(const QString &from, const QString &to);
    void fileDeleted(const QString &file);

private:
    void showNothing();

    DeskSettings &m_settings;
    UserPrompts &m_prompts;
    FaxPageReader &m_reader;
    QString m_faxPath;
    QString m_chooserDirectory;
    QString m_remembered;
    QString m_shownFile;
    QString m_status;
    QList<QImage> m_pages;
    int m_page = 0;
    int m_zoom = 100;
    bool m_isMainTerminal;
    bool m_selected = false;
};
