#pragma once
// TSY_MonthCheckDlgFrm ("月结周期"): one period of the company: year, period,
// first and last day and a comment. A new period starts on the business date
// and runs 30 days; its period can be typed only while it is new.

#include "MainFrm/Common/EditComDlg.h"

class QDateEdit;
class QLabel;
class QLineEdit;

namespace aq {

class TSY_MonthCheckDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TSY_MonthCheckDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edYear = nullptr;      ///< "财务年度"
    QLineEdit* edYearMonth = nullptr; ///< "财务年月"
    QDateEdit* deBegin = nullptr;     ///< "起始日期"
    QDateEdit* deEnd = nullptr;       ///< "结束日期"
    QLineEdit* edDesc = nullptr;      ///< "说    明"
    QLabel* Label5 = nullptr;

    void FormShow() override;
    void actPostExecute() override;

private:
    void newRecord();
    bool isNew() const;
};

} // namespace aq
