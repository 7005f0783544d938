/*
 * Paints and measures one-line text rows through three caches: laid-out texts, whole row pictures
 * and a single focus frame. paint first asks keptRow for a picture and copies it; where none can
 * be used, paintRow draws straight onto the target. keptRow fills its pictures through the same
 * paintRow, so both ways run the same drawing code. The caches are mutable because the delegate's
 * paint and sizeHint are const, and laidOut empties the texts, the pictures and the row height
 * when it meets another font.
 */
#include "line/ui/StatusListDelegate.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>

// Returns a reference into m_texts that lasts only until the next call, which may insert or clear;
// use it at once.
const QStaticText &StatusListDelegate::laidOut(const QString &text, const QFont &font) const {
    if (font != m_font) {
        m_font = font;
        m_texts.clear();
        m_rows.clear();
        m_rowHeight = 0;
    }
    auto it = m_texts.find(text);
    if (it == m_texts.end()) {
        // The cache is emptied as a whole when full: the 513th different text starts it afresh.
        if (m_texts.size() >= KeptTexts)
            m_texts.clear();
        QStaticText laid(text);
        // Otherwise QStaticText guesses the format, and a text that looks like markup would lose
        // its tags.
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        // Lays the text out in this font now, so that size() gives the width in it.
        laid.prepare(QTransform(), font);
        it = m_texts.insert(text, laid);
    }
    return *it;
}

// Used for both measuring and drawing, so the room paintRow leaves for the text matches what
// sizeHint asked for.
int StatusListDelegate::textMargin(const QWidget *widget) const {
    const QStyle *style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

QSize StatusListDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    const QStaticText &laid = laidOut(text, option.font);
    // Measured with a sample once per font, so the height does not depend on the row's own text.
    if (m_rowHeight == 0) {
        // One row of the standard delegate gives the height every row has.
        QStyleOptionViewItem sample = option;
        sample.text = QStringLiteral("X");
        sample.features |= QStyleOptionViewItem::HasDisplay;
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        m_rowHeight =
            style->sizeFromContents(QStyle::CT_ItemViewItem, &sample, QSize(), option.widget)
                .height();
    }
    // Rounded up so that a row of this width is not cut short: with a margin of 3, a text 100.3
    // wide gives 101 + 6 = 107, and paintRow finds 107 - 6 = 101 to draw in.
    return QSize(qCeil(laid.size().width()) + 2 * textMargin(option.widget), m_rowHeight);
}

void StatusListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    // A status row is its text alone: of the roles the standard delegate asks the model for at
    // every paint, only the display role has a value.
    QStyleOptionViewItem opt = option;
    opt.index = index;
    opt.features |= QStyleOptionViewItem::HasDisplay;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (const QImage *row = keptRow(painter, opt, text))
        painter->drawImage(opt.rect.topLeft(), *row);
    else
        paintRow(painter, opt, text);
}

