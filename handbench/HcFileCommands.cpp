/*
 * Runs the handheld-side commands: deleting, making a folder, setting the clock and fetching one
 * chosen file. Each works on the flags and timers of HandbenchLogic, which it reaches as a friend,
 * and refuses to start while a transfer is running. The link poll is stopped before the handheld
 * is addressed, because a message box runs an event loop in which the poll would go on ticking.
 * The first three commands finish here and start the poll again; the single upload only starts a
 * worker and leaves the rest to the upload poll timer.
 */
#include "handbench/HcFileCommands.h"

#include "handbench/DialogSeam.h"
#include "handbench/HandbenchLogic.h"
#include "handbench/HandheldFiles.h"
#include "handbench/HclinkApi.h"
#include "handbench/MessageSeam.h"
#include "handbench/PathGuard.h"

#include <QDateTime>
#include <QFile>

namespace hb {

void HcFileCommands::deleteSelection()
{
    HandbenchLogic& L = m_logic;
    if (L.refusedWhileBusy())
        return;
    const QList<int> selected = L.m_view->selectedRows(Side::Hc);
    if (selected.isEmpty())
        return;
    L.m_linkTimer.stop();
    // Only a selection of several rows is asked about here. Cancelling must start the link poll
    // again, since it is already stopped.
    if (selected.size() > 1
        && L.m_seam.ask(QStringLiteral("Hint"), L.m_texts[Txt::ConfirmDeletion], BoxButtons::OkCancel,
                        BoxIcon::Question)
               != BoxAnswer::Ok) {
        L.setStatus(Txt::Cancelled);
        L.m_linkTimer.start();
        return;
    }
    // Must run before port and rate are copied below, or the deletions would use the values from
    // before the sync.
    L.SyncPortRate();
    {
        WaitCursor wait(L.m_view);
        // While this is false, other commands are refused, even those started from the event loop
        // of the failure box.
        L.m_idle = false;
        const quint32 port = L.m_port;
        const quint32 rate = L.m_rate;
        // One deletion; false (and the failure shown) when it failed.
        auto done = [&](quint32 result) {
            if (result != 0) {
                ThrdStatus record{};
                L.m_api.thrdQueryStatusEx(&record);
                L.setStatus(Txt::DeletionFailed);
                L.box("Err", Txt::DeletionFailed, true);
                return false;
            }
            L.setStatus(Txt::Deleting);
            return true;
        };
        bool ok = true;
        if (selected.size() == 1) {
            const FileRow row = L.m_view->row(Side::Hc, selected.first());
            const QByteArray path = L.hcPathOf(row);
            // The kind of a row is told by its type text in the current language, so anything that
            // does not read as a file is deleted as a folder.
            if (row.type != L.m_texts[Txt::FileType])
                ok = done(L.m_api.HcDelDir(port, rate, path.constData()));
            else if (isManifest(row.name))
                ok = done(L.m_api.DelHcMif(port, rate, path.constData(), 2));
            else
                ok = done(L.m_api.DelHcFile(port, rate, path.constData(), 2));
        } else {
            // The first pass only notes that manifests are selected. With "a.mif", "b.txt" and a
            // folder selected, b.txt and the folder go first, then a.mif in the second pass.
            bool manifests = false;
            for (int index : selected) {
                const FileRow row = L.m_view->row(Side::Hc, index);
                const QByteArray path = L.hcPathOf(row);
                if (row.type != L.m_texts[Txt::FileType])
                    ok = done(L.m_api.HcDelDir(port, rate, path.constData()));
                else if (isManifest(row.name))
                    manifests = true;
                else
                    ok = done(L.m_api.DelHcFile(port, rate, path.constData(), 1));
                if (!ok)
                    break;
            }
            // The manifests last: each takes the files it lists with it.
            for (int i = 0; ok && manifests && i < selected.size(); ++i) {
                const FileRow row = L.m_view->row(Side::Hc, selected.at(i));
                if (row.type == L.m_texts[Txt::FileType] && isManifest(row.name))
                    ok = done(L.m_api.DelHcMif(port, rate, L.hcPathOf(row).constData(), 1));
            }
        }
        if (ok)
            L.setStatus(Txt::Deleted);
        // This part runs after a failure too: rows deleted before the failing one are gone, and
        // the list has to show that.
        L.m_idle = true;
        L.RefreshHcList();
        L.m_api.thrdStop(0);
    }
    L.m_reconnectPending = false;
    L.m_linkTimer.start();
}

void HcFileCommands::makeFolder()
{
    HandbenchLogic& L = m_logic;
    if (L.refusedWhileBusy())
        return;
    L.m_api.thrdStop(0);
    L.m_linkTimer.stop();
    // Without a dialog seam, or when the dialog gives no name, nothing is sent and only the link
    // poll is started again.
    if (const std::optional<QString> name = L.m_dialogs ? L.m_dialogs->hcFolderName() : std::nullopt) {
        L.SyncPortRate();
        // The folder's raw bytes are used, not its decoded text: "A:/DATA/" and "new" give
        // "A:/DATA/new".
        const QByteArray path = hcChildPath(L.m_hcFolderRaw, name->toUtf8());
        if (L.m_api.HcMakeDir(L.m_port, L.m_rate, path.constData()) != 0) {
            L.setStatus(Txt::FolderNotMade);
            L.box("Make Dir", Txt::FolderNotMade, true);
        } else {
            L.setStatus(Txt::FolderMade);
            L.box("Make Dir", L.m_texts[Txt::FolderMade], BoxIcon::None);
            L.RefreshHcList();
        }
    }
    L.m_linkTimer.start();
}

void HcFileCommands::setClock()
{
    HandbenchLogic& L = m_logic;
    if (L.refusedWhileBusy())
        return;
    WaitCursor wait(L.m_view);
    L.m_api.thrdStop(0);
    L.m_linkTimer.stop();
    L.SyncPortRate();
    L.setStatus(Txt::SettingClock);
    if (L.m_api.SetHcDateTime(L.m_port, L.m_rate, nullptr, nullptr) != 0) {
        L.setStatus(Txt::ClockFailed);
        L.box("Err", Txt::ClockFailed, true);
    } else {
        L.setStatus(Txt::ClockSet);
        // The box shows the PC's time read after the call succeeded, not a time read back from the
        // handheld.
        const QDateTime now = QDateTime::currentDateTime();
        const QString text = now.toString(QStringLiteral("MM/dd/yy")) + QString(7, u' ') + u'\n'
                             + now.toString(QStringLiteral("HH:mm:ss"));
        L.m_seam.showMessage(L.m_texts[Txt::ClockSet], text, BoxIcon::Information);
    }
    L.m_linkTimer.start();
}

void HcFileCommands::uploadFromMenu()
{
    HandbenchLogic& L = m_logic;
    const QList<int> selected = L.m_view->selectedRows(Side::Hc);
    if (selected.isEmpty()) {
        L.box("Error", Txt::NothingToUpload, true);
        L.setStatus(Txt::NothingToUpload);
        return;
    }
    // Several rows go to the upload sequence before the busy check below, which covers only the
    // single file.
    if (selected.size() > 1) {
        L.StartUpload();
        return;
    }
    // One file runs a worker of its own: refused while another runs.
    if (L.refusedWhileBusy())
        return;
    const int current = L.m_view->currentRow(Side::Hc);
    // The current row can lie outside the selection: with row 2 selected and row 5 current, row 2
    // is taken.
    const FileRow row = L.m_view->row(Side::Hc, selected.contains(current) ? current : selected.first());
    if (row.type == L.m_texts[Txt::FolderType]) {
        L.box("Err", Txt::UploadFailed, false);
        return;
    }
    if (!L.m_dialogs)
        return;
    // The handheld's name is only proposed when the PC can take it as a name.
    FileRequest request;
    request.folder = L.m_pcFolder;
    request.name = isPlainName(row.name) ? row.name : QString();
    const std::optional<QString> destination = L.m_dialogs->saveFile(request);
    if (!destination || destination->isEmpty())
        return;
    WaitCursor wait(L.m_view);
    L.m_api.thrdStop(0);
    L.m_linkTimer.stop();
    // From here until the upload ends the flags mark a transfer, so other commands are refused.
    // The link poll stays stopped when this method returns.
    L.m_idle = false;
    L.m_ready = false;
    L.m_singleUploadPath = *destination;
    const QByteArray name = row.hcName();
    // For a manifest the destination is not passed to the library; it is only kept in
    // m_singleUploadPath.
    if (!isManifest(row.name))
        L.m_api.thrdGetHcFile(L.m_port, L.m_rate, name.constData(), QFile::encodeName(*destination).constData(), 2);
    else
        L.m_api.thrdGetHcMif(L.m_port, L.m_rate, name.constData(), 2);
    L.m_singleUpload = true;
    // Started last, so that the first tick finds the path and the single-upload flag already set.
    L.m_uploadPollTimer.start();
}

} // namespace hb
