/*
 * Lists customer files with one row per meter, picked by a tree of areas and books, by the search
 * boxes or by a criteria dialog, and runs the actions on them. Every way to a list ends in
 * openList, which remembers the query so that refresh can repeat it after a change. Rows are
 * meters but most actions work on customers, so the walks keep a set of the customers already
 * handled. Actions on ticked rows narrow the list with a filter, ask, work through the rows, then
 * lift the filter and reload. Successful changes made here are logged under the number that also
 * serves as the action's right.
 */
#include "MainFrm/customers/CM_MeterFilesMngFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_BatEditFilesDlgFrm.h"
#include "MainFrm/customers/CM_ClearFilesDlgFrm.h"
#include "MainFrm/customers/CM_EditFiles_TollerDlgFrm.h"
#include "MainFrm/customers/CM_FilesMngDlgFrm.h"
#include "MainFrm/customers/CM_HistoryDlgFrm.h"
#include "MainFrm/customers/CM_MoveFilesDlgFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustDlgFrm.h"
#include "MainFrm/pickers/PickerSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"
#include "platform/common/Common.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <cmath>

namespace aq {

namespace custbatch {

// The distinct customers in the recycle bin of an area, sorted by number. The statement gives a
// row per meter, so a customer with two meters comes twice and is kept once: rows A, A, B give A,
// B.
QStringList recycleBinCustomers(TMainDM& dm, const QString& area) {
    RowQuery q;
    q.where = Condition::all({Condition::eq(QStringLiteral("DelFlag"), 1), Condition::eq(QStringLiteral("AreaCode"), area)});
    q.order = {{QStringLiteral("CustID")}};
    const DataPacket p = dm.select(managerStatement(), {}, q);
    // The column is found by name, ignoring case, so the position of CustID in the statement does
    // not matter.
    int at = -1;
    for (int i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name.compare(QLatin1String("CustID"), Qt::CaseInsensitive) == 0)
            at = i;
    QStringList out;
    for (const Row& r : p.rows) {
        const QString c = r.value(at).toString().trimmed();
        if (!out.contains(c))
            out << c;
    }
    return out;
}

// Opens the list of books for a chooser. The dataset is closed first, so it can be passed in again
// while still open from an earlier call.
void openBooks(TMainDM& dm, ClientDataSet& books) {
    books.close();
    books.setConnection(&dm.connection());
    books.setStatement(QStringLiteral("V_AreaBooks"));
    RowQuery q;
    // With CompParentNo 0, the head company, no condition is set and the books of all companies
    // are listed; a branch gets its own.
    if (dm.vars().CompParentNo != 0)
        q.where = Condition::eq(QStringLiteral("CompanyCode"), dm.vars().CurCompCode.trimmed());
    q.order = {{QStringLiteral("AreaBook")}};
    books.setQuery(q);
    books.open();
}

} // namespace custbatch

namespace {

// Each number is used three ways: as the Tag of the action, as the right asked by CheckPower and,
// for changes, as the number in the log. They have to stay the same in all three places.
constexpr int kEdit = 2010002, kDel = 2010003, kDelAll = 2010024, kClear = 2010025, kUndo = 2010026, kHistory = 2010004,
              kMove = 2010027, kCycle = 2010030, kCaliber = 2010031, kLevel = 2010029, kToller = 2010032,
              kChangeToller = 2010033;

const QString kEmptyTick = QStringLiteral("数据集为空，请在要修改的用户记录前打勾！");

// The grid's columns by band; the fee columns that depend on the system
// parameters are shown or hidden when the window is created.
struct BandColumns {
    // An initializer_list does not own its elements. Here the arrays live as long as the static
    // kBands; a BandColumns filled from a temporary list inside a function would be left pointing
    // at nothing.
    const char16_t* band;
    std::initializer_list<std::pair<const char*, const char16_t*>> columns;
};
// The order here is the order of the bands on screen. applyFeeParams finds the sewage and
// surcharge bands by their captions, so a caption changed here must be changed there too.
const BandColumns kBands[] = {
    {u"状态", {{"Enabled", u"销"}, {"ReMove", u"拆"}, {"StateName", u"当前状态"}}},
    {u"基本资料",
     {{"CustID", u"用户编号"}, {"CustName", u"用户名称"}, {"FullName", u"开票名称"}, {"Address", u"地址"},
      {"Phone", u"电话"}, {"Connecter", u"联系人"}, {"CreateDate", u"建档日期"}, {"PayKind", u"缴费类型"},
      {"CompanyCode", u"公司代码"}, {"BookPage", u"抄表顺序"}}},
    {u"水表资料",
     {{"MeterNo", u"水表编号"}, {"MeterName", u"表名"}, {"SuppliersName", u"厂商"}, {"CaliberName", u"型号"},
      {"FixAddr", u"安装地址"}, {"FixDate", u"安装日期"}, {"MinusQty", u"逆向示值"}, {"SourceName", u"供水来源"},
      {"CardNo", u"卡号"}, {"ReMoveDesc", u"拆表原因"}, {"ReMoveDate", u"拆表日期"}}},
    {u"银行资料",
     {{"BankCode", u"开户银行"}, {"BankName", u"分理处"}, {"Accounts", u"帐号"}, {"AccKinds", u"帐户类型"},
      {"AccName", u"帐户名称"}, {"ProtocolNo", u"协议号"}, {"ChargeBankCode", u"结算银行"}}},
    {u"水费",
     {{"WRName", u"用水性质"}, {"WRPrice", u"水价"}, {"WRRate", u"比率"}, {"WRName2", u"类型二"},
      {"WRRate1", u"比率二"}, {"WRPrice2", u"单价二"}, {"WRName3", u"类型三"}, {"WRRate2", u"比率三"},
      {"WRPrice3", u"单价三"}}},
    {u"污水费",
     {{"PRName", u"污水性质"}, {"PRPrice1", u"污水价"}, {"PRRate", u"比率"}, {"PRName2", u"类型二"},
      {"PRRate1", u"比率二"}, {"PRPrice2", u"单价二"}, {"PRName3", u"类型三"}, {"PRRate2", u"比率三"},
      {"PRPrice3", u"单价三"}}},
    {u"附加费",
     {{"ARPrice1", u"附加单价一"}, {"ARPrice2", u"附加单价二"}, {"ARPrice3", u"附加单价三"}, {"ARPrice4", u"附加单价四"},
      {"ARPrice5", u"附加单价五"}, {"ARPrice6", u"附加单价六"}, {"ARPrice7", u"附加单价七"}, {"ARPrice8", u"附加单价八"},
      {"ARPrice9", u"附加单价九"}, {"ARPrice10", u"附加单价十"}}},
    {u"辅助信息",
     {{"EmpCode", u"抄表员代码"}, {"Toller", u"收费员"}, {"TollName", u"收费员姓名"}, {"IDNo", u"证件号码"},
      {"IDType", u"证件类型"}, {"CustDesc", u"备注"}}}};

// Shown only with two or three kinds per meter (ChangCycle 2).
const char* const kSecondKinds[] = {"WRPrice2", "WRRate1", "WRName2", "WRPrice3", "WRRate2", "WRName3",
                                    "PRPrice2", "PRRate1", "PRName2", "PRPrice3", "PRRate2", "PRName3"};

} // namespace

// Builds the columns, the two extra search boxes and the actions; no data is read until
// FormCreate.
TCM_MeterFilesMngFrm::TCM_MeterFilesMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_MeterFilesMngFrm"));
    setWindowTitle(QStringLiteral("用户档案"));
    setActionTags(2010);
    actCopy->setProperty("Tag", 2010001);
    actNew->setStatusTip(QStringLiteral("增加用户档案"));
    actEdit->setStatusTip(QStringLiteral("修改用户档案"));
    actDel->setStatusTip(QStringLiteral("删除用户档案"));

