/*
 * Gathers three independent test pages in one tabbed dialog. The pages share the library interface
 * and the message seam passed in by reference, so those must outlive the dialog.
 */
#include "handbench/SysTestDlg.h"

#include "handbench/FactoryTestDlg.h"
#include "handbench/RepeatTestDlg.h"
#include "handbench/SpeedTestDlg.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace hb {

CSysTestDlg::CSysTestDlg(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, const QString& programFolder,
                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSysTestDlg"));
    setWindowTitle(QStringLiteral("系统功能测试"));
    m_tabs = new QTabWidget(this);
    m_tabs->setProperty("controlId", 1078);
    // The pages are made without a parent; addTab() places them under the tab widget, which then
    // deletes them.
    m_factory = new CFactoryTestDlg(api, seam, programFolder);
    m_speed = new CSpeedTestDlg(api, seam, dialogs);
    m_repeat = new CRepeatTestDlg(api, seam, dialogs);
    m_tabs->addTab(m_factory, QStringLiteral("  工厂测试  "));
    m_tabs->addTab(m_speed, QStringLiteral("传输速度测试"));
    m_tabs->addTab(m_repeat, QStringLiteral("通讯暴力测试"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    resize(460, 360);
}

} // namespace hb
