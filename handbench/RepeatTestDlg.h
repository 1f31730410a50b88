#pragma once
// CRepeatTestDlg: the repeated transfer test page: the PC file (1077, "..."
// 1064), "选择HC路径" (1081), "开始测试" (1075), "取 消" (1082), the sent
// count (1076), the status (1080) and the progress bar (1074). RepeatTest
// does the work.

#include "handbench/RepeatTest.h"

#include <QWidget>

class QLineEdit;

namespace hb {

class CPercentProgress;

class CRepeatTestDlg : public QWidget {
    Q_OBJECT
public:
    CRepeatTestDlg(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, QWidget* parent = nullptr);

    RepeatTest& test() { return m_test; }

private:
    void showValues();

    RepeatTest m_test;
    QLineEdit* m_file;
    QLineEdit* m_sent;
    QLineEdit* m_status;
    CPercentProgress* m_progress;
};

} // namespace hb
