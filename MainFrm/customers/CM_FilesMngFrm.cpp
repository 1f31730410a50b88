/*
 * Runs the customer enquiry window: a tree of areas and reading books above all selects the
 * customer list, and tabs below the list show the current customer's unpaid charges and change
 * history. Tree clicks, the fast search and the query dialog each build a condition and hand it to
 * openList, which remembers it and opens cdsDetail. A new current row or another tab then runs
 * dxDBGrid1Click, which loads the visible page alone through loadPage. The tables of pages, data
 * sets, grids and notices share one index, so their order has to agree. The unpaid page needs a
 * loader registered through setUnpaidLoader and shows a notice until there is one.
 */
#include "MainFrm/customers/CM_FilesMngFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_FilesMngDlgFrm.h"
#include "MainFrm/customers/CM_WriteCardDlgFrm.h"
#include "MainFrm/customers/CustOrderOpeners.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustDlgFrm.h"
#include "MainFrm/pickers/PickerSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"
#include "platform/common/Common.h"

#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedLayout>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

namespace {

constexpr int kEnquiry = 2009;

// The loader lives in a function-local static, so all windows share one and it exists before its
// first use, whatever the start-up order. It begins empty, which loadPage tests for.
TCM_FilesMngFrm::UnpaidLoader& unpaidLoader() {
    static TCM_FilesMngFrm::UnpaidLoader loader;
    return loader;
}

// The pages in their order (index 8, the bill kind, keeps its place while
// its tab is hidden) and the kind whose dialog a double click opens.
struct Page {
    const char16_t* caption;
    int kind; ///< 0: opens nothing
};
// The position here is also the index into pageData, pageGrids and pageNotices, and the page
// number sent to CM_CustHistory. Inserting or moving an entry therefore changes what the server is
// asked for. Index 3, for example, is the closed accounts page, whose rows open as kind 2014.
const Page kPages[] = {{u"用户欠费", 0},       {u"资料变更", 2011},     {u"换表记录", 2017},
                       {u"销户记录", 2014},    {u"用户拆表", 2015},     {u"水表复装", 2016},
                       {u"水表过户", 0},       {u"用水性质变更", 2012}, {u"票据类型变更", 2013},
                       {u"银行帐户变更", 0}};
constexpr int kBillKindPage = 8;

// Enabled carries the caption for a closed account: the value 1 means closed, the reverse of what
// the field name suggests. The tree's closed accounts node filters on the same value.
const std::pair<const char*, const char16_t*> kColumns[] = {
    {"CustID", u"用户编号"},   {"FullName", u"用户名称"},     {"Address", u"地址"},       {"Phone", u"电话"},
    {"tMobile", u"手机"},      {"AreaBook", u"区册"},         {"BookPage", u"抄表顺序"},  {"CardNo", u"卡号"},
    {"EMail", u"增值税号"},    {"Zip", u"邮编"},              {"TollKinds", u"缴费方式"}, {"PayKind", u"缴费类型"},
    {"BillKind", u"票据类型"}, {"BankCode", u"银行代码"},     {"BankName", u"银行全称"},  {"BanksName", u"分理处"},
    {"AccName", u"帐户名称"},  {"Accounts", u"帐号"},         {"AccKinds", u"帐户类型"},  {"Advance", u"预付款余额"},
    {"CreateDate", u"建档日期"}, {"UpdateTime", u"更新日期"}, {"UpdateUser", u"更新人"},  {"Enabled", u"销户"},
    {"BookName", u"抄表册"},   {"CompanyCode", u"公司代码"},  {"coCompanyName", u"所属公司"},
    {"EmpCode", u"抄表员"},    {"SubAreaName", u"社区"},      {"Connecter", u"联系人"},   {"Toller", u"收费员"},
    {"CustDesc", u"备注"}};

// Captions of the order columns the history pages show.
QString orderCaption(const QString& field) {
    // Built once, at the first call. The keys are in lower case because the lookup lowers the
    // field name, so a new entry with a capital letter would never be found.
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> h;
        const std::pair<const char*, const char16_t*> list[] = {
            {"recno", u"记录号"},        {"custid", u"用户编号"},     {"newcustid", u"新用户编号"},
            {"meterno", u"水表编号"},    {"custname", u"用户名称"},   {"custaddr", u"用户地址"},
            {"custphone", u"用户电话"},  {"createdate", u"申请日期"}, {"createuser", u"申请人"},
            {"audited", u"审核"},        {"auditdate", u"审核日期"},  {"audituser", u"审核人"},
            {"oldname", u"原名称"},      {"newname", u"新名称"},      {"oldaddr", u"原地址"},
            {"newaddr", u"新地址"},      {"oldphone", u"原电话"},     {"newphone", u"新电话"},
            {"oldbillkind", u"原票据类型"}, {"newbillkind", u"新票据类型"}, {"compcode", u"公司代码"},
            {"mcdesc", u"备注"},         {"editdesc", u"备注"},       {"yearmonth", u"年月"},
            {"oldmobile", u"原手机"},    {"newmobile", u"新手机"},    {"oldzip", u"原邮编"},
            {"newzip", u"新邮编"},       {"oldtype", u"原用户类型"},  {"newtype", u"新用户类型"},
            {"editrate", u"手续费"},     {"oldcustname", u"原简称"},  {"productno", u"表身号"},
            {"calibercode", u"口径"},    {"supplier", u"水表厂商"},   {"location", u"安装地址"}};
        for (const auto& [f, c] : list)
            h.insert(QString::fromLatin1(f), QString::fromUtf16(c));
        return h;
    }();
    // A field without an entry shows its own name as caption, in the spelling it came with.
    return captions.value(field.toLower(), field);
}

