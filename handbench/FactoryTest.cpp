/*
 * Tests the link to the handheld by sending a file, reading it back and comparing the two. start()
 * finds the port and picks the file, then two timers take turns: stepTick() launches a transfer
 * and pollTick() watches it, reports its size and rate, and hands back to stepTick() for the next
 * step. Both share m_step, m_clock and the growing report, and the third step compares the files
 * and ends the run.
 */
#include "handbench/FactoryTest.h"

#include "handbench/HandheldFiles.h"
#include "handbench/HclinkApi.h"
#include "handbench/MessageSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hb {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kIndent = QString(45, u' ');

bool sameFiles(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    // A file that cannot be opened counts as different, so a missing "hc.tmp" fails the test.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    for (;;) {
        const QByteArray ba = fa.read(256);
        const QByteArray bb = fb.read(256);
        // Differing lengths show up here too, since one block is then shorter than the other. Two
        // equal empty blocks mean both files ended together.
        if (ba != bb)
            return false;
        if (ba.isEmpty())
            return true;
    }
}

} // namespace

FactoryTest::FactoryTest(const HclinkApi& api, MessageSeam& seam, const QString& programFolder, QObject* parent)
    : QObject(parent), m_api(api), m_seam(seam), m_folder(programFolder)
{
    m_stepTimer.setInterval(10);
    m_pollTimer.setInterval(10);
    connect(&m_stepTimer, &QTimer::timeout, this, &FactoryTest::stepTick);
    connect(&m_pollTimer, &QTimer::timeout, this, &FactoryTest::pollTick);
}

QString FactoryTest::path(const QString& name) const
{
    return QDir(m_folder).filePath(name);
}

bool FactoryTest::prepareFiles()
{
    bool ok = true;
    for (const auto& [name, size] : {std::pair{QStringLiteral("tst1M"), kUsbFileSize},
                                     std::pair{QStringLiteral("tst10K"), kCableFileSize}}) {
        QFile f(path(name));
        // ReadWrite creates a missing file and keeps the content of an existing one.
        if (!f.open(QIODevice::ReadWrite)) {
            ok = false;
            // The other file is still prepared when this one fails.
            continue;
        }
        if (f.size() != size && !f.resize(size))
            ok = false;
    }
    return ok;
}

QString FactoryTest::rateText(qint64 bytes, qint64 ms)
{
    if (ms <= 0)
        return QStringLiteral("-");
    // Bytes / 1024 over ms / 1000 equals bytes / (ms * 1.024): 1048576 bytes in 2000 ms give
    // 1048576 / 2048 = "512.000".
    return QString::asprintf("%.3f", double(bytes) / (double(ms) * 1.024));
}

void FactoryTest::add(const QString& text)
{
    // Listeners receive the whole report each time, not just the new piece.
    m_report += text;
    emit reportChanged(m_report);
}

// Leaves m_step and the report as they are, so both can still be read after the run.
void FactoryTest::end()
{
    m_stepTimer.stop();
    m_pollTimer.stop();
    m_running = false;
}

void FactoryTest::start()
{
    if (m_running)
        return;
    m_running = true;
    m_step = 0;
    m_report.clear();
    add(QStringLiteral("1. 正在检测连接......") + kCrLf);
    char number[64] = {};
    // The order matters: the first call fills in the port and rate that the second one uses, and
    // the second is skipped when the first fails.
    if (m_api.AdPortAndRate(&m_port, &m_rate) != 0 || m_api.thrdGetHcNum(m_port, m_rate, number) != 0) {
        add(kIndent + QStringLiteral("连接掌机出错!") + kCrLf);
        end();
        m_seam.showMessage(QStringLiteral("error"), QStringLiteral("连接掌机出错!"), BoxIcon::Error);
        return;
    }
    // Guarantees a terminator before the buffer is read as a string.
    number[sizeof number - 1] = 0;
    const QString machine = textFromLibrary(number);
    // Port 0 stands for USB and selects the 1 MB file; other ports are cables and get the 10 KB
    // one.
    if (m_port != 0) {
        add(QStringLiteral("    检测到电缆口, 波特率%1").arg(m_rate) + kCrLf + kIndent + machine + kCrLf);
        m_testFile = QStringLiteral("tst10K");
    } else {
        add(QStringLiteral("    检测到USB口!") + kCrLf + kIndent + machine + kCrLf);
        m_testFile = QStringLiteral("tst1M");
    }
    m_stepTimer.start();
}

