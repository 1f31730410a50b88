/*
 * Runs the send, read back and compare round as a state machine on timers. cycle() starts a send
 * and clears m_between, pollSend() starts the read-back when the worker is idle again, and
 * pollReadBack() compares the files and sets m_between, upon which the cycle timer, still running,
 * begins the next round. Each poll stops its own timer before handing over.
 */
#include "handbench/RepeatTest.h"

#include "handbench/DialogSeam.h"
#include "handbench/HandbenchLogic.h"
#include "handbench/HclinkApi.h"
#include "handbench/MessageSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hb {

RepeatTest::RepeatTest(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, QObject* parent)
    : QObject(parent), m_api(api), m_seam(seam), m_dialogs(dialogs), m_file(QStringLiteral("请选择...")),
      m_status(QStringLiteral("等待测试..."))
{
    for (QTimer* t : {&m_cycleTimer, &m_sendTimer, &m_readBackTimer})
        t->setInterval(10);
    connect(&m_cycleTimer, &QTimer::timeout, this, &RepeatTest::cycle);
    connect(&m_sendTimer, &QTimer::timeout, this, &RepeatTest::pollSend);
    connect(&m_readBackTimer, &QTimer::timeout, this, &RepeatTest::pollReadBack);
}

// Looks for the last dot in the file name only, so dots in folder names do not matter: "a.tar.gz"
// becomes "a.tar1.gz".
QString RepeatTest::readBackPath(const QString& path)
{
    const QFileInfo info(path);
    QString name = info.fileName();
    const int dot = int(name.lastIndexOf(u'.'));
    if (dot >= 0)
        name.insert(dot, u'1');
    else
        name += u'1';
    return info.dir().filePath(name);
}

void RepeatTest::setStatus(const QString& text)
{
    m_status = text;
    emit changed();
}

void RepeatTest::chooseFile()
{
    if (std::optional<QString> chosen = m_dialogs.openFile({})) {
        m_file = *chosen;
        emit changed();
    }
}

void RepeatTest::chooseHcFolder()
{
    char number[64] = {};
    // The port and rate are stored for the later transfers. They must be filled before the second
    // call uses them, which the order of || ensures. The number read is not used further; reading
    // it only has to succeed before the chooser opens.
    if (m_api.AdPortAndRate(&m_port, &m_rate) != 0 || m_api.thrdGetHcNum(m_port, m_rate, number) != 0) {
        m_seam.showMessage(QStringLiteral("error"), QStringLiteral("连接掌上机出错!"), BoxIcon::Error);
        return;
    }
    m_dialogs.hcPath();
}

void RepeatTest::start()
{
    // Set so that the first tick of the cycle timer begins a send.
    m_between = true;
    m_sent = 0;
    emit changed();
    m_cycleTimer.start();
}

// Leaves m_between, the status text and the progress alone; callers set what they need.
void RepeatTest::stopAll()
{
    m_sendTimer.stop();
    m_cycleTimer.stop();
    m_readBackTimer.stop();
    stopWorker(m_api);
}

void RepeatTest::cycle()
{
    if (!m_between)
        return;
    // A cancel asked for during a transfer is carried out here, after the round has ended and
    // before a new send.
    if (m_cancelRequested) {
        stopAll();
        setStatus(QStringLiteral("等待..."));
        emit progressChanged(0);
        m_cancelRequested = false;
        return;
    }
    // Nothing is lost by returning: the next tick asks again.
    if (HandbenchLogic::workerBusy(m_api.thrdQueryStatus()))
        return;
    const QByteArray name = QFileInfo(m_file).fileName().toUtf8();
    HcFileInfoEx entry{};
    if (m_api.GetHcFileInfoEx(m_port, m_rate, name.constData(), &entry) == 0)
        m_api.DelHcFile(m_port, m_rate, name.constData(), 1);
    m_api.thrdSendFileToHc(m_port, m_rate, "", QFile::encodeName(m_file).constData(), 1, 1);
    setStatus(QStringLiteral("正在下载到HC!"));
    // Keeps cycle() from starting another send until a poll sets it again.
    m_between = false;
    m_sendTimer.start();
}

void RepeatTest::pollSend()
{
    const quint32 status = m_api.thrdQueryStatus();
    if (status == HCLINK_STATUS_IDLE) {
        m_sendTimer.stop();
        // Counts finished sends, whatever the read-back brings; the new count is announced by
        // setStatus() below.
        ++m_sent;
        emit progressChanged(0);
        const QByteArray name = QFileInfo(m_file).fileName().toUtf8();
        m_api.thrdGetHcFile(m_port, m_rate, name.constData(), QFile::encodeName(readBackPath(m_file)).constData(), 1);
        setStatus(QStringLiteral("正在上传文件到PC!"));
        m_readBackTimer.start();
    } else if (status == HCLINK_STATUS_FAILED) {
        m_sendTimer.stop();
        // A failed send ends the whole test, so the cycle timer stops as well. The message comes
        // last, when the state is settled.
        m_cycleTimer.stop();
        stopWorker(m_api);
        m_between = true;
        emit progressChanged(0);
        setStatus(QString());
        m_seam.showMessage(QString(), QStringLiteral("下载失败!"), BoxIcon::Error);
    } else {
        emit progressChanged(int(m_api.thrdQueryPercent()));
    }
}

void RepeatTest::pollReadBack()
{
    const quint32 status = m_api.thrdQueryStatus();
    if (status == HCLINK_STATUS_IDLE) {
        m_readBackTimer.stop();
        emit progressChanged(0);
        setStatus(QString());
        setStatus(QStringLiteral("正在比较文件!"));
        QFile sentFile(m_file);
        QFile copy(readBackPath(m_file));
        const QByteArray a = sentFile.open(QIODevice::ReadOnly) ? sentFile.readAll() : QByteArray();
        const QByteArray b = copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
        if (a.size() != b.size())
            m_seam.showMessage(QString(), QStringLiteral("文件长度不等!"), BoxIcon::Warning);
        // Compares only the common length: with 10 bytes sent and 8 read back, the first 8 of
        // each. A copy that is merely shorter thus gives the length message alone.
        if (b.left(a.size()) != a.left(b.size()))
            m_seam.showMessage(QString(), QStringLiteral("接收文件不准确!"), BoxIcon::Warning);
        // Set after the messages, so the next round waits until they have been dealt with.
        m_between = true;
    } else if (status == HCLINK_STATUS_FAILED) {
        // The cycle timer keeps running here: after a failed read-back the test goes on with a new
        // round once m_between is set.
        m_readBackTimer.stop();
        setStatus(QString());
        m_seam.showMessage(QString(), QStringLiteral("文件上传失败!"), BoxIcon::Error);
        stopWorker(m_api);
        emit progressChanged(0);
        m_between = true;
    } else {
        emit progressChanged(int(m_api.thrdQueryPercent()));
    }
}

void RepeatTest::cancel()
{
    if (m_between) {
        stopAll();
        setStatus(QStringLiteral("等待..."));
        emit progressChanged(0);
    } else {
        // The running transfer is not interrupted; cycle() acts on the flag.
        m_cancelRequested = true;
    }
}

} // namespace hb
