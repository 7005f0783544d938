/*
 * Exercises the Reports dialog and the mailing label settings dialog against a fixture's tables
 * and settings, with the output replaced. A click on Run passes the layout of the chosen report to
 * FakeOutput, which walks the records and notes where the report went. Around that call the dialog
 * must switch the table views off, then switch them on again and put the cursor back, also when
 * the output throws. The label tests close their dialog first and then read what it stored.
 */
#include "reports/ReportLayout.h"
#include "support/DataModuleFixture.h"

#include "config/SettingsNames.h"
#include "reports/ui/ReportOutput.h"
#include "reports/ui/TLabelSetting.h"
#include "reports/ui/TReports.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <functional>

namespace {
// The day the report tests run on.
const QDateTime ReportDay(QDate(2026, 3, 14), QTime(9, 30));
} // namespace

namespace {

// Stands in for the preview and the printer: lays the report out and notes what it saw.
class FakeOutput final : public ReportOutput {
public:
    // Optional hook called from run() after the whole layout walk, while the dialog is still
    // waiting for the output to return. It may throw, which stands for an output that fails.
    std::function<void(ReportLayout &)> during;
    QStringList runs;

    void preview(ReportLayout &layout, QWidget *) override { run("screen", layout); }
    void print(ReportLayout &layout, bool setupFirst, QWidget *) override {
        run(setupFirst ? "printer with setup" : "printer", layout);
    }

private:
    // The order matters: layoutAll reads the records first, the run is noted next, and the hook
    // comes last. So the hook sees the state after the walk, and a throwing hook still leaves its
    // entry in runs.
    void run(const QString &where, ReportLayout &layout) {
        layout.layoutAll();
        runs.append(where + ":" + layout.definition().title);
        if (during)
            during(layout);
    }
};

// Company and postal code make up the key of a record, so the result names one record, such as
// "Crane/X".
QString currentKey(Table &t) {
    return t.field("Company").asString() + "/" + t.field("PostalCode").asString();
}

} // namespace

class TstReportsDialog : public QObject {
    Q_OBJECT
private slots:
    void initialStatesAndCaptions();
    void runsChosenReportToChosenPlace_data();
    void runsChosenReportToChosenPlace();
    void errorIsShownAndViewsFollowAgain();
    void labelSettingsStoreTwelveValuesOnEveryClose_data();
    void labelSettingsStoreTwelveValuesOnEveryClose();
    void labelSettingsFontChooser_data();
    void labelSettingsFontChooser();
};

