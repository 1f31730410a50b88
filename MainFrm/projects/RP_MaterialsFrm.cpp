/*
 * Shows and edits materials with their type tree, lists and edits warehouses, and shows stock per
 * warehouse. In the two windows with a tree, a click on a node sets a condition on cdsDetail and
 * reopens it, so the grid stays empty until then. Editing goes through LoadEditDlg, which creates
 * the window's own dialog before the base class takes over. The dialogs bind controls to fields of
 * FDataSet; in the material and warehouse dialogs, FormShow and actPostExecute call
 * FDataSetNewRecord to give an added record its defaults.
 */
#include "MainFrm/projects/RP_MaterialsFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/CK_BillKinds.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

namespace aq {

namespace {

// True while the hourglass is set, which waiting() does; the tree clicks use it to ignore a click
// that arrives during a running query.
bool busy() { return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor; }

// Runs a list query under the hourglass and the please-wait panel.
template <typename F>
void waiting(QWidget* owner, F&& f) {
    // Override cursors stack in Qt, so this call needs exactly one restore on either way out. The
    // panel lives inside the try block and is therefore gone before the cursor is restored, also
    // when f throws; the exception then goes on to the caller.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        PleaseWait wait(owner, QStringLiteral(" 正在处理数据, 请稍等..."));
        f();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// Reopens a lookup dataset and reads it to the end, because the callers loop up to recordCount()
// right afterwards. Errors are not caught here; both FormShow callers turn them into a hint.
void openAll(TMainDM& dm, ClientDataSet* ds) {
    ds->close();
    if (dm.CB_SY.connected())
        ds->setConnection(&dm.connection());
    ds->open();
    ds->fetchAll();
}

} // namespace

// ---------------------------------------------------------------- materials

TRP_MaterialsFrm::TRP_MaterialsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RP_MaterialsFrm"));
    setWindowTitle(QStringLiteral("工程材料管理"));
    cdsDetail->setStatement(QStringLiteral("PR.materials"));
    cdsDetail->setWhere(Condition::none()); // empty until a type is clicked
    const int number = dxDBGrid1->addColumn(QStringLiteral("MaterialNo"), QStringLiteral("材料编号"), 90);
    dxDBGrid1->setColumnFooter(number, SummaryKind::Count, QStringLiteral("共:#0 条"));
    const std::pair<const char*, const char*> columns[] = {
        {"MaterialName", "材料名称"},   {"MaterialType", "材料类型"},
        {"MaterialSpecification", "材料规格"}, {"MaterialUnit", "单位"}, {"MaterialPrice", "销售单价"},
        {"MenPrice", "进货单价"},   {"MaterialColor", "颜色"},      {"Quantity", "库存量"},
        {"Supplier", "供应商"}};
    for (const auto& [field, caption] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf8(caption), 90);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // The same commands whichever of the two actions opened the window.
    setActionTags(6003);
    ToolBar4->addActions({actNew, actEdit, actDel});

    GroupBox1->hide(); // no quick search
    RzGroup1->setCaption(QStringLiteral("材料分类"));
    cdsMaster->setStatement(QStringLiteral("PR.materialTypes"));
    dxDBTreeMaster->addColumn(QStringLiteral("TypeName"), QStringLiteral("分类名称"), 160);
    // A type's ParentID holds the RecNo of the type above it, and 0 marks a top type, as the tree
    // click and the type dialog both assume.
    dxDBTreeMaster->setTreeFields(QStringLiteral("RecNo"), QStringLiteral("ParentID"));
    ActNewType = new QAction(QStringLiteral("增加分类"), this);
    ActNewType->setObjectName(QStringLiteral("ActNewType"));
    // The tag is the number CheckPower tests before the action runs: the window's 6003 times 1000,
    // plus 4 for adding a type and 5 for changing one.
    ActNewType->setProperty("Tag", 6003004);
    ActEditType = new QAction(QStringLiteral("修改分类"), this);
    ActEditType->setObjectName(QStringLiteral("ActEditType"));
    ActEditType->setProperty("Tag", 6003005);
    connect(ActNewType, &QAction::triggered, this, [this] { ActNewTypeExecute(); });
    connect(ActEditType, &QAction::triggered, this, [this] { ActEditTypeExecute(); });
    auto* menu = new QMenu(this);
    menu->addActions({ActNewType, ActEditType});
    dxDBTreeMaster->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dxDBTreeMaster, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& pos) { menu->popup(dxDBTreeMaster->mapToGlobal(pos)); });
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
}