    for (const BandColumns& b : kBands) {
        const int band = dxDBGrid1->addBand(QString::fromUtf16(b.band));
        for (const auto& [field, caption] : b.columns)
            dxDBGrid1->setColumnBand(dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf16(caption), 90),
                                     band);
    }
    // The tick column comes from the base window and is put into the first band, so it stands with
    // the status columns.
    dxDBGrid1->setColumnBand(tickColumn(), 0);
    dxDBGrid1->setShowBands(true);
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    for (int c = 0; c < dxDBGrid1->columnCount(); ++c)
        if (dxDBGrid1->column(c).fieldName == QLatin1String("BankName"))
            dxDBGrid1->setColumnVisible(c, false);
    // The grid tells its rows apart by meter, since a customer with several meters has several
    // rows.
    dxDBGrid1->setKeyField(QStringLiteral("MeterNo"));
    // The editor is the customer's: the list's actions key it on the
    // customer number of the row, not on its meter.
    logic().setKeyField(QStringLiteral("CustID"));

    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("区册"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    // Any move to another node, by mouse, keyboard or code, first sets the actions that fit the
    // node and then opens its list.
    connect(cdsMaster, &ClientDataSet::currentChanged, this, [this] {
        cdsMasterAfterScroll();
        dxDBTreeMasterClick();
    });

    // Five search boxes; Enter always runs the fast search.
    Label1->setText(QStringLiteral("用户编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    auto* fast = qobject_cast<QHBoxLayout*>(GroupBox1->layout());
    // The new boxes go in front of the radio group, so its position is taken before anything is
    // inserted.
    const int before = fast ? fast->indexOf(RzRadioGroup1) : -1;
    Label4 = new QLabel(QStringLiteral("用户电话"), GroupBox1);
    dxEdit4 = new QLineEdit(GroupBox1);
    Label5 = new QLabel(QStringLiteral("表身号"), GroupBox1);
    dxEdit5 = new QLineEdit(GroupBox1);
    if (fast) {
        // Inserted from last to first at one fixed position, each pushing the earlier ones to the
        // right. The result reads phone label, phone box, number label, number box, radio group.
        fast->insertWidget(before, dxEdit5, 1);
        fast->insertWidget(before, Label5);
        fast->insertWidget(before, dxEdit4, 1);
        fast->insertWidget(before, Label4);
    }
    const QList<QLineEdit*> boxes = {dxEdit1, dxEdit2, dxEdit3, dxEdit4, dxEdit5};
    // searchBoxEnter counts the boxes from 1, hence i + 1.
    for (int i = 0; i < boxes.size(); ++i)
        connect(boxes[i], &QLineEdit::returnPressed, this, [this, i] { searchBoxEnter(i + 1); });

    // Creates an action with its name, right and handler in one go. The action belongs to the
    // window and is deleted with it.
    auto make = [this](const char* name, const QString& caption, int tag, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("Tag", tag);
        connect(a, &QAction::triggered, this, std::move(run));
        return a;
    };
    ActDelAll = make("ActDelAll", QStringLiteral("删除到回收站"), kDelAll, [this] { ActDelAllExecute(); });
    ActClear = make("ActClear", QStringLiteral("清空回收站"), kClear, [this] { ActClearExecute(); });
    ActUndoAll = make("ActUndoAll", QStringLiteral("全部还原"), kUndo, [this] { ActUndoAllExecute(); });
    // Restoring single files shares its right with restoring the whole area, so an operator has
    // both or neither.
    ActUndo = make("ActUndo", QStringLiteral("还原"), kUndo, [this] { ActUndoExecute(); });
    ActUndo->setStatusTip(QStringLiteral("从回收站还原用户档案"));
    ActHistory = make("ActHistory", QStringLiteral("清单"), kHistory, [this] { ActHistoryExecute(); });
    ActBatMove = make("ActBatMove", QStringLiteral("批量移动区册"), kMove, [this] { ActBatMoveExecute(); });
    // The argument of ActBatEditExecute is the kind of edit: 0 cycle, 1 caliber, 2 tier, 3 change
    // of toll collector. It indexes the array of rights there, so the order matters.
    ActBatEditCycle = make("ActBatEditCycle", QStringLiteral("批量修改周期"), kCycle, [this] { ActBatEditExecute(0); });
    ActBatEditCaliber =
        make("ActBatEditCaliber", QStringLiteral("批量修改口径"), kCaliber, [this] { ActBatEditExecute(1); });
    ActBatEditLevel = make("ActBatEditLevel", QStringLiteral("批量修改阶梯"), kLevel, [this] { ActBatEditExecute(2); });
    ActToller = make("ActToller", QStringLiteral("分配收费员"), kToller, [this] { ActTollerExecute(); });
    Actchangtoller =
        make("Actchangtoller", QStringLiteral("调换收费员"), kChangeToller, [this] { ActBatEditExecute(3); });
    // Actions without a tip get their caption as one. The tip is also the opening text of the log
    // entries, so it must not stay empty.
    for (QAction* a : {ActDelAll, ActClear, ActUndoAll, ActUndo, ActHistory, ActBatMove, ActBatEditCycle,
                       ActBatEditCaliber, ActBatEditLevel, ActToller, Actchangtoller})
        if (a->statusTip().isEmpty())
            a->setStatusTip(a->text());

    auto* batch = new QMenu(this);
    batch->addActions({ActBatMove, ActBatEditCycle, ActBatEditCaliber, ActBatEditLevel, ActToller, Actchangtoller});
    actEdit->setMenu(batch);
    ToolBar4->addActions({actNew, actEdit, actCopy, actDel, ActHistory});
    ToolBar4->addSeparator();
    ToolBar4->addActions({ActDelAll, ActClear, ActUndoAll, ActUndo});
    // The tree's popup menu is optional.
    if (pmLeft)
        pmLeft->addActions({ActDelAll, ActClear, ActUndoAll});
    PopupMenu1->addAction(ActUndo);
    cdsMaster->setReadOnly(true);
}

// Formats, captions and visibility of the fee columns by the system parameters.
void TCM_MeterFilesMngFrm::applyFeeParams() {
    TMainDM& m = dm();
    // Takes a copy of the column, lets the caller change it and writes it back, since changing the
    // copy alone would not reach the grid. A field without a column is passed over silently.
    auto column = [&](const QString& field, const std::function<void(GridColumn&)>& change) {
        for (int c = 0; c < dxDBGrid1->columnCount(); ++c)
            if (dxDBGrid1->column(c).fieldName.compare(field, Qt::CaseInsensitive) == 0) {
                GridColumn col = dxDBGrid1->column(c);
                change(col);
                dxDBGrid1->setColumn(c, col);
            }
    };
    // Turns a system parameter holding the number of decimals into the display format of a price
    // column.
    auto scaled = [&](const QString& field, const QByteArray& scale) {
        const QString format = SetFloatFormat(custfiles::param(m, scale.constData()));
        column(field, [&](GridColumn& c) { c.displayFormat = format; });
    };
    for (const char* f : {"WRPrice", "WRPrice2", "WRPrice3"})
        scaled(QString::fromLatin1(f), "wPriceScale");
    // The sewage columns of the second and third kind follow this parameter alone; when sewage is
    // not charged, their whole band is hidden further down.
    const bool twoKinds = custfiles::param(m, "ChangCycle") == 2;
    for (const char* f : kSecondKinds)
        column(QString::fromLatin1(f), [&](GridColumn& c) { c.visible = twoKinds; });
    const bool sewage = custfiles::param(m, "pToll") != 0;
    column(QStringLiteral("PRPrice1"), [&](GridColumn& c) { c.visible = sewage; });
    if (sewage)
        for (const char* f : {"PRPrice1", "PRPrice2", "PRPrice3"})
            scaled(QString::fromLatin1(f), "pPriceScale");
    // Each surcharge n has its own switch, name and column: for n = 3 these are aToll3, aName3 and
    // ARPrice3. An empty name keeps the caption from kBands.
    for (int n = 1; n <= 10; ++n) {
        const QString field = QStringLiteral("ARPrice%1").arg(n);
        const bool on = custfiles::param(m, QByteArray("aToll" + QByteArray::number(n)).constData()) != 0;
        const QString name = custfiles::paramText(m, QByteArray("aName" + QByteArray::number(n)).constData()).trimmed();
        column(field, [&](GridColumn& c) {
            c.visible = on;
            if (on && !name.isEmpty())
                c.caption = name;
        });
        // A parameter for the decimals is read for the first four surcharges; the other six keep
        // the format they have.
        if (on && n <= 4)
            scaled(field, "aPriceScale" + QByteArray::number(n));
    }
    // Bands other than these two are skipped before the write back and stay as they were built.
    for (int b = 0; b < dxDBGrid1->bandCount(); ++b) {
        GridBand band = dxDBGrid1->band(b);
        if (band.caption == QStringLiteral("污水费"))
            band.visible = sewage;
        else if (band.caption == QStringLiteral("附加费"))
            band.visible = custfiles::param(m, "aToll1") != 0;
        else
            continue;
        dxDBGrid1->setBand(b, band);
    }
}

// The fee columns are set before the tree opens, as opening it may already bring up a list. The
// last call makes the actions fit the starting node even if no change of node was signalled.
void TCM_MeterFilesMngFrm::FormCreate() {
    ActBatMove->setVisible(custfiles::param(dm(), "CustNoFmt") == 3);
    applyFeeParams();
    custfiles::openAreaTree(dm(), *cdsMaster, 5);
    TTreeQueryFrm::FormCreate();
    cdsMasterAfterScroll();
}

int TCM_MeterFilesMngFrm::nodeKind() const { return custfiles::areaNodeKind(*cdsMaster); }

QString TCM_MeterFilesMngFrm::nodeCode() const { return custfiles::areaNodeCode(*cdsMaster); }

// Goes to a node from code. When there is no such node, it returns false and leaves the list
// alone. The two calls after it open the list even if the node was already the current one.
bool TCM_MeterFilesMngFrm::selectNode(int kind, const QString& code) {
    if (!custfiles::selectAreaNode(*cdsMaster, kind, code))
        return false;
    cdsMasterAfterScroll();
    dxDBTreeMasterClick();
    return true;
}

QList<Condition> TCM_MeterFilesMngFrm::companyScope() const {
    // The customer's own company column, for the head company too (the
    // list shows the session company's files).
    return {Condition::eq(QStringLiteral("CompCode"), dm().vars().CurCompCode.trimmed())};
}

// The one place where the list is opened. It stores the condition and order for refresh and lifts
// any filter left by a ticked-rows action, which would otherwise hide rows of the new list.
void TCM_MeterFilesMngFrm::openList(const Condition& where, const QList<OrderBy>& order) {
    m_lastWhere = where;
    m_lastOrder = order;
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    cdsDetail->setConnection(&dm().connection());
    cdsDetail->setStatement(custbatch::managerStatement());
    RowQuery q;
    q.where = where;
    q.order = order;
    cdsDetail->setQuery(q);
    cdsDetail->open();
    SetActionsEnabled(true);
}

void TCM_MeterFilesMngFrm::refresh() {
    // An empty statement means that no list has been opened yet, so there is no query to repeat.
    if (cdsDetail->statement().isEmpty())
        return;
    cdsDetail->setFiltered(false);
    openList(m_lastWhere, m_lastOrder);
}

// Moving to the recycle bin makes sense for an area (1) or a book (2), clearing and restoring for
// the recycle bin node (3). Enabling is a convenience for the operator: ActDelAllExecute and
// ActClearExecute check the kind of node again themselves.
void TCM_MeterFilesMngFrm::cdsMasterAfterScroll() {
    switch (nodeKind()) {
    case 0:
        ActDelAll->setEnabled(false);
        ActClear->setEnabled(false);
        ActUndoAll->setEnabled(false);
        break;
    case 1:
    case 2:
        ActDelAll->setEnabled(true);
        ActClear->setEnabled(false);
        ActUndoAll->setEnabled(false);
        break;
    case 3:
        ActDelAll->setEnabled(false);
        ActClear->setEnabled(true);
        ActUndoAll->setEnabled(true);
        break;
    default:
        break;
    }
}

void TCM_MeterFilesMngFrm::dxDBTreeMasterClick() {
    const int kind = nodeKind();
    const QString code = nodeCode();
    // The wait panel lives until the method returns, the early return for nodes without a list
    // included.
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    // Closed before the node is looked at, so an area node shows an empty grid and not the rows of
    // the book chosen before it.
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    QList<Condition> parts = companyScope();
    const auto eq = [](const char* f, const QVariant& v) { return Condition::eq(QString::fromLatin1(f), v); };
    switch (kind) {
    case 0:
    case 1:
    case -1:
        return; // the list stays closed
    case 2:
        // Despite its name, Enabled is 1 for a closed account and 0 for an open one. A book thus
        // lists open accounts with their meter in place and outside the recycle bin; the special
        // nodes below show what is left out here.
        parts << eq("DelFlag", 0) << eq("ReMove", 0) << eq("Enabled", 0) << eq("AreaBook", code);
        break;
    // The special nodes name their area: every book of it.
    case 3:
        parts << eq("DelFlag", 1) << eq("AreaCode", code);
        break;
    case 4:
        parts << eq("Enabled", 1) << eq("AreaCode", code);
        break;
    case 5:
        parts << eq("ReMove", 1) << eq("AreaCode", code);
        break;
    default:
        break;
    }
    // In the order of the reading round, and by meter number where two rows share a position.
    openList(Condition::all(parts), {{QStringLiteral("BookPage")}, {QStringLiteral("MeterNo")}});
}

void TCM_MeterFilesMngFrm::ActReListExecute() {
    custfiles::openAreaTree(dm(), *cdsMaster, 3);
}

// Box n counts from 1, and message n - 1 is the one for that box when it is empty. The search
// itself then takes in every filled box, not just the one where Enter was pressed.
void TCM_MeterFilesMngFrm::searchBoxEnter(int n) {
    static const QStringList empty{QStringLiteral("请输入用户编号!"), QStringLiteral("请输入用户名称!"),
                                   QStringLiteral("请输入用户地址!"), QStringLiteral("请输入用户电话号码!"),
                                   QStringLiteral("请输入水表表身号!")};
    if (!custfiles::searchBoxReady(dm(), messages(), {dxEdit1, dxEdit2, dxEdit3, dxEdit4, dxEdit5}, n, empty))
        return;
    ActFastExecute();
}

// All filled boxes must match together: a customer number is compared as a whole, the other four
// as a part of the text. With 12 as the number and 34 as the phone, the list holds customer 12 if
// 34 occurs in its phone. The recycle bin is left out.
void TCM_MeterFilesMngFrm::ActFastExecute() {
    // A branch operator's search keeps to its company by the customer's
    // company column (the book codes need not start with it).
    QList<Condition> parts{Condition::eq(QStringLiteral("DelFlag"), 0)};
    if (dm().vars().CompParentNo != 0)
        parts << companyScope();
    if (!dxEdit1->text().isEmpty())
        parts << Condition::eq(QStringLiteral("CustID"), dxEdit1->text().trimmed());
    const std::pair<QLineEdit*, const char*> contains[] = {
        {dxEdit2, "FullName"}, {dxEdit3, "Address"}, {dxEdit4, "Phone"}, {dxEdit5, "ProductNo"}};
    for (const auto& [box, field] : contains)
        if (!box->text().isEmpty())
            parts << Condition::compare(QString::fromLatin1(field), CondOp::Contains, box->text());
    openList(Condition::all(parts), {{QStringLiteral("MeterNo")}});
}

void TCM_MeterFilesMngFrm::actQueryExecute() {
    TCustDlgFrm form(dm(), this);
    form.GroupBox1->setEnabled(true);
    form.GroupBox2->setEnabled(true);
    if (execBatch(form) != QDialog::Accepted)
        return;
    // The meter picker's criteria over every meter, removed ones too, of
    // the session company's customers not in the recycle bin.
    Condition picked = pickers::meterAdvanced(pickers::SearchScope{QString(), true}, 0, form.criteria());
    // The picker's condition on ReMove is taken out so that removed meters show up too. This looks
    // at the top level of the condition alone; a ReMove nested deeper would stay.
    picked.children.erase(std::remove_if(picked.children.begin(), picked.children.end(),
                                         [](const Condition& c) { return c.field == QLatin1String("ReMove"); }),
                          picked.children.end());
    // Company and recycle bin are added as further members of the picker's condition, which
    // therefore has to be a group whose members must all hold.
    picked.children << companyScope() << Condition::eq(QStringLiteral("DelFlag"), 0);
    openList(picked, {{QStringLiteral("CustID")}, {QStringLiteral("MeterNo")}});
}

// Supplies the editor for the base window's new, edit and copy path. EditDlg is set before the
// base method is called, because that method takes it from there.
void TCM_MeterFilesMngFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    auto* dlg = new TCM_FilesMngDlgFrm(dm(), messages(), this);
    // With a book selected in the tree its code is passed along; on any other node the text is
    // empty.
    dlg->FirstFieldValue = nodeKind() == 2 ? nodeCode() : QString();
    EditDlg = dlg;
    TTreeQueryFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

void TCM_MeterFilesMngFrm::actNewExecute() {
    TTreeQueryFrm::actNewExecute();
    refresh();
}

void TCM_MeterFilesMngFrm::actEditExecute() {
    if (!CheckPower(dm(), kEdit))
        return;
    if (!cdsDetail->isActive())
        return;
    // Ticked rows of open accounts whose meter is in place, one editor each.
    QStringList customers;
    for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next())
        if (cdsDetail->fieldByName(QStringLiteral("Selected")).asBoolean() &&
            cdsDetail->fieldByName(QStringLiteral("Enabled")).asInteger() == 0 &&
            cdsDetail->fieldByName(QStringLiteral("ReMove")).asInteger() == 0)
            customers << cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    if (customers.isEmpty()) {
        ShowHint(messages(), kEmptyTick);
        return;
    }
    // The customers were gathered before the first editor opens, so the editors do not depend on
    // where the list's cursor stands.
    for (const QString& c : customers) {
        auto* dlg = new TCM_FilesMngDlgFrm(dm(), messages(), this);
        dlg->EditMode = QStringLiteral("M");
        // Quotes inside the number are doubled, since it becomes part of a condition text: C'1
        // gives CustID = 'C''1'.
        dlg->KeyWhere = QStringLiteral("CustID = '") + QString(c).replace(u'\'', QStringLiteral("''")) + u'\'';
        // Deletes each editor at the end of its pass. Without it they would pile up as children of
        // the window until that closes; a deleted child removes itself from its parent, so nothing
        // is deleted twice.
        std::unique_ptr<TCM_FilesMngDlgFrm> owner(dlg);
        // Cancelling one editor ends the series. The reload below still follows, as earlier
        // editors may have saved.
        if (messages().execDialog(*dlg) != QDialog::Accepted)
            break;
    }
    refresh();
}

// Narrows the list to the ticked rows. On true the filter stays on for the caller to walk the
// rows, and the caller has to lift it with filterOff; on false the hint has been shown and the
// filter is already lifted.
bool TCM_MeterFilesMngFrm::tickedOnly(const QString& emptyMessage) {
    if (!logic().filterTicked()) {
        ShowHint(messages(), emptyMessage);
        logic().filterOff();
        return false;
    }
    return true;
}

// Deletes the customers of the ticked rows one by one, after a single question for all of them.
// Each way out after the filter is set lifts it again.
void TCM_MeterFilesMngFrm::actDelExecute() {
    if (!CheckPower(dm(), kDel) || !cdsDetail->isActive())
        return;
    if (!logic().filterTicked()) {
        ShowHint(messages(), QStringLiteral("数据集为空，不能进行此操作。"));
        logic().filterOff();
        return;
    }
    if (messages().ask(QStringLiteral("系统提示"), QStringLiteral("确定要删除用户资料吗？"), MsgButtons::OkCancel,
                       MsgIcon::Information) != MsgAnswer::Ok) {
        logic().filterOff();
        return;
    }
    {
        // The inner block ends the wait panel before the list is reloaded.
        PleaseWait wait(this);
        const QString company = dm().vars().CurCompCode.trimmed();
        QSet<QString> done;
        const int count = cdsDetail->recordCount();
        int n = 0;
        for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next()) {
            // Counted before the row can be skipped, so the percentage also moves on over skipped
            // rows and reaches 100 at the last one.
            ++n;
            const QString cust = cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
            if (cdsDetail->fieldByName(QStringLiteral("CompCode")).asString().trimmed() != company || done.contains(cust))
                continue; // another company's row, or a customer ticked on two meters
            done.insert(cust);
            if (TJDFrm* panel = wait.panel())
                panel->Caption->setText(QStringLiteral(" 正在删除用户:[") + cust + u']');
            // The division is done in floating point, as whole numbers would give 0 until the last
            // row. Row 3 of 8 is 37.5 and is shown as 38.
            wait.setPercent(int(std::lround(double(n) / count * 100)));
            // The server refuses a customer with unpaid charges (and a
            // failed lookup): the walk stops there.
            if (!DelCustFile(dm(), cust))
                break;
            // Reached after a successful deletion only, so the log holds no customer that was
            // refused.
            AddLog(dm(), QString::number(kDel),
                   actDel->statusTip() + u'[' + windowTitle() + QStringLiteral("]:") + cust);
        }
    }
    logic().filterOff();
    refresh();
}

