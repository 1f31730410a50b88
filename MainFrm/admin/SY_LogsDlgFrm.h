#pragma once
// TSY_LogsDlgFrm: one log entry of the system log window's list ("查看系统日志"),
// with first, prior, next and last buttons that move the list's cursor.

#include "MainFrm/Common/DlgComFrm.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace aq {

class ClientDataSet;

class TSY_LogsDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    /// `rows` is the list's dataset; the dialog shows and moves its current row.
    TSY_LogsDlgFrm(const CommonVar& vars, ClientDataSet& rows, QWidget* parent = nullptr);

    QLineEdit* edID = nullptr;        ///< "日志编号"
    QLineEdit* edDate = nullptr;      ///< "日期/时间"
    QPlainTextEdit* edDesc = nullptr; ///< "信息内容"
    QLineEdit* edType = nullptr;      ///< "日志类型"
    QLineEdit* edUser = nullptr;      ///< "操作员代码"
    QLineEdit* edFunCode = nullptr;   ///< "功能代码"
    QLineEdit* edSite = nullptr;      ///< "工作站"
    QLineEdit* edIP = nullptr;        ///< "网络IP"
    QPushButton* btnFirst = nullptr;
    QPushButton* btnPrior = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnLast = nullptr;

    /// The text of a log type: 0 "信息", 1 "错误", 2 "警告".
    static QString typeText(const QVariant& type);
    /// Shows the list's current row.
    void showRow();

private:
    ClientDataSet& m_rows;
};

} // namespace aq
