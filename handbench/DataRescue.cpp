/*
 * Runs a rescue of the handheld's data into a map file. start() halts the link polling, reads the
 * machine number, asks for a target path and launches the transfer; PollRescue() then follows that
 * transfer until it fails or goes idle. Both work on the state of HandbenchLogic, and once start()
 * has claimed the link, each way out goes through end().
 */
#include "handbench/DataRescue.h"

#include "handbench/DialogSeam.h"
#include "handbench/HandbenchLogic.h"
#include "handbench/HclinkApi.h"
#include "handbench/PathGuard.h"

#include <QFile>

namespace hb {

QString DataRescue::proposedName(const QString& machineNumber)
{
    const QString name = QStringLiteral("Resuce") + machineNumber.trimmed() + QStringLiteral(".map");
    // " 123 " gives "Resuce123.map"; a number that makes the name fail isPlainName falls back to
    // "Resuce.map".
    return isPlainName(name) ? name : QStringLiteral("Resuce.map");
}

void DataRescue::end()
{
    HandbenchLogic& L = m_logic;
    L.m_idle = true;
    L.m_linkTimer.start();
}

void DataRescue::start()
{
    HandbenchLogic& L = m_logic;
    if (L.refusedWhileBusy())
        return;
    L.m_idle = false;
    L.m_api.thrdStop(0);
    L.m_linkTimer.stop();
    L.SyncPortRate();
    L.setStatus(Txt::RescueStarted);
    // Preset to failure, so only an explicit 0 from machineNumber lets the rescue go on.
    int result = 1;
    const QString number = L.machineNumber(&result);
    if (result != 0) {
        L.setStatus(Txt::RescueWithoutNumber);
        L.box("err", Txt::RescueWithoutNumber, true);
        end();
        return;
    }
    FileRequest request;
    request.title = L.m_english ? QStringLiteral("Help the HC data!") : QStringLiteral("抢救掌上数据!");
    request.folder = L.m_pcFolder;
    request.name = proposedName(number);
    request.filter = QStringLiteral("Map File(*.map)");
    request.suffix = QStringLiteral("map");
    // Without a dialog seam the request counts as cancelled.
    const std::optional<QString> path = L.m_dialogs ? L.m_dialogs->saveFile(request) : std::nullopt;
    if (!path || path->isEmpty()) {
        L.setStatus(Txt::Cancelled);
        L.m_reconnectPending = false;
        end();
        return;
    }
    if (L.m_api.HcRescue(L.m_port, L.m_rate, QFile::encodeName(*path).constData()) != 0) {
        L.setStatus(Txt::RescueFailed);
        L.m_view->setProgress(0);
        L.m_rescueTimer.stop();
        end();
        return;
    }
    L.setStatus(Txt::RescueStarted);
    // The window stays busy from here; PollRescue() calls end() when the worker finishes.
    L.m_rescueTimer.start();
}

void DataRescue::PollRescue()
{
    HandbenchLogic& L = m_logic;
    const quint32 status = L.m_api.thrdQueryStatus();
    if (status == HCLINK_STATUS_FAILED) {
        // Stopped before the box, so that no further poll can run while the box is open.
        L.m_rescueTimer.stop();
        L.m_view->setProgress(0);
        L.box("Err", Txt::RescueFailed, true);
        stopWorker(L.m_api);
        L.setStatus(Txt::RescueFailed);
        L.m_ready = true;
        end();
    } else if (status == HCLINK_STATUS_IDLE) {
        L.m_rescueTimer.stop();
        L.m_view->setProgress(0);
        L.setStatus(Txt::RescueDone);
        L.box("Success", Txt::RescueDone, false);
        L.m_ready = true;
        end();
    } else {
        L.m_view->setProgress(int(L.m_api.thrdQueryPercent_Ex()));
        L.m_ready = false;
    }
}

} // namespace hb
