/*
 * Pairs the fixed prompt captions with their sound files and keeps the ten option status texts.
 * The constructor fills the texts with defaults, load replaces them from the settings and store
 * writes them back, the last two only on the main terminal. Prompt paths are looked up on disk at
 * each call, so a file renamed meanwhile is found under its new case.
 */
#include "config/OutgoingMessages.h"

#include <QDir>

// The table is built once, on the first call, and the reference stays valid for the rest of the
// run. A choice is an index into it, so reordering entries changes what each choice means.
const std::array<OutgoingMessages::Prompt, OutgoingMessages::PromptCount> &
OutgoingMessages::prompts() {
    // "Very Busy" plays the file the lines play as their very busy prompt.
    static const std::array<Prompt, PromptCount> table = {{
        {"Greeting", "Greeting.wav"},
        {"Options", "Options.wav"},
        {"Hold", "Hold.wav"},
        {"Busy - Message Option", "BusyMsg.wav"},
        {"Very Busy", "VBHold.wav"},
        {"Music", "Music.wav"},
        {"No Selection", "NoSelect.wav"},
        {"Canvass Response", "NoCanvas.wav"},
        {"PIN ID Filter", "ReqPin.wav"},
        {"Invalid PIN ID Response", "InValPin.wav"},
        {"Out of Hours", "OutofHrs.wav"},
        {"Option #1", "Option1.wav"},
        {"Option #2", "Option2.wav"},
        {"Option #3", "Option3.wav"},
        {"Option #4", "Option4.wav"},
        {"Option #5", "Option5.wav"},
        {"Option #6", "Option6.wav"},
        {"Option #7", "Option7.wav"},
        {"Option #8", "Option8.wav"},
        {"Option #9", "Option9.wav"},
        {"Option #0", "Option0.wav"},
    }};
    return table;
}

// Row 0 is option 1 and row 9 is option 0. The row is not range-checked.
static int optionOfRow(int row) {
    return row == OutgoingMessages::OptionCount - 1 ? 0 : row + 1;
}

QString OutgoingMessages::optionTextName(int row) {
    return "Option" + QString::number(optionOfRow(row)) + "Msg";
}

QString OutgoingMessages::optionDefaultText(int row) {
    return "Playing Option Msg: Option#" + QString::number(optionOfRow(row));
}

OutgoingMessages::OutgoingMessages(const QString &baseDirectory, bool isMainTerminal)
    : m_promptDirectory(baseDirectory + "/MsgOut")
    , m_isMainTerminal(isMainTerminal) {
    // Done here because load returns early on a workstation, which would otherwise be left with
    // empty texts.
    for (int row = 0; row < OptionCount; ++row)
        optionTexts[row] = optionDefaultText(row);
}

QString OutgoingMessages::promptPath(int choice) const {
    // A choice outside 0 to 20, such as -1 for no selection, gives an empty path instead of
    // reading past the table.
    if (choice < 0 || choice >= PromptCount)
        return {};
    return findFileIgnoringCase(m_promptDirectory, QString::fromLatin1(prompts()[choice].fileName));
}

void OutgoingMessages::load(DeskSettings &settings) {
    if (!m_isMainTerminal)
        return;
    for (int row = 0; row < OptionCount; ++row)
        optionTexts[row] = settings.readText(optionTextName(row), optionDefaultText(row));
}

bool OutgoingMessages::store(DeskSettings &settings) const {
    if (!m_isMainTerminal)
        return false;
    for (int row = 0; row < OptionCount; ++row)
        settings.writeText(optionTextName(row), optionTexts[row]);
    return true;
}

QString findFileIgnoringCase(const QString &directory, const QString &fileName) {
    const QDir dir(directory);
    // The exact spelling is tried first, which spares the directory listing and lets it win when
    // two names differ only in case.
    if (dir.exists(fileName))
        return dir.filePath(fileName);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    // This path may name a file that does not exist, so a caller must still expect opening it to
    // fail.
    return dir.filePath(fileName);
}
