#include "DeskWalk.h"

#include "line/ui/SimulatedTelephone.h"
#include "line/ui/TCtForm.h"
#include "support/KeyClashes.h"

#include <QFile>
#include <QPushButton>
#include <QTranslator>
#include <QXmlStreamReader>

// The German translation of the main window, the line window and the simulated telephone:
// loaded from the program's resources, complete, shown, with keys that stay unique; without it
// the English texts stand.
class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    void germanIsComplete() {
        QFile ts(TELVORAN_SOURCE_DIR "/data/translations/telvoran_de.ts");
        QVERIFY(ts.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&ts);
        int messages = 0;
        QString source;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"message")
                ++messages;
            else if (xml.name() == u"source")
                source = xml.readElementText();
            else if (xml.name() == u"translation") {
                const bool unfinished = xml.attributes().value("type") == u"unfinished";
                QVERIFY2(!unfinished && !xml.readElementText().isEmpty(), qPrintable(source));
            }
        }
        QVERIFY(!xml.hasError());
        QVERIFY(messages > 50);
    }

    void germanWindows() {
        QTranslator german;
        QVERIFY(german.load(QLocale(QLocale::German, QLocale::Germany), "telvoran", "_", ":/i18n"));
        QCoreApplication::installTranslator(&german);
        const auto remove = qScopeGuard([&] { QCoreApplication::removeTranslator(&german); });
        Desk d(false);
        TMainForm &form = d.bench.form();
        QCOMPARE(form.Exit1->text(), "&Beenden");
        QCOMPARE(form.MissedCalls1->text(), "&Verpasste Anrufe");
        QCOMPARE(TMainForm::hangUpQuestion({1}),
                 "Leitung 1 hat einen Anruf. Auflegen und beenden?");
        TCtForm &line = d.bench.window(1);
        QCOMPARE(line.LblLineNo->text(), "Leitung 1");
        QCOMPARE(line.Hangup1->text(), "&Auflegen");
        line.SimulatedTelephone1->trigger();
        SimulatedTelephone *telephone = line.simulatedTelephone();
        QVERIFY(telephone);
        QCOMPARE(telephone->findChild<QPushButton *>("ringButton")->text(), "An&rufen");
        QStringList clashes = KeyClashes::of(&form) + KeyClashes::of(&line) +
                              KeyClashes::ofMenu(line.PopupMenu) + KeyClashes::of(telephone);
        for (QMenu *menu : form.findChildren<QMenu *>())
            clashes += KeyClashes::ofMenu(menu);
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    }

    void englishWithoutATranslation() {
        Desk d(true);
        QCOMPARE(d.bench.form().Exit1->text(), "E&xit");
        QCOMPARE(d.bench.window(1).LblLineNo->text(), "Line 1");
    }
};

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