// The unpaid page's columns: the water rows in their bands (tiers one to
// three are the first three extra charges), the sanitation rows beside.
struct UnpaidColumn {
    const char* field;
    const char16_t* caption;
};
struct UnpaidBand {
    const char16_t* caption;
    std::initializer_list<UnpaidColumn> columns;
};
// The band order matters beyond the display: FormCreate addresses tiers one and two by their
// positions 4 and 5, counted from 0. A band inserted before them shifts those numbers.
const UnpaidBand kUnpaidBands[] = {
    {u"状态", {{"MeterNo", u"水表编号"}, {"YearMonth", u"年月"}}},
    {u"用水数据",
     {{"LastTon", u"上期行度"}, {"ThisTon", u"本期行度"}, {"LastDate", u"上期日期"}, {"ThisDate", u"抄表日期"},
      {"AddTon", u"追补水量"}, {"CountTon", u"应收水量"}}},
    {u"自来水", {{"WRCode", u"用水性质"}, {"WRTon", u"水量"}, {"WRPrice", u"单价"}, {"WRTotail", u"金额"}, {"WRLFTotail", u"滞纳金"}}},
    {u"污水", {{"PRCode", u"污水性质"}, {"PRTon", u"水量"}, {"PRPrice", u"单价"}, {"PRTotail", u"金额"}, {"PRLFTotail", u"滞纳金"}}},
    {u"阶梯一", {{"ARTon1", u"数量"}, {"ARPrice1", u"单价"}, {"ARTotail1", u"金额"}}},
    {u"阶梯二", {{"ARTon2", u"数量"}, {"ARPrice2", u"单价"}, {"ARTotail2", u"金额"}}},
    {u"阶梯三", {{"ARTon3", u"数量"}, {"ARPrice3", u"单价"}, {"ARTotail3", u"金额"}}},
    {u"合计", {{"SumTotail", u"应收金额"}, {"LFDate", u"截止日期"}, {"LFDays", u"滞纳天数"}}}};
const UnpaidColumn kSanitationColumns[] = {
    {"MeterNo", u"水表编号"}, {"YearMonth", u"年月"},     {"WSTon1", u"水量"},      {"WSPrice1", u"每吨单价"},
    {"WSTotail1", u"按量金额"}, {"WSTotail2", u"按月金额"}, {"WSTotail", u"应收金额"}, {"WSLFTotail", u"滞纳金"},
    {"WSDesc", u"备注"}};

