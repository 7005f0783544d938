#pragma once

#include "audio/PlayerPanel.h"
#include "common/RecMsgCounter.h"
#include "common/UserPrompts.h"
#include "config/DeskSettings.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

// What the incoming messages browser does: the wave files of one directory, the chosen message
// and its player, delete, delete all, rename (or move) and the reset of the message number.
class IncomingMessages final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomingMessages)
public:
    // Given the selected message's description and the name to start from, the new name, or
    // nullopt when the rename is called off.
    using AskNewName =
        std::function<std::optional<QString>(const QString &description, const QString &initial)>;

    IncomingMessages(DeskSettings &settings, const QString &baseDirectory, bool isMainTerminal,
                     RecMsgCounter &counter, UserPrompts &prompts, WavePlayer &player,
                     QObject *parent = nullptr);

    bool isMainTerminal() const { return m_isMainTerminal; }
    PlayerPanel &panel() { return m_panel; }

    QString directory() const { return m_directory; }
    void setDirectory(const QString &directory);
    // Names of the wave files of the directory, in name order.
    QStringList files() const { return m_files; }
    void refresh();

    QString selectedFile() const { return m_selected; }
    // File name, a blank and the file's time in the short formats; empty when nothing is chosen.
    QString selectedText() const { return m_selectedText; }
    static QString describe(const QString &path);

    // Chooses a file of the list (a name or a full path) and opens it in the player.
    void select(const QString &file);
    void deleteSelected();
    void deleteAll();
    void renameSelected(const AskNewName &askNewName);
    // Main terminal only: the stored and the running number go back to 0 together.
    void resetMessageNumber();
    // Closing the browser closes the player.
    void close() { m_panel.close(); }

    // Why the last rename did not happen, for the status line; empty when it did.
    QString renameProblem() const { return m_renameProblem; }

signals:
    void filesChanged();
    void selectionChanged();
    // A file was renamed or moved, or deleted, here: what names it follows.
    void fileRenamed(const QString &from, const QString &to);
    void fileDeleted(const QString &file);

private:
    void clearSelection();
    void releasePlayer();

    DeskSettings &m_settings;
    RecMsgCounter &m_counter;
    UserPrompts &m_prompts;
    PlayerPanel m_panel;
    QString m_directory;
    QStringList m_files;
    QString m_selected;
    QString m_selectedText;
    QString m_renameProblem;
    bool m_isMainTerminal;
};
