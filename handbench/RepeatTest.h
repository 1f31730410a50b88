#pragma once
// What the repeated transfer test page (CRepeatTestDlg) does, without
// widgets: sends one PC file to the handheld's current folder (deleting the
// handheld's copy first), reads it back beside the original with "1" before
// its extension, compares the two and starts again, until cancelled or
// until a send fails. A cycle timer (2) and two polls (1: the send, 3: the
// read-back) of 10 ms drive it.

#include <QObject>
#include <QString>
#include <QTimer>

namespace hb {

class DialogSeam;
class HclinkApi;
class MessageSeam;

class RepeatTest : public QObject {
    Q_OBJECT
public:
    RepeatTest(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, QObject* parent = nullptr);

    /// "...": the PC file to send.
    void chooseFile();
    void setFile(const QString& path) { m_file = path; }
    /// "选择HC路径": the handheld folder, through the chooser.
    void chooseHcFolder();
    /// "开始测试".
    void start();
    /// "取 消": at once between transfers, else once the current cycle is over.
    void cancel();

    QString file() const { return m_file; }
    QString status() const { return m_status; }
    int sent() const { return m_sent; }
    bool running() const { return m_cycleTimer.isActive(); }
    bool cancelRequested() const { return m_cancelRequested; }

    /// Where the read-back copy of @p path goes: "1" before the extension of
    /// the file's name ("report.txt" -> "report1.txt"), or after a name
    /// without one ("data" -> "data1"), in the same folder.
    static QString readBackPath(const QString& path);

signals:
    void changed();
    void progressChanged(int percent);

private:
    void setStatus(const QString& text);
    void cycle();
    void pollSend();
    void pollReadBack();
    void stopAll();

    const HclinkApi& m_api;
    MessageSeam& m_seam;
    DialogSeam& m_dialogs;
    QString m_file;
    QString m_status;
    int m_sent = 0;
    bool m_between = false;
    bool m_cancelRequested = false;
    QTimer m_cycleTimer;     // 2
    QTimer m_sendTimer;      // 1
    QTimer m_readBackTimer;  // 3
    quint32 m_port = 0;
    quint32 m_rate = 0;
};

} // namespace hb