// Lays out both grids of the unpaid page. The water grid gets banded columns and a footer that
// sums SumTotail; the sanitation grid stays without bands and sums WSTotail. Display formats come
// later, in FormCreate, which finds the columns by field name.
void buildUnpaidColumns(DBGrid* water, DBGrid* sanitation) {
    water->setShowBands(true);
    for (const UnpaidBand& b : kUnpaidBands) {
        const int band = water->addBand(QString::fromUtf16(b.caption));
        // Each column arrives in its band, so a band keeps its columns' order.
        for (const UnpaidColumn& c : b.columns) {
            GridColumn col;
            col.fieldName = QString::fromLatin1(c.field);
            col.caption = QString::fromUtf16(c.caption);
            col.width = 72;
            col.band = band;
            water->addColumn(col);
        }
    }
    water->setShowFooter(true);
    water->setColumnFooter(water->columnByField(QStringLiteral("SumTotail")), SummaryKind::Sum);
    for (const UnpaidColumn& c : kSanitationColumns)
        sanitation->addColumn(QString::fromLatin1(c.field), QString::fromUtf16(c.caption), 72);
    sanitation->setShowFooter(true);
    sanitation->setColumnFooter(sanitation->columnByField(QStringLiteral("WSTotail")), SummaryKind::Sum);
}

// A run is in progress (the hourglass is up).
bool busy() {
    // overrideCursor gives null when no override cursor is set, so the pointer is tested before
    // its shape.
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

} // namespace

// Replaces the loader for all windows at once. A page already on screen changes only when it is
// loaded again.
void TCM_FilesMngFrm::setUnpaidLoader(UnpaidLoader loader) { unpaidLoader() = std::move(loader); }

