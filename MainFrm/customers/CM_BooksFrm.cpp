/*
 * Shows the reading books of the area clicked in the tree. FormShow loads the tree, a click sets
 * the condition on cdsDetail and remembers the area in m_area, and LoadEditDlg passes that area on
 * as the start for a new book. Add, edit and delete run the inherited action and then rewrite the
 * area-and-book cache file, from which the book dialog reads its areas.
 */
#include "MainFrm/customers/CM_BooksFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_BooksDlgFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QToolBar>

namespace aq {

TCM_BooksFrm::TCM_BooksFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_BooksFrm"));
    setWindowTitle(QStringLiteral("抄表册管理"));
    cdsDetail->setStatement(QStringLiteral("CM_Books"));
    // No rows match until an area is clicked, so the window does not open with the books of all
    // areas.
    cdsDetail->setWhere(Condition::none());
    dxDBGrid1->addColumn(QStringLiteral("AreaCode"), QStringLiteral("区域代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("BookCode"), QStringLiteral("册号"), 60);
    dxDBGrid1->addColumn(QStringLiteral("BookName"), QStringLiteral("抄表册名称"), 160);
    dxDBGrid1->addColumn(QStringLiteral("BookDesc"), QStringLiteral("说明"), 220);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(2002);
    ToolBar4->addActions({actNew, actEdit, actDel});
    custfiles::setUpAreaTree(*this, QStringLiteral("区域"), [this] { dxDBTreeMasterClick(); });
    GroupBox1->setVisible(false);
}

void TCM_BooksFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    custfiles::showAreaTree(m_dm, m_msg, *this, 1);
}

void TCM_BooksFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    // An area node lists its books; other nodes list the last area again.
    if (cdsMaster->fieldByName(QStringLiteral("AreaOrBook")).asInteger() == 1) {
        m_area = cdsMaster->fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed();
        cdsDetail->setWhere(Condition::eq(QStringLiteral("AreaCode"), m_area));
    }
    cdsDetail->open();
}

void TCM_BooksFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    auto* dlg = new TCM_BooksDlgFrm(m_dm, m_msg, this);
    // If no area was clicked yet, m_area is empty and the dialog falls back to its first area.
    dlg->DefaultArea = m_area;
    EditDlg = dlg;
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

void TCM_BooksFrm::actNewExecute() {
    TTreeQueryFrm::actNewExecute();
    custfiles::rewriteAreaBookFile(m_dm);
}

void TCM_BooksFrm::actEditExecute() {
    TTreeQueryFrm::actEditExecute();
    custfiles::rewriteAreaBookFile(m_dm);
}

void TCM_BooksFrm::actDelExecute() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return TTreeQueryFrm::actDelExecute();
    // Customers are counted by the combined code: area 01 and book 003 give 01-003. The book code
    // alone would not name the area it belongs to.
    const QString book = cdsDetail->fieldByName(QStringLiteral("AreaCode")).asString().trimmed() + u'-' +
                         cdsDetail->fieldByName(QStringLiteral("BookCode")).asString().trimmed();
    const int count = m_dm.GetCustCount2(book);
    if (count > 0) {
        ShowHint(m_msg, QStringLiteral("此抄表册中有") + QString::number(count) + QStringLiteral("个用户记录，不能删除！"));
        // A book in use leaves here, before the inherited delete and the rewrite of the file.
        return;
    }
    TTreeQueryFrm::actDelExecute();
    custfiles::rewriteAreaBookFile(m_dm);
}

} // namespace aq
