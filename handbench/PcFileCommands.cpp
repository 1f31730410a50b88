/*
 * Carries out the PC-side file commands on state owned by the logic object: the view's selection,
 * the PC folder, the idle flag and the link timer. Names taken from a listing are resolved with
 * listedEntry(), names about to be created or overwritten with pathInFolder(). Copying only
 * records a folder and names; the files themselves are read when pasting. Deleting and creating
 * stop the link timer and start it again as their last steps, so an early return between the two
 * would leave it stopped.
 */
#include "handbench/PcFileCommands.h"

#include "handbench/DialogSeam.h"
#include "handbench/HandbenchLogic.h"
#include "handbench/MessageSeam.h"
#include "handbench/PathGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace hb {

namespace {

// With fewer rows than this left after a deletion, the PC folder is also selected in the tree.
constexpr int kPcTreeSelectRows = 60;

// Copies @p from onto @p to through a file beside it, so a failed copy
// leaves the target as it was.
bool copyReplacing(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        // An empty block alone does not prove a read error, so the file's error state decides.
        if (block.isEmpty() && in.error() != QFile::NoError) {
            out.cancelWriting();
            return false;
        }
        // A short write counts as a failure, too.
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            return false;
        }
    }
    // commit() puts the new content in place and can itself fail, so its result is the result of
    // the copy.
    return out.commit();
}

} // namespace

void PcFileCommands::deleteSelection()
{
    HandbenchLogic& L = m_logic;
    if (L.refusedWhileBusy())
        return;
    const QList<int> selected = L.m_view->selectedRows(Side::Pc);
    if (selected.isEmpty())
        return;
    // Only a selection of several rows is confirmed here. The question comes before the timer is
    // stopped, so a refusal has nothing to undo.
    if (selected.size() > 1
        && L.m_seam.ask(QStringLiteral("Hint"), L.m_texts[Txt::ConfirmDeletion], BoxButtons::OkCancel,
                        BoxIcon::Question)
               != BoxAnswer::Ok)
        return;
    L.m_linkTimer.stop();
    {
        WaitCursor wait(L.m_view);
        // While this is false, open() and openWith() do nothing.
        L.m_idle = false;
        const bool one = selected.size() == 1;
        for (int index : selected) {
            const FileRow row = L.m_view->row(Side::Pc, index);
            // A row of the listing: a link among them is removed itself,
            // wherever it points.
            const std::optional<QString> path = listedEntry(L.m_pcFolder, row.name);
            // A name without a valid path, such as "..", is treated as a folder, so it ends in the
            // refusal below and never reaches remove(). With a.txt and then the folder sub
            // selected, a.txt is deleted and sub stops the loop.
            const bool folder = !path || (QFileInfo(*path).isDir() && !QFileInfo(*path).isSymLink());
            if (folder) {
                // "." and ".." are no folders to delete; a folder goes only when empty.
                if (one && path && QDir().rmdir(*path))
                    break;
                L.setStatus(Txt::FolderNotDeletable);
                L.box("Err", Txt::DeletionFailed, true);
                break;
            }
            if (one)
                L.setStatus(Txt::DeletingFile);
            QFile file(*path);
            if (!file.remove()) {
                L.box("Err", *path + QStringLiteral("\n") + file.errorString(), BoxIcon::Error);
                break;
            }
        }
        // Reached after a failure as well, so the refreshed list shows what was deleted before it.
        L.m_idle = true;
        L.RefreshPcList();
        if (L.m_view->rowCount(Side::Pc) < kPcTreeSelectRows)
            L.m_view->selectTreePathQuietly(L.m_pcFolder);
        L.m_linkTimer.start();
    }
}

void PcFileCommands::newFolder()
{
    HandbenchLogic& L = m_logic;
    L.m_linkTimer.stop();
    // Without a dialog object the command behaves as if the name dialog had been cancelled.
    if (const std::optional<QString> name = L.m_dialogs ? L.m_dialogs->pcNewName() : std::nullopt) {
        const std::optional<QString> path = pathInFolder(L.m_pcFolder, *name);
        // mkdir() fails for an existing entry, so a taken name and a refused one give the same
        // message.
        if (path && QDir().mkdir(*path))
            L.RefreshPcList();
        else
            L.box("Err", QStringLiteral("Create err"), BoxIcon::Error);
    }
    L.m_linkTimer.start();
}

