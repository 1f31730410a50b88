#pragma once
// TRP_ReportMngDlgFrm ("报表管理"): the editor of one custom report, opened by
// the report centre. The report (RP_Reports) is the master: its name, type,
// the report procedure it runs, its function code, the month-end flag and a
// note; its parameters (RP_Params) are the lines, each naming an entry of
// the parameter catalogue picked from a list that is read again each time
// it opens. Picking a name copies the entry's title and default into the
// line. The report and its parameters go to the server in one apply and
// are written in one transaction, all or nothing.
//
// A report's name is typed before its parameters (a line takes it, and
// " 报表名称不能为空，请先输入报表名称！ " is the answer without one) and is
// fixed once the report has parameters or has been saved. The rules are
// ReportDefinitionLogic's.

#include "MainFrm/Common/MDComFrm.h"
#include "MainFrm/Common/ReportDefinitionLogic.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace aq {

class TRP_ReportMngDlgFrm : public TMDComFrm {
    Q_OBJECT
public:
    TRP_ReportMngDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TRP_ReportMngDlgFrm() override;

    /// The type chosen in the report centre: a new report's type.
    int SelectedTypeId = 0;

    QLineEdit* rptName = nullptr;        ///< "报表名称"
    QComboBox* rptTypeid = nullptr;      ///< "报表类型" (the types below the root)
    QLineEdit* rptRunProcName = nullptr; ///< "执行命令"
    QLineEdit* rptFunCode = nullptr;     ///< "功能代码"
    QCheckBox* rptGraph = nullptr;       ///< "月结报表"
    QLineEdit* rptDesc = nullptr;        ///< "备    注"
    QComboBox* cbParamName = nullptr;    ///< the catalogue's names for the current parameter

    ReportDefinitionLogic& definition() { return *m_definition; }

    /// Picks a catalogue name for the current parameter (as the list does).
    void pickParameter(const QString& name);

    void FormShow() override;
    void FDataSetAfterOpen() override;
    void SetDetailActions() override;
    bool SaveMasterDetail() override;
    void BitBtn1Click() override;
    void actNewExecute() override;
    void actDelExecute() override;

private:
    /// The type box shows the master's type.
    void loadType();
    /// The type box's choice into the master.
    void storeType();
    /// The name box: typed only while adding, and only before the first parameter.
    void lockName();
    /// The catalogue's names into the pick list, keeping the current line's.
    void fillPickList();

    std::unique_ptr<ReportDefinitionLogic> m_definition;
};

} // namespace aq