// Returns 0 when there is no type to point at. Callers treat 0 as "no type": editing stops, and a
// new material gets no number.
int TRP_MaterialsFrm::currentType() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return 0;
    return cdsMaster->fieldByName(QStringLiteral("RecNo")).asInteger();
}

// Lists the materials of the clicked type. The condition is replaced while the dataset is closed
// and takes effect with the open that follows.
void TRP_MaterialsFrm::dxDBTreeMasterClick() {
    if (busy() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    waiting(this, [this] {
        cdsDetail->setFiltered(false);
        cdsDetail->close();
        // A top type lists the first 1000 materials of every type.
        const bool top = cdsMaster->fieldByName(QStringLiteral("ParentID")).asInteger() == 0;
        // The choice depends on the parent, not on the type's own number: a type with ParentID 0
        // sets no condition, while one with RecNo 7 and ParentID 2 lists the rows whose
        // MaterialType is 7. Materials filed directly under a top type are thus shown among all
        // the others.
        cdsDetail->setWhere(top ? Condition::all({})
                                : Condition::eq(QStringLiteral("MaterialType"), currentType()));
        cdsDetail->open();
    });
}

void TRP_MaterialsFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) {
    // EditDlg must be set before the base call. The window is passed twice, as the list the dialog
    // asks for the current type and as its parent widget.
    EditDlg = new TRP_MaterialsDlgFrm(dm(), messages(), this, this);
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, key);
}

// Reads the types again and expands the tree, since reopening the dataset rebuilds what the tree
// shows.
void TRP_MaterialsFrm::reloadTree() {
    cdsMaster->close();
    cdsMaster->open();
    dxDBTreeMaster->fullExpand();
}

void TRP_MaterialsFrm::ActNewTypeExecute() {
    if (!CheckPower(m_dm, ActNewType->property("Tag").toInt()))
        return;
    // The current type is handed over as the starting value for the new one, 0 if the tree is
    // empty.
    ShowEditDlg(m_msg, new TRP_MaterialsTypeDlgFrm(m_dm, m_msg, this), QStringLiteral("A"), QString(),
                currentType());
    // The tree is reloaded whatever the dialog returns: it can stay open after a save, so types
    // may have been added even if it is closed without accepting.
    reloadTree();
}

void TRP_MaterialsFrm::ActEditTypeExecute() {
    // Without a current type there is no record to load, so the action ends quietly, just as it
    // does when the permission check fails.
    if (!CheckPower(m_dm, ActEditType->property("Tag").toInt()) || currentType() == 0)
        return;
    if (ShowEditDlg(m_msg, new TRP_MaterialsTypeDlgFrm(m_dm, m_msg, this), QStringLiteral("M"),
                    QStringLiteral("RecNo = ") + QString::number(currentType()), QVariant()) == QDialog::Accepted)
        reloadTree();
}