// Moves all customers of an area or a book to the recycle bin, whatever is ticked. The kind of
// node goes to DelCustFiles with the code, since the code alone does not tell an area from a book.
void TCM_MeterFilesMngFrm::ActDelAllExecute() {
    if (!CheckPower(dm(), kDelAll))
        return;
    const int kind = nodeKind();
    if (kind != 1 && kind != 2)
        return;
    // An area node lists nothing: only a book's list must hold rows.
    if (kind == 2 && (!cdsDetail->isActive() || cdsDetail->isEmpty())) {
        ShowHint(messages(), QStringLiteral(" 数据为空，不能进行删除操作,请在要删除的记录前打勾。 "));
        return;
    }
    const QString code = nodeCode();
    if (messages().ask(QStringLiteral("系统提示"),
                       QStringLiteral("确定要删除区册代码为:\"") + code + QStringLiteral("\"的所有资料到回收站吗？ "),
                       MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok)
        return;
    // A walk stopped at a customer with unpaid charges still moved the ones
    // before it: they are logged with the customer it stopped at.
    int moved = 0;
    QString stoppedAt;
    // When the walk stops at the fourth customer, moved is 3 and the log names that count and the
    // fourth customer. If it stops at the first, nothing was moved and nothing is logged. The list
    // is reloaded in each case.
    const bool whole = DelCustFiles(dm(), code, kind, &moved, &stoppedAt);
    if (whole)
        AddLog(dm(), QString::number(kDelAll), ActDelAll->statusTip() + QStringLiteral("区册代码:") + code);
    else if (moved > 0)
        AddLog(dm(), QString::number(kDelAll),
               ActDelAll->statusTip() + QStringLiteral("区册代码:") + code +
                   QStringLiteral(",移入回收站%1户,用户[%2]存在欠费未移入").arg(moved).arg(stoppedAt));
    refresh();
}

void TCM_MeterFilesMngFrm::ActClearExecute() {
    if (!CheckPower(dm(), kClear) || nodeKind() != 3)
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(messages(), QStringLiteral(" 数据为空，不能进行此操作。 "));
        return;
    }
    TCM_ClearFilesDlgFrm dlg(dm(), messages(), this);
    // The code of a recycle bin node is that of its area, the same value the list is filtered by.
    dlg.ClearArea = nodeCode();
    if (execBatch(dlg) == QDialog::Accepted)
        refresh();
}

