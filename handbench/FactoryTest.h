#pragma once
// What the factory test page (CFactoryTestDlg) does, without widgets: finds
// the handheld, sends a test file of the program folder ("tst1M" over USB,
// "tst10K" over a cable), reads it back as "hc.tmp", compares the two and
// writes a report with each transfer's size and rate. Step 0 sends, step 1
// reads back, step 2 compares; a step timer (1) and a poll timer (0) of
// 10 ms drive them while libhclink's worker moves the data.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace hb {

class HclinkApi;
class MessageSeam;

class FactoryTest : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kUsbFileSize = 1048576;
    static constexpr qint64 kCableFileSize = 10240;

    FactoryTest(const HclinkApi& api, MessageSeam& seam, const QString& programFolder, QObject* parent = nullptr);

    /// Makes sure both test files exist with their lengths; false when one
    /// cannot be made.
    bool prepareFiles();
    /// Start (button 1064): ignored while running.
    void start();
    /// Stop (button 1084): asks the worker to stop.
    void stop();
    /// Esc on the page: both timers stop and the test with them.
    void escape();

    QString report() const { return m_report; }
    bool running() const { return m_running; }
    int step() const { return m_step; }
    QString testFile() const { return m_testFile; }
    bool timerActive(int id) const { return (id == 0 ? m_pollTimer : m_stepTimer).isActive(); }

    /// The rate text of @p bytes moved in @p ms milliseconds (kilobytes per
    /// second, three decimals; "-" when no time was measured).
    static QString rateText(qint64 bytes, qint64 ms);

signals:
    void reportChanged(const QString& report);
    void progressChanged(int percent);

private:
    void add(const QString& text);
    void end();
    void stepTick();
    void pollTick();
    QString path(const QString& name) const;

    const HclinkApi& m_api;
    MessageSeam& m_seam;
    QString m_folder;
    QString m_testFile;
    QString m_report;
    QTimer m_stepTimer;  // 1
    QTimer m_pollTimer;  // 0
    QElapsedTimer m_clock;
    quint32 m_port = 0;
    quint32 m_rate = 0;
    int m_step = 0;
    bool m_running = false;
};

} // namespace hb
