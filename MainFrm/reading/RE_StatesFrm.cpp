/*
 * Lists the states in a grid with the actions new, edit and delete, and opens TRE_StatesDlgFrm for
 * a single record.
 */
#include "MainFrm/reading/RE_StatesFrm.h"

#include "MainFrm/reading/RE_StatesDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QToolBar>

namespace aq {

TRE_StatesFrm::TRE_StatesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_StatesFrm"));
    setWindowTitle(QStringLiteral("抄表状态"));
    cdsDetail->setStatement(QStringLiteral("RE_States"));
    dxDBGrid1->addColumn(QStringLiteral("StateCode"), QStringLiteral("状态代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("StateName"), QStringLiteral("状态名称"), 140);
    dxDBGrid1->addColumn(QStringLiteral("HTCode"), QStringLiteral("抄表机对应码"), 90);
    dxDBGrid1->addColumn(QStringLiteral("StateDesc"), QStringLiteral("状态说明"), 240);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(3001);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

// Makes a new dialog on each call, with this window as its parent, and puts it in EditDlg before
// the base method goes on with the mode and the key.
void TRE_StatesFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    EditDlg = new TRE_StatesDlgFrm(m_dm, m_msg, this);
    TQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
