#include "browsers/ui/TFaxesIn.h"

#include "browsers/ui/TRenameFaxIn.h"
#include "common/UserPrompts.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the path box
// would then click one of them.
static QPushButton *toolButton(QWidget *parent, const QString &name, const QString &text,
                               const QString &hint = {}) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

TFaxesIn::TFaxesIn(DeskSettings &settings, const QString &baseDirectory, bool isMainTerminal,
                   UserPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_faxes(settings, baseDirectory, isMainTerminal, prompts, m_reader) {
    setObjectName("FaxesIn");
    setWindowTitle("Faxes Recieved");

    auto *menu = new QMenuBar(this);
    QMenu *file = menu->addMenu("&File");
    file->addAction("&Open", &m_faxes, &ReceivedFaxes::openFax);
    file->addAction("&Close", &m_faxes, &ReceivedFaxes::closeFax);
    file->addAction("&Rename", this, [this] {
        m_faxes.renameFile([this](const QString &path, const QString &initial) {
            return TRenameFaxIn::ask(this, path, initial);
        });
    });
    file->addAction("&Delete", &m_faxes, &ReceivedFaxes::deleteFile);
    file->addSeparator();
    file->addAction("Printer Set&up", this, &TFaxesIn::printerSetup);
    file->addAction("&Print", this, &TFaxesIn::print);
    file->addAction("Save as PD&F...", &m_faxes, &ReceivedFaxes::saveAsPdf);
    file->addSeparator();
    file->addAction("E&xit", this, &QDialog::accept);
    QMenu *edit = menu->addMenu("&Edit");
    edit->addAction("&Select All", this, [this] {
        m_faxes.selectAll();
        showFax();
    });
    edit->addAction("&Copy", this, &TFaxesIn::copy);
    QMenu *view = menu->addMenu("&View");
    view->addAction("Zoom &In", this, &TFaxesIn::zoomIn);
    view->addAction("Zoom &Out", this, &TFaxesIn::zoomOut);
    view->addSeparator();
    view->addAction("&Next Page", &m_faxes, &ReceivedFaxes::nextPage);
    view->addAction("&Previous Page", &m_faxes, &ReceivedFaxes::previousPage);

    auto *open = toolButton(this, "BtnOpenFile", "&Open File");
    auto *closeFile = toolButton(this, "BtnCloseFile", "C&lose File");
    auto *prev = toolButton(this, "BtnPrev", "&Prev", "Previous page");
    auto *next = toolButton(this, "BtnNext", "&Next", "Next page");
    auto *printButton = toolButton(this, "BtnPrint", "Pr&int");
    auto *help = toolButton(this, "BitBtn1", "Help");
    help->setShortcut(QKeySequence::HelpContents);
    help->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    auto *close = toolButton(this, "BitBtn2", "&Close");
    connect(open, &QPushButton::clicked, &m_faxes, &ReceivedFaxes::openFax);
    connect(closeFile, &QPushButton::clicked, &m_faxes, &ReceivedFaxes::closeFax);
    connect(prev, &QPushButton::clicked, &m_faxes, &ReceivedFaxes::previousPage);
    connect(next, &QPushButton::clicked, &m_faxes, &ReceivedFaxes::nextPage);
    connect(printButton, &QPushButton::clicked, this, &TFaxesIn::print);
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(12); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *panel1 = new QHBoxLayout;
    for (QPushButton *b : {open, closeFile, prev, next, printButton})
        panel1->addWidget(b);
    panel1->addStretch();
    panel1->addWidget(help);
    panel1->addWidget(close);

    m_pathBox = new QLineEdit(m_faxes.faxPath(), this);
    m_pathBox->setObjectName("Edit1");
    m_pathBox->setToolTip("Set new path to store faxes");
    m_pathBox->installEventFilter(this);
    auto *pathLabel = new QLabel("Edit Fax Path:", this);
    pathLabel->setObjectName("Label1");
    pathLabel->setBuddy(m_pathBox);
    m_status = new QLabel(this);
    m_status->setObjectName("LabelFax");
    auto *panel2 = new QHBoxLayout;
    panel2->addWidget(pathLabel);
    panel2->addWidget(m_pathBox, 1);
    panel2->addWidget(m_status, 2);

    m_image = new QLabel;
    m_image->setObjectName("FaxViewer");
    m_image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(tr("Fax page"));
    m_scroll->setWidget(m_image);
    m_scroll->setWidgetResizable(false);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addLayout(panel1);
    layout->addLayout(panel2);
    layout->addWidget(m_scroll, 1);
    resize(760, 560);

    connect(&m_faxes, &ReceivedFaxes::changed, this, &TFaxesIn::showFax);
    showFax();
}

TFaxesIn::~TFaxesIn() = default;

// Redraws everything from the fax object's current state and keeps none of its own, so it can be
// called at any time and any number of times. Without a page it leaves only the status text, which
// may still explain a failed rename.
void TFaxesIn::showFax() {
    m_status->setText(m_faxes.statusText());
    QImage page = m_faxes.displayedPage();
    if (page.isNull()) {
        m_image->clear();
        // Shrinking the label to nothing also removes the scroll range left by the previous page.
        m_image->resize(0, 0);
        m_image->update();
        return;
    }
    // The highlight is painted on this local copy only, so the stored page, and with it what copy
    // puts on the clipboard, stays unmarked. RGB32 gives room for blended colours that a black and
    // white image cannot hold.
    if (m_faxes.hasSelection()) {
        // The selection as the desktop shows selected text: the page under the highlight.
        page = page.convertToFormat(QImage::Format_RGB32);
        // The painter ends with this block, before the image is turned into a pixmap below.
        QPainter painter(&page);
        QColor highlight = palette().color(QPalette::Highlight);
        // 90 of 255 is about 35 % opacity, enough to tint the page and leave the text readable.
        highlight.setAlpha(90);
        painter.fillRect(page.rect(), highlight);
    }
    m_image->setPixmap(QPixmap::fromImage(page));
    // The scroll area does not resize its widget, so the label must be given the size of each new
    // page or zoom level here.
    m_image->resize(page.size());
}

// A refused step leaves the level as it was and beeps: at 400 % another step of 25 would give 425,
// above the limit.
void TFaxesIn::zoomIn() {
    if (!m_faxes.zoomIn())
        QApplication::beep();
}

void TFaxesIn::zoomOut() {
    if (!m_faxes.zoomOut())
        QApplication::beep();
}

// The selection is the page as stored, so the zoom level does not affect the copy. With nothing
// selected the clipboard keeps what it had.
void TFaxesIn::copy() {
    const QImage image = m_faxes.selection();
    if (!image.isNull())
        QGuiApplication::clipboard()->setImage(image);
}

// Created on first request and kept until the dialog is destroyed, so choices made in printer
// setup still hold when print asks for the printer.
QPrinter &TFaxesIn::printer() {
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

// Without a fax no print dialog appears. The dialog writes its choices into the shared printer,
// which then receives the pages.
void TFaxesIn::print() {
    if (!m_faxes.hasFax())
        return;
    QPrintDialog dialog(&printer(), this);
    if (dialog.exec() == QDialog::Accepted)
        m_faxes.print(printer());
}

void TFaxesIn::printerSetup() {
    QPageSetupDialog dialog(&printer(), this);
    dialog.exec();
}

// Enters and leaves the path box as focus moves. Tabbing away stores the text, while switching to
// another window or opening a popup menu does not. The event is always passed on to the base
// class, so the box still handles its own focus.
bool TFaxesIn::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_pathBox) {
        // Focus that goes to a message box and comes back is not entering or leaving the box.
        if (event->type() == QEvent::FocusIn) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_faxes.enterPathBox();
        } else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_faxes.leavePathBox(m_pathBox->text());
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Accept, reject and the window's close button all end up here, which makes it the one place to
// close the fax.
void TFaxesIn::done(int result) {
    m_faxes.closeFax();
    QDialog::done(result);
}
