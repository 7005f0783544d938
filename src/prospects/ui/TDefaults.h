#pragma once

#include <QDialog>
#include <QString>
#include <array>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QPlainTextEdit;
class QTreeView;
class SettingsStore;
class TFilterForm;
class TProspects;
class UserPrompts;

// The general defaults dialog "General Defaults": the export and call-log directories, the
// five list files (sales persons, enquiry sources, existing products, categories, preset
// filters) and the office's home region. Loads when it opens; saves whenever it closes, however it
// is closed.
class TDefaults final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDefaults)
public:
    TDefaults(TProspects &prospects, TFilterForm *filter, const SettingsStore &settings,
              UserPrompts &prompts, QWidget *parent = nullptr);

    // Memos in the order Sales, Source, Products, Category, Filter.
    QPlainTextEdit &memo(int i) const { return *m_memos[size_t(i)]; }
    QString exportDirectory() const { return m_exportDir; }
    QString callLogDirectory() const { return m_callLogDir; }
    void setExportDirectory(const QString &directory);
    void setCallLogDirectory(const QString &directory);
    // The office's home region, in which the telephone numbers of the companies are read.
    QComboBox &homeRegion() const { return *m_homeRegion; }

    void done(int result) override;

signals:
    void helpRequested(int topic);

private:
    QTreeView *directoryList(QLabel *label, QString *target);
    void showDirectory(QTreeView *list, QLabel *label, const QString &directory);
    void save();
    // What the controls show, to tell a close with changes from one without.
    struct Shown {
        QString exportDir;
        QString callLogDir;
        std::array<QString, 5> lists;
        QString region;
        bool operator==(const Shown &) const = default;
    };
    Shown shownValues() const;

    TProspects &m_prospects;
    TFilterForm *m_filter;
    const SettingsStore &m_settings;
    UserPrompts &m_prompts;
    QFileSystemModel *m_dirs;
    std::array<QPlainTextEdit *, 5> m_memos{};
    // Which list files could be read at opening; the others are not written back.
    std::array<bool, 5> m_listsRead{};
    QTreeView *m_exportList = nullptr;
    QTreeView *m_callLogList = nullptr;
    QLabel *m_exportLabel = nullptr;
    QLabel *m_callLogLabel = nullptr;
    QComboBox *m_homeRegion = nullptr;
    QString m_exportDir;
    QString m_callLogDir;
    Shown m_shown;
    bool m_saved = false;
};
