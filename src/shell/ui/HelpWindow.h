#pragma once

#include "shell/HelpFile.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

// Shows the help topics: contents, keyword search, help on help, and topics by number.
class HelpWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int HowToUseHelpTopic = 100;

    explicit HelpWindow(QWidget *parent = nullptr);

    void setHelpFile(const QString &path);
    QString helpFilePath() const { return m_path; }

    void showContents();
    void showSearch(const QString &keyword);
    void showHowToUseHelp();
    // False (and an explanation in the window) when the topic does not exist.
    bool showTopic(int number);

    int currentTopic() const { return m_current; }
    QStringList searchResults() const;
    // What the last search found: empty, or that nothing matched.
    QString searchOutcome() const;

private:
    void ensureLoaded();
    void display(const HelpFile::Topic &topic);
    void runSearch(const QString &word);

    QString m_path;
    HelpFile m_help;
    bool m_loaded = false;
    int m_current = 0;
    QTabWidget *m_tabs;
    QTextBrowser *m_text;
    QLineEdit *m_keyword;
    QListWidget *m_results;
    QLabel *m_searchOutcome;
};
