/*
 * Shows a bank's answer codes in the bank tree and list window, and gives the base class the edit
 * dialog and the two halves of a copy. The constructor names the BK_Flags list and its BanksCode
 * field, adds the columns and offers the copy action in the toolbar and both menus. copyKey takes
 * BankFlag from the list, and copyRow passes such a key to CopyBackCodes for a target bank and
 * company.
 */
#include "MainFrm/bank/BK_FlagsFrm.h"

#include "MainFrm/bank/BK_FlagsDlgFrm.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace aq {

TBK_FlagsFrm::TBK_FlagsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : bankwin::TBankTreeListFrm(dm, messages, QStringLiteral("BK_Flags"), QStringLiteral("BanksCode"), parent) {
    setObjectName(QStringLiteral("BK_FlagsFrm"));
    setWindowTitle(QStringLiteral("银行返回标识"));
    dxDBGrid1->addColumn(QStringLiteral("IsSucceed"), QStringLiteral("成功标志"), 60);
    dxDBGrid1->addColumn(QStringLiteral("BanksCode"), QStringLiteral("银行代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("BankFlag"), QStringLiteral("返回代码"), 100);
    dxDBGrid1->addColumn(QStringLiteral("bkDesc"), QStringLiteral("说明"), 220);
    setActionTags(5206);
    actCopy->setText(QStringLiteral("另存为..."));
    actCopy->setProperty("Tag", 5206002);
    ToolBar4->addActions({actNew, actEdit, actDel, actCopy});
    PopupMenu1->addAction(actCopy);
    // The bank tree's menu offers the copy as well.
    pmLeft->addSeparator();
    pmLeft->addAction(actCopy);
}

TEditComDlg* TBK_FlagsFrm::makeDialog() { return new TBK_FlagsDlgFrm(m_dm, m_msg, this); }

// The key stays text up to CopyBackCodes, so codes such as "0" and "00" remain different.
QVariant TBK_FlagsFrm::copyKey() const { return cdsDetail->fieldByName(QStringLiteral("BankFlag")).value(); }

bool TBK_FlagsFrm::copyRow(int recNo, const QString& bank, const QString& company, const QVariant& key) {
    return m_dm.CopyBackCodes(recNo, bank, company, key.toString());
}

} // namespace aq
