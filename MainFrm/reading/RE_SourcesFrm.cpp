/*
 * Lists the water sources of one company in a grid beside a company tree and edits them in a
 * dialog. A click on the tree stores the node's company in m_company and reloads the grid with it;
 * the fast search replaces that condition but leaves m_company alone. LoadEditDlg hands m_company
 * to the dialog as DefaultCompany, from which a new source takes its company and its code. When
 * another company is then picked in the dialog, companyChanged fetches a code for that one.
 */
#include "MainFrm/reading/RE_SourcesFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolBar>

namespace aq {

TRE_SourcesFrm::TRE_SourcesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_SourcesFrm"));
    setWindowTitle(QStringLiteral("供水来源"));
    m_company = dm.vars().CurCompCode.trimmed();
    cdsDetail->setStatement(QStringLiteral("RE_Sources"));
    cdsDetail->setWhere(Condition::eq(QStringLiteral("CompCode"), m_company));
    const std::tuple<const char*, const char*, int> columns[] = {{"SourceCode", "来源代码", 80},
                                                                 {"SourceName", "来源名称", 160},
                                                                 {"SourceDesc", "说明", 220},
                                                                 {"CompCode", "所属公司", 80}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(3006);
    ToolBar4->addActions({actNew, actEdit, actDel});
    custfiles::setUpAreaTree(*this, QStringLiteral("所属公司"), [this] { dxDBTreeMasterClick(); });
    Label1->setText(QStringLiteral("来源代码"));
    Label2->setText(QStringLiteral("来源名称"));
    Label3->setText(QStringLiteral("说明"));
    int box = 1;
    // box counts from 1 and is captured by value, so each edit keeps its own number: Enter in
    // dxEdit2 calls fastSearch(2).
    for (QLineEdit* e : {dxEdit1, dxEdit2, dxEdit3}) {
        connect(e, &QLineEdit::returnPressed, this, [this, box] { fastSearch(box); });
        ++box;
    }
}

void TRE_SourcesFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    custfiles::showAreaTree(m_dm, m_msg, *this, 0);
}

void TRE_SourcesFrm::dxDBTreeMasterClick() {
    // Without a row in an open tree dataset there is no company to read, so the grid and m_company
    // stay as they were.
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    m_company = cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    cdsDetail->close();
    cdsDetail->setWhere(Condition::eq(QStringLiteral("CompCode"), m_company));
    cdsDetail->open();
}

void TRE_SourcesFrm::fastSearch(int box) {
    static const char* const empty[] = {"请输入来源编号!", "请输入来源名称!", "请输入来源说明!"};
    QLineEdit* edits[] = {dxEdit1, dxEdit2, dxEdit3};
    // Only the box in which Enter was pressed must hold text, but the other filled boxes narrow
    // the search too: code "A" with name "B" finds sources that match both.
    if (edits[box - 1]->text().trimmed().isEmpty()) {
        ShowHint(m_msg, QString::fromUtf8(empty[box - 1]));
        return;
    }
    // A branch operator finds its company's sources only; the server keeps
    // every operator to its companies whatever the condition.
    QList<Condition> parts;
    if (m_dm.vars().CompParentNo != 0)
        parts << Condition::eq(QStringLiteral("CompCode"), m_dm.vars().CurCompCode.trimmed());
    const char* const fields[] = {"SourceCode", "SourceName", "SourceDesc"};
    for (int i = 0; i < 3; ++i)
        if (!edits[i]->text().trimmed().isEmpty())
            parts << Condition::compare(QString::fromLatin1(fields[i]), CondOp::Contains, edits[i]->text().trimmed());
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->setWhere(Condition::all(parts));
    cdsDetail->open();
}

void TRE_SourcesFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    auto* dlg = new TRE_SourcesDlgFrm(m_dm, m_msg, this);
    dlg->DefaultCompany = m_company;
    EditDlg = dlg;
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

TRE_SourcesDlgFrm::TRE_SourcesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_SourcesDlgFrm"));
    setWindowTitle(QStringLiteral("供水来源"));
    setStatement(QStringLiteral("RE_Sources"));
    const int len = custfiles::param(dm, "AreaLen");
    // AreaLen counts only when it is above 0; otherwise 20 is used.
    addEdit(QStringLiteral("SourceCode"), QStringLiteral("来源代码"), len > 0 ? len : 20);
    addEdit(QStringLiteral("SourceName"), QStringLiteral("来源名称"), 50);
    addEdit(QStringLiteral("SourceDesc"), QStringLiteral("说明"), 100);
    CompCode = addCodes(QStringLiteral("CompCode"), QStringLiteral("所属公司"));
    if (dm.SY_Company) {
        dm.SY_Company->close();
        dm.SY_Company->open();
        custfiles::fillCodes(CompCode, *dm.SY_Company, QStringLiteral("coCompanyCode"), QStringLiteral("coCompanyName"));
    }
    // Connected after the box is filled, so that filling it does not run companyChanged.
    connect(CompCode, &QComboBox::currentIndexChanged, this, [this] { companyChanged(); });
}

void TRE_SourcesDlgFrm::FormShow() {
    // Loading the record can move the company box; the flag keeps companyChanged from taking that
    // for the operator's choice.
    m_loading = true;
    TCodeDlg::FormShow();
    m_loading = false;
}

void TRE_SourcesDlgFrm::newRecord() {
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(DefaultCompany);
    FDataSet->fieldByName(QStringLiteral("SourceCode")).setValue(GetSourceCode(m_dm, DefaultCompany));
}

void TRE_SourcesDlgFrm::lockForEdit() {
    TCodeDlg::lockForEdit();
    CompCode->setEnabled(mode() == EditModeKind::Add || mode() == EditModeKind::Copy);
}

void TRE_SourcesDlgFrm::companyChanged() {
    // A code is fetched only for a record still being inserted; a saved source keeps the one it
    // has.
    if (m_loading || !opened() || !FDataSet->isActive() || FDataSet->state() != ClientDataSet::State::Insert)
        return;
    const QString company = CompCode->currentData().toString().trimmed();
    if (company.isEmpty() || company == DefaultCompany)
        return;
    // Set before loadControls, so a change signal raised by the reload finds the same company and
    // stops at the test above.
    DefaultCompany = company;
    // What was typed so far goes into the record first; otherwise loadControls would overwrite it
    // with the record's older values.
    storeControls();
    FDataSet->fieldByName(QStringLiteral("SourceCode")).setValue(GetSourceCode(m_dm, company));
    loadControls();
}

} // namespace aq
