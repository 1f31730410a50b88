/*
 * Shows the banks in a grid and opens TBK_BankDlgFrm to edit one. The constructor sets statement,
 * columns, key and toolbar; the inherited TQueryFrm does the rest once LoadEditDlg has supplied
 * the dialog.
 */
#include "MainFrm/bank/BK_BanksFrm.h"

#include "MainFrm/bank/BK_BankDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QToolBar>

namespace aq {

TBK_BanksFrm::TBK_BanksFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("BK_BanksFrm"));
    setWindowTitle(QStringLiteral("银行资料"));
    cdsDetail->setStatement(QStringLiteral("BK_Banks"));
    dxDBGrid1->addColumn(QStringLiteral("RecNo"), QStringLiteral("记录号"), 60);
    dxDBGrid1->addColumn(QStringLiteral("BankCode"), QStringLiteral("银行代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("BankName"), QStringLiteral("银行名称"), 160);
    dxDBGrid1->addColumn(QStringLiteral("BankAdress"), QStringLiteral("地址"), 160);
    dxDBGrid1->addColumn(QStringLiteral("BankContact"), QStringLiteral("联系人"), 80);
    dxDBGrid1->addColumn(QStringLiteral("BankTel"), QStringLiteral("电话"), 100);
    dxDBGrid1->addColumn(QStringLiteral("BankDesc"), QStringLiteral("说明"), 200);
    // Rows are identified by RecNo, the number that newRecord of the edit dialog assigns, and not
    // by the editable BankCode.
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(5201);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

void TBK_BanksFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    // The dialog must be in EditDlg before the base method runs with the mode and key; this window
    // is its parent.
    EditDlg = new TBK_BankDlgFrm(m_dm, m_msg, this);
    TQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
