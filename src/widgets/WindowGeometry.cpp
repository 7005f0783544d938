#include "widgets/WindowGeometry.h"

#include "widgets/WindowPlacement.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr auto ShownProperty = "telvoranGeometryShown";

bool kept(const QWidget *w) {
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && !w->objectName().isEmpty() &&
           (type == Qt::Window || type == Qt::Dialog);
}

QString keyOf(const QWidget *w) {
    return QStringLiteral("Windows/") + w->objectName();
}

} // namespace

WindowGeometry::WindowGeometry(const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_settings(fileName, QSettings::IniFormat) {}

bool WindowGeometry::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !kept(w))
        return false;
    if (event->type() == QEvent::Hide) {
        m_settings.setValue(keyOf(w), w->saveGeometry());
        return false;
    }
    if (w->property(ShownProperty).toBool())
        return false;
    w->setProperty(ShownProperty, true);
    const QByteArray saved = m_settings.value(keyOf(w)).toByteArray();
    if (saved.isEmpty())
        return false;
    w->setProperty(RestoredProperty, true);
    // After the window's own show handler, which may size it to its design first.
    QTimer::singleShot(0, w, [window = QPointer<QWidget>(w), saved] {
        if (!window || !window->restoreGeometry(saved))
            return;
        WindowPlacement::keepOnScreen(*window);
    });
    return false;
}
