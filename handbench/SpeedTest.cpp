/*
 * Times one file transfer between PC and handheld and turns it into a rate. The choosers fill in
 * source and target, and findHandheld() stores the port and rate that start() passes to the
 * transfer library. start() launches the library's worker, starts the clock and one of two timers;
 * poll() then follows the worker's status until it is idle or failed. Results reach the page
 * through changed() and progressChanged().
 */
#include "handbench/SpeedTest.h"

#include "handbench/DialogSeam.h"
#include "handbench/HandbenchLogic.h"
#include "handbench/HandheldFiles.h"
#include "handbench/HclinkApi.h"
#include "handbench/MessageSeam.h"

#include <QFile>
#include <QFileInfo>

namespace hb {

SpeedTest::SpeedTest(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, QObject* parent)
    : QObject(parent), m_api(api), m_seam(seam), m_dialogs(dialogs),
      m_source(QStringLiteral("源文件路径")), m_target(QStringLiteral("目标路径")),
      m_result(QStringLiteral("等待传速测试..."))
{
    m_getTimer.setInterval(1);
    m_sendTimer.setInterval(1);
    connect(&m_getTimer, &QTimer::timeout, this, [this] { poll(true); });
    connect(&m_sendTimer, &QTimer::timeout, this, [this] { poll(false); });
}

void SpeedTest::chooseMode(int item)
{
    // The list order is the reverse of the mode numbers: item 0 gives mode 1, any other item mode
    // 0.
    m_mode = item == 0 ? 1 : 0;
}

bool SpeedTest::findHandheld()
{
    char number[64] = {};
    // The second call needs the port and rate found by the first, so it runs only when that one
    // returned 0.
    if (m_api.AdPortAndRate(&m_port, &m_rate) != 0 || m_api.thrdGetHcNum(m_port, m_rate, number) != 0) {
        m_seam.showMessage(QStringLiteral("error"), QStringLiteral("连接掌上机出错!"), BoxIcon::Error);
        return false;
    }
    return true;
}

void SpeedTest::chooseSource()
{
    std::optional<QString> chosen;
    if (m_mode == 0)
        chosen = m_dialogs.openFile({});
    else if (findHandheld())
        chosen = m_dialogs.hcPath();
    // A cancelled dialog or an unfound handheld leaves no value, and the old path stays.
    if (chosen) {
        m_source = *chosen;
        emit changed();
    }
}

void SpeedTest::chooseTarget()
{
    std::optional<QString> chosen;
    if (m_mode == 1)
        chosen = m_dialogs.saveFile({});
    else if (findHandheld())
        chosen = m_dialogs.hcPath();
    if (chosen) {
        m_target = *chosen;
        emit changed();
    }
}

QString SpeedTest::rateText(qint64 bytes, qint64 ms)
{
    if (ms <= 0)
        return QStringLiteral("-  KBytes/second");
    // Milliseconds become seconds and bytes become units of 1024: 2048 bytes in 1000 ms give
    // "2.000000  KBytes/second". Times of zero or less were answered above, which avoids a
    // division by zero.
    return QString::asprintf("%f  KBytes/second", double(bytes) / (double(ms) * 0.001) / 1024.0);
}

void SpeedTest::start()
{
    if (polling() || HandbenchLogic::workerBusy(m_api.thrdQueryStatus()))
        return;
    if (m_mode == 1) {
        if (isManifest(m_source)) {
            m_seam.showMessage(QString(), QStringLiteral("请勿选择mif文件!"), BoxIcon::Warning);
            return;
        }
        // The handheld's path goes out as UTF-8, the PC's path in the local file name encoding.
        m_api.thrdGetHcFile(m_port, m_rate, m_source.toUtf8().constData(), QFile::encodeName(m_target).constData(),
                            2);
        m_clock.start();
        m_getTimer.start();
    } else {
        m_api.thrdSendFileToHc(m_port, m_rate, "", QFile::encodeName(m_source).constData(), 1, 2);
        m_clock.start();
        m_sendTimer.start();
    }
}

void SpeedTest::poll(bool get)
{
    QTimer& timer = get ? m_getTimer : m_sendTimer;
    const quint32 status = m_api.thrdQueryStatus();
    if (status == HCLINK_STATUS_IDLE) {
        // The time is taken before the message box, so the wait for the user's click isn't
        // counted. The timer is stopped first too, or it could fire again while the box is open.
        const qint64 ms = m_clock.elapsed();
        timer.stop();
        emit progressChanged(0);
        m_seam.showMessage(QString(), QStringLiteral("传输完成!"), BoxIcon::Information);
        // The size comes from the file on the PC in both directions: the target after a get, the
        // source after a send.
        m_result = rateText(QFileInfo(get ? m_target : m_source).size(), ms);
        emit changed();
    } else if (status == HCLINK_STATUS_FAILED) {
        timer.stop();
        m_seam.showMessage(QString(), get ? QStringLiteral("通讯错误") : QStringLiteral("通讯错误!"), BoxIcon::Error);
        stopWorker(m_api);
        emit progressChanged(0);
    } else {
        emit progressChanged(int(m_api.thrdQueryPercent()));
    }
}

void SpeedTest::escape()
{
    // Only the polling ends here; the worker is not told anything, which is why start() asks for
    // its status as well as polling().
    m_getTimer.stop();
    m_sendTimer.stop();
}

} // namespace hb