void TCM_MeterFilesMngFrm::ActUndoAllExecute() {
    if (!CheckPower(dm(), kUndo))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(messages(), QStringLiteral(" 数据为空，不能进行还原操作。 "));
        return;
    }
    const QString code = nodeCode();
    if (messages().ask(QStringLiteral("系统提示"),
                       QStringLiteral("确定要还原区册代码为:\"") + code + QStringLiteral("\"的所有资料吗？ "),
                       MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok)
        return;
    // The log entry and the reload both depend on success; after a failure the list stays as it
    // is.
    if (ResumeFiles(dm(), code)) {
        AddLog(dm(), QString::number(kUndo),
               ActUndoAll->statusTip() + u'[' + windowTitle() + QStringLiteral("]区册号:") + code);
        refresh();
    }
}

// Restores the customers of the ticked rows. Unlike deletion, a customer that cannot be restored
// does not end the walk: it is left out of the log and the next one follows.
void TCM_MeterFilesMngFrm::ActUndoExecute() {
    if (!CheckPower(dm(), kUndo) || !cdsDetail->isActive())
        return;
    if (!tickedOnly(QStringLiteral("数据集为空，请在已删除的用户记录前打勾！")))
        return;
    if (messages().ask(QStringLiteral("系统提示"), QStringLiteral("确定要还原选择这些的用户档案吗？ "), MsgButtons::OkCancel,
                       MsgIcon::Information) != MsgAnswer::Ok) {
        logic().filterOff();
        return;
    }
    {
        PleaseWait wait(this, QStringLiteral(" 正在还原用户档案 请稍等..."));
        QSet<QString> done;
        const int count = cdsDetail->recordCount();
        int n = 0;
        for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next()) {
            ++n;
            const QString cust = cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
            if (TJDFrm* panel = wait.panel())
                panel->Caption->setText(QStringLiteral(" 正在还原用户档案:[") + cust + u']');
            wait.setPercent(int(std::lround(double(n) / count * 100)));
            // Rows outside the recycle bin can be ticked too and need no restoring; a customer
            // ticked on several meters is restored once.
            if (cdsDetail->fieldByName(QStringLiteral("DelFlag")).asInteger() == 0 || done.contains(cust))
                continue;
            done.insert(cust);
            if (ResumeFile(dm(), cust))
                AddLog(dm(), QString::number(kUndo), ActUndo->statusTip() + QStringLiteral(",用户编号:") + cust);
        }
    }
    logic().filterOff();
    refresh();
}

