/*
 * Lists the columns of a bank's collection file and lets a new one be added only while a bank is
 * selected in the tree. copyKey yields a column's ColSeq and copyRow passes it as a number to
 * CopyFormatOut, so both must keep meaning the same field.
 */
#include "MainFrm/bank/BK_FormatOutFrm.h"

#include "MainFrm/bank/BK_FormatOutDlgFrm.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QToolBar>

namespace aq {

TBK_FormatOutFrm::TBK_FormatOutFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : bankwin::TBankTreeListFrm(dm, messages, QStringLiteral("BK_FormatOut"), QStringLiteral("BankCode"), parent) {
    setObjectName(QStringLiteral("BK_FormatOutFrm"));
    setWindowTitle(QStringLiteral("出盘文件格式"));
    bankwin::addLayoutColumns(*dxDBGrid1);
    dxDBGrid1->addColumn(QStringLiteral("outDesc"), QStringLiteral("备注"), 150);
    setActionTags(5204);
    ToolBar4->addActions({actNew, actEdit, actDel, actCopy});
}

// A closed or empty tree and a node whose parentID is 0 end the call silently; with a parentID of
// 3, for example, the base class goes on to add the record.
void TBK_FormatOutFrm::actNewExecute() {
    // Only under a bank, never on the tree's root.
    if (!cdsMaster->isActive() || cdsMaster->isEmpty() ||
        cdsMaster->fieldByName(QStringLiteral("parentID")).asInteger() == 0)
        return;
    bankwin::TBankTreeListFrm::actNewExecute();
}

TEditComDlg* TBK_FormatOutFrm::makeDialog() { return new TBK_FormatOutDlgFrm(m_dm, m_msg, this); }

QVariant TBK_FormatOutFrm::copyKey() const { return cdsDetail->fieldByName(QStringLiteral("ColSeq")).value(); }

bool TBK_FormatOutFrm::copyRow(int recNo, const QString& bank, const QString& company, const QVariant& key) {
    return m_dm.CopyFormatOut(recNo, bank, company, key.toInt());
}

} // namespace aq
