/*
 * Shows a report one page at a time while the rest of it is laid out in short turns between
 * events. The constructor lays out the first page itself; after that scheduleLayout() and
 * layoutStep() call each other through a zero-delay timer until the layout is complete.
 * updateState() brings the page box, buttons and progress into line with m_layout and m_page, and
 * applyZoom() turns the zoom mode into a scale and passes page and scale to the canvas. Going to
 * the last page and printing cannot wait for the turns, so they finish the layout at once under a
 * busy cursor.
 */
#include "reports/ui/ReportPreview.h"

#include "common/UserPrompts.h"
#include "reports/ReportLayout.h"
#include "reports/ReportRenderer.h"
#include "reports/ui/ReportPrinting.h"
#include "reports/ui/SaveFileChooser.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

constexpr int kPageMargin = 12; // grey border around the page, pixels
// Must stay in ascending order: zoomIn() and zoomOut() search it by bisection, and its ends are
// the limits of setZoomFactor().
constexpr std::array<double, 8> kSteps{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 4.0};

// The menu text serves as the file chooser's caption too, and the suffix is added to names typed
// without one.
struct SaveKind {
    ReportExport::Format format;
    const char *menuText;
    const char *filter;
    const char *suffix;
};
// saveAs() looks its format up here, so a new format needs an entry before it can be passed there.
constexpr std::array<SaveKind, 4> kSaveKinds{{
    {ReportExport::Format::PlainText, "Save as &Text...", "Text files (*.txt)", "txt"},
    {ReportExport::Format::Csv, "Save as &CSV...", "Comma-separated values (*.csv)", "csv"},
    {ReportExport::Format::Html, "Save as &HTML...", "HTML files (*.html *.htm)", "html"},
    {ReportExport::Format::Pdf, "Save as &PDF...", "PDF files (*.pdf)", "pdf"},
}};

} // namespace

// Draws the current page at the preview's scale on white paper with a thin frame.
class ReportPageCanvas final : public QWidget {
public:
    ReportPageCanvas(const ReportLayout &layout, QWidget *parent)
        : QWidget(parent)
        , m_layout(layout) {
        // paintEvent() fills the whole widget, so Qt need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Fixes the widget to the paper's size plus the margin on both sides, which gives the scroll
    // area its extent. Paper 2000 dots wide at 0.1 pixels per dot makes 200 + 24 = 224 pixels.
    void setPage(int page, double pixelsPerDot) {
        m_page = page;
        m_scale = pixelsPerDot;
        const QSizeF paper = m_layout.pageSizeDots() * m_scale;
        setFixedSize(int(paper.width()) + 2 * kPageMargin, int(paper.height()) + 2 * kPageMargin);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const QSizeF paper = m_layout.pageSizeDots() * m_scale;
        const QRectF sheet(kPageMargin, kPageMargin, paper.width(), paper.height());
        painter.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 60));
        painter.fillRect(sheet, Qt::white);
        painter.setPen(Qt::gray);
        painter.drawRect(sheet);
        // Without a laid-out page the blank sheet is all that shows, as before the first setPage()
        // call.
        if (m_page < 0 || m_page >= m_layout.pageCount())
            return;
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(sheet);
        // The move comes before the scaling because the margin is in pixels; after a scale of 0.1
        // the 12 pixels would shrink to 1.2. From here on the renderer draws in layout dots.
        painter.translate(sheet.topLeft());
        painter.scale(m_scale, m_scale);
        ReportRenderer::drawPage(painter, m_layout, m_page);
    }

private:
    const ReportLayout &m_layout;
    int m_page = -1;
    double m_scale = 0.1;
};

