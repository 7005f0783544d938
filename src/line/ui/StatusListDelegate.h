#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>

// Draws the rows of a line's status list, plain texts, as the standard delegate does (the style's
// panel and selection, the text one line high, cut short with an ellipsis where it does not fit,
// the focus frame), but lays each text out once and keeps it: the standard delegate shapes every
// visible row again at each paint and each layout of the list, which is most of what one
// status text costs a busy terminal. A whole row, once drawn, is kept as a picture and copied
// where the same row is drawn again on the same background.
class StatusListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Texts kept at most; the list shows far fewer, and a line's texts repeat.
    static constexpr int KeptTexts = 512;
    // Row pictures kept at most, and the largest kept (in pixels).
    static constexpr int KeptRows = 64;
    static constexpr qint64 MaxKeptRowArea = 4096 * 64;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &opt, const QString &text) const;
    // The kept picture of the row, made now if needed; null where a copy would not be the same.
    const QImage *keptRow(const QPainter *painter, const QStyleOptionViewItem &opt,
                          const QString &text) const;
    const QStaticText &laidOut(const QString &text, const QFont &font) const;
    int textMargin(const QWidget *widget) const;
    const QPixmap &focusFrame(const QStyleOptionFocusRect &focus, const QPainter *painter,
                              const QStyle *style, const QWidget *widget) const;

    mutable QHash<QString, QStaticText> m_texts;
    mutable QFont m_font;
    // The standard delegate's row height for m_font; 0 until asked.
    mutable int m_rowHeight = 0;
    struct FocusKey {
        QSize size;
        qreal ratio = 0;
        QRgb background = 0;
        qint64 palette = 0;
        const QStyle *style = nullptr;
        bool operator==(const FocusKey &) const = default;
    };
    mutable FocusKey m_focusKey;
    mutable QPixmap m_focusFrame;

    static constexpr QStyle::State KeptStates = QStyle::State_Selected | QStyle::State_HasFocus |
                                                QStyle::State_Enabled | QStyle::State_Active |
                                                QStyle::State_MouseOver | QStyle::State_Editing;
    struct RowKey {
        QString text;
        QSize size;
        int state = 0;
        qreal ratio = 0;
        qint64 palette = 0;
        int group = 0;
        QRgb beneath = 0;
        int format = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        const QStyle *style = nullptr;
        bool operator==(const RowKey &) const = default;
    };
    friend size_t qHash(const RowKey &key, size_t seed = 0) {
        return qHashMulti(seed, key.text, key.size.width(), key.size.height(), key.state,
                          key.palette);
    }
    mutable QHash<RowKey, QImage> m_rows;
};