TCM_FilesMngFrm::TCM_FilesMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_FilesMngFrm"));
    setWindowTitle(QStringLiteral("用户档案综合查询"));
    // The window adds, modifies and deletes nothing.
    for (QAction* a : {actNew, actEdit, actDel})
        if (a) {
            a->setEnabled(false);
            a->setVisible(false);
        }
    // The inherited copy action becomes the card writing action here, which is why actCopyExecute
    // writes cards.
    actCopy->setText(QStringLiteral("写卡"));
    actCopy->setToolTip(QStringLiteral("写卡"));
    actCopy->setStatusTip(QStringLiteral("写卡"));
    actCopy->setProperty("Tag", kWriteCardFunction);
    actCopy->setVisible(true);
    ToolBar4->addAction(actCopy);

    for (const auto& [field, caption] : kColumns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf16(caption), 90);
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    dxDBGrid1->setKeyField(QStringLiteral("CustID"));

    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("区册"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    // Moving to another tree node by keyboard or code has the same effect as a click, since both
    // end in dxDBTreeMasterClick.
    connect(cdsMaster, &ClientDataSet::currentChanged, this, [this] { dxDBTreeMasterClick(); });
    cdsMaster->setReadOnly(true);

    // Five search boxes; Enter always runs the fast search.
    Label1->setText(QStringLiteral("用户编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    auto* fast = qobject_cast<QHBoxLayout*>(GroupBox1->layout());
    // The new boxes go where the hidden radio group stands. If the group is not in the layout,
    // indexOf gives -1 and insertWidget appends at the end instead.
    const int before = fast ? fast->indexOf(RzRadioGroup1) : -1;
    Label4 = new QLabel(QStringLiteral("增值税号"), GroupBox1);
    dxEdit4 = new QLineEdit(GroupBox1);
    dxEdit4->setObjectName(QStringLiteral("dxEdit4"));
    Label5 = new QLabel(QStringLiteral("银行账号"), GroupBox1);
    dxEdit5 = new QLineEdit(GroupBox1);
    dxEdit5->setObjectName(QStringLiteral("dxEdit5"));
    if (fast) {
        // All four widgets go in at the same index, each pushing the earlier ones to the right.
        // Inserting from last to first therefore leaves the order Label4, dxEdit4, Label5,
        // dxEdit5.
        fast->insertWidget(before, dxEdit5, 1);
        fast->insertWidget(before, Label5);
        fast->insertWidget(before, dxEdit4, 1);
        fast->insertWidget(before, Label4);
    }
    RzRadioGroup1->setVisible(false);
    const QList<QLineEdit*> boxes = {dxEdit1, dxEdit2, dxEdit3, dxEdit4, dxEdit5};
    // Box numbers passed to searchBoxEnter count from 1, so dxEdit1 at index 0 sends 1 and dxEdit5
    // sends 5.
    for (int i = 0; i < boxes.size(); ++i)
        connect(boxes[i], &QLineEdit::returnPressed, this, [this, i] { searchBoxEnter(i + 1); });
    ActFast = new QAction(QStringLiteral("快速查找"), this);
    ActFast->setObjectName(QStringLiteral("ActFast"));
    connect(ActFast, &QAction::triggered, this, [this] { ActFastExecute(); });

    // The pages below the list.
    RzPageControl1 = new QTabWidget(Panel1);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    for (int i = 0; i < int(std::size(kPages)); ++i) {
        auto* page = new QWidget(RzPageControl1);
        auto* v = new QVBoxLayout(page);
        v->setContentsMargins(0, 0, 0, 0);
        auto* data = new ClientDataSet(this);
        data->setReadOnly(true);
        auto* grid = new DBGrid(page);
        grid->setObjectName(QStringLiteral("dxDBGridPage%1").arg(i));
        grid->setDataSet(data);
        // The notice takes the grid's place when a page cannot be offered; showNotice switches
        // between the two.
        auto* notice = new QLabel(page);
        notice->setObjectName(QStringLiteral("PageNotice%1").arg(i));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        notice->setVisible(false);
        // The widget that goes into the page's layout: the grid itself, or on page 0 the splitter
        // that holds both groups.
        QWidget* gridHolder = grid;
        if (i == 0) {
            // Water charges above, sanitation fees below.
            auto* split = new QSplitter(Qt::Vertical, page);
            auto* waterGroup = new QGroupBox(QStringLiteral("水费欠费明细"), split);
            auto* wl = new QVBoxLayout(waterGroup);
            // The grid was created as a child of the page and moves into the water group.
            // showNotice relies on the resulting chain of grid, group and splitter.
            grid->setParent(waterGroup);
            wl->addWidget(grid);
            wsGroup = new QGroupBox(QStringLiteral("环卫费欠费明细"), split);
            auto* sl = new QVBoxLayout(wsGroup);
            cdsWSDetail = new ClientDataSet(this);
            cdsWSDetail->setReadOnly(true);
            wsGrid = new DBGrid(wsGroup);
            wsGrid->setObjectName(QStringLiteral("dxDBGrid2"));
            wsGrid->setDataSet(cdsWSDetail);
            sl->addWidget(wsGrid);
            split->setStretchFactor(0, 2);
            split->setStretchFactor(1, 1);
            gridHolder = split;
            buildUnpaidColumns(grid, wsGrid);
        }
        v->addWidget(gridHolder, 1);
        v->addWidget(notice, 1);
        RzPageControl1->addTab(page, QString::fromUtf16(kPages[i].caption));
        pageData << data;
        pageGrids << grid;
        pageNotices << notice;
        // Page 0 lists charges rather than orders, so it gets no double click handler.
        if (i > 0)
            connect(grid, &DBGrid::rowDoubleClicked, this, [this, i](int) { historyDblClick(i); });
    }
    // The tab is hidden rather than removed, because removal would shift the index of the bank
    // account page behind it and break its match with kPages.
    RzPageControl1->setTabVisible(kBillKindPage, false);
    if (auto* v = qobject_cast<QVBoxLayout*>(Panel1->layout())) {
        v->addWidget(RzPageControl1, 1);
    }
    // Connected only after the pages exist, since adding the first tab already emits
    // currentChanged. The tab change and the row change below share one handler, so a page left
    // hidden is brought up to date when it is next opened.
    connect(RzPageControl1, &QTabWidget::currentChanged, this, [this] { dxDBGrid1Click(); });
    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this] { dxDBGrid1Click(); });
}

