/*
 * Lists the columns of a bank's return file, with the shared layout columns first and the note,
 * date format and end mark after them. copyKey and copyRow belong together: the first yields
 * ColSeq, the second turns it back into a number for CopyFormatIn.
 */
#include "MainFrm/bank/BK_FormatInFrm.h"

#include "MainFrm/bank/BK_FormatInDlgFrm.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QToolBar>

namespace aq {

TBK_FormatInFrm::TBK_FormatInFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : bankwin::TBankTreeListFrm(dm, messages, QStringLiteral("BK_FormatIn"), QStringLiteral("BankCode"), parent) {
    setObjectName(QStringLiteral("BK_FormatInFrm"));
    setWindowTitle(QStringLiteral("回盘文件格式"));
    bankwin::addLayoutColumns(*dxDBGrid1);
    dxDBGrid1->addColumn(QStringLiteral("InDesc"), QStringLiteral("备注"), 150);
    dxDBGrid1->addColumn(QStringLiteral("DateFormat"), QStringLiteral("日期格式"), 90);
    dxDBGrid1->addColumn(QStringLiteral("EndStr"), QStringLiteral("结束标识"), 60);
    setActionTags(5205);
    ToolBar4->addActions({actNew, actEdit, actDel, actCopy});
}

TEditComDlg* TBK_FormatInFrm::makeDialog() { return new TBK_FormatInDlgFrm(m_dm, m_msg, this); }

QVariant TBK_FormatInFrm::copyKey() const { return cdsDetail->fieldByName(QStringLiteral("ColSeq")).value(); }

// A key that is not a number would arrive as 0, because QVariant::toInt gives 0 when it cannot
// convert.
bool TBK_FormatInFrm::copyRow(int recNo, const QString& bank, const QString& company, const QVariant& key) {
    return m_dm.CopyFormatIn(recNo, bank, company, key.toInt());
}

} // namespace aq
