#pragma once
// TSY_TableEditDlgFrm: the description and notes of one table of the data
// dictionary ("数据表名称"); the table's name is not changed.

#include "MainFrm/Common/EditComDlg.h"

class QLineEdit;
class QPlainTextEdit;

namespace aq {

class TSY_TableEditDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TSY_TableEditDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edTableName = nullptr; ///< "数据表名"
    QLineEdit* edTableDesc = nullptr; ///< "中文描述"
    QLineEdit* edDesc = nullptr;      ///< "备注"

    void FormShow() override;
};

} // namespace aq
