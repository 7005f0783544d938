#pragma once

#include "config/LabelLayout.h"

#include <QDialog>
#include <QFont>
#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;
class SettingsStore;
class UserPrompts;

// The label settings dialog "Mailing Label Settings": the label sheet's geometry and type
// face. Loads the twelve values when created and stores all twelve on every close, however
// the dialog is closed.
class TLabelSetting final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLabelSetting)
public:
    // Given the font to start from, returns the font chosen, or the starting font when the
    // chooser is cancelled.
    using FontChooser = std::function<QFont(const QFont &initial, QWidget *parent)>;

    TLabelSetting(const SettingsStore &settings, UserPrompts &prompts, QWidget *parent = nullptr);
    ~TLabelSetting() override;

    void setFontChooser(FontChooser chooser) { m_chooser = std::move(chooser); }
    // The platform's font dialog, offering only installed fonts.
    static QFont chooseFont(const QFont &initial, QWidget *parent);

    // The values as the boxes and texts show them now.
    LabelLayout current() const;

    void done(int result) override;
    // "&Fonts".
    void SpeedButton1Click();

    QSpinBox *Width() const { return m_boxes[0]; }
    QSpinBox *Length() const { return m_boxes[1]; }
    QSpinBox *TopMargin() const { return m_boxes[2]; }
    QSpinBox *BottomMargin() const { return m_boxes[3]; }
    QSpinBox *LeftMargin() const { return m_boxes[4]; }
    QSpinBox *RightMargin() const { return m_boxes[5]; }
    QSpinBox *ColumnSpace() const { return m_boxes[6]; }
    QSpinBox *RowSpace() const { return m_boxes[7]; }
    QSpinBox *Columns() const { return m_boxes[8]; }
    QSpinBox *LabelHeight() const { return m_boxes[9]; }
    QLabel *FontSize() const { return m_fontSize; }
    QLabel *Fontname() const { return m_fontName; }
    QPushButton *SpeedButton1() const { return m_fonts; }
    QPushButton *BitBtn1() const { return m_close; }
    QPushButton *BitBtn2() const { return m_help; }

signals:
    void helpRequested(int topic);

private:
    const SettingsStore &m_settings;
    UserPrompts &m_prompts;
    FontChooser m_chooser;
    QSpinBox *m_boxes[10] = {};
    QLabel *m_fontSize = nullptr;
    QLabel *m_fontName = nullptr;
    QPushButton *m_fonts = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_help = nullptr;
};
