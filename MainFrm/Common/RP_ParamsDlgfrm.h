#pragma once
// TRP_ParamsDlgfrm ("报表参数设置"): the editor of one entry of the report
// parameter catalogue (RP_ParamList): its name, type, default, list formula
// ("a;b;c" or a statement the server runs when a report shows the list),
// whether the value is chosen from the list, its title and description.
// A new entry starts as an edit box of type "字符型". The name is an
// identifier (it names the runner's input) and cannot change once saved.

#include "MainFrm/Common/EditComDlg.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace aq {

class TRP_ParamsDlgfrm : public TEditComDlg {
    Q_OBJECT
public:
    TRP_ParamsDlgfrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* pParamName = nullptr;     ///< "参数名称"
    QComboBox* pParamType = nullptr;     ///< "参数类型"
    QLineEdit* pParamDefault = nullptr;  ///< "默 认 值"
    QLineEdit* pParamFormula = nullptr;  ///< "参数公式"
    QCheckBox* pParamSelect = nullptr;   ///< "是否为选择值"
    QLineEdit* pParamTitle = nullptr;    ///< "参数标题"
    QLineEdit* pDesc = nullptr;          ///< "参数说明"

    /// The four types a parameter may have.
    static QStringList paramTypes();

    void FormShow() override;
    bool SaveData() override;
    void actPostExecute() override;

private:
    /// A new entry's first values, and the focus in the name box.
    void startNewEntry();
    void loadType();
};

} // namespace aq
