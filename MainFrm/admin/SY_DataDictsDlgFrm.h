#pragma once
// TSY_DataDictsDlgFrm: one column of the data dictionary ("数据字典管理").
// Only the description and the notes are written; the structure (name,
// type, key, lengths, default) is the schema's and shown read-only.

#include "MainFrm/Common/EditComDlg.h"

class QCheckBox;
class QLineEdit;

namespace aq {

class TSY_DataDictsDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TSY_DataDictsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edColumnName = nullptr; ///< "字段名称"
    QLineEdit* edColumnDesc = nullptr; ///< "字段描述"
    QLineEdit* edDefault = nullptr;    ///< "默 认 值"
    QLineEdit* edDesc = nullptr;       ///< "备    注"
    QCheckBox* cbPK = nullptr;         ///< "主键"

    void FormShow() override;
};

} // namespace aq