TRP_MaterialsDlgFrm::TRP_MaterialsDlgFrm(TMainDM& dm, MessageSeam& messages, TRP_MaterialsFrm* list,
                                         QWidget* parent)
    : TEditComDlg(dm, messages, parent), m_list(list) {
    setObjectName(QStringLiteral("RP_MaterialsDlgFrm"));
    setWindowTitle(QStringLiteral("材料管理"));
    setProperty("Tag", 6003);
    setStatement(QStringLiteral("PR.materials"));
    cdsType = new ClientDataSet(this);
    cdsType->setStatement(QStringLiteral("PR.materialTypes"));
    auto* grid = new QGridLayout(content);
    int n = 0;
    // Adds a label and a bound edit at the next free place. Two fields share a row, each taking a
    // label and a control column, so n = 4 lands in row 2, columns 0 and 1, and n = 5 in row 2,
    // columns 2 and 3. Controls placed by hand below must use the same formula and raise n
    // themselves, or the next one would land on the same cells.
    const auto line = [&](const char* field, const char* label) {
        auto* e = new QLineEdit(content);
        e->setObjectName(QStringLiteral("edt") + QString::fromLatin1(field));
        grid->addWidget(new QLabel(QString::fromUtf8(label), content), n / 2, (n % 2) * 2);
        grid->addWidget(e, n / 2, (n % 2) * 2 + 1);
        ++n;
        bindField(e, QString::fromLatin1(field), QString::fromUtf8(label));
        return e;
    };
    edtNo = line("MaterialNo", "材料编码");
    line("MaterialName", "材料名称");
    line("MaterialSpecification", "材料规格");
    auto* created = new QDateEdit(content);
    created->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    created->setFocusPolicy(Qt::ClickFocus);
    grid->addWidget(new QLabel(QStringLiteral("创建日期"), content), n / 2, (n % 2) * 2);
    grid->addWidget(created, n / 2, (n % 2) * 2 + 1);
    ++n;
    bindField(created, QStringLiteral("CreateDate"), QStringLiteral("创建日期"));
    cbType = new QComboBox(content);
    cbType->setObjectName(QStringLiteral("cbType"));
    // Makes the binding store the item's data, here the type's RecNo, instead of the name shown.
    cbType->setProperty(FieldBindings::kStoresItemData, true);
    grid->addWidget(new QLabel(QStringLiteral("材料类型"), content), n / 2, (n % 2) * 2);
    grid->addWidget(cbType, n / 2, (n % 2) * 2 + 1);
    ++n;
    bindField(cbType, QStringLiteral("MaterialType"), QStringLiteral("材料类型"));
    line("MaterialUnit", "标准单位");
    line("MaterialPrice", "销售单价");
    line("MenPrice", "进货单价");
    line("Supplier", "供应厂商");
    line("MaterialColor", "材料颜色");
    // The stock on hand is the stock rows' sum, shown and never typed.
    edtQuantity = new QLineEdit(content);
    // This edit has no bindField call, so loading the controls does not fill it; FormShow and
    // FDataSetNewRecord set its text themselves.
    edtQuantity->setObjectName(QStringLiteral("edtQuantity"));
    edtQuantity->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("库存数量"), content), n / 2, (n % 2) * 2);
    grid->addWidget(edtQuantity, n / 2, (n % 2) * 2 + 1);
    ++n;
    // Click focus takes both limits out of the Tab order while they can still be edited with the
    // mouse. The braces guarantee that the upper limit is created, and so placed, before the lower
    // one.
    for (QLineEdit* e : {line("MaxQuantity", "库存上限"), line("MinQuantity", "库存下限")})
        e->setFocusPolicy(Qt::ClickFocus);
    line("MaterialDesc", "备注");
    connect(cbType, &QComboBox::currentIndexChanged, this, [this] { typeChanged(); });
}

void TRP_MaterialsDlgFrm::FormShow() {
    // Clearing and filling the type box fires currentIndexChanged. The flag keeps typeChanged from
    // taking that for a choice by the user and fetching a number.
    m_filling = true;
    try {
        // The box needs its items before a record's type is loaded into it, so this runs ahead of
        // the base FormShow and FDataSetNewRecord. If the types can't be read, a hint appears and
        // the dialog opens all the same.
        openAll(m_dm, cdsType);
        cbType->clear();
        const int id = cdsType->fieldIndex(QStringLiteral("RecNo"));
        const int name = cdsType->fieldIndex(QStringLiteral("TypeName"));
        for (int r = 0; r < cdsType->recordCount(); ++r)
            cbType->addItem(cdsType->valueAt(r, name).toString(), cdsType->valueAt(r, id).toString());
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QString::fromUtf8(e.what()));
    }
    TEditComDlg::FormShow();
    if (FDataSet->isActive()) {
        // The dataset refuses changes to the quantity as well, so the rule does not rest on the
        // disabled edit alone.
        FDataSet->setFieldReadOnly(QStringLiteral("Quantity"), true);
        edtQuantity->setText(decimalOf(FDataSet->fieldByName(QStringLiteral("Quantity")).value()).toString());
    }
    if (mode() == EditModeKind::Add && FDataSet->isActive()) {
        FDataSetNewRecord();
        edtNo->setFocus();
    } else {
        edtNo->setEnabled(false); // a material's number never changes
    }
    m_filling = false;
}

