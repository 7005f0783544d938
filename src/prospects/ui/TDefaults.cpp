#include "prospects/ui/TDefaults.h"

#include "common/UserPrompts.h"
#include "config/DirectoryText.h"
#include "config/ParlumenSettings.h"
#include "prospects/GeneralDefaults.h"
#include "prospects/InternationalNumber.h"
#include "prospects/LookupLists.h"
#include "prospects/ProspectsDesk.h"
#include "prospects/TDMData.h"
#include "prospects/ui/TFilterForm.h"
#include "prospects/ui/TProspects.h"
#include "widgets/DialogButtons.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeView>

namespace {

// Cuts the middle out of a long path so that its start and its last directory stay readable. The
// width is taken as at least 120 pixels, because a label may not have its final size yet: one that
// is 40 wide still gets text cut for 120. The callers put the full path in the tooltip.
QString elided(const QLabel *label, const QString &text) {
    return label->fontMetrics().elidedText(text, Qt::ElideMiddle, qMax(label->width(), 120));
}

} // namespace

TDefaults::TDefaults(TProspects &prospects, TFilterForm *filter, const SettingsStore &settings,
                     UserPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_prospects(prospects)
    , m_filter(filter)
    , m_settings(settings)
    , m_prompts(prompts)
    , m_dirs(new QFileSystemModel(this)) {
    setWindowTitle(QStringLiteral("General Defaults"));
    m_dirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_dirs->setRootPath(QStringLiteral("/"));

    auto *grid = new QGridLayout(this);
    auto *exportCaption = new QLabel(QStringLiteral("&Export path: "), this);
    m_exportLabel = new QLabel(this);
    m_exportList = directoryList(m_exportLabel, &m_exportDir);
    exportCaption->setBuddy(m_exportList);
    m_exportList->setAccessibleName(tr("Export path"));
    auto *logCaption = new QLabel(QStringLiteral("Call &Log Path:"), this);
    m_callLogLabel = new QLabel(this);
    m_callLogList = directoryList(m_callLogLabel, &m_callLogDir);
    logCaption->setBuddy(m_callLogList);
    m_callLogList->setAccessibleName(tr("Call log path"));
    grid->addWidget(exportCaption, 0, 0);
    grid->addWidget(m_exportLabel, 1, 0);
    grid->addWidget(m_exportList, 2, 0);
    grid->addWidget(logCaption, 0, 1);
    grid->addWidget(m_callLogLabel, 1, 1);
    grid->addWidget(m_callLogList, 2, 1);

    const char *captions[] = {"&Sales Person Lookup", "E&nquiry Source Lookup",
                              "E&xisting Product Lookup", "&Category Lookup", "&Filter Lookup"};
    const int places[][3] = {{3, 0, 1}, {3, 1, 1}, {5, 0, 1}, {5, 1, 1}, {7, 0, 2}};
    for (int i = 0; i < 5; ++i) {
        auto *caption = new QLabel(QString::fromLatin1(captions[i]), this);
        auto *memo = new QPlainTextEdit(this);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setObjectName(QStringLiteral("Memo%1").arg(i == 4 ? 4 : (i == 3 ? 5 : i + 1)));
        caption->setBuddy(memo);
        grid->addWidget(caption, places[i][0] - 1 + 1, places[i][1], 1, places[i][2],
                        Qt::AlignBottom);
        grid->addWidget(memo, places[i][0] + 1, places[i][1], 1, places[i][2]);
        m_memos[size_t(i)] = memo;
    }
    auto *buttons = new QHBoxLayout();
    auto *help = DialogButtons::help(this, "BtnHelp");
    auto *close = DialogButtons::close(this, "BtnClose");
    // "&Category Lookup" has the C; Escape closes the dialog all the same.
    close->setText(QStringLiteral("Cl&ose"));
    auto *regionCaption = new QLabel(QStringLiteral("Home &Region:"), this);
    m_homeRegion = new QComboBox(this);
    m_homeRegion->setObjectName(QStringLiteral("ComboHomeRegion"));
    for (const QString &code : InternationalNumber::knownRegions())
        m_homeRegion->addItem(InternationalNumber::regionName(code), code);
    m_homeRegion->setToolTip(
        QStringLiteral("Telephone numbers without their country code are read as numbers of "
                       "this country"));
    regionCaption->setBuddy(m_homeRegion);
    buttons->addWidget(regionCaption);
    buttons->addWidget(m_homeRegion);
    buttons->addStretch(1);
    buttons->addWidget(help);
    buttons->addWidget(close);
    grid->addLayout(buttons, 10, 0, 1, 2);
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(2); });
    resize(620, 560);

    // Opening: the five lists (each missing file shown), then the directories.
    const GeneralDefaults::Lists lists =
        GeneralDefaults::load(m_prospects.databaseDirectory(), m_prompts);
    for (int i = 0; i < 5; ++i)
        m_memos[size_t(i)]->setPlainText(lists.entries[size_t(i)].join(u'\n'));
    m_listsRead = lists.read;
    const ProspectsDesk &desk = m_prospects.desk();
    m_exportDir = GeneralDefaults::directoryOfFile(desk.exportFile(), "Parlumen.csv");
    m_callLogDir = GeneralDefaults::directoryOfFile(desk.callLogFile(), "CallLog.txt");
    if (lists.complete) {
        setExportDirectory(m_exportDir);
        setCallLogDirectory(m_callLogDir);
    }
    try {
        const QString stored = m_prospects.data().homeRegion();
        int shown = m_homeRegion->findData(stored);
        if (shown < 0) {
            // No region, or one the numbering plan does not know: shown as such and kept.
            m_homeRegion->insertItem(0, QStringLiteral("(not set)"), stored);
            shown = 0;
        }
        m_homeRegion->setCurrentIndex(shown);
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromUtf8(e.what()));
    }
    m_exportList->setFocus();
    m_shown = shownValues();
}

