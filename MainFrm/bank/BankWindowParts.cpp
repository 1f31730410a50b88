/*
 * Supplies a tree-and-list window for the banks' file layouts and the dialog that edits one layout
 * row, along with helpers that read the bank list. In the window, a click on the tree sets m_bank
 * and a change of tab sets m_company; both end in LoadBankFormat, which rebuilds the list's
 * statement and parameters from the pair. The edit dialog takes over the same statement and
 * parameters. Copying gathers the ticked rows first, then asks for a target and passes them singly
 * to copyRow.
 */
#include "MainFrm/bank/BankWindowParts.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BK_CopyBackCodeDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq::bankwin {

// Closing first makes a repeated call read the list again instead of keeping the rows already
// loaded.
void openBanks(TMainDM& dm, ClientDataSet& banks) {
    banks.close();
    banks.setConnection(&dm.connection());
    banks.setStatement(QStringLiteral("Cache.BK_Banks"));
    banks.open();
}

// A failed read is shown but does not stop the window: the box is filled from `banks` in whatever
// state it is left. A lost connection goes on to the caller.
void loadBankChoices(TMainDM& dm, MessageSeam& messages, ClientDataSet& banks, QComboBox* box) {
    try {
        openBanks(dm, banks);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(messages, QStringLiteral("错误原因：") + exceptionText(e));
    }
    custfiles::fillCodes(box, banks, QStringLiteral("BankCode"), QStringLiteral("BankName"));
}

// The default bank for a new layout row; empty when the list is closed or has no rows, so the
// caller needs no check of its own.
QString firstBank(const ClientDataSet& banks) {
    if (!banks.isActive() || banks.isEmpty())
        return QString();
    return banks.valueAt(0, banks.fieldIndex(QStringLiteral("BankCode"))).toString().trimmed();
}

void addLayoutColumns(DBGrid& grid) {
    grid.addColumn(QStringLiteral("ColSeq"), QStringLiteral("序号"), 50);
    grid.addColumn(QStringLiteral("ColName"), QStringLiteral("字段名称"), 100);
    grid.addColumn(QStringLiteral("ColDesc"), QStringLiteral("字段说明"), 120);
    grid.addColumn(QStringLiteral("DataType"), QStringLiteral("数据类型"), 70);
    grid.addColumn(QStringLiteral("ColLength"), QStringLiteral("长度"), 50);
    grid.addColumn(QStringLiteral("Decimal"), QStringLiteral("精度"), 50);
    grid.addColumn(QStringLiteral("ColAlign"), QStringLiteral("对齐"), 60);
    grid.addColumn(QStringLiteral("SpaceFill"), QStringLiteral("填充方式"), 60);
    grid.addColumn(QStringLiteral("DecimalPoint"), QStringLiteral("小数点"), 50);
}

TBankTreeListFrm::TBankTreeListFrm(TMainDM& dm, MessageSeam& messages, const QString& table, const QString& bankField,
                                   QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent), m_table(table), m_bankField(bankField) {
    // An empty design query until a bank is clicked.
    cdsDetail->setStatement(table + QStringLiteral(".shared"));
    cdsDetail->setParams({{QStringLiteral("bank"), QString()}});
    cdsDetail->setWhere(Condition::none());
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    RzGroup1->setCaption(QStringLiteral("银行资料"));
    dxDBTreeMaster->addColumn(QStringLiteral("BankName"), QStringLiteral("银行"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("id"), QStringLiteral("parentID"));
    GroupBox1->setVisible(false); // the quick search is not offered here
    actCopy->setVisible(true);
    tabCompany = new QTabBar(Panel1);
    tabCompany->setObjectName(QStringLiteral("tabCompany"));
    // The cast relies on Panel1 having a vertical box layout, which the base class must provide.
    // Position 0 puts the tabs above everything else in the panel.
    static_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, tabCompany);
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    connect(tabCompany, &QTabBar::currentChanged, this, [this](int i) { tabChanged(i); });
}