void TCM_FilesMngFrm::FormCreate() {
    custfiles::openAreaTree(dm(), *cdsMaster, 4);
    TTreeQueryFrm::FormCreate();
    // Tier bands one and two by the parameters, under their names.
    DBGrid* water = pageGrids.value(0);
    // Pairs the band's position in kUnpaidBands with the digit that ends its parameter names: band
    // 4 reads aToll1 and aName1, band 5 reads aToll2 and aName2. Tier three is not switched and
    // keeps its fixed caption.
    const std::pair<int, const char*> tiers[] = {{4, "1"}, {5, "2"}};
    for (const auto& [band, n] : tiers) {
        const bool on = custfiles::param(dm(), qPrintable(QStringLiteral("aToll") + QString::fromLatin1(n))) != 0;
        // This is a copy, so the visibility and caption set on it reach the grid only through
        // setBand below.
        GridBand b = water->band(band);
        b.visible = on;
        // The parameter's name replaces the built-in caption only if the parameters are loaded,
        // the field exists and its text is not blank. Otherwise the caption from kUnpaidBands
        // stays.
        if (dm().SY_Params && dm().SY_Params->isActive() && !dm().SY_Params->isEmpty()) {
            const int f = dm().SY_Params->fieldIndex(QStringLiteral("aName") + QString::fromLatin1(n));
            if (f >= 0 && !dm().SY_Params->fieldByName(QStringLiteral("aName") + QString::fromLatin1(n)).asString().trimmed().isEmpty())
                b.caption = dm().SY_Params->fieldByName(QStringLiteral("aName") + QString::fromLatin1(n)).asString().trimmed();
        }
        water->setBand(band, b);
    }
    // Prices and amounts with the decimals of the system parameters.
    const std::pair<const char*, const char*> scales[] = {
        {"WRPrice", "wPriceScale"},   {"WRTotail", "wTotalScale"},  {"SumTotail", "wTotalScale"},
        {"PRPrice", "pPriceScale"},   {"PRTotail", "pTotalScale"},  {"ARPrice1", "aPriceScale1"},
        {"ARPrice2", "aPriceScale2"}, {"ARPrice3", "aPriceScale3"}, {"ARTotail1", "aTotalScale1"},
        {"ARTotail2", "aTotalScale2"}, {"ARTotail3", "aTotalScale3"}};
    for (const auto& [field, scale] : scales)
        water->setColumnDisplayFormat(water->columnByField(QString::fromLatin1(field)),
                                      SetFloatFormat(custfiles::param(dm(), scale)));
    for (const char* f : {"WSTotail1", "WSTotail2", "WSTotail", "WSLFTotail"})
        wsGrid->setColumnDisplayFormat(wsGrid->columnByField(QString::fromLatin1(f)),
                                       SetFloatFormat(custfiles::param(dm(), "sTotalScale")));
}

void TCM_FilesMngFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    // The settings are loaded before CardHave is read for the button; keep this order.
    AppSettings(dm().vars()).LoadHCE300Set();
    actCopy->setEnabled(dm().vars().CardHave);
    // With WSToll at 0 the whole sanitation group disappears and the water charges take up the
    // splitter.
    wsGroup->setVisible(custfiles::param(dm(), "WSToll") != 0);
}

int TCM_FilesMngFrm::nodeKind() const { return custfiles::areaNodeKind(*cdsMaster); }

QString TCM_FilesMngFrm::nodeCode() const { return custfiles::areaNodeCode(*cdsMaster); }

// Returns false and leaves the list alone when the tree has no such node. Otherwise it calls the
// click handler itself, so the list is requested even if the node was already the current one.
bool TCM_FilesMngFrm::selectNode(int kind, const QString& code) {
    if (!custfiles::selectAreaNode(*cdsMaster, kind, code))
        return false;
    dxDBTreeMasterClick();
    return true;
}

// The single way a customer list is opened. It keeps the condition and order so that a click on a
// company or area can run the same query again, and ends by setting the actions for the new list.
void TCM_FilesMngFrm::openList(const Condition& where, const QList<OrderBy>& order) {
    m_lastWhere = where;
    m_lastOrder = order;
    m_listSet = true;
    cdsDetail->close();
    // actCopyExecute may have left the filter on ticked rows switched on. Without this reset the
    // new list would open with that filter still in force.
    cdsDetail->setFiltered(false);
    cdsDetail->setConnection(&dm().connection());
    cdsDetail->setStatement(QStringLiteral("CM_Files.enquiry"));
    RowQuery q;
    q.where = where;
    q.order = order;
    cdsDetail->setQuery(q);
    cdsDetail->open();
    SetActionsEnabled(true);
}

