#pragma once
// What the transfer speed test page (CSpeedTestDlg) does, without widgets:
// one transfer per start, handheld to PC (mode 1) or PC to handheld (mode
// 0), polled every millisecond, and its rate in kilobytes per second. The
// handheld side is chosen with the folder chooser, the PC side with the
// system's file dialogs.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace hb {

class DialogSeam;
class HclinkApi;
class MessageSeam;

class SpeedTest : public QObject {
    Q_OBJECT
public:
    SpeedTest(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, QObject* parent = nullptr);

    /// The mode list's item: 0 "上传文件到PC" (mode 1), 1 "下载文件到HC" (mode 0).
    void chooseMode(int item);
    int mode() const { return m_mode; }
    /// Source "...": a PC file (mode 0) or a handheld file (mode 1).
    void chooseSource();
    /// Target "...": a PC path (mode 1) or the handheld folder (mode 0).
    void chooseTarget();
    void setSource(const QString& s) { m_source = s; }
    void setTarget(const QString& t) { m_target = t; }
    /// Start (button 1079).
    void start();
    /// Esc on the page: the polls stop.
    void escape();

    QString source() const { return m_source; }
    QString target() const { return m_target; }
    QString result() const { return m_result; }
    bool polling() const { return m_getTimer.isActive() || m_sendTimer.isActive(); }

    /// The result text of @p bytes moved in @p ms milliseconds.
    static QString rateText(qint64 bytes, qint64 ms);

signals:
    void changed();
    void progressChanged(int percent);

private:
    bool findHandheld();
    void poll(bool get);

    const HclinkApi& m_api;
    MessageSeam& m_seam;
    DialogSeam& m_dialogs;
    int m_mode = 1;
    QString m_source;
    QString m_target;
    QString m_result;
    QTimer m_getTimer;   // 5: handheld to PC
    QTimer m_sendTimer;  // 6: PC to handheld
    QElapsedTimer m_clock;
    quint32 m_port = 0;
    quint32 m_rate = 0;
};

} // namespace hb
