#pragma once
// The main window's commands on the PC side: deleting the selection, a new
// folder or file, copying file names and pasting the files into another
// folder, opening a file with its usual program or a chosen one. Every
// name is checked before it touches the PC's files (PathGuard): it must
// stay an entry of the folder it is meant for.

#include <QString>
#include <QStringList>

namespace hb {

class HandbenchLogic;

class PcFileCommands {
public:
    /// The copy list holds at most this many names.
    static constexpr int kCopySlots = 30;

    explicit PcFileCommands(HandbenchLogic& logic) : m_logic(logic) {}

    /// Deletes the selected rows: one folder (empty ones only) or file; of
    /// several, the files up to the first folder, which stops the command.
    void deleteSelection();
    /// A new folder in the PC folder, named in the name dialog.
    void newFolder();
    /// A new empty file in the PC folder (".txt" added to a name without a
    /// dot), made only when no entry of that name exists.
    void newFile();
    /// Ctrl+C: the current folder and the names of the selected files.
    void copyNames();
    /// Ctrl+V: the copied files into the current folder, replacing files of
    /// the same name; a failure stops the paste and keeps the names not yet copied.
    void paste();
    /// Opens the current row's file with its usual program.
    void open();
    /// Opens the current row's file with a program the operator picks.
    void openWith();

    QString copyFolder() const { return m_copyFolder; }
    QStringList copyNamesList() const { return m_copyNames; }

private:
    /// The current row's path, when the tool is idle and exactly one row is selected.
    QString currentFile() const;

    HandbenchLogic& m_logic;
    QString m_copyFolder;
    QStringList m_copyNames;
};

} // namespace hb