void TCM_FilesMngFrm::SetActionsEnabled(bool Value) {
    // The base class goes first, so that anything it switches on for the list is corrected by the
    // lines after it.
    TTreeQueryFrm::SetActionsEnabled(Value);
    // Nothing is added, changed or deleted here; cards only with a reader.
    for (QAction* a : {actNew, actEdit, actDel})
        a->setEnabled(false);
    actCopy->setEnabled(dm().vars().CardHave);
}

void TCM_FilesMngFrm::dxDBTreeMasterClick() {
    // Tree changes that arrive while the hourglass is up are dropped, which keeps a second query
    // from starting inside a running one.
    if (busy())
        return;
    const int kind = nodeKind();
    const QString code = nodeCode();
    // Lives until the method returns, so the wait notice covers the opening of the list.
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    const auto eq = [](const char* f, const QVariant& v) { return Condition::eq(QString::fromLatin1(f), v); };
    switch (kind) {
    case 2:
        // Customers of a book appear in reading order, and CustID settles the order of customers
        // with the same BookPage. A node with code 0101 gives DelFlag = 0 and AreaBook = 0101.
        openList(Condition::all({eq("DelFlag", 0), eq("AreaBook", code)}), {{QStringLiteral("BookPage")}, {QStringLiteral("CustID")}});
        break;
    // The recycle bin and the closed accounts name their area: every book of it.
    case 3:
        openList(Condition::all({eq("DelFlag", 1), eq("AreaCode", code)}), {{QStringLiteral("CustID")}});
        break;
    case 4:
        openList(Condition::all({eq("Enabled", 1), eq("AreaCode", code)}), {{QStringLiteral("CustID")}});
        break;
    // The last query is run again rather than the rows being left untouched, so the click also
    // refreshes the list. Before the first list has been opened nothing happens.
    default:
        // A company or an area: the list stays as it was.
        if (m_listSet)
            openList(m_lastWhere, m_lastOrder);
        break;
    }
}

void TCM_FilesMngFrm::searchBoxEnter(int n) {
    // One message for each box, in the same order as the boxes passed below; n counts from 1.
    static const QStringList empty{QStringLiteral("请输入用户编号!"), QStringLiteral("请输入用户名称!"),
                                   QStringLiteral("请输入用户地址!"), QStringLiteral("请输入增值税号!"),
                                   QStringLiteral("请输入银行账号!")};
    if (!custfiles::searchBoxReady(dm(), messages(), {dxEdit1, dxEdit2, dxEdit3, dxEdit4, dxEdit5}, n, empty))
        return;
    ActFastExecute();
}

// All filled boxes must match together, not just the one where Enter was pressed: 12 in the number
// box and 5 in the address box finds customers whose CustID contains 12 and whose Address contains
// 5. Empty boxes add no condition.
void TCM_FilesMngFrm::ActFastExecute() {
    QList<Condition> parts{Condition::eq(QStringLiteral("DelFlag"), 0)};
    // The search is narrowed to the current company only when CompParentNo is not 0; with 0 it
    // runs across companies.
    if (dm().vars().CompParentNo != 0)
        parts << Condition::eq(QStringLiteral("CompCode"), dm().vars().CurCompCode.trimmed());
    const std::pair<QLineEdit*, const char*> contains[] = {{dxEdit1, "CustID"},
                                                           {dxEdit2, "FullName"},
                                                           {dxEdit3, "Address"},
                                                           {dxEdit4, "EMail"},
                                                           {dxEdit5, "Accounts"}};
    for (const auto& [box, field] : contains)
        if (!box->text().isEmpty())
            parts << Condition::compare(QString::fromLatin1(field), CondOp::Contains, box->text());
    openList(Condition::all(parts), {});
    // The fast search has no row limit.
    cdsDetail->fetchAll();
}