void PcFileCommands::newFile()
{
    HandbenchLogic& L = m_logic;
    L.m_linkTimer.stop();
    if (const std::optional<QString> typed = L.m_dialogs ? L.m_dialogs->pcNewName() : std::nullopt) {
        QString name = *typed;
        // A name without a dot (in the whole path, as the tool has always
        // looked) gets ".txt".
        if (!L.pcPathOf(name).contains(u'.'))
            name += QStringLiteral(".txt");
        // Checked after the suffix is added, so the tested path is the one that gets created.
        const std::optional<QString> path = pathInFolder(L.m_pcFolder, name);
        if (!path) {
            L.box("Err", QStringLiteral("Create err"), BoxIcon::Error);
        } else {
            // Made only when it does not exist yet; an existing entry is left alone.
            QFile file(*path);
            // NewOnly joins the existence test and the creation in one step, so an existing file
            // is never truncated.
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                file.close();
        }
    }
    L.m_linkTimer.start();
    L.RefreshPcList();
}

void PcFileCommands::copyNames()
{
    HandbenchLogic& L = m_logic;
    const QList<int> selected = L.m_view->selectedRows(Side::Pc);
    // An empty selection keeps the earlier copy list.
    if (selected.isEmpty())
        return;
    WaitCursor wait(L.m_view);
    // Stored with the names, because the PC folder may be another one by the time of the paste.
    m_copyFolder = L.m_pcFolder;
    m_copyNames.clear();
    for (int index : selected) {
        const FileRow row = L.m_view->row(Side::Pc, index);
        // Folders take no slot. Of 35 selected files the first 30 are kept and the rest are passed
        // over.
        if (row.type == L.m_texts[Txt::FolderType] || m_copyNames.size() >= kCopySlots)
            continue;
        m_copyNames.append(row.name);
    }
}

// Treats the copy list as a queue: a name leaves it only after its file is copied. If b fails in
// a, b, c, the list is left as b, c and the next paste resumes at b. A complete paste leaves the
// list empty.
void PcFileCommands::paste()
{
    HandbenchLogic& L = m_logic;
    WaitCursor wait(L.m_view);
    while (!m_copyNames.isEmpty()) {
        const QString name = m_copyNames.first();
        // The copied entry is read as it stands in its listing (a link: the
        // file it stands for); the pasted one must stay in this folder.
        const std::optional<QString> from = listedEntry(m_copyFolder, name);
        const std::optional<QString> to = pathInFolder(L.m_pcFolder, name);
        if (!from || !to || QFileInfo(*to).isDir() || !copyReplacing(*from, *to)) {
            L.box("Err", QStringLiteral("Copy err!"), BoxIcon::Error);
            return;
        }
        m_copyNames.removeFirst();
    }
    L.RefreshPcList();
}

QString PcFileCommands::currentFile() const
{
    HandbenchLogic& L = m_logic;
    if (!L.m_idle || L.m_view->selectedRows(Side::Pc).size() != 1)
        return {};
    const int row = L.m_view->currentRow(Side::Pc);
    // The view may have no current row although one is selected; the selected row is then used.
    const QString name = L.m_view->row(Side::Pc, row >= 0 ? row : L.m_view->selectedRows(Side::Pc).first()).name;
    return listedEntry(L.m_pcFolder, name).value_or(QString());
}

void PcFileCommands::open()
{
    HandbenchLogic& L = m_logic;
    // Tested here as well as in currentFile(), so that a wrong selection ends silently, while an
    // empty path further down means a refused name and is reported.
    if (!L.m_idle || L.m_view->selectedRows(Side::Pc).size() != 1)
        return;
    const QString path = currentFile();
    if (path.isEmpty() || !L.m_tools.open(path)) {
        L.setStatus(Txt::OpenFailed);
        L.box("Err", Txt::OpenFailed, true);
    }
}

void PcFileCommands::openWith()
{
    HandbenchLogic& L = m_logic;
    const QString path = currentFile();
    if (path.isEmpty() || !L.m_dialogs)
        return;
    if (const std::optional<QString> program = L.m_dialogs->program(path))
        L.reportTool(L.m_tools.openWith(*program, path));
}

} // namespace hb