ReportPreview::ReportPreview(ReportLayout &layout, Clock &clock, UserPrompts &prompts,
                             SaveFileChooser &files, QWidget *parent)
    : QDialog(parent)
    , m_layout(layout)
    , m_clock(clock)
    , m_prompts(prompts)
    , m_files(files)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
    , m_lastDirectory(QDir::homePath()) {
    const QString title = layout.definition().title;
    setWindowTitle(title.isEmpty() ? tr("Report preview") : tr("%1 - preview").arg(title));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a toolbar button with its shortcuts and slot. The tooltip is the text without its
    // ampersand plus the first shortcut only, such as "Prior (PgUp)", in the platform's own key
    // names.
    auto makeAction = [&](const QString &text, const QList<QKeySequence> &keys, auto slot) {
        QAction *action = toolbar->addAction(text);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(action->text().remove(QLatin1Char('&')) +
                           (keys.isEmpty() ? QString()
                                           : QStringLiteral(" (%1)").arg(
                                                 keys.first().toString(QKeySequence::NativeText))));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_firstAction = makeAction(tr("&First"),
                               {QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)},
                               &ReportPreview::firstPage);
    m_priorAction =
        makeAction(tr("&Prior"), {QKeySequence(Qt::Key_PageUp)}, &ReportPreview::priorPage);
    m_pageBox = new QSpinBox(toolbar);
    m_pageBox->setRange(1, 1);
    // Typing 12 then reports 12 once the entry is finished, not page 1 after the first digit.
    m_pageBox->setKeyboardTracking(false);
    m_pageBox->setAccessibleName(tr("Page number"));
    toolbar->addWidget(m_pageBox);
    m_pageCountLabel = new QLabel(toolbar);
    toolbar->addWidget(m_pageCountLabel);
    m_nextAction =
        makeAction(tr("&Next"), {QKeySequence(Qt::Key_PageDown)}, &ReportPreview::nextPage);
    m_lastAction =
        makeAction(tr("&Last"), {QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)},
                   &ReportPreview::lastPage);
    toolbar->addSeparator();
    m_zoomOutAction = makeAction(tr("Zoom &out"),
                                 {QKeySequence(Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)},
                                 &ReportPreview::zoomOut);
    m_zoomBox = new QComboBox(toolbar);
    m_zoomBox->setAccessibleName(tr("Zoom"));
    // The two fitting entries must stay at indexes 0 and 1, which onZoomChosen() and applyZoom()
    // use as they are. The steps after them carry their factor as item data.
    m_zoomBox->addItem(tr("Fit width"));
    m_zoomBox->addItem(tr("Fit page"));
    for (double step : kSteps)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(qRound(step * 100)), step);
    toolbar->addWidget(m_zoomBox);
    m_zoomInAction =
        makeAction(tr("Zoom &in"), {QKeySequence(Qt::Key_Plus), QKeySequence(QKeySequence::ZoomIn)},
                   &ReportPreview::zoomIn);
    toolbar->addSeparator();
    m_printAction = makeAction(tr("P&rint..."), {QKeySequence(Qt::CTRL | Qt::Key_P)},
                               &ReportPreview::printReport);
    m_saveButton = new QToolButton(toolbar);
    m_saveButton->setText(tr("&Save"));
    m_saveButton->setPopupMode(QToolButton::InstantPopup);
    auto *saveMenu = new QMenu(m_saveButton);
    for (const SaveKind &kind : kSaveKinds) {
        QAction *action = saveMenu->addAction(tr(kind.menuText));
        const auto format = kind.format;
        connect(action, &QAction::triggered, this, [this, format] { saveAs(format); });
    }
    m_saveButton->setMenu(saveMenu);
    toolbar->addWidget(m_saveButton);
    toolbar->addSeparator();
    makeAction(tr("&Close"), {}, &ReportPreview::reject);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_canvas = new ReportPageCanvas(layout, m_scroll);
    m_scroll->setWidget(m_canvas);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    // Installed once the canvas and the zoom widgets exist, since a resize caught by the filter
    // leads to applyZoom(), which uses them.
    m_scroll->viewport()->installEventFilter(this);

    m_statusLabel = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setMaximumWidth(240);
    m_progress->setTextVisible(false);
    auto *status = new QHBoxLayout;
    status->addWidget(m_statusLabel, 1);
    status->addWidget(m_progress);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);
    main->addWidget(toolbar);
    main->addWidget(m_scroll, 1);
    main->addLayout(status);

    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int value) { showPage(value - 1); });
    // activated comes from a choice by the user and not from setCurrentIndex(), so applyZoom() can
    // set the box without coming back here.
    connect(m_zoomBox, &QComboBox::activated, this, &ReportPreview::onZoomChosen);

    resize(820, 900);
    m_scroll->setFocus();

    // Page 1 at once; the rest between events.
    m_layout.layoutMore(1);
    updateState();
    applyZoom();
    scheduleLayout();
}

// The timer's callback holds this object, so it must not fire after the window is gone.
ReportPreview::~ReportPreview() {
    if (m_timer)
        m_clock.cancelTimer(m_timer);
}

QWidget *ReportPreview::pageCanvas() const {
    return m_canvas;
}

bool ReportPreview::isLayingOut() const {
    return !m_layout.isComplete();
}

// A nonzero m_timer means a turn is already waiting, so repeated calls never queue a second one.
// If the layout is finished by other means meanwhile, the waiting turn still fires, but no further
// one follows.
void ReportPreview::scheduleLayout() {
    if (m_layout.isComplete() || m_timer)
        return;
    m_timer = m_clock.startTimer(0, [this] {
        // Cleared before the step, since layoutStep() ends by scheduling the next turn and a
        // leftover id would stop the chain after one.
        m_timer = 0;
        layoutStep();
    });
}

void ReportPreview::layoutStep() {
    m_layout.layoutMore(PagesPerTurn);
    updateState();
    emit pagesLaidOut(m_layout.pageCount(), m_layout.isComplete());
    scheduleLayout();
}