// Writes the defaults straight into the fields and then loads the controls from them, in that
// order, so the dialog shows what the record holds. The type comes from the list's tree; with type
// 0 the material number stays empty until the user picks a type.
void TRP_MaterialsDlgFrm::FDataSetNewRecord() {
    const int type = m_list ? m_list->currentType() : 0;
    const auto set = [this](const char* f, const QVariant& v) { FDataSet->fieldByName(QString::fromLatin1(f)).setValue(v); };
    set("MaterialType", type);
    set("MaterialNo", type > 0 ? m_dm.GetMaterialNo(type) : QString());
    set("CreateDate", m_dm.vars().LoginDate.startOfDay());
    set("MaterialUnit", QStringLiteral("个"));
    set("CreateUser", m_dm.vars().CurUserCode);
    for (const char* f : {"MaxQuantity", "MinQuantity", "MaterialPrice", "MenPrice"})
        set(f, QVariant::fromValue(Decimal()));
    edtQuantity->setText(QStringLiteral("0"));
    // loadControls moves the type box, which would otherwise call typeChanged in the middle of
    // loading.
    m_filling = true;
    loadControls();
    m_filling = false;
}

// Fetches a new material number when the user picks another type for a material being added. If
// the record holds type 3 and the user picks 5, the number for 5 is fetched; picking the type the
// record already holds does nothing. An existing material keeps its number when its type changes.
void TRP_MaterialsDlgFrm::typeChanged() {
    if (m_filling || mode() != EditModeKind::Add || !FDataSet->isActive() || cbType->currentIndex() < 0)
        return;
    // The number is the chosen type's, not the type first selected.
    const int type = cbType->currentData().toInt();
    if (type > 0 && type != FDataSet->fieldByName(QStringLiteral("MaterialType")).asInteger()) {
        // The typed values must go into the record first, because loadControls refills the
        // controls from it and would wipe them. It must also come before the new number is set, or
        // the old text in edtNo would overwrite that number.
        storeControls();
        FDataSet->fieldByName(QStringLiteral("MaterialNo")).setValue(m_dm.GetMaterialNo(type));
        m_filling = true;
        loadControls();
        m_filling = false;
    }
}

void TRP_MaterialsDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    // After the base class has saved, the dialog may still be open on a fresh record in insert
    // state. That record needs its defaults and its own number just like the first; in other
    // cases, such as a closed dialog, nothing is touched. FormShow disables edtNo when it did not
    // prepare a new record, hence that test.
    if (mode() == EditModeKind::Add && isVisible() && FDataSet->state() == ClientDataSet::State::Insert &&
        edtNo->isEnabled()) {
        FDataSetNewRecord();
        edtNo->setFocus();
    }
}

TRP_MaterialsTypeDlgFrm::TRP_MaterialsTypeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("RP_MaterialsTypeDlgFrm"));
    setWindowTitle(QStringLiteral("材料类型"));
    setProperty("Tag", 6003);
    setStatement(QStringLiteral("PR.materialTypes"));
    auto* form = new QFormLayout(content);
    cbParent = new QComboBox(content);
    cbParent->setObjectName(QStringLiteral("cbParent"));
    // ParentID receives the RecNo held as item data, not the type name displayed.
    cbParent->setProperty(FieldBindings::kStoresItemData, true);
    edtName = new QLineEdit(content);
    edtName->setObjectName(QStringLiteral("edtName"));
    auto* desc = new QLineEdit(content);
    form->addRow(QStringLiteral("上级分类"), cbParent);
    form->addRow(QStringLiteral("分类名称"), edtName);
    form->addRow(QStringLiteral("备注"), desc);
    bindField(cbParent, QStringLiteral("ParentID"), QStringLiteral("上级分类"));
    bindField(edtName, QStringLiteral("TypeName"), QStringLiteral("分类名称"));
    bindField(desc, QStringLiteral("TypeDesc"), QStringLiteral("备注"));
}

