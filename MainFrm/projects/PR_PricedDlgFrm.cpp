/*
 * Implements the budget and the settlement of a project as one dialog class, with step 4 or 8
 * choosing names, statements, tables and key field. The master record has two detail lists, cost
 * items and materials, which addCharges and addMaterials fill from pickers or, for a settlement,
 * from fillSettlement once its project is chosen. Rows travel between these parts as maps from
 * field name to value, so picked and stored rows can share the same code. lineAmountChanged keeps
 * material amounts in step with price and quantity, and BitBtn1Click checks and totals the cost
 * items before the base class saves.
 */
#include "MainFrm/projects/PR_PricedDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/PR_QueryDlgFrm.h"
#include "MainFrm/projects/PR_StepFrm.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"
#include "platform/money/Exact.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

namespace aq {
namespace {

// Collects the ticked rows in dataset order, one map per row. Values are read by row number, so
// the current record does not move. A closed dataset gives an empty list.
QList<QVariantMap> tickedMaps(const ClientDataSet& ds) {
    QList<QVariantMap> out;
    if (!ds.isActive())
        return out;
    const int sel = ds.fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < ds.recordCount(); ++r) {
        // Without a Selected column sel is negative and no row counts as ticked.
        if (sel < 0 || !TMainDM::toBool(ds.valueAt(r, sel)))
            continue;
        QVariantMap m;
        for (int i = 0; i < ds.fieldCount(); ++i) {
            if (ds.fieldInfo(i).kind != FieldKind::Data)
                continue; // a list's own computed columns are not the row's
            m.insert(ds.fieldInfo(i).def.name, ds.valueAt(r, i));
        }
        out << m;
    }
    return out;
}

// Turns a missing or null value into zero, so that sums and comparisons below need no tests of
// their own.
Decimal dec(const QVariant& v) { return v.isNull() || !v.isValid() ? Decimal() : TMainDM::toDecimal(v); }

} // namespace

// ---------------------------------------------------------------- pickers

TPR_SelectChargDlgFrm::TPR_SelectChargDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_SelectChargDlgFrm"));
    setWindowTitle(QStringLiteral("工程费用选择"));
    cdsDetail->setStatement(QStringLiteral("PR.chargeTypeList"));
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    dxDBGrid1->addColumn(QStringLiteral("TypeCode"), QStringLiteral("费用编号"));
    dxDBGrid1->addColumn(QStringLiteral("TypeName"), QStringLiteral("费用名称"));
    dxDBGrid1->addColumn(QStringLiteral("DeTotail"), QStringLiteral("金额"));
    dxDBGrid1->addColumn(QStringLiteral("TypeDesc"), QStringLiteral("说明"));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
}

// Must be called before the dialog is run, because the constructor only prepares the list. If
// reading fails, the message is shown and the dialog can still appear; ticked then returns
// nothing.
void TPR_SelectChargDlgFrm::open() {
    cdsDetail->close();
    cdsDetail->setConnection(&m_dm.connection());
    try {
        cdsDetail->open();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QString::fromUtf8(e.what()));
    }
}

QList<QVariantMap> TPR_SelectChargDlgFrm::ticked() const { return tickedMaps(*cdsDetail); }

