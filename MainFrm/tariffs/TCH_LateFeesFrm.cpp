/*
 * Builds the list window for late-fee types on top of the inherited tree-query window: the
 * constructor names the statement, lays out the columns and puts new, edit and delete on the
 * toolbar. FormCreate and FormShow keep two inherited containers hidden, and LoadEditDlg supplies
 * the edit dialog before handing control to the base class.
 */
#include "MainFrm/tariffs/TCH_LateFeesFrm.h"

#include "MainFrm/MainDM.h"
#include "MainFrm/tariffs/TCH_LateFeesDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QGroupBox>
#include <QToolBar>

namespace aq {

TCH_LateFeesFrm::TCH_LateFeesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_LateFeesFrm"));
    setWindowTitle(QStringLiteral("滞纳金类型"));
    cdsDetail->setStatement(QStringLiteral("Tariffs.LateFees"));
    dxDBGrid1->addColumn(QStringLiteral("LFCode"), QStringLiteral("滞纳金代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("LFName"), QStringLiteral("滞纳金类型"), 140);
    dxDBGrid1->addColumn(QStringLiteral("CalcType"), QStringLiteral("计算类型"), 60);
    dxDBGrid1->addColumn(QStringLiteral("CalcRatio"), QStringLiteral("计算比率"), 70);
    dxDBGrid1->addColumn(QStringLiteral("CalcPrice"), QStringLiteral("固定值"), 70);
    dxDBGrid1->addColumn(QStringLiteral("IncCalc"), QStringLiteral("复利"), 50);
    dxDBGrid1->addColumn(QStringLiteral("MinTotail"), QStringLiteral("最小值"), 70);
    dxDBGrid1->addColumn(QStringLiteral("MaxTotail"), QStringLiteral("最大值"), 70);
    dxDBGrid1->addColumn(QStringLiteral("BeginType"), QStringLiteral("何时开始"), 60);
    dxDBGrid1->addColumn(QStringLiteral("BeginDay"), QStringLiteral("第几日"), 60);
    dxDBGrid1->addColumn(QStringLiteral("EndType"), QStringLiteral("何时结束"), 60);
    dxDBGrid1->addColumn(QStringLiteral("LFScale"), QStringLiteral("精度"), 50);
    dxDBGrid1->addColumn(QStringLiteral("LFDesc"), QStringLiteral("说明"), 160);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(4003);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

void TCH_LateFeesFrm::FormCreate() {
    Panel4->setVisible(false);
    GroupBox1->setVisible(false);
    TTreeQueryFrm::FormCreate();
}

// Both containers are hidden a second time after the base FormShow, so they stay out of sight
// whatever visibility that call leaves them with.
void TCH_LateFeesFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    Panel4->setVisible(false);
    GroupBox1->setVisible(false);
}

void TCH_LateFeesFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    // The dialog has to be in EditDlg before the base call, which is passed only the mode and key,
    // not the dialog. This window is its Qt parent, so the dialog is deleted with the window at
    // the latest.
    EditDlg = new TCH_LateFeesDlgFrm(m_dm, m_msg, this);
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
