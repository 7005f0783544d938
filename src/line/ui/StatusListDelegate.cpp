#include "line/ui/StatusListDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

const QStaticText &StatusListDelegate::laidOut(const QString &text, const QFont &font) const {
    if (font != m_font) {
        m_font = font;
        m_texts.clear();
        m_rowHeight = 0;
    }
    auto it = m_texts.find(text);
    if (it == m_texts.end()) {
        if (m_texts.size() >= KeptTexts)
            m_texts.clear();
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), font);
        it = m_texts.insert(text, laid);
    }
    return *it;
}

int StatusListDelegate::textMargin(const QWidget *widget) const {
    const QStyle *style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

QSize StatusListDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    const QStaticText &laid = laidOut(text, option.font);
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
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(
            group, (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        painter->drawPixmap(focus.rect.topLeft(), focusFrame(focus, painter, style, widget));
    }
}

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