// Turns the stock query dialog into a catalogue picker: stock columns are hidden, catalogue
// columns are added, and a type tree is placed beside the list to narrow it.
TPR_MaterialsQueryDlgFrm::TPR_MaterialsQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TMDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_MaterialsQueryDlgFrm"));
    setWindowTitle(QStringLiteral("材料查询"));
    Catalogue = true;
    cdsDetail->setStatement(QStringLiteral("PR.materialByCode"));
    // The catalogue's columns in place of the stock's.
    for (const char* stock : {"CKName", "MeterialsNo", "CK_Price", "Quantity", "Totail"})
        dxDBGrid1->setColumnVisible(dxDBGrid1->columnByField(QString::fromLatin1(stock)), false);
    dxDBGrid1->addColumn(QStringLiteral("MaterialNo"), QStringLiteral("材料编号"), 90);
    // Moving a column shifts the positions of others, so the calls below look each column up by
    // its field and keep no index.
    dxDBGrid1->moveColumn(dxDBGrid1->columnByField(QStringLiteral("MaterialNo")), 1);
    dxDBGrid1->addColumn(QStringLiteral("TypeName"), QStringLiteral("材料类型"), 90);
    dxDBGrid1->setColumnCaption(dxDBGrid1->columnByField(QStringLiteral("MaterialName")), QStringLiteral("材料名称"));
    dxDBGrid1->setColumnCaption(dxDBGrid1->columnByField(QStringLiteral("MaterialPrice")), QStringLiteral("单价"));
    dxDBGrid1->setColumnCaption(dxDBGrid1->columnByField(QStringLiteral("MenPrice")), QStringLiteral("进货单价"));
    // The type tree at the left of the list.
    cdsTypes = new ClientDataSet(this);
    cdsTypes->setObjectName(QStringLiteral("cdsTypes"));
    cdsTypes->setStatement(QStringLiteral("PR.materialTypes"));
    dxDBTreeMaster = new DBTreeList(this);
    dxDBTreeMaster->setObjectName(QStringLiteral("dxDBTreeMaster"));
    dxDBTreeMaster->setDataSet(cdsTypes);
    dxDBTreeMaster->addColumn(QStringLiteral("TypeName"), QStringLiteral("材料类型"), 150);
    dxDBTreeMaster->setTreeFields(QStringLiteral("RecNo"), QStringLiteral("ParentID"));
    if (auto* body = qobject_cast<QBoxLayout*>(Panel1->layout())) {
        auto* split = new QSplitter(Qt::Horizontal, Panel1);
        split->setObjectName(QStringLiteral("Splitter"));
        // The grid's place in the layout is noted before it is taken out, so the splitter that now
        // holds tree and grid lands in the same spot.
        const int at = body->indexOf(dxDBGrid1);
        body->removeWidget(dxDBGrid1);
        split->addWidget(dxDBTreeMaster);
        split->addWidget(dxDBGrid1);
        // Index 1 is the grid, which therefore takes the extra width when the window grows while
        // the tree keeps its own.
        split->setStretchFactor(1, 1);
        body->insertWidget(at, split, 1);
    }
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    // Removes the connections from this button to the dialog that the base class made. Otherwise
    // its handler would run beside the one below, which accepts only when something is ticked. The
    // new connection has to come after this line, or it would be removed too.
    QObject::disconnect(BitBtn1, nullptr, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    resize(860, 520);
}