// The pointer leads into m_rows and holds only until that cache next changes; paint copies the
// picture right away.
const QImage *StatusListDelegate::keptRow(const QPainter *painter, const QStyleOptionViewItem &opt,
                                          const QString &text) const {
    // A row is drawn onto the list's own background; kept, it is that background, drawn over,
    // copied as a whole. Only where the background is one opaque colour, the painter merely
    // moves by whole pixels and draws into an image whose format is known is the copy the
    // same, pixel for pixel, as the row drawn in place.
    const auto *area = qobject_cast<const QAbstractScrollArea *>(opt.widget);
    const QPaintEngine *engine = painter->paintEngine();
    // The area is worked out in 64 bits, as the product of two large int sides could overflow.
    if (!area || !engine || opt.rect.isEmpty() ||
        qint64(opt.rect.width()) * opt.rect.height() > MaxKeptRowArea)
        return nullptr;
    const QWidget *viewport = area->viewport();
    const QBrush beneath = viewport->palette().brush(viewport->backgroundRole());
    if (!viewport->autoFillBackground() || beneath.style() != Qt::SolidPattern ||
        !beneath.isOpaque())
        return nullptr;
    const QTransform transform = painter->deviceTransform();
    // At a fractional offset such as 10.5 the copy would fall between pixels and be blended.
    if (transform.type() > QTransform::TxTranslate || transform.dx() != qRound(transform.dx()) ||
        transform.dy() != qRound(transform.dy()))
        return nullptr;
    QImage::Format format = QImage::Format_Invalid;
    const QPaintDevice *device = engine->paintDevice();
    if (device && device->devType() == QInternal::Image)
        format = static_cast<const QImage *>(device)->format();
    else if (device && device->devType() == QInternal::Pixmap)
        format = static_cast<const QPixmap *>(device)->toImage().format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QStyle *style = opt.widget->style();
    // Holds what can differ between two rows of the same text. The state is cut down to
    // KeptStates, so other flags do not make a second picture of the same row.
    RowKey key{text,
               opt.rect.size(),
               int(opt.state & KeptStates),
               ratio,
               opt.palette.cacheKey(),
               int(opt.palette.currentColorGroup()),
               beneath.color().rgba(),
               int(format),
               opt.direction,
               style};
    auto it = m_rows.find(key);
    if (it == m_rows.end()) {
        if (m_rows.size() >= KeptRows)
            m_rows.clear();
        // Sized in device pixels: a 100 x 20 row at ratio 1.5 becomes a 150 x 30 image, which
        // still paints as 100 x 20 once the ratio is set.
        QImage row((QSizeF(opt.rect.size()) * ratio).toSize(), format);
        row.setDevicePixelRatio(ratio);
        row.fill(beneath.color());
        QStyleOptionViewItem at = opt;
        // The picture has its own origin, wherever the row stands in the list.
        at.rect.moveTopLeft(QPoint(0, 0));
        QPainter p(&row);
        p.setRenderHints(painter->renderHints());
        paintRow(&p, at, text);
        p.end();
        // Inserted only after paintRow, whose call of laidOut can clear m_rows; the iterator is
        // therefore taken from the insert.
        it = m_rows.insert(key, row);
    }
    return &*it;
}

void StatusListDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &opt,
                                  const QString &text) const {
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The panel and the selection as the style draws them.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setPen(opt.palette.color(
        group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    const int margin = textMargin(widget);
    const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
    const QStaticText &laid = laidOut(text, opt.font);
    // The kept layout serves only a text that fits; a longer one is elided and shaped anew for the
    // width at hand.
    if (laid.size().width() <= room.width()) {
        const qreal top = room.top() + (room.height() - laid.size().height()) / 2;
        painter->drawStaticText(QPointF(room.left(), top), laid);
    } else {
        painter->drawText(room, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, room.width()));
    }
    painter->restore();

    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies just the base part, such as the rectangle, state and palette, from the item
        // option into the focus option.
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(
            group, (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        painter->drawPixmap(focus.rect.topLeft(), focusFrame(focus, painter, style, widget));
    }
}

// Keeps one frame only, and the reference shows another picture once a different key is asked for.
// The first call always draws, since a default key has ratio 0.
const QPixmap &StatusListDelegate::focusFrame(const QStyleOptionFocusRect &focus,
                                              const QPainter *painter, const QStyle *style,
                                              const QWidget *widget) const {
    // The style strokes a rounded, smoothed frame, dearer than the whole row besides; it is the
    // same for every row of one size and colour, so it is drawn once and copied.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const FocusKey key{focus.rect.size(), ratio, focus.backgroundColor.rgba(),
                       focus.palette.cacheKey(), style};
    if (key != m_focusKey) {
        QPixmap frame(focus.rect.size() * ratio);
        frame.setDevicePixelRatio(ratio);
        // What the frame leaves open must let the row beneath show through.
        frame.fill(Qt::transparent);
        QStyleOptionFocusRect at = focus;
        at.rect.moveTopLeft(QPoint(0, 0));
        QPainter p(&frame);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &at, &p, widget);
        p.end();
        m_focusFrame = frame;
        m_focusKey = key;
    }
    return m_focusFrame;
}