void TRP_MaterialsTypeDlgFrm::FormShow() {
    ClientDataSet types;
    types.setStatement(QStringLiteral("PR.materialTypes"));
    cbParent->clear();
    // The top entry is added before the query, so it is there even when the types can't be read.
    // Its data "0" is the ParentID value that makes a type a top type.
    cbParent->addItem(QStringLiteral("(顶级分类)"), QStringLiteral("0"));
    try {
        openAll(m_dm, &types);
        for (int r = 0; r < types.recordCount(); ++r)
            cbParent->addItem(types.valueAt(r, types.fieldIndex(QStringLiteral("TypeName"))).toString(),
                              types.valueAt(r, types.fieldIndex(QStringLiteral("RecNo"))).toString());
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QString::fromUtf8(e.what()));
    }
    // Called after the box has been filled, so the parent's item exists when the record's ParentID
    // is shown.
    TEditComDlg::FormShow();
    edtName->setFocus();
}

void TRP_MaterialsTypeDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    // If the dialog stays open after the save, the cursor returns to the name for the next entry.
    if (isVisible())
        edtName->setFocus();
}

// ---------------------------------------------------------------- warehouses

TPR_CKInfoFrm::TPR_CKInfoFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_CKInfoFrm"));
    setWindowTitle(QStringLiteral("仓库管理"));
    cdsDetail->setStatement(QStringLiteral("PR.ckInfo"));
    dxDBGrid1->addColumn(QStringLiteral("CKCode"), QStringLiteral("仓库编号"), 100);
    dxDBGrid1->addColumn(QStringLiteral("CKName"), QStringLiteral("仓库名称"), 160);
    dxDBGrid1->addColumn(QStringLiteral("CKAddress"), QStringLiteral("仓库地址"), 220);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // Sets the command numbers of the actions from 8001, the same code the warehouse dialog
    // carries in its Tag.
    setActionTags(8001);
    ToolBar4->addActions({actNew, actEdit, actDel});
    GroupBox1->hide();
    Panel4->hide(); // the flat list of all warehouses
}

void TPR_CKInfoFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) {
    // The base call works with EditDlg, so the warehouse dialog has to be in place first.
    EditDlg = new TPR_CKInfoDlgFrm(dm(), messages(), this);
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, key);
}

TPR_CKInfoDlgFrm::TPR_CKInfoDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_CKInfoDlgFrm"));
    setWindowTitle(QStringLiteral("仓库管理"));
    setProperty("Tag", 8001);
    setStatement(QStringLiteral("PR.ckInfo"));
    auto* form = new QFormLayout(content);
    edtCode = new QLineEdit(content);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    auto* name = new QLineEdit(content);
    name->setObjectName(QStringLiteral("edtName"));
    auto* address = new QLineEdit(content);
    address->setObjectName(QStringLiteral("edtAddress"));
    form->addRow(QStringLiteral("仓库代码"), edtCode);
    form->addRow(QStringLiteral("仓库名称"), name);
    form->addRow(QStringLiteral("仓库地址："), address);
    bindField(edtCode, QStringLiteral("CKCode"), QStringLiteral("仓库代码"));
    bindField(name, QStringLiteral("CKName"), QStringLiteral("仓库名称"));
    bindField(address, QStringLiteral("CKAddress"), QStringLiteral("仓库地址"));
}

// The company code has no control in the dialog, so it is put into the record here from the
// session, without surrounding blanks.
void TPR_CKInfoDlgFrm::FDataSetNewRecord() {
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(m_dm.vars().CurCompCode.trimmed());
    loadControls();
}

// The warehouse code can be typed only while adding. In any other mode, or if the dataset did not
// open, the edit is disabled.
void TPR_CKInfoDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    if (mode() == EditModeKind::Add && FDataSet->isActive()) {
        FDataSetNewRecord();
        edtCode->setFocus();
    } else {
        edtCode->setEnabled(false);
    }
}

