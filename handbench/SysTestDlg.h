#pragma once
// CSysTestDlg: the system function test ("系统功能测试"): a tab control
// (1078) over the factory test, the transfer speed test and the repeated
// transfer test; only the selected tab's page shows.

#include <QDialog>

class QTabWidget;

namespace hb {

class CFactoryTestDlg;
class CRepeatTestDlg;
class CSpeedTestDlg;
class DialogSeam;
class HclinkApi;
class MessageSeam;

class CSysTestDlg : public QDialog {
    Q_OBJECT
public:
    CSysTestDlg(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, const QString& programFolder,
                QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    CFactoryTestDlg* factoryPage() const { return m_factory; }
    CSpeedTestDlg* speedPage() const { return m_speed; }
    CRepeatTestDlg* repeatPage() const { return m_repeat; }

private:
    QTabWidget* m_tabs;
    CFactoryTestDlg* m_factory;
    CSpeedTestDlg* m_speed;
    CRepeatTestDlg* m_repeat;
};

} // namespace hb