// The tree and the tabs are loaded separately: if the bank tree is refused, the message is shown
// and the company tabs are still built.
void TBankTreeListFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    try {
        const CallResult r =
            m_dm.connection().callProcedure(QStringLiteral("SY_GetBanksTree"), {QStringLiteral("BK_Banks")});
        cdsMaster->close();
        cdsMaster->openFromPacket(r.data);
        cdsMaster->setReadOnly(true);
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    // "共用" first, then the operator's companies.
    const QSignalBlocker block(tabCompany);
    // Old tabs are removed first, so showing the window again does not double them.
    while (tabCompany->count() > 0)
        tabCompany->removeTab(0);
    tabCompany->addTab(QStringLiteral("共用"));
    tabCompany->setTabData(0, sharedValue());
    // The company list is used only if it is already open; otherwise the shared tab stands alone.
    if (ClientDataSet* c = m_dm.SY_Company; c && c->isActive()) {
        const int code = c->fieldIndex(QStringLiteral("coCompanyCode"));
        const int name = c->fieldIndex(QStringLiteral("coShortName"));
        // The column checks sit in the loop condition, so a list without either column adds no
        // tabs at all.
        for (int r = 0; code >= 0 && name >= 0 && r < c->recordCount(); ++r) {
            const int i = tabCompany->addTab(c->valueAt(r, name).toString().trimmed());
            // The tab shows the short name but carries the code as data, and it is the code that
            // tabChanged passes on.
            tabCompany->setTabData(i, c->valueAt(r, code).toString().trimmed());
        }
    }
    tabCompany->setCurrentIndex(0);
    // Set by hand because the tab bar's signals are blocked until this method returns, so
    // tabChanged has not run. Without the block, adding the first tab would already start a load.
    m_company = sharedValue();
}

void TBankTreeListFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    // The bank comes from the dataset's current record, not from the clicked index. It is kept in
    // m_bank so that a later change of tab reloads the same bank.
    m_bank = cdsMaster->fieldByName(QStringLiteral("BankCode")).asString().trimmed();
    LoadBankFormat(m_company, m_bank);
}

void TBankTreeListFrm::tabChanged(int index) {
    // The index is -1 when the bar has no tabs left; that counts as the shared layout.
    m_company = index >= 0 ? tabCompany->tabData(index).toString() : sharedValue();
    LoadBankFormat(m_company, m_bank);
}