void TPR_CKInfoDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    // A dialog that stays open for another warehouse is on a new record without a company code, so
    // the defaults are applied again. The state test keeps them from being written into a record
    // that is not being inserted.
    if (mode() == EditModeKind::Add && isVisible() && FDataSet->state() == ClientDataSet::State::Insert) {
        FDataSetNewRecord();
        edtCode->setFocus();
    }
}

// ---------------------------------------------------------------- stock on hand

TPR_CKQuantityFrm::TPR_CKQuantityFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_CKQuantityFrm"));
    setWindowTitle(QStringLiteral("分仓库存明细"));
    cdsDetail->setStatement(QStringLiteral("CK.quantity"));
    cdsDetail->setWhere(Condition::none());
    // The amount is worked out on the client from the row's quantity and CK_Price, not from the
    // sale or purchase price: 12 pieces at 2.5 give 30. The column footer adds up these row
    // amounts.
    cdsDetail->addCalculatedField(
        QStringLiteral("Totail"), FieldType::Decimal,
        [](const RecordRef& r) -> QVariant {
            return decimalProduct(r.value(QStringLiteral("Quantity")), r.value(QStringLiteral("CK_Price")));
        },
        QStringLiteral("金额"));
    const int name = dxDBGrid1->addColumn(QStringLiteral("CKName"), QStringLiteral("仓库名称"), 100);
    dxDBGrid1->setColumnFooter(name, SummaryKind::Count, QStringLiteral("共:#0 条"));
    const std::pair<const char*, const char*> columns[] = {
        {"MeterialsNo", "商品编号"}, {"MaterialName", "商品名称"}, {"MaterialSpecification", "商品规格"},
        {"MaterialUnit", "单位"},    {"MaterialPrice", "销售价"}};
    for (const auto& [field, caption] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf8(caption), 90);
    const int quantity = dxDBGrid1->addColumn(QStringLiteral("Quantity"), QStringLiteral("库存量"), 80);
    dxDBGrid1->setColumnFooter(quantity, SummaryKind::Sum);
    dxDBGrid1->addColumn(QStringLiteral("CK_Price"), QStringLiteral("库存价"), 80);
    const int total = dxDBGrid1->addColumn(QStringLiteral("Totail"), QStringLiteral("金额"), 100);
    dxDBGrid1->setColumnFooter(total, SummaryKind::Sum);
    dxDBGrid1->addColumn(QStringLiteral("MenPrice"), QStringLiteral("进货价"), 80);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // This window only displays stock, so the editing commands are both hidden and disabled.
    // Hiding alone would leave them enabled for code that checks that state.
    for (QAction* a : {actNew, actEdit, actDel, actCopy}) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    // Without commands that work on ticked rows the tick column has no use, and the two actions
    // for selecting all or none go with it.
    dxDBGrid1->setColumnVisible(tickColumn(), false);
    ActSelectAll->setVisible(false);
    ActNoAll->setVisible(false);
    GroupBox1->hide();
    RzGroup1->setCaption(QStringLiteral("仓库列表"));
    cdsMaster->setStatement(QStringLiteral("PR.ckInfo"));
    // No tree fields are set, unlike in the materials window, because warehouses have no parent.
    dxDBTreeMaster->addColumn(QStringLiteral("CKName"), QStringLiteral("仓库名称"), 160);
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
}

// The base class may switch the actions back on, so the four editing commands are disabled again
// after its call; the other way round, its setting would win.
void TPR_CKQuantityFrm::SetActionsEnabled(bool value) {
    TTreeQueryFrm::SetActionsEnabled(value);
    for (QAction* a : {actNew, actEdit, actDel, actCopy})
        a->setEnabled(false);
}

// Lists the stock of the clicked warehouse. There is no node for all warehouses, so the footers
// total one warehouse at a time.
void TPR_CKQuantityFrm::dxDBTreeMasterClick() {
    if (busy() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    waiting(this, [this] {
        // Any filter left on the grid's dataset is switched off first, so it can't hide rows of
        // the newly chosen warehouse.
        cdsDetail->setFiltered(false);
        cdsDetail->close();
        cdsDetail->setWhere(Condition::eq(QStringLiteral("CKCode"), cdsMaster->fieldByName(QStringLiteral("CKCode")).value()));
        cdsDetail->open();
    });
}

} // namespace aq
