// Shows the prospects window, the filter window and the import dialog over generated sample
// data and saves a picture of each: prospects_shot <out-directory> [companies]
#include "WindowFixture.h"

#include "prospects/CallHistory.h"
#include "prospects/ui/TImportForm.h"

#include <QApplication>
#include <QTimer>

// Since app.exec() is not entered, the processEvents() calls deliver queued signals and repaints;
// without them a picture could show the window before the last change reached it. The steps build
// on one another, so their order decides what each picture holds.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Text that is not a number makes toInt() return 0, so "prospects_shot out abc" asks for 0
    // companies and not for 300.
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 300;
    WindowFixture f;
    ProspectsSchema::addSampleProspects(*f.db, count);
    f.company().refresh();
    f.company().first();
    f.window->show();
    f.window->chooseSearchOrder(1);
    QApplication::processEvents();
    // A company with some history.
    for (int i = 0; i < 50 && f.contact().recordCount() < 2; ++i) {
        // Moves on until a company has two contact records, at most 50 times; events run after
        // each move, before the count is read again.
        f.company().next();
        QApplication::processEvents();
    }
    f.window->grab().save(out + "/prospects.png");
    // What calls left on that company's history.
    CallHistory history(*f.data);
    // Read after the search above, so the three entries go to the company on screen.
    const qint64 row = f.company().rowId();
    const QDateTime at(QDate(2026, 12, 21), QTime(10, 5));
    history.add(row, {CallHistory::Kind::Message, at, out + "/Msg12 Acme 01614960000.wav", 42});
    history.add(row, {CallHistory::Kind::Fax, at.addSecs(600), out + "/12210001.fax", 3});
    history.add(row, {CallHistory::Kind::Recording, at.addSecs(1200), out + "/Rec13.wav", 190});
    // The path has to equal the one given to the fax entry.
    history.fileDeleted(out + "/12210001.fax");
    QApplication::processEvents();
    f.window->grab().save(out + "/prospects-history.png");
    f.window->toggleQuickView();
    f.window->enlargeRemarks();
    QApplication::processEvents();
    f.window->grab().save(out + "/prospects-quickview.png");
    f.filter->show();
    f.filter->addField("City");
    f.filter->addOperator("= ");
    QApplication::processEvents();
    f.filter->grab().save(out + "/filter.png");
    TImportForm import(f.company(), f.prompts);
    import.show();
    QApplication::processEvents();
    import.grab().save(out + "/import.png");
    return 0;
}
