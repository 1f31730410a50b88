#pragma once
// CFactoryTestDlg: the factory test page of the system function test:
// Start (1064), Stop (1084), the report (1047) and the progress bar (1074).
// FactoryTest does the work; Esc on the page stops it and keeps the page.

#include "handbench/FactoryTest.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace hb {

class CPercentProgress;

class CFactoryTestDlg : public QWidget {
    Q_OBJECT
public:
    CFactoryTestDlg(const HclinkApi& api, MessageSeam& seam, const QString& programFolder, QWidget* parent = nullptr);

    FactoryTest& test() { return m_test; }
    QPlainTextEdit* reportBox() const { return m_report; }
    QPushButton* startButton() const { return m_start; }
    CPercentProgress* progress() const { return m_progress; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    FactoryTest m_test;
    QPlainTextEdit* m_report;
    QPushButton* m_start;
    QPushButton* m_stop;
    CPercentProgress* m_progress;
};

} // namespace hb
