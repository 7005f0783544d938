/*
 * Presents a help file in a window with two tabs, one for the text of a topic and one for keyword
 * search. The public show methods load the file on first need through ensureLoaded, look up what
 * was asked for and then select the matching tab. A topic that is found goes through display; one
 * that is not found leaves an explanation in the text area and a current topic of 0. Topic links,
 * search results and outside callers all meet in showTopic, which works by topic number.
 */
#include "shell/ui/HelpWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget)
    , m_text(new QTextBrowser)
    , m_keyword(new QLineEdit)
    , m_results(new QListWidget) {
    setWindowTitle(tr("Telvoran Help"));
    resize(560, 460);

    // The browser must not follow links itself: a link such as topic:12 is no document to load, so
    // the handler below takes the 12 from its path and calls showTopic.
    m_text->setOpenLinks(false);
    connect(m_text, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.scheme() == QLatin1String("topic"))
            showTopic(url.path().toInt());
    });

    auto *topicPage = new QWidget;
    auto *topicLayout = new QVBoxLayout(topicPage);
    auto *buttons = new QHBoxLayout;
    auto *contents = new QPushButton(tr("&Contents"));
    auto *back = new QPushButton(tr("&Back"));
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addStretch();
    topicLayout->addLayout(buttons);
    topicLayout->addWidget(m_text);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(back, &QPushButton::clicked, m_text, &QTextBrowser::backward);

    auto *searchPage = new QWidget;
    auto *searchLayout = new QVBoxLayout(searchPage);
    auto *label = new QLabel(tr("&Type the first letters of the word you are looking for:"));
    label->setBuddy(m_keyword);
    searchLayout->addWidget(label);
    searchLayout->addWidget(m_keyword);
    searchLayout->addWidget(m_results);
    m_searchOutcome = new QLabel(searchPage);
    m_searchOutcome->setObjectName(QStringLiteral("SearchOutcome"));
    searchLayout->addWidget(m_searchOutcome);
    connect(m_keyword, &QLineEdit::textChanged, this, &HelpWindow::runSearch);
    // Both ways of opening a result share this, and the null check covers Enter pressed on an
    // empty list, where item(0) is null.
    auto open = [this](QListWidgetItem *item) {
        if (item)
            showTopic(item->data(Qt::UserRole).toInt());
    };
    connect(m_results, &QListWidget::itemActivated, this, open);
    connect(m_keyword, &QLineEdit::returnPressed, this, [this, open] {
        open(m_results->currentItem() ? m_results->currentItem() : m_results->item(0));
    });

    // The tab order matters: the show methods select the topic page as index 0 and the search page
    // as index 1.
    m_tabs->addTab(topicPage, tr("&Topic"));
    m_tabs->addTab(searchPage, tr("&Search"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
}

void HelpWindow::setHelpFile(const QString &path) {
    m_path = path;
    // Only marks the old content as stale; the new file is read at the next show call.
    m_loaded = false;
}

void HelpWindow::ensureLoaded() {
    if (m_loaded)
        return;
    m_help = HelpFile::load(m_path);
    // Set whatever the load gave, so a file with an error is not read again until setHelpFile is
    // called.
    m_loaded = true;
}

void HelpWindow::display(const HelpFile::Topic &topic) {
    m_current = topic.number;
    // The title is plain text and gets escaped, while the body is already HTML. Passing both to
    // one arg call keeps a "%2" inside a title from being replaced.
    m_text->setHtml(QStringLiteral("<h2>%1</h2>%2").arg(topic.title.toHtmlEscaped(), topic.html));
    m_tabs->setCurrentIndex(0);
    show();
    raise();
    activateWindow();
}

void HelpWindow::showContents() {
    ensureLoaded();
    if (const HelpFile::Topic *t = m_help.contents()) {
        display(*t);
        return;
    }
    m_current = 0;
    m_text->setPlainText(m_help.error());
    m_tabs->setCurrentIndex(0);
    show();
}

void HelpWindow::showSearch(const QString &keyword) {
    ensureLoaded();
    m_keyword->setText(keyword);
    // Setting the same text again emits no textChanged, so the search is run here as well.
    runSearch(keyword);
    m_tabs->setCurrentIndex(1);
    show();
    raise();
    m_keyword->setFocus();
}

void HelpWindow::showHowToUseHelp() {
    showTopic(HowToUseHelpTopic);
}

bool HelpWindow::showTopic(int number) {
    ensureLoaded();
    if (const HelpFile::Topic *t = m_help.topic(number)) {
        display(*t);
        return true;
    }
    m_current = 0;
    m_text->setPlainText(m_help.isEmpty() ? m_help.error()
                                          : tr("Help topic %1 does not exist.").arg(number));
    m_tabs->setCurrentIndex(0);
    show();
    return false;
}

void HelpWindow::runSearch(const QString &word) {
    m_results->clear();
    for (const HelpFile::Topic *t : m_help.search(word)) {
        auto *item = new QListWidgetItem(t->title, m_results);
        // The number travels with the item, because the open handler needs it and the row shows
        // only the title.
        item->setData(Qt::UserRole, t->number);
    }
    if (m_results->count() > 0)
        m_results->setCurrentRow(0);
    // Blank input is not reported as a failed search: typing two spaces leaves the outcome empty.
    m_searchOutcome->setText(m_results->count() == 0 && !word.trimmed().isEmpty()
                                 ? tr("No topic is about \"%1\".").arg(word.trimmed())
                                 : QString());
}

QString HelpWindow::searchOutcome() const {
    return m_searchOutcome->text();
}

QStringList HelpWindow::searchResults() const {
    QStringList titles;
    for (int i = 0; i < m_results->count(); ++i)
        titles.append(m_results->item(i)->text());
    return titles;
}
