#pragma once
// The main window's commands on the handheld side: deleting the selection
// (folders, files, and manifests with the files they list), a new folder,
// setting the handheld's clock to the PC's, and the upload of one chosen
// handheld file to a PC path the operator picks.

namespace hb {

class HandbenchLogic;

class HcFileCommands {
public:
    explicit HcFileCommands(HandbenchLogic& logic) : m_logic(logic) {}

    /// Deletes the selected rows: one (its kind decides the call, the
    /// library asks before a file or manifest goes), or several in two
    /// passes (folders and files first, the manifests after); the first
    /// failure stops the command.
    void deleteSelection();
    /// A new folder in the handheld's current folder, named in the folder-name dialog.
    void makeFolder();
    /// Sets the handheld's clock to the PC's and shows the time set.
    void setClock();
    /// The handheld menu's upload: several rows run the upload sequence, one
    /// file goes to a PC path chosen in a file dialog.
    void uploadFromMenu();

private:
    HandbenchLogic& m_logic;
};

} // namespace hb
