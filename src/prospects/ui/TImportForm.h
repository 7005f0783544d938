#pragma once

#include "prospects/CsvImport.h"
#include "prospects/HistoryRefreshTarget.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class Table;
class UserPrompts;

// The import dialog "Import Data": choose a CSV file, see the fields of its first line, say
// which field number fills each of thirteen table fields, and import. A long import shows its
// progress and line count and can be cancelled between records.
class TImportForm final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TImportForm)
public:
    // `codePage`: the 8-bit code page of files that are not UTF-8.
    TImportForm(Table &company, UserPrompts &prompts, QWidget *parent = nullptr,
                const QString &codePage = QString::fromLatin1(CsvEncoding::DefaultCodePage));
    // See CsvImport::setRefreshTarget.
    void setRefreshTarget(HistoryRefreshTarget *target) { m_import.setRefreshTarget(target); }

    void selectImportFile();
    CsvImport::Result runImport();
    void cancelImport() { m_cancelled = true; }

    QString fileName() const { return m_fileName; }
    QListWidget &fieldList() const { return *m_list; }
    // "Encoding: " and the encoding the chosen file is read in; empty before a file is read.
    QLabel &encodingLabel() const { return *m_encoding; }
    QSpinBox &mappingBox(int i) const { return *m_boxes[size_t(i)]; }
    // Checked when the chosen file's first line looks like column names (the user may say
    // otherwise): that line is then not imported, and the boxes were filled from its names.
    QCheckBox &headerBox() const { return *m_header; }
    CsvImportMapping mapping() const;

signals:
    void helpRequested(int topic);

private:
    bool progress(const CsvImport::Step &step);

    CsvImport m_import;
    UserPrompts &m_prompts;
    QString m_fileName;
    QString m_firstLine;
    QListWidget *m_list;
    QLabel *m_encoding;
    QCheckBox *m_header;
    std::array<QSpinBox *, CsvImportMapping::Count> m_boxes{};
    QProgressBar *m_progress;
    QLabel *m_lineCount;
    QPushButton *m_importButton;
    QPushButton *m_cancelButton;
    bool m_cancelled = false;
    int m_shownLines = -1;
    bool m_running = false;
};