// The one place where the list is loaded. Statement, parameters and condition are replaced while
// the dataset is closed and take effect together on open. For table "BK_FormatOut", company "02"
// runs "BK_FormatOut.company" with bank and company, while the shared tab runs
// "BK_FormatOut.shared" with the bank alone.
void TBankTreeListFrm::LoadBankFormat(const QString& company, const QString& bank) {
    parts::Hourglass cursor;
    cdsDetail->close();
    // An empty company counts as shared too, so m_company need not be set before the first click.
    const bool shared = company.isEmpty() || company == sharedValue();
    cdsDetail->setStatement(m_table + (shared ? QStringLiteral(".shared") : QStringLiteral(".company")));
    QVariantMap params{{QStringLiteral("bank"), bank}};
    // Added only for the company statement, so the shared one is not given a parameter it has no
    // use for.
    if (!shared)
        params.insert(QStringLiteral("company"), company);
    cdsDetail->setParams(params);
    // Replaces the none() condition from the constructor, which would otherwise keep the list
    // empty after a bank is chosen.
    cdsDetail->setWhere(Condition());
    cdsDetail->setFiltered(false);
    try {
        cdsDetail->open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// The dialog gets the list's present statement and parameters, so it works on the same bank and
// company as the rows on screen. They must be set, and EditDlg assigned, before the base method
// takes over.
void TBankTreeListFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    TEditComDlg* dlg = makeDialog();
    dlg->setStatement(cdsDetail->statement());
    dlg->logic().setParams(cdsDetail->params());
    EditDlg = dlg;
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

void TBankTreeListFrm::actCopyExecute() {
    // A tag of 0 means that no function code is attached to the action, and the permission check
    // is skipped.
    const int tag = FormSupport::tagOf(actCopy);
    if (tag != 0 && !m_dm.HaveFuncCode(tag)) {
        ShowHint(m_msg, QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
        return;
    }
    if (!cdsDetail->isActive())
        return;
    // The ticked rows, gathered before the dialog.
    const int tick = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int recNo = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    QList<QPair<QVariant, QVariant>> rows;
    // The loop moves the current record, so the operator's position is noted here and restored
    // afterwards.
    const int keep = cdsDetail->recNo();
    for (int r = 0; tick >= 0 && r < cdsDetail->recordCount(); ++r) {
        if (!cdsDetail->valueAt(r, tick).toBool())
            continue;
        // valueAt counts rows from 0 and setRecNo from 1, so row 0 is record 1. The move is needed
        // because copyKey() is given no row and has to work from the current record.
        cdsDetail->setRecNo(r + 1);
        rows << qMakePair(cdsDetail->valueAt(r, recNo), copyKey());
    }
    // An empty dataset has no record to go back to.
    if (!cdsDetail->isEmpty())
        cdsDetail->setRecNo(keep);
    if (rows.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择要复制的记录!"));
        return;
    }
    TBK_CopyBackCodeDlgFrm dlg(m_dm, this);
    // The dialog offers the same targets as the tabs, the shared layout included, and starts on
    // the company and bank now shown.
    for (int i = 0; i < tabCompany->count(); ++i)
        dlg.addCompany(tabCompany->tabText(i), tabCompany->tabData(i).toString());
    dlg.selectCompany(m_company);
    dlg.selectBank(m_bank);
    // Cancelling, or accepting without a bank, copies nothing.
    if (m_msg.execDialog(dlg) != QDialog::Accepted || dlg.bank().isEmpty())
        return;
    const QString bank = dlg.bank();
    const QString company = dlg.company();
    // A refused row is shown by the wrapper and the next one is copied.
    for (const auto& [rec, key] : rows)
        copyRow(rec.toInt(), bank, company, key);
}

// Each item's text is also its data, so the text itself is what the field stores and what
// checkLayout compares. Changing a caption here therefore changes the stored value.
QComboBox* addChoices(custfiles::TCodeDlg& dlg, const QString& field, const QString& label, const QStringList& items) {
    QComboBox* box = dlg.addCodes(field, label);
    for (const QString& item : items)
        box->addItem(item, item);
    return box;
}

// Fields appear on the form in the order they are added. `noteField` names the column behind the
// remark, as that name is not the same in the tables for the two directions.
TBankLayoutDlg::TBankLayoutDlg(TMainDM& dm, MessageSeam& messages, const QString& noteField, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    cdsBanks = new ClientDataSet(this);
    edtColSeq = new QSpinBox(content);
    edtColSeq->setObjectName(QStringLiteral("ColSeq"));
    edtColSeq->setRange(0, 9999);
    form->addRow(QStringLiteral("序号"), edtColSeq);
    bindField(edtColSeq, QStringLiteral("ColSeq"), QStringLiteral("序号"));
    cmbBank = addCodes(QStringLiteral("BankCode"), QStringLiteral("银行代码"));
    addEdit(QStringLiteral("ColName"), QStringLiteral("字段名称"), 50);
    addEdit(QStringLiteral("ColDesc"), QStringLiteral("字段内容"), 100);
    cmbDataType = addChoices(*this, QStringLiteral("DataType"), QStringLiteral("字段类型"),
                             {QStringLiteral("字符型"), QStringLiteral("数值型"), QStringLiteral("日期型")});
    edtColLength = new QSpinBox(content);
    edtColLength->setObjectName(QStringLiteral("ColLength"));
    edtColLength->setRange(0, 9999);
    form->addRow(QStringLiteral("字段长度"), edtColLength);
    bindField(edtColLength, QStringLiteral("ColLength"), QStringLiteral("字段长度"));
    edtDecimal = new QSpinBox(content);
    edtDecimal->setObjectName(QStringLiteral("Decimal"));
    // Limits the decimals to 0 to 4 at input, so checkLayout has no need to test them.
    edtDecimal->setRange(0, 4);
    form->addRow(QStringLiteral("小数位"), edtDecimal);
    bindField(edtDecimal, QStringLiteral("Decimal"), QStringLiteral("小数位"));
    cmbAlign = addChoices(*this, QStringLiteral("ColAlign"), QStringLiteral("对齐方式"),
                          {QStringLiteral("左对齐"), QStringLiteral("右对齐")});
    cmbFill = addChoices(*this, QStringLiteral("SpaceFill"), QStringLiteral("填充字符"),
                         {QStringLiteral("无"), QStringLiteral("空格"), QStringLiteral("0")});
    chkDecimalPoint = new QCheckBox(QStringLiteral("显示小数点"), content);
    chkDecimalPoint->setObjectName(QStringLiteral("DecimalPoint"));
    form->addRow(QString(), chkDecimalPoint);
    bindField(chkDecimalPoint, QStringLiteral("DecimalPoint"), QStringLiteral("显示小数点"));
    cmbDateFormat = addChoices(*this, QStringLiteral("DateFormat"), QStringLiteral("日期格式"),
                               {QStringLiteral("YYYYMMDD"), QStringLiteral("YYYY-MM-DD"), QStringLiteral("MMDDYY")});
    // The data is the text as written: choosing "#9" stores these two characters, not a single
    // control character.
    cmbEndStr = addChoices(*this, QStringLiteral("EndStr"), QStringLiteral("结束字符"),
                           {QStringLiteral("#9"), QStringLiteral("|"), QStringLiteral(";"), QStringLiteral(",")});
    addEdit(noteField, QStringLiteral("备注"), 200);
    codeEdit = nullptr; // the first box is the position
}

void TBankLayoutDlg::FormShow() {
    // Comes before the base class's FormShow, so that the box has its entries and newRecord can
    // take its default from cdsBanks by the time the record is shown.
    loadBankChoices(m_dm, m_msg, *cdsBanks, cmbBank);
    custfiles::TCodeDlg::FormShow();
    if (mode() == EditModeKind::Add)
        edtColSeq->setFocus();
}

// The defaults pass checkLayout as they stand: the type is not a date and the terminator is
// filled. The length of 10 also suffices if the type is switched to date, as "YYYYMMDD" needs 8
// and "YYYY-MM-DD" exactly 10.
void TBankLayoutDlg::newRecord() {
    const QString bank = firstBank(*cdsBanks);
    const auto set = [this](const char* f, const QVariant& v) { FDataSet->fieldByName(QString::fromLatin1(f)).setValue(v); };
    set("BankCode", bank);
    set("DecimalPoint", false);
    set("DataType", QStringLiteral("字符型"));
    set("ColAlign", QStringLiteral("左对齐"));
    set("SpaceFill", QStringLiteral("无"));
    set("ColLength", 10);
    set("Decimal", 0);
    set("DateFormat", QStringLiteral("YYYYMMDD"));
    set("EndStr", QStringLiteral("|"));
}

// The position can be typed for a new or copied row only; an existing row keeps the one it has.
void TBankLayoutDlg::lockForEdit() {
    edtColSeq->setEnabled(mode() == EditModeKind::Add || mode() == EditModeKind::Copy);
}

// Stops at the first failed rule, puts the focus on the field to correct and answers false. The
// terminator is required for every data type.
bool TBankLayoutDlg::checkLayout() {
    // The format's own length is the width needed: "YYYY-MM-DD" with a field length of 8 is
    // refused (8 < 10), "YYYYMMDD" with 8 passes. The compared text must match the item added in
    // the constructor.
    if (cmbDataType->currentData().toString() == u"日期型" &&
        edtColLength->value() < cmbDateFormat->currentData().toString().size()) {
        ShowHint(m_msg, QStringLiteral("您选择的日期格式长度大于\"字段长度\"!"));
        edtColLength->setFocus();
        return false;
    }
    if (cmbEndStr->currentData().toString().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("\"结束标识\"不能为空,请选择一个字符作为结束标识!"));
        cmbEndStr->setFocus();
        return false;
    }
    return true;
}

// Viewing skips the check, since nothing is to be saved then.
void TBankLayoutDlg::actPostExecute() {
    if (mode() != EditModeKind::View && !checkLayout())
        return;
    // The base method returns no result, so a save is recognised by the counter having grown.
    const int before = SaveCount;
    custfiles::TCodeDlg::actPostExecute();
    // If the dialog stays open after a save, the focus goes back to the position for the next row.
    // The enabled test leaves out plain editing, where lockForEdit has disabled that box.
    if (SaveCount > before && isVisible() && edtColSeq->isEnabled())
        edtColSeq->setFocus();
}

} // namespace aq::bankwin