// To be called after anything that adds pages or changes m_page. It pulls m_page back into the
// laid-out range, with 0 standing for an empty report too, and leaves the scale and the canvas's
// page number to applyZoom().
void ReportPreview::updateState() {
    const int count = m_layout.pageCount();
    const bool complete = m_layout.isComplete();
    m_page = std::clamp(m_page, 0, std::max(0, count - 1));
    {
        // Without the blocker, setting the range or value would call showPage(), which calls this
        // method again.
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setRange(1, std::max(1, count));
        m_pageBox->setValue(m_page + 1);
    }
    // The plus marks a count that may still grow: " of 3+ " becomes " of 7 " once the layout is
    // complete.
    m_pageCountLabel->setText(complete ? tr(" of %1 ").arg(count) : tr(" of %1+ ").arg(count));
    m_firstAction->setEnabled(m_page > 0);
    m_priorAction->setEnabled(m_page > 0);
    // Next and Last stay enabled on the last page laid out so far, as both can lay out more
    // themselves.
    m_nextAction->setEnabled(m_page + 1 < count || !complete);
    m_lastAction->setEnabled(m_page + 1 < count || !complete);
    if (complete) {
        m_progress->hide();
        m_statusLabel->setText(tr("Page %1 of %2").arg(m_page + 1).arg(count));
    } else {
        const qint64 hint = m_layout.recordCountHint();
        if (hint > 0) {
            m_progress->setRange(0, 1000);
            // Progress is in thousandths of the expected records: 250 done of 2000 gives 125.
            m_progress->setValue(int(1000 * m_layout.recordsDone() / hint));
        } else {
            // With no usable record count, an empty range makes the bar show plain activity
            // instead of a share.
            m_progress->setRange(0, 0);
        }
        m_progress->show();
        m_statusLabel->setText(
            tr("Page %1 - laying out page %2...").arg(m_page + 1).arg(count + 1));
    }
    m_canvas->update(); // a page count on the page may just have become known
}

// Takes a 0-based index and clamps it, so callers may pass one page too few or too many. The zoom
// is applied even when the page stays, because that call hands the page to the canvas; only a real
// move scrolls back to the top.
void ReportPreview::showPage(int index) {
    const int page = std::clamp(index, 0, std::max(0, m_layout.pageCount() - 1));
    const bool moved = page != m_page;
    m_page = page;
    updateState();
    applyZoom();
    if (moved)
        m_scroll->verticalScrollBar()->setValue(0);
}

// At the end of what is laid out, one more page is made first: on page 3 of "3+" this lays out the
// fourth. If the report turns out to end there, showPage() clamps and the page stays.
void ReportPreview::nextPage() {
    if (m_page + 1 >= m_layout.pageCount() && !m_layout.isComplete()) {
        m_layout.layoutMore(1); // the user is ahead of the layout
        updateState();
    }
    showPage(m_page + 1);
}

void ReportPreview::lastPage() {
    if (!m_layout.isComplete()) {
        BusyCursor busy(m_prompts);
        m_layout.layoutAll();
    }
    showPage(m_layout.pageCount() - 1);
}

void ReportPreview::setZoomMode(ZoomMode mode) {
    m_zoomMode = mode;
    applyZoom();
}

// Holds the factor between 0.25 and 4.0 and leaves any fitting mode. The fitting modes set
// m_factor on their own and may go down to 0.05.
void ReportPreview::setZoomFactor(double factor) {
    m_factor = std::clamp(factor, kSteps.front(), kSteps.back());
    m_zoomMode = ZoomMode::Factor;
    applyZoom();
}

// Goes to the first step above the current factor, which after a fit is the fitted one: 0.83 goes
// to 1.0. The small addition keeps a factor a hair below a step from landing on that same step, so
// 1.0 goes to 1.25.
void ReportPreview::zoomIn() {
    const auto next = std::upper_bound(kSteps.begin(), kSteps.end(), m_factor + 1e-6);
    setZoomFactor(next == kSteps.end() ? kSteps.back() : *next);
}

// The mirror of zoomIn(): from 0.83 the search finds 1.0 and the step before it, 0.75, is taken;
// from 1.0 it is 0.75 as well.
void ReportPreview::zoomOut() {
    auto below = std::lower_bound(kSteps.begin(), kSteps.end(), m_factor - 1e-6);
    setZoomFactor(below == kSteps.begin() ? kSteps.front() : *(below - 1));
}

void ReportPreview::onZoomChosen(int index) {
    if (index == 0)
        setZoomMode(ZoomMode::FitWidth);
    else if (index == 1)
        setZoomMode(ZoomMode::FitPage);
    else
        setZoomFactor(m_zoomBox->itemData(index).toDouble());
    m_scroll->setFocus();
}