void TstReportsDialog::initialStatesAndCaptions() {
    DataModuleFixture fx{ReportDay};
    FakeOutput out;
    TReports dialog(*fx.data, *fx.settings, fx.clock, fx.prompts, out);
    QCOMPARE(dialog.windowTitle(), "Reports");
    QVERIFY(dialog.font().bold());
    QCOMPARE(dialog.RGReport()->checkedId(), int(TReports::Prospects));
    // Button ids are the report numbers used in the data rows further down, where 2 is the call
    // log.
    QCOMPARE(dialog.RGReport()->button(2)->text(), "Call Log");
    QCOMPARE(dialog.RGView()->checkedId(), int(TReports::Screen));
    QVERIFY(dialog.CheckBox()->isChecked());
    QCOMPARE(dialog.CheckBox()->toolTip(), "Details of any filter applied");
    QVERIFY(!dialog.CBSetup()->isChecked());
    QVERIFY(dialog.OKBtn()->isDefault());
    QCOMPARE(dialog.OKBtn()->text(), "&Run");
    QCOMPARE(dialog.CancelBtn()->text(), "&Close");

    QSignalSpy help(&dialog, &TReports::helpRequested);
    QSignalSpy filter(&dialog, &TReports::filterWindowRequested);
    // BitBtn1 asks for help in this dialog, while the button of the same name in TLabelSetting
    // closes it.
    dialog.BitBtn1()->click();
    dialog.SpeedButton2()->click();
    QCOMPARE(help.size(), 1);
    QCOMPARE(help.first().first().toInt(), 1);
    QCOMPARE(filter.size(), 1);

    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

void TstReportsDialog::runsChosenReportToChosenPlace_data() {
    QTest::addColumn<int>("report");
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("setup");
    QTest::addColumn<QString>("run");
    // In the second column 1 is the screen and 0 the printer, matching the ids of the RGView
    // buttons.
    QTest::newRow("prospects to screen") << 0 << 1 << false << "screen:Prospects";
    QTest::newRow("labels to printer") << 1 << 0 << false << "printer:Labels";
    QTest::newRow("call log to printer with setup")
        << 2 << 0 << true << "printer with setup:Call Log";
    QTest::newRow("setup ignored for the screen") << 2 << 1 << true << "screen:Call Log";
}

void TstReportsDialog::runsChosenReportToChosenPlace() {
    QFETCH(int, report);
    QFETCH(int, view);
    QFETCH(bool, setup);
    QFETCH(QString, run);
    DataModuleFixture fx{ReportDay};
    for (const char *name : {"Acme", "Bolt", "Crane", "Dale"})
        fx.addCompany(name, "X");
    Table &t = fx.company();
    // The cursor is placed on the second of four records, so a walk that left it at either end
    // would be noticed.
    t.first();
    t.next();
    const QString before = currentKey(t);
    int notices = 0;
    // The fixture's table outlives the counter and still signals when it closes; the
    // connections end with this context, before the counter goes.
    QObject counting;
    connect(&t, &Table::currentChanged, &counting, [&] { ++notices; });
    connect(&t, &Table::dataChanged, &counting, [&] { ++notices; });

    FakeOutput out;
    bool viewsOffDuring = false;
    // Starts at -1 so that the later comparison with 0 also proves that the hook ran.
    int noticesDuring = -1;
    out.during = [&](ReportLayout &) {
        viewsOffDuring = t.viewsDisabled() && fx.data->TblContact().viewsDisabled();
        noticesDuring = notices;
    };
    TReports dialog(*fx.data, *fx.settings, fx.clock, fx.prompts, out);
    dialog.setPresetFilterText([] { return QStringLiteral("Hot leads"); });
    dialog.show();
    dialog.RGReport()->button(report)->setChecked(true);
    dialog.RGView()->button(view)->setChecked(true);
    dialog.CBSetup()->setChecked(setup);
    dialog.OKBtn()->click();

    QCOMPARE(out.runs, QStringList{run});
    QVERIFY(viewsOffDuring);
    QVERIFY(!t.viewsDisabled());
    QVERIFY(!fx.data->TblContact().viewsDisabled());
    QCOMPARE(currentKey(t), before);
    // Walking every record told the views nothing; following again tells them once.
    QCOMPARE(noticesDuring, 0);
    QVERIFY(notices >= 1);
    QVERIFY(fx.prompts.shown().isEmpty());
    // The dialog stays open for the next run, with its choices.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.RGReport()->checkedId(), report);
    dialog.OKBtn()->click();
    QCOMPARE(out.runs.size(), 2);
}

void TstReportsDialog::errorIsShownAndViewsFollowAgain() {
    DataModuleFixture fx{ReportDay};
    for (const char *name : {"Acme", "Bolt", "Crane"})
        fx.addCompany(name, "X");
    Table &t = fx.company();
    t.last();
    FakeOutput out;
    // The error leaves the output call while the views are off, so the dialog has to restore views
    // and cursor on the exception path too. The text of the EngineError is shown unchanged, and
    // the exception must not get out of the click.
    out.during = [](ReportLayout &) {
        throw EngineError(EngineError::DatabaseFailure, "Disk full.");
    };
    TReports dialog(*fx.data, *fx.settings, fx.clock, fx.prompts, out);
    dialog.RGReport()->button(TReports::CallLog)->setChecked(true);
    dialog.show();
    dialog.OKBtn()->click();
    QCOMPARE(fx.prompts.texts(), QStringList{"Disk full."});
    QVERIFY(!t.viewsDisabled());
    QVERIFY(!fx.data->TblContact().viewsDisabled());
    QCOMPARE(currentKey(t), "Crane/X");
    QVERIFY(dialog.isVisible());
}

void TstReportsDialog::labelSettingsStoreTwelveValuesOnEveryClose_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    // Escape stores the values too, unlike in many dialogs, where it discards them.
    QTest::newRow("escape") << "escape";
    QTest::newRow("window close box") << "closebox";
}