void TCM_MeterFilesMngFrm::ActHistoryExecute() {
    if (!CheckPower(dm(), kHistory))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(messages(), QStringLiteral(" 数据为空，不能查询历史清单。 "));
        return;
    }
    // Shows the meter of the current row, ticked or not. The meter is set before the dialog runs
    // because the dialog queries it on showing; the years are left at 0, which stands for the year
    // of the login date.
    TCM_HistoryDlgFrm dlg(dm(), messages(), this);
    dlg.HistMeterNo = cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed();
    execBatch(dlg);
}

void TCM_MeterFilesMngFrm::ActBatMoveExecute() {
    if (!CheckPower(dm(), kMove) || !cdsDetail->isActive())
        return;
    if (!tickedOnly(kEmptyTick))
        return;
    TCM_MoveFilesDlgFrm dlg(dm(), messages(), this);
    // One move per customer, whichever of its meters were ticked.
    QSet<QString> seen;
    for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next()) {
        const QString cust = cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
        if (!seen.contains(cust)) {
            seen.insert(cust);
            // Each entry pairs the customer with its present book, taken from the first of its
            // ticked rows.
            dlg.Customers.append({cust, cdsDetail->fieldByName(QStringLiteral("AreaBook")).asString().trimmed()});
        }
    }
    const int r = execBatch(dlg);
    // Lifted whether or not the move was confirmed; the list is reloaded after a confirmed one.
    logic().filterOff();
    if (r == QDialog::Accepted)
        refresh();
}