// Works out m_factor for the fitting modes, then updates the zoom widgets and the canvas. Paper
// 8.5 inches wide on a 96 dpi screen is 816 pixels at factor 1. A viewport of 840 pixels leaves
// 816 after the margins and 800 beside a 16-pixel scroll bar, so fitting the width gives about
// 0.98.
void ReportPreview::applyZoom() {
    const double screenDpi = logicalDpiX();
    const QSizeF paperAtOne = m_layout.pageSizeDots() * (screenDpi / ReportLayout::DotsPerInch);
    const QSize room = m_scroll->viewport()->size() - QSize(2 * kPageMargin, 2 * kPageMargin);
    const int scrollBar = m_scroll->verticalScrollBar()->sizeHint().width();
    switch (m_zoomMode) {
    case ZoomMode::FitWidth:
        // Leave room for the vertical scroll bar the taller page will bring.
        m_factor = std::max(0.05, (room.width() - scrollBar) / paperAtOne.width());
        break;
    case ZoomMode::FitPage:
        m_factor = std::max(
            0.05, std::min(room.width() / paperAtOne.width(), room.height() / paperAtOne.height()));
        break;
    case ZoomMode::Factor:
        break;
    }
    {
        const QSignalBlocker block(m_zoomBox);
        if (m_zoomMode == ZoomMode::FitWidth) {
            m_zoomBox->setCurrentIndex(0);
        } else if (m_zoomMode == ZoomMode::FitPage) {
            m_zoomBox->setCurrentIndex(1);
        } else {
            const int index = m_zoomBox->findData(m_factor);
            m_zoomBox->setCurrentIndex(index >= 0 ? index : 0);
        }
    }
    // In a fitting mode both buttons stay enabled, since either one switches to a fixed step.
    m_zoomInAction->setEnabled(m_zoomMode != ZoomMode::Factor || m_factor < kSteps.back());
    m_zoomOutAction->setEnabled(m_zoomMode != ZoomMode::Factor || m_factor > kSteps.front());
    m_canvas->setPage(m_page, m_factor * screenDpi / ReportLayout::DotsPerInch);
}

// Only watches: the event goes on to the viewport, which already has its new size when this is
// called. A fixed factor does not depend on the room, so it is left alone.
bool ReportPreview::eventFilter(QObject *watched, QEvent *event) {
    // The fitting zooms follow the room the page has, whatever changed it.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize &&
        m_zoomMode != ZoomMode::Factor)
        applyZoom();
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Takes the layout up again after hideEvent() stopped it.
    scheduleLayout();
}

void ReportPreview::hideEvent(QHideEvent *event) {
    // A closed preview stops walking the data; saving or printing finishes the layout anyway.
    if (m_timer) {
        m_clock.cancelTimer(m_timer);
        // A zero id lets the next showEvent() schedule again.
        m_timer = 0;
    }
    QDialog::hideEvent(event);
}

void ReportPreview::setPrinterSetup(std::function<bool(ReportLayout &, QPrinter &)> setup) {
    m_printerSetup = std::move(setup);
}

// Lays out everything before the setup step, so the printer dialog, or its replacement, sees the
// final page count. The busy cursor ends with its block, before the dialog opens. m_printer lives
// as long as the window, so the choices made are there for the next print.
void ReportPreview::printReport() {
    {
        BusyCursor busy(m_prompts);
        m_layout.layoutAll();
    }
    updateState();
    const bool go = m_printerSetup ? m_printerSetup(m_layout, *m_printer)
                                   : ReportPrinting::setupPrinter(m_layout, *m_printer, this);
    if (go)
        ReportPrinting::print(m_layout, *m_printer, m_prompts, this);
}

void ReportPreview::saveAs(ReportExport::Format format) {
    const auto kind = std::find_if(kSaveKinds.begin(), kSaveKinds.end(),
                                   [format](const SaveKind &k) { return k.format == format; });
    // "Save as &Text..." becomes the caption "Save as Text".
    QString path = m_files.saveFileName(tr(kind->menuText).remove(QLatin1Char('&')).remove("..."),
                                        m_lastDirectory, tr(kind->filter));
    if (path.isEmpty())
        return;
    // "labels" becomes "labels.txt" for text, while a name with a suffix of its own, such as
    // "labels.dat", is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QLatin1String(kind->suffix);
    // The next save starts in this directory, even if this one fails.
    m_lastDirectory = QFileInfo(path).absolutePath();
    QString error;
    bool ok = false;
    {
        BusyCursor busy(m_prompts);
        ok = ReportExport::save(m_layout, format, path, &error);
    }
    // Saving may have completed the layout, so the count and progress are refreshed whether or not
    // it worked.
    updateState();
    if (!ok)
        m_prompts.error(tr("The report could not be saved to %1: %2")
                            .arg(QDir::toNativeSeparators(path), error));
}
