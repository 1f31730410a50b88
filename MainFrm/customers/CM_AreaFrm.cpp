/*
 * Lists areas in a grid, beside a company tree when the database type calls for one. FormCreate
 * loads the tree and decides whether the grid starts with no rows or with every area; a click on a
 * company then reopens cdsDetail for that company. LoadEditDlg hands the clicked company to the
 * edit dialog. The add, edit and delete actions run the inherited action first and then rewrite
 * the area-and-book cache file, which FormCreate reads as its first source.
 */
#include "MainFrm/customers/CM_AreaFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_AreaDlgFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QToolBar>

namespace aq {

TCM_AreaFrm::TCM_AreaFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_AreaFrm"));
    setWindowTitle(QStringLiteral("片区管理"));
    cdsDetail->setStatement(QStringLiteral("CM_Area"));
    dxDBGrid1->addColumn(QStringLiteral("AreaCode"), QStringLiteral("区域代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("AreaName"), QStringLiteral("区域名称"), 160);
    dxDBGrid1->addColumn(QStringLiteral("AreaDesc"), QStringLiteral("说明"), 220);
    dxDBGrid1->addColumn(QStringLiteral("CompCode"), QStringLiteral("所属公司"), 80);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(2001);
    ToolBar4->addActions({actNew, actEdit, actDel});
    custfiles::setUpAreaTree(*this, QStringLiteral("所属公司"), [this] { dxDBTreeMasterClick(); });
    GroupBox1->setVisible(false);
}

void TCM_AreaFrm::FormCreate() {
    // The companies of the operator's tree file (the server's tree when the file is missing).
    const CommonVar& v = m_dm.vars();
    if (!custfiles::loadCacheFile(m_dm, *cdsMaster, LookupCache::areaBookFileName(v.CurCompCode.trimmed()))) {
        try {
            // A lost connection is passed on to the caller. Other standard exceptions end in a
            // closed tree, and the window still opens.
            custfiles::openAreaTree(m_dm, *cdsMaster, 0);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception&) {
            cdsMaster->close();
        }
    }
    if (cdsMaster->isActive()) {
        // The tree data also holds area nodes; the filter leaves the nodes whose AreaOrBook is 0,
        // the companies.
        cdsMaster->setFilter(QStringLiteral("AreaOrBook=0"));
        cdsMaster->setFiltered(true);
    }
    // One company: every area at once; several: the clicked company's.
    const bool companies = v.DBVerType == 9;
    Panel4->setVisible(companies);
    // With the tree shown, the list starts without rows until a company is clicked; otherwise the
    // empty condition sets no limit. This is settled before the inherited FormCreate runs.
    cdsDetail->setWhere(companies ? Condition::none() : Condition());
    TTreeQueryFrm::FormCreate();
}

void TCM_AreaFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    cdsDetail->disableControls();
    try {
        cdsDetail->close();
        // A filter left from the previous company could hide rows of the new one.
        cdsDetail->setFiltered(false);
        cdsDetail->setWhere(Condition::eq(QStringLiteral("CompCode"),
                                          cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed()));
        cdsDetail->open();
    } catch (...) {
        // The controls were disabled for the swap of rows, so a failed open must enable them again
        // before the exception goes on, or the grid would stay frozen.
        cdsDetail->enableControls();
        throw;
    }
    cdsDetail->enableControls();
}

void TCM_AreaFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    auto* dlg = new TCM_AreaDlgFrm(m_dm, m_msg, this);
    // Without a visible tree the dialog keeps the operator's own company, set in its constructor.
    if (cdsMaster->isActive() && !cdsMaster->isEmpty() && Panel4->isVisible())
        dlg->DefaultCompany = cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    EditDlg = dlg;
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

void TCM_AreaFrm::actNewExecute() {
    TTreeQueryFrm::actNewExecute();
    custfiles::rewriteAreaBookFile(m_dm);
}

void TCM_AreaFrm::actEditExecute() {
    TTreeQueryFrm::actEditExecute();
    custfiles::rewriteAreaBookFile(m_dm);
}

void TCM_AreaFrm::actDelExecute() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return TTreeQueryFrm::actDelExecute();
    const int count = m_dm.GetCustCount(cdsDetail->fieldByName(QStringLiteral("AreaCode")).asString().trimmed());
    // With 3 customers in the area, the hint names the 3 and the method returns before the
    // inherited delete and the file rewrite.
    if (count > 0) {
        ShowHint(m_msg, QStringLiteral("此片区下面有") + QString::number(count) + QStringLiteral("个用户记录，不能删除！"));
        return;
    }
    TTreeQueryFrm::actDelExecute();
    // Mode 3, the tree every other rebuild writes (no recycle-bin nodes).
    custfiles::rewriteAreaBookFile(m_dm);
}

} // namespace aq