// The types are read again at each showing. A server error is reported and leaves the tree without
// rows, but the material list can still be used.
void TPR_MaterialsQueryDlgFrm::FormShow() {
    TMDlgQueryFrm::FormShow();
    cdsTypes->close();
    cdsTypes->setConnection(&m_dm.connection());
    try {
        cdsTypes->open();
        cdsTypes->setReadOnly(true);
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
    dxDBTreeMaster->fullExpand();
}

// Ignores clicks while an override cursor is set, which marks work in progress, and clicks on an
// empty tree.
void TPR_MaterialsQueryDlgFrm::dxDBTreeMasterClick() {
    if (QApplication::overrideCursor() || !cdsTypes->isActive() || cdsTypes->isEmpty())
        return;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    // A type with ParentID 0 is a top entry and stands for the whole catalogue. With RecNo 12 and
    // ParentID 3 the list shows MaterialType 12; with ParentID 0 it shows every type.
    const int parent = TMainDM::toInt(cdsTypes->fieldByName(QStringLiteral("ParentID")).value());
    listType(parent != 0 ? std::optional<int>(TMainDM::toInt(cdsTypes->fieldByName(QStringLiteral("RecNo")).value()))
                         : std::nullopt);
}

// Reads the catalogue for one type, or without a type condition when none is given. The match is
// on the type itself, so materials filed under its child types are not listed.
void TPR_MaterialsQueryDlgFrm::listType(std::optional<int> type) {
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    cdsDetail->setConnection(&m_dm.connection());
    cdsDetail->setStatement(QStringLiteral("PR.materialByCode"));
    // The empty Condition::all sets no restriction. Rows come ordered by material number in both
    // cases.
    cdsDetail->setQuery(RowQuery{type ? Condition::eq(QStringLiteral("MaterialType"), *type) : Condition::all({}),
                                 {{QStringLiteral("MaterialNo"), false}}});
    cdsDetail->setPacketRecords(1000);
    try {
        cdsDetail->open();
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
}

// The dialog stays open until at least one material is ticked, so an accepted picker returns a
// list that is not empty.
void TPR_MaterialsQueryDlgFrm::BitBtn1Click() {
    if (ticked().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择材料!"));
        return;
    }
    accept();
}

QList<QVariantMap> TPR_MaterialsQueryDlgFrm::ticked() const { return tickedMaps(*cdsDetail); }

// ---------------------------------------------------------------- dialog

TPR_PricedDlgFrm::TPR_PricedDlgFrm(TMainDM& dm, MessageSeam& messages, int step, QWidget* parent)
    : TMDTabComFromFrm(dm, messages, parent), m_step(step == 8 ? 8 : 4) {
    const bool b = budget();
    setObjectName(b ? QStringLiteral("PR_04DlgFrm") : QStringLiteral("PR_08DlgFrm"));
    setWindowTitle(b ? QStringLiteral("工程预结算单") : QStringLiteral("工程结算单"));
    setProperty("Tag", b ? 6014 : 6018);
    setStatement(b ? QStringLiteral("PR.budget") : QStringLiteral("PR.balance"));
    cdsDetail->setStatement(b ? QStringLiteral("PR.budgetCharges") : QStringLiteral("PR.balanceCharges"));
    // The update table is named separately from the statement that reads the rows, so changed cost
    // items are written to their own table.
    cdsDetail->setUpdateTable(b ? QStringLiteral("PR_BudgetCharges") : QStringLiteral("PR_BalanceCharges"));
    cdsDetail2->setStatement(b ? QStringLiteral("PR.budgetDetails") : QStringLiteral("PR.balanceDetails"));
    cdsDetail2->setUpdateTable(b ? QStringLiteral("PR_BudgetDetails") : QStringLiteral("PR_BalanceDetails"));
    // Both lists hang on the master through the document number, which has the same field name on
    // either side. Lines must therefore carry that number, and addCharges and addMaterials set it.
    FDataSet->addDetail(cdsDetail, key(), key());
    FDataSet->addDetail(cdsDetail2, key(), key());
    RzPageControl1->setTabText(0, QStringLiteral("费用明细"));
    RzPageControl1->setTabText(1, QStringLiteral("材料明细"));

    auto* grid = new QGridLayout(pnlMaster);
    int row = 0, col = 0;
    // Fills the grid three label and control pairs to a row. The fourth control placed, the
    // customer address, gets row 1 with its label in column 0 and its box in column 1.
    const auto place = [&](const QString& label, QWidget* w) {
        grid->addWidget(new QLabel(label, pnlMaster), row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
        if (++col == 3) {
            col = 0;
            ++row;
        }
    };
    // Creates a bound text box named after its field, such as edtCustName, and returns it so that
    // a caller can keep the pointer.
    const auto line = [&](const QString& field, const QString& label, bool readOnly) {
        auto* e = new QLineEdit(pnlMaster);
        e->setObjectName(QStringLiteral("edt") + field);
        e->setReadOnly(readOnly);
        place(label, e);
        bindField(e, field, label);
        return e;
    };
    edtNo = line(key(), b ? QStringLiteral("预算单号") : QStringLiteral("结算单号"), true);
    auto* cell = new QWidget(pnlMaster);
    auto* h = new QHBoxLayout(cell);
    h->setContentsMargins(0, 0, 0, 0);
    edtProject = new QLineEdit(cell);
    edtProject->setObjectName(QStringLiteral("dxDBButtonEdit1"));
    // The project is changed only through the picker, because choosing it also copies the
    // customer's data into the record.
    edtProject->setReadOnly(true);
    btnProject = new QPushButton(QStringLiteral("..."), cell);
    btnProject->setFixedWidth(28);
    h->addWidget(edtProject);
    h->addWidget(btnProject);
    place(QStringLiteral("工程编号"), cell);
    bindField(edtProject, QStringLiteral("ProjectsNo"), QStringLiteral("工程编号"));
    connect(btnProject, &QPushButton::clicked, this, [this] { dxDBButtonEdit1ButtonClick(); });
    line(QStringLiteral("CustName"), QStringLiteral("用户名称"), true);
    line(QStringLiteral("CustAddr"), QStringLiteral("用户地址"), true);
    auto* date = new QDateEdit(pnlMaster);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    place(b ? QStringLiteral("预算日期") : QStringLiteral("结算日期"), date);
    bindField(date, b ? QStringLiteral("BudgetDate") : QStringLiteral("BalanceDate"));
    line(b ? QStringLiteral("BudgetUser") : QStringLiteral("BalanceUser"),
         b ? QStringLiteral("预 算 人") : QStringLiteral("编 制 人"), true);
    // The total is shown, never written: the database sums the cost items.
    edtTotal = new QLineEdit(pnlMaster);
    // The box is made by hand because line would bind it to a field, and a bound box would be
    // stored with the record.
    edtTotal->setObjectName(QStringLiteral("edtTotal"));
    edtTotal->setReadOnly(true);
    place(QStringLiteral("金额"), edtTotal);
    line(b ? QStringLiteral("BudgeteDesc") : QStringLiteral("BalanceDesc"), QStringLiteral("备注"), false);

    dxDBGrid1->addColumn(QStringLiteral("TypeNo"), QStringLiteral("项目编号"), 100);
    dxDBGrid1->addColumn(QStringLiteral("TypeName"), QStringLiteral("项目名称"), 140);
    const int sum = dxDBGrid1->addColumn(QStringLiteral("SumTotail"), QStringLiteral("金额"), 90);
    dxDBGrid1->setColumnFooter(sum, SummaryKind::Sum);
    dxDBGrid1->addColumn(QStringLiteral("TypeDesc"), QStringLiteral("备注"), 160);
    dxDBGrid1->setShowFooter(true);
    const int no = dxDBGrid2->addColumn(QStringLiteral("MaterialNo"), QStringLiteral("材料编号"), 100);
    dxDBGrid2->setColumnFooter(no, SummaryKind::Count, QStringLiteral("共:#0 条"));
    dxDBGrid2->addColumn(QStringLiteral("MaterialName"), QStringLiteral("材料名称"), 120);
    dxDBGrid2->addColumn(QStringLiteral("MaterialSpecification"), QStringLiteral("规格"), 80);
    dxDBGrid2->addColumn(QStringLiteral("MaterialUnit"), QStringLiteral("单位"), 50);
    dxDBGrid2->addColumn(QStringLiteral("MaterialPrice"), QStringLiteral("单价"), 80);
    const int q = dxDBGrid2->addColumn(QStringLiteral("Quantity"), QStringLiteral("数量"), 80);
    dxDBGrid2->setColumnFooter(q, SummaryKind::Sum);
    const int m = dxDBGrid2->addColumn(QStringLiteral("MaterialTotail"), QStringLiteral("材料费"), 90);
    dxDBGrid2->setColumnFooter(m, SummaryKind::Sum);
    dxDBGrid2->addColumn(QStringLiteral("MaterialDesc"), QStringLiteral("备注"), 140);
    dxDBGrid2->setShowFooter(true);

    auto* pickCharges = new QAction(QStringLiteral("费用选择"), this);
    pickCharges->setObjectName(QStringLiteral("actPickCharges"));
    auto* pickMaterials = new QAction(QStringLiteral("材料选择"), this);
    pickMaterials->setObjectName(QStringLiteral("actPickMaterials"));
    ToolBar3->addAction(pickCharges);
    ToolBar3->addAction(pickMaterials);
    connect(pickCharges, &QAction::triggered, this, [this] { dxDBGrid1TypeNoButtonClick(); });
    connect(pickMaterials, &QAction::triggered, this, [this] { dxDBGrid2MaterialNoButtonClick(); });
    // Each change to a material line leads to a recalculation. The row number is not needed, as
    // the handler works on the current record.
    connect(cdsDetail2, &ClientDataSet::rowChanged, this, [this](int) { lineAmountChanged(); });
}

// The number field of the current kind of document. It is used for the master, for both links and
// in each line, so these cannot disagree.
QString TPR_PricedDlgFrm::key() const { return budget() ? QStringLiteral("BudgetNo") : QStringLiteral("BalanceNo"); }

bool TPR_PricedDlgFrm::editing() { return logic().masterEditing(); }

// A new record gets its defaults after the base class has opened the dataset. The total comes last
// and is copied by hand, since its box is not bound to a field.
void TPR_PricedDlgFrm::FormShow() {
    TMDTabComFromFrm::FormShow();
    CheckBox1->setVisible(false);
    if (mode() == EditModeKind::Add && FDataSet->isActive())
        FDataSetNewRecord();
    if (FDataSet->isActive() && !FDataSet->isEmpty())
        edtTotal->setText(dec(FDataSet->fieldByName(budget() ? QStringLiteral("BudgetTotail")
                                                             : QStringLiteral("BalanceTotail"))
                                  .value())
                              .toString(2));
}

// Fills the fields the user does not type: dates, user, company and the document number, which is
// requested for the current user and login day. The values go into the record and reach the screen
// through loadControls.
void TPR_PricedDlgFrm::FDataSetNewRecord() {
    const CommonVar& v = m_dm.vars();
    const QString day = v.LoginDate.toString(QStringLiteral("yyyy-MM-dd"));
    const auto set = [this](const QString& f, const QVariant& value) { FDataSet->fieldByName(f).setValue(value); };
    set(QStringLiteral("CreateDate"), v.LoginDate.startOfDay());
    set(budget() ? QStringLiteral("BudgetDate") : QStringLiteral("BalanceDate"), v.LoginDate.startOfDay());
    set(QStringLiteral("CreateUser"), v.CurUserCode);
    set(budget() ? QStringLiteral("BudgetUser") : QStringLiteral("BalanceUser"), v.CurUserCode);
    set(QStringLiteral("CompCode"), v.CurCompCode);
    set(key(), budget() ? m_dm.GetBudgetNo(v.CurUserCode, day) : m_dm.GetBalanceNo(v.CurUserCode, day));
    loadControls();
}

// Tells whether the record has a project and, if not, shows a message and moves the focus to the
// picker button. Callers must stop on false.
bool TPR_PricedDlgFrm::projectChosen() {
    // The test reads the record and not the control, so the controls are stored first.
    storeControls();
    if (!FDataSet->fieldByName(QStringLiteral("ProjectsNo")).asString().trimmed().isEmpty())
        return true;
    // No line is added without its project: nothing is appended.
    m_msg.showMessage(QStringLiteral("系统提示"), QStringLiteral("请先选择工程编号!"), MsgIcon::Information);
    btnProject->setFocus();
    return false;
}

void TPR_PricedDlgFrm::dxDBButtonEdit1ButtonClick() {
    // The settlement picks its project only while new (its lines follow it).
    if (!editing() || (!budget() && mode() != EditModeKind::Add))
        return;
    // A cancelled picker returns no value, and the record then stays as it was.
    const std::optional<QVariantMap> project = TPR_QueryDlgFrm::pick(m_dm, m_msg, this);
    if (project)
        copyProject(*project);
}

// Copies the project's number and customer data into the master. In a settlement this also brings
// in the lines, so the order matters: the project must be in the record before fillSettlement,
// because adding lines checks for it.
void TPR_PricedDlgFrm::copyProject(const QVariantMap& p) {
    // Keeps what was typed in other fields, which loadControls below would otherwise replace with
    // the older values of the record.
    storeControls();
    for (const char* f : {"ProjectsNo", "CustName", "CustAddr", "Phone", "Connecter", "MobileNo", "ProjectType",
                          "CustID", "FullName"})
        FDataSet->fieldByName(QString::fromLatin1(f)).setValue(p.value(QString::fromLatin1(f)));
    loadControls();
    if (!budget())
        fillSettlement(p.value(QStringLiteral("ProjectsNo")).toString().trimmed());
}

// Adds or updates one cost item per map. It accepts two shapes: picker rows with TypeCode and
// DeTotail, and budget rows with TypeNo and SumTotail. Returns false when nothing was given or no
// project is chosen.
bool TPR_PricedDlgFrm::addCharges(const QList<QVariantMap>& types) {
    // The empty list is tested first, so an accepted picker without ticks does not bring up the
    // message about the project.
    if (types.isEmpty() || !projectChosen())
        return false;
    const QVariant number = FDataSet->fieldByName(key()).value();
    cdsDetail->setReadOnly(false);
    if (!cdsDetail->isActive())
        cdsDetail->open();
    for (const QVariantMap& t : types) {
        // TypeNo is used if the map has it, otherwise TypeCode. A picked type with code "F01 " and
        // DeTotail 300 becomes a line with TypeNo "F01" and SumTotail 300.
        const QString code = t.value(QStringLiteral("TypeNo"), t.value(QStringLiteral("TypeCode"))).toString().trimmed();
        // A cost item appears once per document. If its code is already listed, in either letter
        // case, that line is overwritten and no second one is added.
        if (cdsDetail->locate(QStringLiteral("TypeNo"), {code}, ClientDataSet::CaseInsensitive))
            cdsDetail->edit();
        else
            cdsDetail->append();
        cdsDetail->fieldByName(key()).setValue(number);
        cdsDetail->fieldByName(QStringLiteral("ProjectsNo")).setValue(FDataSet->fieldByName(QStringLiteral("ProjectsNo")).value());
        cdsDetail->fieldByName(QStringLiteral("CompCode")).setValue(FDataSet->fieldByName(QStringLiteral("CompCode")).value());
        cdsDetail->fieldByName(QStringLiteral("TypeNo")).setValue(code);
        cdsDetail->fieldByName(QStringLiteral("TypeName")).setValue(t.value(QStringLiteral("TypeName")));
        cdsDetail->fieldByName(QStringLiteral("SumTotail"))
            .setValue(QVariant::fromValue(dec(t.value(QStringLiteral("SumTotail"), t.value(QStringLiteral("DeTotail"))))));
        // The note is taken only from rows that also have SumTotail, that is, from another
        // document's line. The description of a picked charge type does not become the line's
        // note.
        if (t.contains(QStringLiteral("TypeDesc")) && t.contains(QStringLiteral("SumTotail")))
            cdsDetail->fieldByName(QStringLiteral("TypeDesc")).setValue(t.value(QStringLiteral("TypeDesc")));
        // Each line is posted before the next turn, so locate can find it if the same code comes
        // again.
        cdsDetail->post();
    }
    SetDetailActions();
    return true;
}

// Adds or updates one line per material number. Rows come from the catalogue, from the project's
// consumption or from budget lines, and the keys in the map decide how quantity and amounts are
// set. Returns false when the list is empty or no project is chosen.
bool TPR_PricedDlgFrm::addMaterials(const QList<QVariantMap>& materials) {
    if (materials.isEmpty() || !projectChosen())
        return false;
    const CommonVar& v = m_dm.vars();
    cdsDetail2->setReadOnly(false);
    if (!cdsDetail2->isActive())
        cdsDetail2->open();
    // Setting fields can signal a row change while the line is half filled. The flag keeps
    // lineAmountChanged out during the loop, so amounts brought by a row are not replaced by price
    // times quantity.
    m_computing = true;
    for (const QVariantMap& m : materials) {
        const QString no = m.value(QStringLiteral("MaterialNo")).toString().trimmed();
        // A material already listed is updated in place and keeps its creation date and user,
        // which are set only for a new line.
        if (cdsDetail2->locate(QStringLiteral("MaterialNo"), {no}, ClientDataSet::CaseInsensitive)) {
            cdsDetail2->edit();
        } else {
            cdsDetail2->append();
            cdsDetail2->fieldByName(QStringLiteral("CreateDate")).setValue(v.LoginDate.startOfDay());
            cdsDetail2->fieldByName(QStringLiteral("CreateUser")).setValue(v.CurUserCode);
        }
        const auto set = [&](const char* f, const QVariant& value) {
            cdsDetail2->fieldByName(QString::fromLatin1(f)).setValue(value);
        };
        set("MaterialNo", no);
        cdsDetail2->fieldByName(key()).setValue(FDataSet->fieldByName(key()).value());
        set("ProjectsNo", FDataSet->fieldByName(QStringLiteral("ProjectsNo")).value());
        set("CompCode", FDataSet->fieldByName(QStringLiteral("CompCode")).value());
        for (const char* f : {"MaterialName", "MaterialSpecification", "MaterialUnit"})
            set(f, m.value(QString::fromLatin1(f)));
        // A budget line always takes the material's type. A settlement line takes it only from
        // rows that carry an amount, not from a plain catalogue row.
        if (budget() || m.contains(QStringLiteral("Totail")) || m.contains(QStringLiteral("MaterialTotail")))
            set("MaterialType", m.value(QStringLiteral("MaterialType")));
        const Decimal price = dec(m.value(QStringLiteral("MaterialPrice")));
        set("MaterialPrice", QVariant::fromValue(price));
        // A row without a purchase price leaves the field untouched, so an existing line keeps its
        // value.
        if (m.contains(QStringLiteral("MenPrice")))
            set("MenPrice", QVariant::fromValue(dec(m.value(QStringLiteral("MenPrice")))));
        // A quantity counts only together with an amount. Such a row keeps both figures, with
        // SumTotail falling back to the amount when it is missing. Other rows start with quantity
        // 1: a price of 12.50 gives MaterialTotail and SumTotail 12.50 and MenTotail 0.
        if (m.contains(QStringLiteral("Quantity")) && (m.contains(QStringLiteral("Totail")) ||
                                                       m.contains(QStringLiteral("MaterialTotail")))) {
            // A consumption or budget row: its own quantity and amounts.
            const Decimal amount = dec(m.value(QStringLiteral("Totail"), m.value(QStringLiteral("MaterialTotail"))));
            set("Quantity", QVariant::fromValue(dec(m.value(QStringLiteral("Quantity")))));
            set("MaterialTotail", QVariant::fromValue(amount));
            set("SumTotail", QVariant::fromValue(m.contains(QStringLiteral("SumTotail"))
                                                     ? dec(m.value(QStringLiteral("SumTotail")))
                                                     : amount));
            set("MaterialDesc", m.value(QStringLiteral("MaterialDesc")));
        } else {
            set("Quantity", QVariant::fromValue(Decimal(int64_t(1))));
            set("MaterialTotail", QVariant::fromValue(price));
            set("MenTotail", QVariant::fromValue(Decimal()));
            set("SumTotail", QVariant::fromValue(price));
        }
        cdsDetail2->post();
    }
    m_computing = false;
    SetDetailActions();
    return true;
}

// Recalculates the current material line after an edit. It returns at once while the code itself
// is setting fields, and in Browse state, where no line is being edited.
void TPR_PricedDlgFrm::lineAmountChanged() {
    if (m_computing || !cdsDetail2->isActive() || cdsDetail2->state() == ClientDataSet::State::Browse)
        return;
    const Decimal price = dec(cdsDetail2->fieldByName(QStringLiteral("MaterialPrice")).value());
    const Decimal quantity = dec(cdsDetail2->fieldByName(QStringLiteral("Quantity")).value());
    // The product is computed on Exact values and rounded once, to two places, so no rounding
    // error builds up on the way. A price of 1.234 with quantity 2 gives 2.468, stored as 2.47.
    const Decimal amount = money::roundDecimal(Exact(price) * Exact(quantity), 2);
    // Writing amounts that are already right would only cause another change signal, so the method
    // stops here when both agree.
    if (dec(cdsDetail2->fieldByName(QStringLiteral("MaterialTotail")).value()) == amount &&
        dec(cdsDetail2->fieldByName(QStringLiteral("SumTotail")).value()) == amount)
        return;
    // The two assignments below change the row again; with the flag set, the handler they trigger
    // returns at once.
    m_computing = true;
    cdsDetail2->fieldByName(QStringLiteral("MaterialTotail")).setValue(QVariant::fromValue(amount));
    cdsDetail2->fieldByName(QStringLiteral("SumTotail")).setValue(QVariant::fromValue(amount));
    m_computing = false;
}

// The project is checked before the picker opens, so nobody ticks items that would then be
// refused. addCharges checks again because fillSettlement calls it directly.
void TPR_PricedDlgFrm::dxDBGrid1TypeNoButtonClick() {
    if (!editing() || !projectChosen())
        return;
    TPR_SelectChargDlgFrm picker(m_dm, m_msg, this);
    picker.open();
    if (m_msg.execDialog(picker) != QDialog::Accepted)
        return;
    addCharges(picker.ticked());
}

void TPR_PricedDlgFrm::dxDBGrid2MaterialNoButtonClick() {
    if (!editing() || !projectChosen())
        return;
    TPR_MaterialsQueryDlgFrm picker(m_dm, m_msg, this);
    // Runs the query before the dialog is shown, so the list does not start empty. The tree can
    // narrow it afterwards.
    picker.actQueryExecute();
    if (m_msg.execDialog(picker) != QDialog::Accepted)
        return;
    addMaterials(picker.ticked());
}

// The cost items of the project's budgets (the newest budget wins a cost
// item both have), then its consumption or, without any, its budget's
// materials.
void TPR_PricedDlgFrm::fillSettlement(const QString& projectsNo) {
    // Everything is first collected in these two lists. The document changes only after all reads
    // have succeeded, so a server error leaves its lines untouched.
    QList<QVariantMap> charges;
    QList<QVariantMap> materials;
    try {
        ClientDataSet temp;
        temp.setConnection(&m_dm.connection());
        temp.setStatement(QStringLiteral("PR.budgetCharges"));
        // The true asks for descending budget numbers. The pass over charges further down depends
        // on this order.
        temp.setQuery(RowQuery{Condition::eq(QStringLiteral("ProjectsNo"), projectsNo), {{QStringLiteral("BudgetNo"), true}}});
        temp.open();
        for (int r = 0; r < temp.recordCount(); ++r) {
            QVariantMap m;
            for (const char* f : {"TypeNo", "TypeName", "SumTotail", "TypeDesc"})
                m.insert(QString::fromLatin1(f), temp.valueAt(r, temp.fieldIndex(QString::fromLatin1(f))));
            charges << m;
        }
        const CallResult sum =
            m_dm.connection().callProcedure(QStringLiteral("PR_MaterialSum"), {projectsNo});
        // The procedure's columns are taken by position, so this list must follow the order in
        // which the procedure returns them. The last name, Totail, is also what makes addMaterials
        // keep the row's own quantity and amount.
        const char* const byPosition[] = {"MaterialNo", "MaterialName", "MaterialType", "MaterialSpecification",
                                          "MaterialUnit", "MaterialPrice", "Quantity", "Totail"};
        for (const Row& row : sum.data.rows) {
            QVariantMap m;
            for (int i = 0; i < 8 && i < row.size(); ++i)
                m.insert(QString::fromLatin1(byPosition[i]), row[i]);
            m.insert(QStringLiteral("MaterialDesc"), QString());
            materials << m;
        }
        // Budget materials are only a substitute for missing consumption; the two sources are
        // never mixed.
        if (materials.isEmpty()) {
            ClientDataSet budgetLines;
            budgetLines.setConnection(&m_dm.connection());
            budgetLines.setStatement(QStringLiteral("PR.budgetDetails"));
            // Here the budgets come in ascending order. addMaterials overwrites a line with the
            // same material number, so the row of the last budget is the one that stays.
            budgetLines.setQuery(RowQuery{Condition::eq(QStringLiteral("ProjectsNo"), projectsNo), {{QStringLiteral("BudgetNo"), false}}});
            budgetLines.open();
            for (int r = 0; r < budgetLines.recordCount(); ++r) {
                QVariantMap m;
                for (const char* f : {"MaterialNo", "MaterialName", "MaterialType", "MaterialSpecification",
                                      "MaterialUnit", "MaterialPrice", "Quantity", "MaterialTotail", "SumTotail",
                                      "MaterialDesc"})
                    m.insert(QString::fromLatin1(f), budgetLines.valueAt(r, budgetLines.fieldIndex(QString::fromLatin1(f))));
                materials << m;
            }
        }
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
        return;
    }
    // Newest budget first: keep the first row of each cost item.
    QList<QVariantMap> newest;
    // addCharges lets a later row overwrite an earlier one, which would let the oldest budget win.
    // Keeping the first row of each code avoids that: if F01 comes with 500 from the newer budget
    // and 300 from the older, 500 is kept.
    QStringList seen;
    for (const QVariantMap& c : charges) {
        const QString t = c.value(QStringLiteral("TypeNo")).toString().trimmed();
        if (!seen.contains(t)) {
            seen << t;
            newest << c;
        }
    }
    // Either list may be empty. The call then returns false without a message, and the other list
    // is still added.
    addCharges(newest);
    addMaterials(materials);
}

// Completes the lines before the base class saves. A line still being edited is posted first,
// since the checks and the sum should include its values. In view mode the cost items are neither
// checked nor summed.
void TPR_PricedDlgFrm::BitBtn1Click() {
    if (mode() != EditModeKind::View && cdsDetail->isActive()) {
        if (cdsDetail->state() != ClientDataSet::State::Browse)
            cdsDetail->post();
        // The first line without a required value stops the save.
        for (int r = 0; r < cdsDetail->recordCount(); ++r) {
            const QVariant type = cdsDetail->valueAt(r, cdsDetail->fieldIndex(QStringLiteral("TypeNo")));
            if (type.isNull() || type.toString().trimmed().isEmpty()) {
                m_msg.showMessage(QStringLiteral("系统提示"), QStringLiteral("项目编号不能为空,请输入有效的值!"),
                                  MsgIcon::Information);
                // Returning before the base call means nothing has been saved and the dialog stays
                // open for the correction.
                return;
            }
        }
        // The total shown; the database keeps it as the sum of the cost items.
        Decimal total;
        // A line without an amount counts as zero. Lines of 300 and 150.50 show 450.50, and an
        // empty list shows zero.
        for (int r = 0; r < cdsDetail->recordCount(); ++r)
            total += dec(cdsDetail->valueAt(r, cdsDetail->fieldIndex(QStringLiteral("SumTotail"))));
        edtTotal->setText(total.toString(2));
    }
    // A pending material line is posted as well, so its last edit is part of the save.
    if (cdsDetail2->isActive() && cdsDetail2->state() != ClientDataSet::State::Browse)
        cdsDetail2->post();
    TMDTabComFromFrm::BitBtn1Click();
}

// Registers the functions that create the dialogs for steps 4 and 8. Code that opens a step then
// needs only its number and the common base type, so this must run before either dialog is
// requested through the step definitions.
void registerPricedDialogs() {
    ProjectStepDef::setMDDialog(4, [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TMDComFrm* {
        return new TPR_04DlgFrm(dm, m, p);
    });
    ProjectStepDef::setMDDialog(8, [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TMDComFrm* {
        return new TPR_08DlgFrm(dm, m, p);
    });
}

} // namespace aq
