#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The seam for the "save as" file chooser, so windows that save files are tested without a
// person. An empty name means the user cancelled.
class SaveFileChooser {
public:
    virtual ~SaveFileChooser() = default;
    virtual QString saveFileName(const QString &caption, const QString &directory,
                                 const QString &filter) = 0;
};

// The platform's save-file dialog.
class DialogSaveFileChooser final : public SaveFileChooser {
public:
    explicit DialogSaveFileChooser(QWidget *parent = nullptr)
        : m_parent(parent) {}
    QString saveFileName(const QString &caption, const QString &directory,
                         const QString &filter) override;

private:
    QWidget *m_parent;
};

// Names given in advance, for tests; cancels when none is left. Records each caption asked.
class ScriptedSaveFileChooser final : public SaveFileChooser {
public:
    void queueFileName(const QString &name) { m_names.append(name); }
    const QStringList &captions() const { return m_captions; }
    const QStringList &filters() const { return m_filters; }

    QString saveFileName(const QString &caption, const QString &, const QString &filter) override {
        m_captions.append(caption);
        m_filters.append(filter);
        return m_names.isEmpty() ? QString() : m_names.takeFirst();
    }

private:
    QStringList m_names;
    QStringList m_captions;
    QStringList m_filters;
};
