/*
 * Lists the CM_Caliber rows in a grid and opens TCM_CaliberDlgFrm to edit one. The constructor
 * only configures the inherited query window: statement, columns, key and action tags.
 */
#include "MainFrm/customers/CM_CaliberFrm.h"

#include "MainFrm/customers/CM_CaliberDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QToolBar>

namespace aq {

TCM_CaliberFrm::TCM_CaliberFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_CaliberFrm"));
    setWindowTitle(QStringLiteral("仪表型号"));
    cdsDetail->setStatement(QStringLiteral("CM_Caliber"));
    const std::tuple<const char*, const char*, int> columns[] = {
        {"CaliberCode", "型号代码", 80}, {"CaliberName", "型号名称", 120}, {"Diameter", "表径规格", 70},
        {"Multiple", "倍率", 60},        {"MaxTon", "最大示值", 80},      {"MinTon", "最低消费", 70},
        {"PegTon", "固定消费", 70},      {"CaliberDesc", "说明", 200}};
    // Field names are plain ASCII, so fromLatin1 is enough; the Chinese captions need fromUtf8.
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(2005);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

void TCM_CaliberFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    // EditDlg is set before the base version runs, so the shared code finds this window's dialog
    // and receives the three arguments unchanged.
    EditDlg = new TCM_CaliberDlgFrm(m_dm, m_msg, this);
    TQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
