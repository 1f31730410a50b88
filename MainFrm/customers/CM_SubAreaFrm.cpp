/*
 * Lists sub-areas beside a company tree and opens the edit dialog for them. A tree click and a
 * search both rebuild the condition of cdsDetail and reopen it, so each replaces the other's
 * result. In locate mode a search moves the cursor within the loaded rows instead. The tree's
 * current company also becomes the default for the edit dialog.
 */
#include "MainFrm/customers/CM_SubAreaFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_SubAreaDlgFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolBar>

namespace aq {

TCM_SubAreaFrm::TCM_SubAreaFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_SubAreaFrm"));
    setWindowTitle(QStringLiteral("小区管理"));
    cdsDetail->setStatement(QStringLiteral("CM_SubArea"));
    cdsDetail->setWhere(Condition::none());
    dxDBGrid1->addColumn(QStringLiteral("AreaCode"), QStringLiteral("区域代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("AreaName"), QStringLiteral("区域名称"), 160);
    dxDBGrid1->addColumn(QStringLiteral("AreaDesc"), QStringLiteral("说明"), 220);
    dxDBGrid1->addColumn(QStringLiteral("CompCode"), QStringLiteral("所属公司"), 80);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(2007);
    ToolBar4->addActions({actNew, actEdit, actDel});
    custfiles::setUpAreaTree(*this, QStringLiteral("所属公司"), [this] { dxDBTreeMasterClick(); });
    Label1->setText(QStringLiteral("区域编号"));
    Label2->setText(QStringLiteral("区域名称"));
    Label3->setText(QStringLiteral("说明"));
    RzRadioGroup1->show();
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3};
    // The index is captured by value, so each box keeps its own number; fastSearch counts from 1,
    // hence i + 1.
    for (int i = 0; i < boxes.size(); ++i)
        connect(boxes[i], &QLineEdit::returnPressed, this, [this, i] { fastSearch(i + 1); });
}

void TCM_SubAreaFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    custfiles::showAreaTree(m_dm, m_msg, *this, 0);
}

// Reloads the list for the company of the current node and does nothing while the tree is closed
// or empty. The code is trimmed so that padding does not enter the comparison.
void TCM_SubAreaFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    cdsDetail->setWhere(Condition::eq(QStringLiteral("CompCode"),
                                      cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed()));
    cdsDetail->open();
}

// Takes box 1 to 3, which indexes the parallel lists of edits, fields and messages at box - 1;
// keep their order the same. The box where Enter was pressed must hold text, even if another one
// is filled.
void TCM_SubAreaFrm::fastSearch(int box) {
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3};
    const char* fields[] = {"AreaCode", "AreaName", "AreaDesc"};
    const QString messages[] = {QStringLiteral("请输入区域编号!"), QStringLiteral("请输入区域名称!"),
                                QStringLiteral("请输入区域说明!")};
    QLineEdit* edit = boxes[box - 1];
    if (edit->text().isEmpty()) {
        ShowHint(m_msg, messages[box - 1]);
        edit->setFocus();
        return;
    }
    // Locating uses only this box and searches the rows already loaded, so neither the condition
    // nor the other boxes matter.
    if (rbLocate->isChecked()) {
        cdsDetail->locate(QString::fromLatin1(fields[box - 1]), {edit->text()}, ClientDataSet::PartialKey);
        return;
    }
    // The texts travel as bound values, matched anywhere in the column.
    QList<Condition> parts;
    // A nonzero CompParentNo confines the search to the session's own company. Otherwise it spans
    // the companies, whatever node is selected in the tree.
    const CommonVar& v = m_dm.vars();
    if (v.CompParentNo != 0)
        parts << Condition::eq(QStringLiteral("CompCode"), v.CurCompCode.trimmed());
    // All filled boxes count, not just the one that started the search: "12" in the first and "花园"
    // in the second finds rows whose code contains 12 and whose name contains 花园.
    for (int i = 0; i < boxes.size(); ++i)
        if (!boxes[i]->text().isEmpty())
            parts << Condition::compare(QString::fromLatin1(fields[i]), CondOp::Contains, boxes[i]->text());
    // Here parts:: still means the namespace despite the local list of that name, because C++
    // ignores variables when looking up a name before "::".
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    cdsDetail->setWhere(Condition::all(parts));
    cdsDetail->open();
}

// The dialog is created and given its default company before the base method runs, since that
// method works with EditDlg. Without a current tree row, the session's company set by the dialog's
// constructor remains.
void TCM_SubAreaFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    auto* dlg = new TCM_SubAreaDlgFrm(m_dm, m_msg, this);
    if (cdsMaster->isActive() && !cdsMaster->isEmpty())
        dlg->DefaultCompany = cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    EditDlg = dlg;
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