void FactoryTest::stepTick()
{
    // Makes the repeating timer fire once per step; pollTick() starts it again after a finished
    // transfer.
    m_stepTimer.stop();
    if (m_step == 0) {
        m_api.thrdSendFileToHc(m_port, m_rate, "", QFile::encodeName(path(m_testFile)).constData(), 0, 1);
        // Restarted for each transfer, so the rate covers that transfer alone.
        m_clock.start();
        add(QStringLiteral("2. 正在下传文件......") + kCrLf);
        m_pollTimer.start();
    } else if (m_step == 1) {
        m_api.thrdGetHcFile(m_port, m_rate, m_testFile.toUtf8().constData(),
                            QFile::encodeName(path(QStringLiteral("hc.tmp"))).constData(), 1);
        m_clock.start();
        add(QStringLiteral("3. 正在上传文件......") + kCrLf);
        m_pollTimer.start();
    } else {
        add(QStringLiteral("4. 正在比较文件......") + kCrLf);
        const bool same = sameFiles(path(m_testFile), path(QStringLiteral("hc.tmp")));
        // Ends the run before the message is shown, so running() is already false while the box is
        // open.
        end();
        if (same) {
            add(kIndent + QStringLiteral("收发正确!") + kCrLf);
            m_seam.showMessage(QStringLiteral("Congratulations"), QStringLiteral("测试正常!               "),
                               BoxIcon::Information);
        } else {
            add(kIndent + QStringLiteral("收发错误") + kCrLf);
            m_seam.showMessage(QString(), QStringLiteral("收发文件不一致!测试失败"), BoxIcon::Error);
        }
    }
}

void FactoryTest::pollTick()
{
    const quint32 status = m_api.thrdQueryStatus();
    if (status == HCLINK_STATUS_FAILED) {
        emit progressChanged(0);
        stopWorker(m_api);
        add(kIndent + QStringLiteral("通讯失败!") + kCrLf);
        end();
        m_seam.showMessage(QString(), QStringLiteral("通讯失败!"), BoxIcon::Error);
        return;
    }
    if (status != HCLINK_STATUS_IDLE) {
        emit progressChanged(int(m_api.thrdQueryPercent()));
        return;
    }
    // Taken first, so the file lookup and the report update do not add to the measured time.
    const qint64 ms = m_clock.elapsed();
    // Step 0 measures the file that was sent, step 1 the copy that came back.
    const qint64 size = QFileInfo(path(m_step == 0 ? m_testFile : QStringLiteral("hc.tmp"))).size();
    add(kIndent + (m_step == 0 ? QStringLiteral("下传成功!") : QStringLiteral("上传成功!")) + kCrLf
        + (m_step == 0 ? QStringLiteral("    大小 %1字节") : QStringLiteral("    大小 %1字节!")).arg(size) + kCrLf
        + QStringLiteral("    速率 %1 KB").arg(rateText(size, ms)) + kCrLf);
    // Only now, because the size and the texts above depend on the step just finished.
    ++m_step;
    emit progressChanged(0);
    m_pollTimer.stop();
    m_stepTimer.start();
}

void FactoryTest::stop()
{
    // The timers keep running, so the next poll picks up the worker's status and decides how the
    // test goes on.
    m_api.thrdStop(0);
}

void FactoryTest::escape()
{
    // Timers go first, so pollTick() does not report on the stopped worker.
    end();
    m_api.thrdStop(0);
}

} // namespace hb