TDefaults::Shown TDefaults::shownValues() const {
    Shown shown{DirectoryText::storedForm(m_exportDir),
                DirectoryText::storedForm(m_callLogDir),
                {},
                m_homeRegion->currentData().toString()};
    for (int i = 0; i < 5; ++i)
        shown.lists[size_t(i)] = m_memos[size_t(i)]->toPlainText();
    return shown;
}

// Builds a tree that writes each newly selected directory through `target` and shows it in
// `label`. The pointer is kept by the connection, so it must point to something that lives as long
// as the view, such as a member of this dialog.
QTreeView *TDefaults::directoryList(QLabel *label, QString *target) {
    auto *view = new QTreeView(this);
    view->setModel(m_dirs);
    // Column 0 is the name; size, type and date are of no use for choosing a directory.
    for (int c = 1; c < m_dirs->columnCount(); ++c)
        view->hideColumn(c);
    view->header()->hide();
    view->setMinimumHeight(120);
    // setModel() gives the view a new selection model, so this connection has to be made after it.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, label, target](const QModelIndex &current) {
                // When the selection is lost, the directory chosen last stays in force.
                if (!current.isValid())
                    return;
                *target = DirectoryText::storedForm(m_dirs->filePath(current));
                label->setText(elided(label, DirectoryText::directoryOf(*target)));
                label->setToolTip(DirectoryText::directoryOf(*target));
            });
    return view;
}

void TDefaults::showDirectory(QTreeView *list, QLabel *label, const QString &directory) {
    // This copy must be taken before the tree is touched. The setters pass the very member that
    // the selection handler overwrites, so `directory` may change during setCurrentIndex(). A path
    // the model does not find leaves the tree where it was, but is still shown in the label.
    const QString shown = DirectoryText::directoryOf(directory);
    const QModelIndex idx = m_dirs->index(shown);
    if (idx.isValid()) {
        list->setCurrentIndex(idx);
        list->scrollTo(idx);
    }
    label->setText(elided(label, shown));
    label->setToolTip(shown);
}

void TDefaults::setExportDirectory(const QString &directory) {
    m_exportDir = DirectoryText::storedForm(directory);
    showDirectory(m_exportList, m_exportLabel, m_exportDir);
}

void TDefaults::setCallLogDirectory(const QString &directory) {
    m_callLogDir = DirectoryText::storedForm(directory);
    showDirectory(m_callLogList, m_callLogLabel, m_callLogDir);
}

void TDefaults::save() {
    if (m_saved)
        return;
    m_saved = true;
    // Closed with nothing changed: nothing is written.
    if (shownValues() == m_shown)
        return;
    // A root directory is kept without its separator, so the joins below stay valid paths.
    const ParlumenSettings dirs{DirectoryText::storedForm(m_exportDir),
                                DirectoryText::storedForm(m_callLogDir)};
    try {
        dirs.store(m_settings);
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromLocal8Bit(e.what()));
    }
    m_prospects.desk().setExportFile(dirs.exportFile());
    m_prospects.desk().setCallLogFile(dirs.callLogFile());
    std::array<QStringList, GeneralDefaults::ListCount> lists;
    for (int i = 0; i < 5; ++i)
        lists[size_t(i)] = LookupLists::entriesOf(m_memos[size_t(i)]->toPlainText());
    GeneralDefaults::save(m_prospects.databaseDirectory(), lists, m_listsRead, m_prompts);
    m_prospects.reloadLookupLists();
    if (m_filter)
        m_filter->reloadPresets();
    const QString region = InternationalNumber::knownRegion(m_homeRegion->currentData().toString());
    try {
        if (!region.isEmpty() && region != m_prospects.data().homeRegion()) {
            // Every company's number is read again: on a large table that takes a while.
            QProgressDialog progress(
                tr("Reading the telephone numbers in %1…").arg(m_homeRegion->currentText()),
                QString(), 0, 100, this);
            progress.setWindowTitle(windowTitle());
            progress.setWindowModality(Qt::WindowModal);
            progress.setMinimumDuration(500);
            m_prospects.data().setHomeRegion(region, [&progress](qint64 done, qint64 total) {
                progress.setValue(total > 0 ? int(done * 100 / total) : 100);
            });
        }
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromUtf8(e.what()));
    }
}

// QDialog sends accept(), reject(), Escape and the window's close button through done(), so this
// one override covers them. None of these ways discards the changes.
void TDefaults::done(int result) {
    save();
    QDialog::done(result);
}
