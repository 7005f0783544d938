#include "reports/ui/TLabelSetting.h"

#include "common/UserPrompts.h"
#include "config/SettingsError.h"

#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

TLabelSetting::TLabelSetting(const SettingsStore &settings, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_prompts(prompts)
    , m_chooser(&TLabelSetting::chooseFont) {
    setWindowTitle(QStringLiteral("Mailing Label Settings"));
    const LabelLayout stored = LabelLayout::load(settings);
    const int values[10] = {stored.width,        stored.length,     stored.topMargin,
                            stored.bottomMargin, stored.leftMargin, stored.rightMargin,
                            stored.columnSpace,  stored.rowSpace,   stored.columns,
                            stored.labelHeight};
    const char *names[10] = {"Width",      "Length",      "TopMargin",   "BottomMargin",
                             "LeftMargin", "RightMargin", "ColumnSpace", "RowSpace",
                             "Columns",    "LabelHeight"};
    for (int i = 0; i < 10; ++i) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(names[i]));
        box->setRange(INT_MIN, INT_MAX); // whole numbers, unbounded as stored
        box->setValue(values[i]);
        m_boxes[i] = box;
    }

    auto *grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const char *caption, QSpinBox *box) {
        auto *label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    };
    addRow("Report &Width", Width());
    addRow("Report Len&gth", Length());
    auto *margins = new QLabel(QStringLiteral("Margins"), this);
    QFont bold = margins->font();
    bold.setBold(true);
    margins->setFont(bold);
    grid->addWidget(margins, row++, 0, 1, 2);
    addRow("&Top", TopMargin());
    addRow("&Bottom", BottomMargin());
    addRow("&Left", LeftMargin());
    addRow("&Right", RightMargin());
    addRow("Column &Space", ColumnSpace());
    addRow("Row S&pace", RowSpace());
    addRow("&Columns", Columns());
    addRow("Label &Height", LabelHeight());

    m_fonts = new QPushButton(QStringLiteral("&Fonts"), this);
    m_fonts->setAutoDefault(false);
    m_fontSize = new QLabel(QString::number(stored.fontSize), this);
    m_fontName = new QLabel(stored.fontName, this);
    auto *fontRow = new QGridLayout;
    fontRow->addWidget(m_fonts, 0, 0, 2, 1);
    fontRow->addWidget(new QLabel(QStringLiteral("Size:"), this), 0, 1);
    fontRow->addWidget(m_fontSize, 0, 2);
    fontRow->addWidget(new QLabel(QStringLiteral("Name: "), this), 1, 1);
    fontRow->addWidget(m_fontName, 1, 2);

    // "&Columns" has the C, so Close takes its O; Escape closes the dialog all the same.
    m_close = new QPushButton(QStringLiteral("Cl&ose"), this);
    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_help->setShortcut(QKeySequence::HelpContents);
    m_help->setToolTip(QStringLiteral("Help (F1)"));
    m_help->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    buttons->addWidget(m_help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(fontRow);
    layout->addLayout(buttons);

    connect(m_fonts, &QPushButton::clicked, this, &TLabelSetting::SpeedButton1Click);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_help, &QPushButton::clicked, this, [this] { emit helpRequested(3); });
    TopMargin()->setFocus();
}

TLabelSetting::~TLabelSetting() = default;

// Offers scalable and fixed-size fonts alike. On cancel it returns the font it was given, so the
// caller needs no separate sign of a cancel.
QFont TLabelSetting::chooseFont(const QFont &initial, QWidget *parent) {
    bool ok = false;
    const QFont chosen =
        QFontDialog::getFont(&ok, initial, parent, QString(),
                             QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
    return ok ? chosen : initial;
}

// Reads the widgets as they stand, stored or not. The size label is parsed back to a number, and
// text that is not one would give 0.
LabelLayout TLabelSetting::current() const {
    LabelLayout l;
    l.width = Width()->value();
    l.length = Length()->value();
    l.topMargin = TopMargin()->value();
    l.bottomMargin = BottomMargin()->value();
    l.leftMargin = LeftMargin()->value();
    l.rightMargin = RightMargin()->value();
    l.columnSpace = ColumnSpace()->value();
    l.rowSpace = RowSpace()->value();
    l.columns = Columns()->value();
    l.labelHeight = LabelHeight()->value();
    l.fontSize = m_fontSize->text().toInt();
    l.fontName = m_fontName->text();
    return l;
}

void TLabelSetting::SpeedButton1Click() {
    // The chooser starts at the face and size shown, so a cancel changes nothing.
    QFont initial(m_fontName->text());
    // Qt accepts only point sizes above zero, so with a stored 0 the chooser starts at the default
    // size.
    if (const int size = m_fontSize->text().toInt(); size > 0)
        initial.setPointSize(size);
    const QFont chosen = m_chooser(initial, this);
    const double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pointSize();
    // The layout keeps whole points, so fractions are rounded with halves going up: 10.5 becomes
    // 11 and 8.25 becomes 8.
    m_fontSize->setText(QString::number(int(std::lround(points))));
    m_fontName->setText(chosen.family());
}

// accept() and reject() both end here, which is why the storing sits in this override and not in a
// button's slot.
void TLabelSetting::done(int result) {
    // Every close stores, by "&Close", Escape or the close box. A failed write is shown; the
    // dialog closes all the same.
    try {
        // Stored before the base call, so an error message appears while the dialog is still open.
        current().store(m_settings);
    } catch (const SettingsError &e) {
        m_prompts.error(e.text());
    }
    QDialog::done(result);
}
