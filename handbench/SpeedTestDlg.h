#pragma once
// CSpeedTestDlg: the transfer speed test page: the mode list (1074), source
// (1075, "..." 1064), target (1086, "..." 1084), Start (1079), the progress
// bar (1033) and the result (1071). SpeedTest does the work.

#include "handbench/SpeedTest.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace hb {

class CPercentProgress;

class CSpeedTestDlg : public QWidget {
    Q_OBJECT
public:
    CSpeedTestDlg(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, QWidget* parent = nullptr);

    SpeedTest& test() { return m_test; }
    QComboBox* modeList() const { return m_mode; }
    QLineEdit* resultBox() const { return m_result; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showValues();

    SpeedTest m_test;
    QComboBox* m_mode;
    QLineEdit* m_source;
    QLineEdit* m_target;
    QLineEdit* m_result;
    CPercentProgress* m_progress;
};

} // namespace hb
