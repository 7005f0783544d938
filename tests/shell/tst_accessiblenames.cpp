#include "DeskWalk.h"

#include "line/ui/SimulatedTelephone.h"
#include "line/ui/TCtForm.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>

// What a screen reader is told: every control that takes the keyboard has a name (its text,
// its label's text through the label's buddy, or a name of its own), and every label with an
// access key is the buddy of a control, in the main window, a floating line window, the
// prospects window, the simulated telephone and every dialog their commands open.
class TestAccessibleNames : public QObject {
    Q_OBJECT

    static QString describe(const QWidget &w) {
        return QStringLiteral("%1 %2 in %3")
            .arg(QString::fromLatin1(w.metaObject()->className()), w.objectName(),
                 w.window()->windowTitle());
    }

    // The controls of `window` that are shown and take the keyboard but have no name, and the
    // labels with an access key that point at nothing.
    static QStringList unnamed(QWidget &window) {
        QStringList out;
        for (QWidget *w : window.findChildren<QWidget *>()) {
            if (!w->isVisibleTo(&window) || w->window() != &window)
                continue;
            if (auto *label = qobject_cast<QLabel *>(w)) {
                if (label->text().contains(u'&') && !label->text().contains("&&") &&
                    !label->buddy())
                    out << "label without buddy: " + label->text();
                continue;
            }
            if (w->focusPolicy() == Qt::NoFocus || w->focusProxy())
                continue;
            // The parts of a control (a spin box's line edit, a view's viewport) are named
            // with it.
            if (w->parentWidget() && w->parentWidget()->focusProxy() == w)
                continue;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
                out << describe(*w);
        }
        return out;
    }

private slots:
    void everyWindow() {
        QStringList found;
        {
            Desk d(false);
            found += unnamed(d.bench.form());
            found += unnamed(d.bench.window(1));
            d.bench.window(1).SimulatedTelephone1->trigger();
            if (QWidget *telephone = d.bench.window(1).simulatedTelephone())
                found += unnamed(*telephone);
            d.bench.form().openers().prospects();
            found += unnamed(d.prospects->prospects());
            d.walkDialogs([&](QAction &, QWidget &dialog) { found += unnamed(dialog); });
        }
        found.removeDuplicates();
        for (const QString &f : found)
            qInfo("%s", qPrintable(f));
        QVERIFY2(found.isEmpty(), qPrintable(QString::number(found.size()) + " unnamed"));
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