void TstReportsDialog::labelSettingsStoreTwelveValuesOnEveryClose() {
    QFETCH(QString, how);
    DataModuleFixture fx{ReportDay};
    {
        // The inner scope destroys the dialog before the settings are opened, so what is read
        // below is what was stored.
        TLabelSetting dialog(*fx.settings, fx.prompts);
        QCOMPARE(dialog.windowTitle(), "Mailing Label Settings");
        QCOMPARE(dialog.Columns()->value(), 2);
        QCOMPARE(dialog.Fontname()->text(), "Arial");
        dialog.show();
        if (how == "button")
            dialog.BitBtn1()->click();
        else if (how == "escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
    }
    const SettingsView view = fx.settings->open(TopKey::Quillmere);
    const QString key = SettingsNames::ReportSettingsKey;
    // The two lists run in parallel: names[8] is Columns and expected[8] is 2. Nothing was edited,
    // so these are the defaults, and the "<absent>" fallback tells a default that was written from
    // one that was not.
    const QStringList names{"Width",      "Length",      "TopMargin",   "BottomMargin",
                            "LeftMargin", "RightMargin", "ColumnSpace", "RowSpace",
                            "Columns",    "LabelHeight", "FontSize",    "FontName"};
    const QStringList expected{"210", "297", "15", "15", "5", "5",
                               "3",   "0",   "2",  "38", "9", "Arial"};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(view.readText(key, names[i], "<absent>"), expected[i]);

    // A changed box and a second opening: the change is stored and read back.
    {
        TLabelSetting dialog(*fx.settings, fx.prompts);
        dialog.show();
        // A QSpinBox starts with a range of 0 to 99, so the dialog has to widen it for -3 to get
        // through. Loading must not clamp the value either.
        dialog.Columns()->setValue(-3); // unbounded whole numbers
        dialog.close();
    }
    QCOMPARE(LabelLayout::load(*fx.settings).columns, -3);
}

void TstReportsDialog::labelSettingsFontChooser_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("name");
    QTest::newRow("chosen") << true << "14"
                            << "DejaVu Serif";
    QTest::newRow("cancelled keeps the font shown") << false << "9"
                                                    << "Arial";
}

void TstReportsDialog::labelSettingsFontChooser() {
    QFETCH(bool, ok);
    QFETCH(QString, size);
    QFETCH(QString, name);
    DataModuleFixture fx{ReportDay};
    TLabelSetting dialog(*fx.settings, fx.prompts);
    QFont started;
    // Takes the place of a font dialog, which would wait for a user. Cancelling is expressed by
    // returning the initial font, so Arial and 9 stay as they were.
    dialog.setFontChooser([&](const QFont &initial, QWidget *) {
        started = initial;
        if (!ok)
            return initial;
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPointSize(14);
        return f;
    });
    dialog.show();
    dialog.SpeedButton1()->click();
    // QFont gives back the family asked for, not the one found on the machine, so this holds even
    // where Arial is not installed.
    QCOMPARE(started.family(), "Arial");
    QCOMPARE(started.pointSize(), 9);
    QCOMPARE(dialog.FontSize()->text(), size);
    QCOMPARE(dialog.Fontname()->text(), name);
    dialog.close();
    // Closing the dialog stores the settings, so the load has to come after it.
    const LabelLayout stored = LabelLayout::load(*fx.settings);
    QCOMPARE(QString::number(stored.fontSize), size);
    QCOMPARE(stored.fontName, name);
}

QTEST_MAIN(TstReportsDialog)
#include "tst_reportsdialog.moc"