void TCM_FilesMngFrm::actQueryExecute() {
    TCustDlgFrm form(dm(), this);
    form.GroupBox1->setEnabled(true);
    form.GroupBox2->setEnabled(false);
    // A hook that lets a caller prepare the dialog before it is shown. It may be unset, hence the
    // test.
    if (beforeDialog)
        beforeDialog(form);
    if (messages().execDialog(form) != QDialog::Accepted)
        return;
    const pickers::CustCriteria c = form.criteria();
    const auto text = [&c](int n) { return c.text(n).trimmed(); };
    // Unlike the fast search, this query is limited to the current company whatever CompParentNo
    // holds.
    QList<Condition> parts{Condition::eq(QStringLiteral("DelFlag"), 0),
                           Condition::eq(QStringLiteral("CompCode"), dm().vars().CurCompCode.trimmed())};
    // Criteria 1 and 2 are the ends of a range of customer numbers. With both on, 100 and 200 give
    // CustID between 100 and 200; with 1 alone the number must match exactly; 2 alone adds no
    // condition.
    if (c.on(1) && c.on(2))
        parts << Condition::between(QStringLiteral("CustID"), text(1), text(2));
    else if (c.on(1))
        parts << Condition::eq(QStringLiteral("CustID"), text(1));
    // One name is looked for in three fields, and a match in any of them is enough. The group as a
    // whole still has to hold together with the other criteria.
    if (c.on(3))
        parts << Condition::any({pickers::containsText(QStringLiteral("FullName"), text(3)),
                                 pickers::containsText(QStringLiteral("CustName"), text(3)),
                                 pickers::containsText(QStringLiteral("AccName"), text(3))});
    if (c.on(4))
        parts << pickers::containsText(QStringLiteral("Address"), text(4));
    if (c.on(5))
        parts << Condition::any({pickers::containsText(QStringLiteral("Phone"), text(5)),
                                 pickers::containsText(QStringLiteral("tMobile"), text(5))});
    if (c.on(6))
        parts << Condition::eq(QStringLiteral("PayKind"), text(6));
    if (c.on(7))
        parts << Condition::eq(QStringLiteral("BankCode"), text(7));
    if (c.on(8))
        parts << pickers::containsText(QStringLiteral("Accounts"), text(8));
    openList(Condition::all(parts), {{QStringLiteral("CustID")}});
}

void TCM_FilesMngFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    // EditDlg is set before the base method runs, so that the dialog is already in place for it.
    EditDlg = new TCM_FilesMngDlgFrm(dm(), messages(), this);
    TTreeQueryFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

void TCM_FilesMngFrm::actCopyExecute() {
    QList<CardCustomer> ticked;
    if (cdsDetail->isActive()) {
        // A list without a Selected field gives a negative index, and the loop below then collects
        // nothing.
        const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
        const int id = cdsDetail->fieldIndex(QStringLiteral("CustID"));
        const int name = cdsDetail->fieldIndex(QStringLiteral("FullName"));
        for (int r = 0; r < cdsDetail->recordCount(); ++r)
            if (sel >= 0 && TMainDM::toBool(cdsDetail->valueAt(r, sel)))
                ticked << CardCustomer{cdsDetail->valueAt(r, id).toString().trimmed(),
                                       cdsDetail->valueAt(r, name).toString()};
    }
    // The list is cut down to the ticked rows so that its row numbers match the positions in the
    // ticked list, which the callback below depends on. The filter is not removed here; the next
    // openList does that.
    if (!ticked.isEmpty()) {
        cdsDetail->setFilter(QStringLiteral("Selected=1"));
        cdsDetail->setFiltered(true);
        cdsDetail->first();
    }
    // The card writer checks the right and refuses an empty list itself.
    WriteCustomerCards(dm(), ticked, this, dxDBGrid1, [this](int index) {
        // The writer's index counts from 0 and record numbers from 1, so index 0 moves to record
        // 1. The range test guards against a list that has changed or closed in the meantime.
        if (cdsDetail->isActive() && index >= 0 && index < cdsDetail->recordCount())
            cdsDetail->setRecNo(index + 1);
    });
}

