/*
 * Lists a directory's wave files and runs the user's actions on the chosen one. select() sets the
 * path that delete and rename later work on, and opens it in the panel. Those actions first
 * release the player, then ask, then change the disk, and end by listing the directory again and
 * clearing the selection. Signals tell others which files moved or went.
 */
#include "browsers/IncomingMessages.h"

#include "browsers/FileRename.h"

#include "common/DateFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

IncomingMessages::IncomingMessages(DeskSettings &settings, const QString &baseDirectory,
                                   bool isMainTerminal, RecMsgCounter &counter,
                                   UserPrompts &prompts, WavePlayer &player, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_counter(counter)
    , m_prompts(prompts)
    , m_panel(player, prompts, "Status : Stopped")
    , m_isMainTerminal(isMainTerminal) {
    setDirectory(baseDirectory + "/MsgIn");
}

void IncomingMessages::setDirectory(const QString &directory) {
    m_directory = QDir::cleanPath(directory);
    clearSelection();
    refresh();
}

// Takes a new snapshot of the directory; m_files does not follow the disk between calls. The
// selection is left alone.
void IncomingMessages::refresh() {
    QDir dir(m_directory);
    // The mailboxes come from a system where names ignore case, so "CALL1.WAV" is a message too.
    dir.setNameFilters({"*.wav"});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    m_files = dir.entryList();
    emit filesChanged();
}

QString IncomingMessages::describe(const QString &path) {
    const QFileInfo info(path);
    return info.fileName() + " " + DateFormats::formatDateTime(info.lastModified());
}

// A full path passes through filePath() unchanged. The selection is set before the file is opened,
// so a message that cannot be played can still be deleted or renamed.
void IncomingMessages::select(const QString &file) {
    const QString path = QDir(m_directory).filePath(file);
    m_selected = path;
    m_selectedText = describe(path);
    emit selectionChanged();
    m_panel.openFile(path);
}

void IncomingMessages::clearSelection() {
    m_selected.clear();
    m_selectedText.clear();
    emit selectionChanged();
}

// Closes the file before it is deleted or renamed, since some platforms refuse either while it is
// open. The status is set last, to replace whatever the panel showed.
void IncomingMessages::releasePlayer() {
    m_panel.close();
    m_panel.setStatus("Status :");
}

void IncomingMessages::deleteSelected() {
    releasePlayer();
    // With nothing selected no question is asked. The signal goes out while m_selected still holds
    // the path.
    if (!m_selected.isEmpty() &&
        m_prompts.askYesNo("Are You Sure you want to Delete this File?") ==
            UserPrompts::Answer::Yes &&
        QFile::remove(m_selected)) // a file that will not go stays listed
        emit fileDeleted(m_selected);
    refresh();
    clearSelection();
}

void IncomingMessages::deleteAll() {
    releasePlayer();
    if (m_prompts.askYesNo("Are You Sure you want to Delete All Files?") ==
        UserPrompts::Answer::Yes) {
        const QDir dir(m_directory);
        // Goes through the last listing, so a message that arrived since then is kept and shows up
        // after the refresh.
        for (const QString &name : std::as_const(m_files)) {
            if (QFile::remove(dir.filePath(name)))
                emit fileDeleted(dir.filePath(name));
        }
    }
    refresh();
    clearSelection();
}

void IncomingMessages::renameSelected(const AskNewName &askNewName) {
    releasePlayer();
    // Cleared first, so a rename that is called off leaves no old reason behind.
    m_renameProblem.clear();
    if (!m_selected.isEmpty()) {
        // The box starts from the full path, so the file can be moved as well as renamed.
        if (const auto newName =
                askNewName(describe(m_selected), QDir::toNativeSeparators(m_selected))) {
            // No box if it fails.
            const QString renamed = FileRename::rename(m_selected, *newName, &m_renameProblem);
            // An unchanged path means a failure or the same name typed again, and neither is
            // announced.
            if (renamed != m_selected)
                emit fileRenamed(m_selected, renamed);
        }
    }
    clearSelection();
    refresh();
}

void IncomingMessages::resetMessageNumber() {
    if (!m_isMainTerminal)
        return;
    if (m_prompts.askYesNo(
            "Are You Sure you want to Reset Msg Number for ALL new incomming messages?") !=
        UserPrompts::Answer::Yes)
        return;
    // A number that could not be stored stays as it is, so the user sees the reset did not happen.
    try {
        m_settings.writeText("RecMsgNo", "0");
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromUtf8(e.what()));
        return;
    }
    // Reached when the stored number was written, so the running number is not reset without it.
    m_counter.reset();
}