// Opens the batch editor for one kind of change. It needs no ticked rows: the dialog is told
// nothing but the kind.
void TCM_MeterFilesMngFrm::ActBatEditExecute(int kind) {
    static const int tags[] = {kCycle, kCaliber, kLevel, kChangeToller};
    // The clamp keeps the index inside the four rights, so a kind outside 0 to 3 is checked
    // against the nearest one.
    if (!CheckPower(dm(), tags[std::clamp(kind, 0, 3)]))
        return;
    TCM_BatEditFilesDlgFrm dlg(dm(), messages(), this);
    dlg.EditKind = kind;
    if (execBatch(dlg) == QDialog::Accepted)
        refresh();
}

// Gives the customers of the ticked rows to one toll collector, who is chosen first and then
// confirmed.
void TCM_MeterFilesMngFrm::ActTollerExecute() {
    if (!CheckPower(dm(), kToller) || !cdsDetail->isActive())
        return;
    if (!tickedOnly(kEmptyTick))
        return;
    QString toller;
    {
        TCM_EditFiles_TollerDlgFrm dlg(dm(), messages(), this);
        if (execBatch(dlg) != QDialog::Accepted)
            return; // the list stays filtered to the ticked rows
        // Copied out because the dialog is destroyed at the end of this block, before the question
        // appears.
        toller = dlg.toller();
    }
    if (messages().ask(QStringLiteral("系统提示"), QStringLiteral("确定要修改选中的用户的[收费员]信息吗？ "),
                       MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok)
        return;
    {
        PleaseWait wait(this, QStringLiteral(" 正在修改用户档案的[收费员] 请稍等..."));
        QSet<QString> done;
        const int count = cdsDetail->recordCount();
        int n = 0;
        for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next()) {
            ++n;
            const QString cust = cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
            if (TJDFrm* panel = wait.panel())
                panel->Caption->setText(QStringLiteral(" 正在修改用户档案:[") + cust + u']');
            wait.setPercent(int(std::lround(double(n) / count * 100)));
            if (done.contains(cust))
                continue;
            done.insert(cust);
            // Set once per customer, however many of its meters are ticked. A failed change is not
            // logged and does not stop the rest.
            if (dm().EditFilesToller(cust, toller))
                AddLog(dm(), QString::number(kToller),
                       ActToller->statusTip() + QStringLiteral(",用户编号:") + cust + QStringLiteral(",收费员：[") + toller +
                           u']');
        }
    }
    logic().filterOff();
    refresh();
}

// Opens the editor for the customer of the current row in mode Q, where actEditExecute uses M. The
// list is not reloaded afterwards.
void TCM_MeterFilesMngFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    auto* dlg = new TCM_FilesMngDlgFrm(dm(), messages(), this);
    std::unique_ptr<TCM_FilesMngDlgFrm> owner(dlg);
    dlg->EditMode = QStringLiteral("Q");
    dlg->KeyWhere = QStringLiteral("CustID = '") +
                    cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed().replace(u'\'', QStringLiteral("''")) +
                    u'\'';
    messages().execDialog(*dlg);
}

// Runs a dialog after giving the beforeDialog hook, if one is set, a chance to see or prepare it.
// The customer editors opened by actEditExecute and by double-click go to execDialog directly and
// do not pass through the hook.
int TCM_MeterFilesMngFrm::execBatch(QDialog& dialog) {
    if (beforeDialog)
        beforeDialog(dialog);
    return messages().execDialog(dialog);
}

} // namespace aq