void TCM_FilesMngFrm::dxDBGrid1Click() {
    // Nothing is loaded without a tab, an open list with rows, or while the list is in a state
    // other than Browse. In those cases the page keeps what it last showed.
    const int page = RzPageControl1->currentIndex();
    if (page < 0 || !cdsDetail->isActive() || cdsDetail->isEmpty() || cdsDetail->state() != ClientDataSet::State::Browse)
        return;
    const QString cust = cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    try {
        loadPage(page, cust);
    } catch (const ConnectionLost&) {
        // A lost connection is passed on to the caller instead of being shown as a failure of this
        // page. This handler has to stay ahead of the general one.
        throw;
    } catch (const std::exception& e) {
        // Closing the page's data keeps the previous customer's rows from standing under the
        // customer whose load has failed.
        pageData[page]->close();
        ShowHintError(messages(), QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// A text hides the page's content and shows the notice; an empty text does the opposite. The
// label's text doubles as the page's state, which pageNotBuilt reads.
void TCM_FilesMngFrm::showNotice(int page, const QString& text) {
    QLabel* notice = pageNotices.value(page);
    if (!notice)
        return;
    notice->setText(text);
    notice->setVisible(!text.isEmpty());
    // On page 0 the notice has to replace both grids, so the splitter is reached two parents above
    // the water grid. Another container between them would make this hide the wrong widget.
    QWidget* holder = page == 0 ? static_cast<QWidget*>(pageGrids[0]->parentWidget()->parentWidget()) : pageGrids[page];
    holder->setVisible(text.isEmpty());
}

bool TCM_FilesMngFrm::pageNotBuilt(int page) const {
    const QLabel* notice = pageNotices.value(page);
    return notice && !notice->text().isEmpty();
}

// Fills one page for one customer: page 0 through the registered loader, the others through the
// procedure CM_CustHistory. Errors are left to dxDBGrid1Click, which catches them.
void TCM_FilesMngFrm::loadPage(int page, const QString& custId) {
    ClientDataSet* data = pageData[page];
    if (page == 0) {
        // Without a loader both data sets are closed and a notice is shown, so that an empty grid
        // is not taken to mean that the customer owes nothing.
        if (!unpaidLoader()) {
            data->close();
            cdsWSDetail->close();
            showNotice(0, QStringLiteral("欠费查询功能尚未建立(水费 CH_QueryDATA、环卫费 TM_WsQueryDATA),"
                                         "此页不表示该用户没有欠费。"));
            return;
        }
        showNotice(0, QString());
        // The loader receives both data sets and fills the water and sanitation rows in one call.
        unpaidLoader()(dm(), custId, *data, *cdsWSDetail);
        return;
    }
    const CallResult r = dm().connection().callProcedure(QStringLiteral("CM_CustHistory"), {page, custId});
    data->close();
    // A return value of 1 means the server does not offer this page; the notice then names it by
    // its tab caption. The old rows are already closed at this point.
    if (r.returnValue.toInt() == 1) {
        showNotice(page, QStringLiteral("%1的功能尚未建立。").arg(QString::fromUtf16(kPages[page].caption)));
        return;
    }
    showNotice(page, QString());
    data->openFromPacket(r.data);
    DBGrid* grid = pageGrids[page];
    // Columns are made from the first packet only and kept afterwards, so changing the customer
    // does not reset captions and widths.
    if (grid->columnCount() == 0) {
        grid->createColumnsFromFields();
        for (int c = 0; c < grid->columnCount(); ++c) {
            grid->setColumnCaption(c, orderCaption(grid->column(c).fieldName));
            grid->setColumnWidth(c, 90);
        }
    }
}

void TCM_FilesMngFrm::historyDblClick(int page) {
    ClientDataSet* data = pageData.value(page);
    // The test for data comes first, and it also covers a page number outside the list, for which
    // value gives null; kPages is then not read. Pages of kind 0 have no order to open.
    if (!data || !data->isActive() || data->isEmpty() || kPages[page].kind == 0)
        return;
    const int recNo = data->fieldByName(QStringLiteral("RecNo")).asInteger();
    custorders::openOrder(kPages[page].kind, dm(), messages(), this, recNo);
}

} // namespace aq
