#pragma once
// Other charges: the fee-type catalogue "其它费用类型" (action CH_OtherType,
// 4015) with its dialog, and the other charges "其它费用管理" (action
// CH_OtherMng, 4016) with theirs. The charges list is a member of the
// adjustment-record family (AdjustFrm.h): audit runs spCH_Other; audited
// charges wait for the counter.

#include "MainFrm/Common/QueryFrm.h"
#include "MainFrm/charges/AdjustFrm.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace aq {

class TCH_TypeFrm : public TQueryFrm {
    Q_OBJECT
public:
    TCH_TypeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    /// A system type is refused before any question.
    void actDelExecute() override;
};

class TCH_TypeDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TCH_TypeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QLineEdit* edCode = nullptr; ///< 类型代码
    void FormShow() override;
    void actPostExecute() override;
};

class TCH_OtherFrm : public TCH_AdjustFrm {
    Q_OBJECT
public:
    TCH_OtherFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    /// Each ticked unaudited charge of another company is refused by name;
    /// the session company's are edited as the family does.
    void actEditExecute() override;
};

class TCH_OtherDlgFrm : public TCH_AdjustDlgFrm {
    Q_OBJECT
public:
    TCH_OtherDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edMeterNo = nullptr; ///< 水表编号
    QComboBox* cbType = nullptr;    ///< 费用类型 (TypeName and DeTotail, keyed by TypeCode)
    QLineEdit* edTotail = nullptr;  ///< 费用金额
    QSpinBox* edYearMonth = nullptr; ///< 所属年月 200001 .. 209912
    QLineEdit* edDesc = nullptr;    ///< 备注

    void FormShow() override;
    void actPostExecute() override;
    /// Copies the chosen type's code, name and default amount (while editing).
    void TypeChosen();

private:
    void newDefaults();
    void loadTypes();
};

} // namespace aq
