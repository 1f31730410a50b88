#pragma once
// TSY_MonthCheckWizardFrm ("月结向导"): closing a month period. The first
// step lists, from one server check, every reading book with unissued
// readings of the period, every collector with charges not checked out and
// every kind of order not audited; a kind whose table this database does not
// have is named as not checked. Only a check without problems offers the
// second step, which closes the period through the server (which repeats the
// checks in the same transaction). A failed close is reported as a failure.

#include "MainFrm/Common/WizardFrm.h"

#include <QDate>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace aq {

class TSY_MonthCheckWizardFrm : public TWizardFrm {
    Q_OBJECT
public:
    TSY_MonthCheckWizardFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QString PeriodCompCode;
    QString PeriodYearMonth;
    void setEndDate(const QDate& date);

    QLabel* lblCheck = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* lblClose = nullptr;
    QDateEdit* deEndDate = nullptr; ///< "结束日期"
    QPlainTextEdit* Memo2 = nullptr;

    void FormCreate() override;
    void actCancelExecute() override;
    void actNextStepExecute();

    int problems() const { return m_problems; }
    bool running() const { return m_running; }
    bool finished() const { return m_finished; }

private:
    void runChecks();
    void runClose();
    void addLine(QPlainTextEdit* memo, const QString& text);
    /// Lets the window draw and the cancel button answer; true when cancelled.
    bool cancelled();

    bool m_running = false;
    bool m_finished = false;
    bool m_cancel = false;
    int m_problems = 0;
};

} // namespace aq
