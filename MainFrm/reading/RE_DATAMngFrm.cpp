/*
 * Lists the readings of one period and runs the steps a reading goes through: reading, check,
 * approval, issue, return and removal. A tree click or the search box leads to query(), which
 * remembers its arguments so that refresh() can run the same query after a change. Single-row
 * actions take the current record through currentRow(), test its state, call the data module and
 * refresh. Batch actions fill a Walk with a test and a call and hand it to walk(), which filters
 * the list, copies the rows and sends them page by page. Both the buttons and the detail pane
 * follow the current record.
 */
#include "MainFrm/reading/RE_DATAMngFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_HistoryDlgFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "MainFrm/reading/RE_AutoCheckDlgFrm.h"
#include "MainFrm/reading/RE_DATADlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"
#include "platform/grid/DBTreeList.h"
#include "platform/money/Money.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace aq {

namespace {


// The decimals a system parameter asks for, held to 0 to 4: a stored 7 gives 4 and a stored -1
// gives 0, so a bad setting cannot reach the rounding.
int scaleParam(TMainDM& dm, const char* name) {
    return std::clamp(custfiles::param(dm, name), 0, 4);
}

} // namespace

// Builds on the widgets the base class has already made: it adds the calculated fields and
// columns, puts the filter bar on top, moves the grid into a splitter beside the pane, then wires
// actions and trees. No rows are loaded here; the trees come with FormShow() and the readings with
// the first query().
TRE_DATAMngFrm::TRE_DATAMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_DATAMngFrm"));
    setWindowTitle(QStringLiteral("数据管理"));
    // The part amounts the pane and the templates show, each rounded once.
    const auto amount = [this](const char* ton, const char* price, bool water) {
        // The field names are copied into QStrings owned by the returned function, which is run
        // long after this constructor has ended. The scale is looked up inside it too, so each
        // calculation asks for the parameter again instead of keeping the value from construction.
        return [this, t = QString::fromLatin1(ton), p = QString::fromLatin1(price), water](const RecordRef& r) {
            return QVariant::fromValue(money::partAmount(Exact(readmng::decimalOf(r.value(t))), Exact(readmng::decimalOf(r.value(p))),
                                                         scaleParam(m_dm, water ? "wTotalScale" : "pTotalScale")));
        };
    };
    // Each row gives the new field, then the quantity and the price it is the product of. Part 0
    // uses the columns without a number, so WRTotail0 is WRTon times WRPrice, while WRTotail3 is
    // WRTon3 times WRPrice3.
    const char* const waterParts[6][3] = {{"WRTotail0", "WRTon", "WRPrice"},    {"WRTotail1", "WRTon1", "WRPrice1"},
                                          {"WRTotail2", "WRTon2", "WRPrice2"}, {"WRTotail3", "WRTon3", "WRPrice3"},
                                          {"WRTotail4", "WRTon4", "WRPrice4"}, {"WRTotail5", "WRTon5", "WRPrice5"}};
    for (const auto& w : waterParts)
        cdsDetail->addCalculatedField(QString::fromLatin1(w[0]), FieldType::Decimal, amount(w[1], w[2], true));
    // Sewage has only parts 0, 4 and 5 here, and their amounts are rounded by pTotalScale where
    // the water parts use wTotalScale.
    const char* const sewageParts[3][3] = {
        {"PRTotail0", "PRTon", "PRPrice"}, {"PRTotail4", "PRTon4", "PRPrice4"}, {"PRTotail5", "PRTon5", "PRPrice5"}};
    for (const auto& w : sewageParts)
        cdsDetail->addCalculatedField(QString::fromLatin1(w[0]), FieldType::Decimal, amount(w[1], w[2], false));

    const std::tuple<const char*, const char*, int> columns[] = {
        {"Recorded", "已抄", 40},      {"Novel", "审核", 40},          {"Audited", "签发", 40},
        {"Charged", "收费", 40},       {"MeterNo", "水表编号", 100},   {"CustID", "用户编号", 100},
        {"FullName", "用户名称", 120}, {"LastTon", "上期行度", 70},    {"ThisTon", "本期行度", 70},
        {"RecordTon", "实抄水量", 70}, {"CountTon", "应收水量", 70},   {"AvgTon", "参考水量", 70},
        {"REState", "状态", 50},       {"SumTotail", "应收金额", 80},  {"ThisDate", "抄表日期", 90},
        {"Recorder", "抄表员", 60},    {"NovelMsg", "异常原因", 140},  {"AreaBook", "区册", 70}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    // RecNo identifies a row for the grid; it is also the number every single-row and batch call
    // sends to the server.
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    GroupBox1->setVisible(false);

    // Period, search and the four filters.
    auto* bar = new QWidget(Panel1);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    // The current period is one number, year times 100 plus month: 202403 splits into 2024 and 3.
    // When none is set (zero or less) the boxes start at today's year and month.
    const int cp = dm.vars().CurrPeriod;
    seYear = new QSpinBox(bar);
    seYear->setObjectName(QStringLiteral("seYear"));
    seYear->setRange(2000, 2100);
    seYear->setValue(cp > 0 ? cp / 100 : QDate::currentDate().year());
    seMonth = new QSpinBox(bar);
    seMonth->setObjectName(QStringLiteral("seMonth"));
    seMonth->setRange(1, 12);
    seMonth->setValue(cp > 0 ? cp % 100 : QDate::currentDate().month());
    edSearch = new QLineEdit(bar);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setToolTip(QStringLiteral("输入用户编号，或双击鼠标，或按F3查询用户编号。"));
    const auto choice = [bar](const char* name, QStringList items) {
        auto* c = new QComboBox(bar);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        return c;
    };
    cbRecorded = choice("cbRecorded", {QStringLiteral("全部"), QStringLiteral("未抄"), QStringLiteral("已抄")});
    cbNovel = choice("cbNovel", {QStringLiteral("未审"), QStringLiteral("通过"), QStringLiteral("异常")});
    cbAudited = choice("cbAudited", {QStringLiteral("未签"), QStringLiteral("签发"), QStringLiteral("退回")});
    cbCharged = choice("cbCharged", {QStringLiteral("全部"), QStringLiteral("未收"), QStringLiteral("已收")});
    // The first pair is written out with a QWidget pointer because it alone fixes the element type
    // of the list; the braced pairs after it are converted to that type. Without the cast the type
    // would be a pair with QSpinBox, and the combo boxes would not fit.
    for (auto [label, w] : {std::pair{"年", static_cast<QWidget*>(seYear)}, {"月", seMonth}, {"快速查找", edSearch},
                            {"抄表:", cbRecorded}, {"审核:", cbNovel}, {"签发:", cbAudited}, {"收费:", cbCharged}}) {
        h->addWidget(new QLabel(QString::fromUtf8(label), bar));
        h->addWidget(w);
    }
    h->addStretch(1);
    // Index 0 puts the bar above everything the base class laid out in Panel1. This relies on that
    // layout being a QVBoxLayout.
    qobject_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, bar);
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { searchEntered(); });
    edSearch->installEventFilter(this);
    // The counter must run in the order of the cases in filterText(): 0 read, 1 approval, 2 issue,
    // 3 charge. It is captured by value, so each box keeps its own number after the loop has moved
    // on.
    int which = 0;
    for (QComboBox* c : {cbRecorded, cbNovel, cbAudited, cbCharged}) {
        // No choice is shown at first, in keeping with a list that starts unfiltered. The
        // activated signal comes only from the operator's choice, so setting the index in code
        // does not filter anything.
        c->setCurrentIndex(-1);
        connect(c, &QComboBox::activated, this, [this, which](int index) { applyFilter(which, index); });
        ++which;
    }

    // The detail pane beside the list.
    pane = new QTabWidget(this);
    pane->setObjectName(QStringLiteral("pane"));
    // Builds one page of read-only boxes and files each under its field name in m_paneFields, the
    // map updatePane() walks to fill them. A field therefore belongs on one page only: a second
    // box under the same name would take its place in the map.
    const auto page = [this](const QString& title, std::initializer_list<std::pair<const char*, const char*>> fields) {
        auto* w = new QWidget(pane);
        auto* form = new QFormLayout(w);
        for (const auto& [f, label] : fields) {
            auto* e = new QLineEdit(w);
            e->setReadOnly(true);
            e->setObjectName(QStringLiteral("pane_") + QString::fromLatin1(f));
            m_paneFields.insert(QString::fromLatin1(f), e);
            form->addRow(QString::fromUtf8(label), e);
        }
        pane->addTab(w, title);
        return w;
    };
    page(QStringLiteral("抄表数据"),
         {{"REState", "抄表状态"}, {"CountTon", "应收水量"}, {"AvgTon", "参考水量"}, {"RecordTon", "实抄水量"},
          {"LastTon", "上期行度"}, {"ThisTon", "本期行度"}, {"Sources", "供水来源"}, {"AddTon", "追补水量"},
          {"MinusLastTon", "逆向上期"}, {"MinusThisTon", "逆向本期"}, {"DerateTon", "分流水量"},
          {"ForfeitTon", "罚款水量"}, {"MeterNo", "水表编号"}, {"FullName", "用户名称"}, {"Address", "地址"}});
    QWidget* charges = page(QStringLiteral("费用明细"),
                            {{"WRTon", "水费数量"}, {"WRPrice", "水费单价"}, {"WRTotail0", "水费金额"},
                             {"WRTon1", "一阶水量"}, {"WRPrice1", "一阶单价"}, {"WRTon2", "二阶水量"},
                             {"WRPrice2", "二阶单价"}, {"WRTotail", "水费合计"}, {"PRTon", "污水数量"},
                             {"PRPrice", "污水单价"}, {"PRTotail", "污水费合计"}, {"SumTotail", "应收金额"},
                             {"WRLFTotail", "水费滞纳金"}, {"PRLFTotail", "污水滞纳金"}, {"LFDate", "截止日期"},
                             {"LFDays", "滞纳天数"}, {"ForfeitTotail", "罚款金额"}});
    auto* chargesLayout = qobject_cast<QFormLayout*>(charges->layout());
    itemHeader = new QWidget(charges);
    itemHeader->setObjectName(QStringLiteral("itemHeader"));
    auto* items = new QVBoxLayout(itemHeader);
    items->setContentsMargins(0, 0, 0, 0);
    btnHeader = new QPushButton(QStringLiteral(">>"), itemHeader);
    btnHeader->setObjectName(QStringLiteral("btnHeader"));
    items->addWidget(btnHeader);
    itemHeader->setFixedHeight(24);
    connect(btnHeader, &QPushButton::clicked, this, [this] {
        // The button text is the only record of the state: ">>" means closed. A click on it opens
        // the header to 82 pixels and turns the text to "<<", so changing the caption elsewhere
        // would upset the toggle.
        const bool open = btnHeader->text() == QStringLiteral(">>");
        itemHeader->setFixedHeight(open ? 82 : 24);
        btnHeader->setText(open ? QStringLiteral("<<") : QStringLiteral(">>"));
    });
    chargesLayout->addRow(itemHeader);
    // Panel i ends up at index i - 1 of extraPanels, which FormShow() relies on for titles and
    // switches. The quantity column changes its name after the fourth item: panel 4 shows ARTon4,
    // panel 5 shows ARQty5.
    for (int i = 1; i <= 10; ++i) {
        auto* g = new QGroupBox(charges);
        g->setObjectName(QStringLiteral("Panel%1").arg(i));
        auto* gl = new QHBoxLayout(g);
        for (const QString& f : {i <= 4 ? QStringLiteral("ARTon%1").arg(i) : QStringLiteral("ARQty%1").arg(i),
                                 QStringLiteral("ARPrice%1").arg(i), QStringLiteral("ARTotail%1").arg(i)}) {
            auto* e = new QLineEdit(g);
            e->setReadOnly(true);
            e->setObjectName(QStringLiteral("pane_") + f);
            m_paneFields.insert(f, e);
            gl->addWidget(e);
        }
        extraPanels << g;
        chargesLayout->addRow(g);
    }
    sanitationPanel = new QGroupBox(QStringLiteral("环卫费"), charges);
    sanitationPanel->setObjectName(QStringLiteral("PanelWS"));
    auto* sl = new QHBoxLayout(sanitationPanel);
    for (const char* f : {"WSTon1", "WSPrice1", "WSTotail"}) {
        auto* e = new QLineEdit(sanitationPanel);
        e->setReadOnly(true);
        m_paneFields.insert(QString::fromLatin1(f), e);
        sl->addWidget(e);
    }
    chargesLayout->addRow(sanitationPanel);
    if (auto* split = qobject_cast<QVBoxLayout*>(Panel1->layout())) {
        // The grid's place has to be read before the grid is added to the splitter, since that
        // takes it out of this layout. The splitter then stands in the same spot, and spare width
        // is shared 3 to 1 between list and pane.
        const int at = split->indexOf(dxDBGrid1);
        auto* s = new QSplitter(Qt::Horizontal, Panel1);
        s->setObjectName(QStringLiteral("paneSplitter"));
        split->insertWidget(at, s, 1);
        s->addWidget(dxDBGrid1);
        s->addWidget(pane);
        s->setStretchFactor(0, 3);
        s->setStretchFactor(1, 1);
    }

    // Actions.
    actEdit->setText(QStringLiteral("抄表"));
    // Each action carries the same number its method later passes to CheckPower, and the logged
    // actions write their log under that number as well. Changing one of these means changing the
    // action, the check and the log code together.
    actEdit->setProperty("Tag", 3023002);
    actDel->setProperty("Tag", 3023003);
    actAudit->setText(QStringLiteral("签发"));
    actAudit->setProperty("Tag", 3023006);
    actNAudit->setText(QStringLiteral("退回"));
    actNAudit->setProperty("Tag", 3023010);
    ActOK = parts::makeAction(this, "ActOK", QStringLiteral("审核"), {}, 3023004);
    ActOKAll = parts::makeAction(this, "ActOKAll", QStringLiteral("全部通过"), {}, 3023004);
    ActAutoCheck = parts::makeAction(this, "ActAutoCheck", QStringLiteral("自动检查"), {}, 3023004);
    ActNOKAll = parts::makeAction(this, "ActNOKAll", QStringLiteral("全部弃审"), {}, 3023005);
    actAuditAll = parts::makeAction(this, "actAuditAll", QStringLiteral("签发所有"), {}, 3023006);
    actNAuditAll = parts::makeAction(this, "actNAuditAll", QStringLiteral("退回所有"), {}, 3023010);
    ActAutoNew = parts::makeAction(this, "ActAutoNew", QStringLiteral("自动估算"), {}, 3023001);
    ActClearAll = parts::makeAction(this, "ActClearAll", QStringLiteral("清除未抄表数据"), {}, 3023003);
    ActDatasMove = parts::makeAction(this, "ActDatasMove", QStringLiteral("转存数据"),
                                     QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M), 3023012);
    ActDatasMove->setToolTip(QStringLiteral("转存数据到备份表中"));
    ActDatasback = parts::makeAction(this, "ActDatasback", QStringLiteral("还原数据"),
                                     QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), 3023013);
    ActHistory = parts::makeAction(this, "ActHistory", QStringLiteral("历史"), {}, 2010004);
    // Only the actions created here are connected in this list. Edit, delete, issue and return
    // belong to the base class and reach this form through the Execute overrides further down.
    parts::connectActions(this, {{ActOK, [this] { approveOne(); }},
                                 {ActOKAll, [this] { approveAll(); }},
                                 {ActAutoCheck, [this] { checkAll(); }},
                                 {ActNOKAll, [this] { withdrawAll(); }},
                                 {actAuditAll, [this] { issueAll(); }},
                                 {actNAuditAll, [this] { returnAll(); }},
                                 {ActAutoNew, [this] { estimateAll(); }},
                                 {ActClearAll, [this] { clearAll(); }},
                                 {ActDatasMove, [this] { moveAll(); }},
                                 {ActDatasback, [this] { restore(); }},
                                 {ActHistory, [this] { history(); }}});
    // Puts an action on the toolbar as a split button: a click on the button runs the action
    // itself, and the arrow beside it opens the menu with the batch variants.
    const auto group = [this](QAction* main, std::initializer_list<QAction*> more) {
        auto* menu = new QMenu(this);
        for (QAction* a : more)
            menu->addAction(a);
        main->setMenu(menu);
        ToolBar4->addAction(main);
        if (auto* b = qobject_cast<QToolButton*>(ToolBar4->widgetForAction(main)))
            b->setPopupMode(QToolButton::MenuButtonPopup);
    };
    group(actEdit, {ActAutoNew, actEdit});
    group(actDel, {ActClearAll});
    group(ActOK, {ActOKAll, ActAutoCheck, ActNOKAll});
    group(actAudit, {actAuditAll, actNAuditAll});
    ToolBar4->addAction(ActHistory);
    ToolBar4->addAction(ActDatasMove);
    ToolBar4->addAction(ActDatasback);

    // Trees: areas and books; readers.
    RzGroup1->setCaption(QStringLiteral("区域/抄表册"));
    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("名称"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    // A click on an area or book asks for kind 0 with that node's company and code. The values
    // come from the current record of cdsMaster, so an empty or closed tree is left alone.
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] {
        if (!cdsMaster->isActive() || cdsMaster->isEmpty())
            return;
        query(0, cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed(),
              cdsMaster->fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed());
    });
    RzGroup2->setCaption(QStringLiteral("抄表员"));
    RzGroup2->setVisible(true);
    dxDBTreeList1->addColumn(QStringLiteral("CompOrUserName"), QStringLiteral("名称"), 180);
    dxDBTreeList1->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    connect(dxDBTreeList1->view(), &QAbstractItemView::clicked, this, [this] {
        if (!cdsMaster2->isActive() || cdsMaster2->isEmpty())
            return;
        // The reader tree mixes companies and users. A user node (CompOrUser 1) asks for kind 1
        // with the user code; a company node asks for kind 0 with the company code serving as both
        // company and key.
        const bool user = cdsMaster2->fieldByName(QStringLiteral("CompOrUser")).asInteger() == 1;
        const QString company = cdsMaster2->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
        if (user)
            query(1, company, cdsMaster2->fieldByName(QStringLiteral("UserCode")).asString().trimmed());
        else
            query(0, company, company);
    });
}

void TRE_DATAMngFrm::FormShow() {
    // The base class shows the form first, then both trees are loaded in one try block, so an
    // error in the area tree also skips the reader tree. Such an error is shown and the form stays
    // usable through the search box, whereas a lost connection is passed on to the caller.
    TTreeQueryFrm::FormShow();
    try {
        custfiles::openAreaTree(m_dm, *cdsMaster, 3);
        // Nodes whose AreaOrBook is 3 are hidden by the filter, and the tree is expanded only
        // after that, with the nodes that remain.
        cdsMaster->setFilter(QStringLiteral("AreaOrBook<>3"));
        cdsMaster->setFiltered(true);
        dxDBTreeMaster->fullExpand();
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("SY_CompanyUserTree"),
                                                             {m_dm.vars().CurCompCode.trimmed()});
        cdsMaster2->close();
        cdsMaster2->openFromPacket(r.data);
        cdsMaster2->setReadOnly(true);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    // Extra items shown by their switch; 5-10 editable only with 3023009.
    for (int i = 0; i < extraPanels.size(); ++i) {
        // Indexes start at 0 and parameters at 1: panel 0 reads aToll1 and aName1. The byte arrays
        // are named locals because the char pointers passed on point into them.
        const QByteArray toll = QByteArray("aToll") + QByteArray::number(i + 1);
        const QByteArray name = QByteArray("aName") + QByteArray::number(i + 1);
        extraPanels[i]->setTitle(custfiles::paramText(m_dm, name.constData()));
        extraPanels[i]->setVisible(custfiles::param(m_dm, toll.constData()) != 0);
        extraPanels[i]->setEnabled(i < 4 || HavePower(m_dm, 3023009));
    }
    sanitationPanel->setVisible(custfiles::param(m_dm, "WSToll") != 0);
    SetActionsEnabled(true);
}

// Joins the two boxes into the yyyymm number the query procedure takes: 2024 and 3 give 202403.
int TRE_DATAMngFrm::period() const {
    return seYear->value() * 100 + seMonth->value();
}

// Loads the readings of the chosen period. Kind tells what key means: 0 an area, book or company,
// 1 a reader, 2 a customer or meter number. An empty company falls back to the operator's current
// one. Nothing happens while another reading job is busy, and then the remembered arguments stay
// as they were too.
void TRE_DATAMngFrm::query(int kind, const QString& company, const QString& key) {
    if (readmng::busy())
        return;
    // Stored before the call and not after its success, so refresh() repeats the last request even
    // if that request failed.
    m_kind = kind;
    m_company = company.isEmpty() ? m_dm.vars().CurCompCode.trimmed() : company;
    m_key = key;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    parts::Hourglass cursor;
    try {
        // The server is asked before the dataset is touched, so a failed call leaves the rows
        // already on screen in place.
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("RE_DatasQuery"),
                                                             {period(), m_company, kind, key});
        cdsDetail->disableControls();
        cdsDetail->close();
        // The filter of the previous result is dropped before the new rows come in. For that
        // reason a filter picked in the bar does not outlive a query or a refresh.
        cdsDetail->setFiltered(false);
        cdsDetail->openFromPacket(r.data);
        cdsDetail->enableControls();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        cdsDetail->enableControls();
        ShowSysError(m_msg, exceptionText(e));
    }
    // Reached after success and after a reported error alike, so the buttons and the pane match
    // whatever rows the list holds now.
    SetActionsEnabled(true);
    updatePane();
}

// Repeats the last query so that the list shows what the server holds after a change. Kind 0 may
// run with an empty key; kinds 1 and 2 need one and are skipped without it.
void TRE_DATAMngFrm::refresh() {
    if (!m_key.isEmpty() || m_kind == 0)
        query(m_kind, m_company, m_key);
}

bool TRE_DATAMngFrm::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested before the cast, because only a key press may be treated as a
    // QKeyEvent. Returning true consumes the double click or F3, so the edit box does not also
    // select a word.
    if (watched == edSearch && edSearch->hasFocus() &&
        (event->type() == QEvent::MouseButtonDblClick ||
         (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3))) {
        pickCustomer();
        return true;
    }
    return TTreeQueryFrm::eventFilter(watched, event);
}

void TRE_DATAMngFrm::pickCustomer() {
    if (readmng::busy())
        return;
    // The picker is owned by the unique_ptr and goes away at the end of this method, so the
    // customer number must be copied out before that. Destroying it also removes it from this
    // form's children, so it is not deleted twice.
    auto picker = std::make_unique<TCustQueryDlgFrm>(m_dm, m_msg, this);
    if (m_msg.execDialog(*picker) == QDialog::Accepted && picker->cdsDetail->isActive() &&
        !picker->cdsDetail->isEmpty()) {
        edSearch->setText(picker->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
        searchEntered();
    }
}

void TRE_DATAMngFrm::searchEntered() {
    const QString key = edSearch->text().trimmed();
    if (key.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请输入用户编号或水表编号!"));
        edSearch->setFocus();
        return;
    }
    // A search ignores the company last clicked in a tree and uses the operator's current one; the
    // period still comes from the two boxes.
    query(2, m_dm.vars().CurCompCode.trimmed(), key);
}

// Turns a choice into a filter expression; an empty string means no filter. The read and charge
// boxes begin with an entry for all, so their values are shifted by one: index 2 gives "Recorded
// =1". The other two have no such entry and use the index as it is: index 2 gives "Novel =2".
QString TRE_DATAMngFrm::filterText(int which, int index) {
    switch (which) {
    case 0:
        return index <= 0 ? QString() : QStringLiteral("Recorded =%1").arg(index - 1);
    case 1:
        return QStringLiteral("Novel =%1").arg(index);
    case 2:
        return QStringLiteral("Audited =%1").arg(index);
    case 3:
        return index <= 0 ? QString() : QStringLiteral("Charged =%1").arg(index - 1);
    default:
        return QString();
    }
}

void TRE_DATAMngFrm::applyFilter(int which, int index) {
    if (!cdsDetail->isActive())
        return;
    // There is one filter expression for the dataset, so the box used last decides; the four
    // choices are not combined.
    const QString f = filterText(which, index);
    if (f.isEmpty()) {
        cdsDetail->setFiltered(false);
    } else {
        cdsDetail->setFilter(f);
        cdsDetail->setFiltered(true);
    }
}

// Value only governs copy, filter and export. Edit and delete depend on the current row and are
// off once it has passed approval (Novel 1), so this must run whenever the current record changes.
// The batch actions are not switched here; walk() tells the operator when there is nothing to do.
void TRE_DATAMngFrm::SetActionsEnabled(bool Value) {
    const bool any = cdsDetail->isActive() && !cdsDetail->isEmpty();
    for (QAction* a : {actCopy, actFilter, actExport})
        if (a)
            a->setEnabled(Value && any);
    const bool notPassed = any && cdsDetail->fieldByName(QStringLiteral("Novel")).asInteger() != 1;
    actEdit->setEnabled(notPassed);
    actDel->setEnabled(notPassed);
    actPrint->setEnabled(any);
    actRefresh->setEnabled(any);
}

void TRE_DATAMngFrm::cdsDetailAfterScroll() {
    TTreeQueryFrm::cdsDetailAfterScroll();
    // Both follow the current record, so they are renewed on each scroll, after the base class has
    // done its own part.
    SetActionsEnabled(true);
    updatePane();
}

// Fills every pane box from the current record, or empties it when there is no record or the
// result has no such column. Going through the map means a box added to m_paneFields needs no
// further code here, only an entry in the scale table if its decimals should be fixed.
void TRE_DATAMngFrm::updatePane() {
    // Prices and amounts with the decimals of the system parameters.
    static const QHash<QString, const char*> scales = [] {
        // The table is built once and holds parameter names, not their values, so the decimals are
        // still asked for at each update. Items 5 to 10 have no entry and show their numbers with
        // the decimals they carry.
        QHash<QString, const char*> h;
        for (const char* f : {"WRPrice", "WRPrice1", "WRPrice2", "WRPrice3", "WRPrice4", "WRPrice5"})
            h.insert(QString::fromLatin1(f), "wPriceScale");
        for (const char* f : {"WRTotail", "WRTotail0", "WRTotail1", "WRTotail2", "WRTotail3", "WRTotail4", "WRTotail5",
                              "SumTotail"})
            h.insert(QString::fromLatin1(f), "wTotalScale");
        h.insert(QStringLiteral("PRPrice"), "pPriceScale");
        h.insert(QStringLiteral("PRTotail"), "pTotalScale");
        const char* const priceScales[] = {"aPriceScale1", "aPriceScale2", "aPriceScale3", "aPriceScale4"};
        const char* const totalScales[] = {"aTotalScale1", "aTotalScale2", "aTotalScale3", "aTotalScale4"};
        for (int i = 0; i < 4; ++i) {
            h.insert(QStringLiteral("ARPrice%1").arg(i + 1), priceScales[i]);
            h.insert(QStringLiteral("ARTotail%1").arg(i + 1), totalScales[i]);
        }
        h.insert(QStringLiteral("WSTon1"), "sQtyScale");
        h.insert(QStringLiteral("WSPrice1"), "sPriceScale");
        h.insert(QStringLiteral("WSTotail"), "sTotalScale");
        return h;
    }();
    const bool any = cdsDetail->isActive() && !cdsDetail->isEmpty();
    for (auto it = m_paneFields.begin(); it != m_paneFields.end(); ++it) {
        QString text;
        // The index is tested first because different procedures or versions of a result may lack
        // a column; such a box is simply emptied.
        if (any && cdsDetail->fieldIndex(it.key()) >= 0) {
            const QVariant v = cdsDetail->fieldByName(it.key()).value();
            const char* scale = scales.value(it.key());
            if (scale && !v.isNull())
                text = readmng::decimalOf(v).toString(std::clamp(custfiles::param(m_dm, scale), 0, 4));
            else
                text = v.metaType() == QMetaType::fromType<Decimal>() ? Exact(v.value<Decimal>()).toString()
                                                                       : v.toString().trimmed();
        }
        it.value()->setText(text);
    }
}

// Copies the fields the checks need out of one row, counted from 0, without moving the current
// record. A column that is absent reads as an invalid value and so becomes 0, false or an empty
// text.
TRE_DATAMngFrm::WalkRow TRE_DATAMngFrm::rowAt(int row) const {
    const auto at = [&](const char* f) {
        const int i = cdsDetail->fieldIndex(QString::fromLatin1(f));
        return i < 0 ? QVariant() : cdsDetail->valueAt(row, i);
    };
    WalkRow w;
    w.recNo = at("RecNo").toLongLong();
    w.meter = at("MeterNo").toString().trimmed();
    w.recorded = at("Recorded").toInt();
    w.novel = at("Novel").toInt();
    w.audited = at("Audited").toInt();
    w.charged = at("Charged").toInt();
    // Accepts the flag as a boolean or as a number, so any non-zero value counts as set. IsChange
    // is read in the same way.
    w.banked = at("Banked").toBool() || at("Banked").toInt() != 0;
    w.isChange = at("IsChange").toBool() || at("IsChange").toInt() != 0;
    w.yearMonth = at("YearMonth").toInt();
    return w;
}

bool TRE_DATAMngFrm::currentRow(WalkRow& row, const QString& emptyText) {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(m_msg, emptyText);
        return false;
    }
    // recNo() counts from 1 and rowAt() from 0, so the first record is row 0. The output row is
    // written only when the method returns true.
    row = rowAt(cdsDetail->recNo() - 1);
    return true;
}

// ---- single rows --------------------------------------------------------------

void TRE_DATAMngFrm::approveOne() {
    // Approves the current row by setting Novel to 1. The right is tested first, then the row: it
    // must be read and not yet issued. The log is written only if the data module reports success,
    // but the list is refreshed in either case. The other single-row methods follow the same
    // pattern.
    if (!CheckPower(m_dm, 3023004))
        return;
    WalkRow r;
    if (!currentRow(r, QStringLiteral("没有找到抄表数据。")))
        return;
    if (r.recorded == 0)
        return ShowHint(m_msg, QStringLiteral("此数据还未抄表，不能审核！"));
    if (r.audited == 1)
        return ShowHint(m_msg, QStringLiteral("此数据已经签发入帐，不能审核！"));
    if (m_dm.DatasNovel(r.recNo, 1))
        AddLog(m_dm, QStringLiteral("3023004"),
               QStringLiteral("异常审核通过：记录号为：%1,水表号：%2的抄表数据转为正常！").arg(r.recNo).arg(r.meter));
    refresh();
}

// Issuing needs a row that is read, approved and not already issued, tested in that order so the
// hint names the first step still to be done.
void TRE_DATAMngFrm::issueOne() {
    if (!CheckPower(m_dm, 3023006))
        return;
    WalkRow r;
    if (!currentRow(r, QStringLiteral("数据集为空，不能审核！")))
        return;
    if (r.recorded == 0)
        return ShowHint(m_msg, QStringLiteral("此数据还未抄表，不能签发入帐！"));
    if (r.novel != 1)
        return ShowHint(m_msg, QStringLiteral("此数据未审核通过，不能签发入帐！"));
    if (r.audited == 1)
        return ShowHint(m_msg, QStringLiteral("此数据已经签发入帐，不能签发入帐！"));
    if (m_dm.DatasAudit(r.recNo, 1))
        AddLog(m_dm, QStringLiteral("3023006"), QStringLiteral("审核用水数据：记录号%1,水表号：%2").arg(r.recNo).arg(r.meter));
    refresh();
}

// Takes an issue back. A row handed to the bank or already charged is refused, and so is one with
// a later reading, since that later reading builds on this one.
void TRE_DATAMngFrm::returnOne() {
    if (!CheckPower(m_dm, 3023010))
        return;
    WalkRow r;
    if (!currentRow(r, QStringLiteral("数据集为空，不能审核！")))
        return;
    if (r.audited == 0)
        return ShowHint(m_msg, QStringLiteral("此数据未审核，不能反审！"));
    if (r.banked)
        return ShowHint(m_msg, QStringLiteral("此数据已经作帐给银行，不能反审！"));
    if (r.charged == 1)
        return ShowHint(m_msg, QStringLiteral("此数据已经收费，不能反审！"));
    // Asked last because the answer comes from the data module, while the tests above need only
    // the values already in the row.
    if (!m_dm.IsLastMonth(r.meter, r.yearMonth))
        return ShowHint(m_msg, QStringLiteral("此数据不是最后一期抄表数据，不能反审！"));
    if (m_dm.DatasAudit(r.recNo, 0))
        AddLog(m_dm, QStringLiteral("3023010"), QStringLiteral("反审用水数据：记录号%1,水表号：%2").arg(r.recNo).arg(r.meter));
    refresh();
}

// Deletes the current row if it is neither approved, issued nor charged, did not come from a meter
// change and is the meter's last reading. The operator is asked only after all of these hold, so
// the question is not put for a row that would be refused anyway.
void TRE_DATAMngFrm::deleteOne() {
    if (!CheckPower(m_dm, 3023003))
        return;
    WalkRow r;
    if (!currentRow(r, QStringLiteral("没有找到抄表数据。")))
        return;
    if (r.novel == 1)
        return ShowHint(m_msg, QStringLiteral("此数据已经通过审核，不能删除！"));
    if (r.audited == 1)
        return ShowHint(m_msg, QStringLiteral("此数据已经签发入帐，不能删除！"));
    if (r.charged == 1)
        return ShowHint(m_msg, QStringLiteral("此数据已经收费，不能删除！"));
    if (r.isChange)
        return ShowHint(m_msg, QStringLiteral("此数据是由拆换表产生的数据，不能删除！"));
    if (!m_dm.IsLastMonth(r.meter, r.yearMonth))
        return ShowHint(m_msg, QStringLiteral("此数据不是最后一期抄表数据，不能删除！"));
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    if (m_dm.DeleteData(r.recNo))
        AddLog(m_dm, QStringLiteral("3023003"), QStringLiteral("删除抄表数据：记录号%1,水表号：%2").arg(r.recNo).arg(r.meter));
    refresh();
}

// Edit works on the selected rows as a group, unlike delete, issue and return below, which work on
// the current record.
void TRE_DATAMngFrm::actEditExecute() {
    readRows();
}
void TRE_DATAMngFrm::actDelExecute() {
    deleteOne();
}
void TRE_DATAMngFrm::actAuditExecute() {
    issueOne();
}
void TRE_DATAMngFrm::actNAuditExecute() {
    returnOne();
}

// ---- walks -----------------------------------------------------------------------

void TRE_DATAMngFrm::walk(const Walk& w) {
    // Runs one batch: filter the list, copy its rows, test and process each, then lift the filter,
    // refresh and report. Rows are either collected for paged calls (w.call) or handled one at a
    // time (w.run). The first failure stops the walk unless w.skipErrors is set; rows sent before
    // it stay changed.
    if (readmng::busy() || !cdsDetail->isActive())
        return;
    cdsDetail->checkBrowseMode();
    cdsDetail->setFilter(w.filter);
    cdsDetail->setFiltered(true);
    // Counted with the filter on, so this is the number of rows the walk covers and the base of
    // the percentage.
    const int count = cdsDetail->recordCount();
    if (count == 0) {
        ShowHint(m_msg, w.empty);
        cdsDetail->setFiltered(false);
        return;
    }
    // All rows are copied before the first call. Events are processed during the walk, and the
    // copies keep it independent of the current record and of any change to the dataset.
    QList<WalkRow> rows;
    for (int r = 0; r < count; ++r)
        rows << rowAt(r);
    // An error is kept here and shown after the inner block, when the wait window and the
    // hourglass cursor are gone and the grid can be used again.
    std::optional<std::exception_ptr> failure;
    {
        parts::Hourglass cursor;
        PleaseWait wait(this, w.title);
        wait.setPercent(0);
        // The loop lets events through, so the grid is locked to keep the operator from working in
        // it meanwhile. The catch clauses for a lost connection unlock it before they pass the
        // exception on.
        dxDBGrid1->setEnabled(false);
        // A paged walk sends its rows a page a call; a row refused is shown
        // and the others go on. A page refused as such is a failed row.
        QList<PageRow> page;
        // Sends the collected page and answers whether the walk may go on. An empty page counts as
        // success. The page is cleared after a failure as well, so the closing send cannot repeat
        // it.
        auto send = [&] {
            if (page.isEmpty())
                return true;
            try {
                m_dm.runPage(w.logCode, page);
                page.clear();
                return true;
            } catch (const ConnectionLost&) {
                throw;
            } catch (const std::exception&) {
                page.clear();
                if (!w.skipErrors)
                    failure = std::current_exception();
                return w.skipErrors;
            }
        };
        for (int i = 0; i < rows.size(); ++i) {
            const WalkRow& row = rows[i];
            // The test runs once per row and its result is reused, which matters where it asks the
            // data module. With onlyPassing set, rows that fail it do not touch the progress
            // window; otherwise they are shown too, though not processed.
            const bool passes = w.test(row);
            if (passes || !w.onlyPassing) {
                QCoreApplication::processEvents();
                if (TJDFrm* panel = PleaseWait::current())
                    panel->Caption->setText(w.rowText.arg(row.meter));
                // Progress counts the row's place among all filtered rows, passing or not: the
                // third of 8 gives 37.5, rounded to 38.
                wait.setPercent(int(std::lround(double(i + 1) / double(count) * 100.0)));
            }
            if (!passes)
                continue;
            if (w.call) {
                // The log text travels with its call, so runPage() gets both and AddLog is not
                // used for paged rows.
                page << PageRow{{w.call(row)}, w.log ? w.log(row) : QString(), QString()};
                // A full page is sent at once. If a page held 10 rows, 25 passing rows would go
                // out as 10 and 10 here and the last 5 after the loop.
                if (page.size() >= TMainDM::kPageRows) {
                    try {
                        if (!send())
                            break;
                    } catch (const ConnectionLost&) {
                        dxDBGrid1->setEnabled(true);
                        throw;
                    }
                }
                continue;
            }
            try {
                // The log is written only when run() returns true and a log text is defined; a
                // false result means the row was not done, and the walk goes on.
                if (w.run(row) && w.log)
                    AddLog(m_dm, QString::number(w.logCode), w.log(row));
            } catch (const ConnectionLost&) {
                dxDBGrid1->setEnabled(true);
                throw;
            } catch (const std::exception&) {
                if (!w.skipErrors) {
                    failure = std::current_exception();
                    break;
                }
            }
        }
        try {
            // Sends the rows left over from an incomplete page. After a failure nothing more is
            // sent.
            if (!failure)
                send();
        } catch (const ConnectionLost&) {
            dxDBGrid1->setEnabled(true);
            throw;
        }
        dxDBGrid1->setEnabled(true);
    }
    // The filter is lifted and the list loaded again even after a failure, because earlier rows
    // may already have been changed. The error comes last, over an up-to-date list.
    cdsDetail->setFiltered(false);
    refresh();
    if (failure) {
        try {
            std::rethrow_exception(*failure);
        } catch (const std::exception& e) {
            ShowSysError(m_msg, exceptionText(e));
        }
    }
}

void TRE_DATAMngFrm::approveAll() {
    if (readmng::busy() || !CheckPower(m_dm, 3023004))
        return;
    Walk w;
    w.empty = QStringLiteral("没有找到异常抄表数据。");
    w.title = QStringLiteral(" 正在确认抄表抄表数据, 请稍等...");
    w.rowText = QStringLiteral(" 正在确认抄表抄表数据:[%1]");
    w.onlyPassing = true;
    // Takes in both unchecked rows (Novel 0) and those marked abnormal (Novel 2), as long as they
    // are read and not issued.
    w.test = [](const WalkRow& r) { return r.audited != 1 && r.recorded == 1 && r.novel != 1; };
    w.call = [this](const WalkRow& r) { return m_dm.DatasNovelCall(r.recNo, 1); };
    w.logCode = 3023004;
    w.log = [](const WalkRow& r) { return QStringLiteral("异常审核通过：记录号%1,水表号：%2").arg(r.recNo).arg(r.meter); };
    walk(w);
}

void TRE_DATAMngFrm::checkAll() {
    if (readmng::busy() || !CheckPower(m_dm, 3023004))
        return;
    Walk w;
    w.empty = QStringLiteral("没有找到抄表数据。");
    w.title = QStringLiteral(" 正在检查数据是否异常, 请稍等...");
    w.rowText = QStringLiteral(" 正在检查数据是否异常:[%1]");
    // Only rows with Novel 0 are checked, so a row already approved or marked abnormal keeps its
    // result; withdrawing it first makes it eligible again.
    w.test = [](const WalkRow& r) { return r.audited != 1 && r.recorded == 1 && r.novel == 0; };
    w.call = [this](const WalkRow& r) { return m_dm.DatasCheckCall(r.recNo); };
    w.logCode = 3023004;
    w.log = [](const WalkRow& r) { return QStringLiteral("自动检查数据：记录号%1,水表号：%2").arg(r.recNo).arg(r.meter); };
    walk(w);
}

void TRE_DATAMngFrm::withdrawAll() {
    if (readmng::busy() || !CheckPower(m_dm, 3023005))
        return;
    Walk w;
    w.empty = QStringLiteral("没有找到抄表数据。");
    w.title = QStringLiteral(" 正在反审抄表抄表数据, 请稍等...");
    w.rowText = QStringLiteral(" 正在反审抄表数据:[%1]");
    // The reverse of approval: Novel 1 or 2 goes back to 0. Issued rows must be returned first,
    // and rows from a meter change are left as they are.
    w.test = [](const WalkRow& r) { return r.audited != 1 && r.recorded == 1 && r.novel != 0 && !r.isChange; };
    w.call = [this](const WalkRow& r) { return m_dm.DatasNovelCall(r.recNo, 0); };
    w.logCode = 3023005;
    w.log = [](const WalkRow& r) { return QStringLiteral("已审转为未审：记录号%1,水表号：%2").arg(r.recNo).arg(r.meter); };
    walk(w);
}

void TRE_DATAMngFrm::issueAll() {
    if (readmng::busy() || !CheckPower(m_dm, 3023006))
        return;
    Walk w;
    w.empty = QStringLiteral("抄表数据为空，不能签发操作。");
    w.title = QStringLiteral(" 正在审核抄表数据, 请稍等...");
    w.rowText = QStringLiteral(" 正在签发用水数据:[%1]");
    w.onlyPassing = true;
    // Stricter than the single issue, which does not look at the charge: here a charged row is
    // passed over too. Rows that do not fit are skipped without a message.
    w.test = [](const WalkRow& r) { return r.audited != 1 && r.recorded == 1 && r.novel == 1 && r.charged == 0; };
    w.call = [this](const WalkRow& r) { return m_dm.DatasAuditCall(r.recNo, 1); };
    w.logCode = 3023006;
    w.log = [](const WalkRow& r) { return QStringLiteral("签发用水数据：记录号%1,水表号：%2").arg(r.recNo).arg(r.meter); };
    walk(w);
}

void TRE_DATAMngFrm::returnAll() {
    if (readmng::busy() || !CheckPower(m_dm, 3023010))
        return;
    Walk w;
    w.empty = QStringLiteral("抄表数据为空，不能退回操作。");
    w.title = QStringLiteral(" 正在退签抄表数据, 请稍等...");
    w.rowText = QStringLiteral(" 正在退回抄表数据:[%1]");
    // One refused return does not end the batch; the remaining rows are still tried and no error
    // is shown at the end.
    w.skipErrors = true;
    w.test = [this](const WalkRow& r) {
        // The data module is asked last, and only for rows that passed the cheaper tests before
        // it. Unlike the single return, this also leaves out rows that came from a meter change.
        return r.audited == 1 && r.recorded == 1 && !r.banked && r.charged == 0 && !r.isChange &&
               m_dm.IsLastMonth(r.meter, r.yearMonth);
    };
    w.call = [this](const WalkRow& r) { return m_dm.DatasAuditCall(r.recNo, 0); };
    w.logCode = 3023010;
    w.log = [](const WalkRow& r) { return QStringLiteral("退回用水数据：记录号%1,水表号：%2").arg(r.recNo).arg(r.meter); };
    walk(w);
}

void TRE_DATAMngFrm::estimateAll() {
    if (readmng::busy() || !CheckPower(m_dm, 3023001))
        return;
    Walk w;
    w.empty = QStringLiteral("没有找到未抄表数据。");
    w.title = QStringLiteral(" 正在处理抄表数据, 请稍等...");
    w.rowText = QStringLiteral(" 正在自动估算抄表数据:[%1]");
    // Only unread rows that are neither issued nor charged: a real reading
    // is never replaced by an estimate.
    w.test = [](const WalkRow& r) { return r.recorded == 0 && r.audited != 1 && r.charged == 0 && !r.banked; };
    // Uses run instead of call because each refusal is shown at once with its own text. Returning
    // false then lets the walk continue, so apart from a lost connection no error reaches walk().
    // No log text is set, so none is written here.
    w.run = [this](const WalkRow& r) {
        try {
            m_dm.connection().callProcedure(QStringLiteral("RE_DatasEstimate"), {r.recNo});
            return true;
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowPlain(m_msg, exceptionText(e));
            return false;
        }
    };
    walk(w);
}

void TRE_DATAMngFrm::clearAll() {
    if (readmng::busy() || !CheckPower(m_dm, 3023003))
        return;
    Walk w;
    // This batch sets its own filter: selected rows that are neither read nor approved. The test
    // below adds what the filter leaves open, so rows that were issued, charged or made by a meter
    // change stay.
    w.filter = QStringLiteral("Selected =1 and Novel=0 and Recorded=0");
    w.empty = QStringLiteral("请选择要删除的抄表记录。");
    w.title = QStringLiteral(" 正在清除未抄表数据, 请稍等...");
    w.rowText = QStringLiteral(" 正在清除抄表数据:[%1]");
    w.test = [](const WalkRow& r) { return !r.isChange && r.novel == 0 && r.audited == 0 && r.charged == 0; };
    w.call = [this](const WalkRow& r) { return m_dm.DeleteDataCall(r.recNo); };
    w.logCode = 3023003;
    w.log = [](const WalkRow& r) { return QStringLiteral("清除抄表数据：记录号%1,水表号：%2").arg(r.recNo).arg(r.meter); };
    walk(w);
}

void TRE_DATAMngFrm::moveAll() {
    if (readmng::busy() || !CheckPower(m_dm, 3023012))
        return;
    Walk w;
    w.empty = QStringLiteral(" 数据集为空，不能操作！  ");
    w.title = QStringLiteral(" 正在处理数据, 请稍等...");
    w.rowText = QStringLiteral(" 正在转存用水数据：[%1]......");
    // Only charged rows are moved to the backup table; the others in the list are passed over.
    w.test = [](const WalkRow& r) { return r.charged == 1; };
    w.call = [this](const WalkRow& r) { return m_dm.DatasMoveCall(r.recNo, 0); };
    w.logCode = 3023012;
    w.log = [](const WalkRow& r) { return QStringLiteral("转存数据到备份表中流水号:[%1]").arg(r.recNo); };
    walk(w);
}

void TRE_DATAMngFrm::restore() {
    if (readmng::busy() || !CheckPower(m_dm, 3023013))
        return;
    // The dialog is created inside the function given to ShowDlg, with its batch mode set before
    // it is shown. The list is refreshed afterwards however the dialog was closed, since rows may
    // have come back.
    ShowDlg(m_msg, [this] {
        auto* d = new TRE_AutoCheckDlgFrm(m_dm, m_msg, this);
        d->setBatchMode(5);
        return d;
    });
    refresh();
}

void TRE_DATAMngFrm::readRows() {
    if (!CheckPower(m_dm, 3023002) || !cdsDetail->isActive())
        return;
    cdsDetail->checkBrowseMode();
    // Approved and issued rows are left out even when selected, so they are not offered for a new
    // reading.
    cdsDetail->setFilter(QStringLiteral("Selected =1 and Novel <>1 and Audited <>1"));
    cdsDetail->setFiltered(true);
    if (cdsDetail->recordCount() == 0) {
        ShowHint(m_msg, QStringLiteral("数据集为空，请选择要抄表的数据！"));
        cdsDetail->setFiltered(false);
        return;
    }
    QStringList list;
    // The record numbers become the condition of the dialog: rows 7 and 12 give " RecNo in (7,12)
    // order by RecNo". The dialog loads the rows itself and goes through them by record number,
    // whatever the order in the grid.
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        list << QString::number(rowAt(r).recNo);
    ShowEditDlg(m_msg, new TRE_DATADlgFrm(m_dm, m_msg, this), QStringLiteral("M"),
                QStringLiteral(" RecNo in (%1) order by RecNo").arg(list.join(u',')), 0);
    // The filter stays on while the dialog is open. Lifting it and refreshing afterwards brings
    // back the full list with the new readings.
    cdsDetail->setFiltered(false);
    refresh();
}

void TRE_DATAMngFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    // Opens the current row alone with "Q" where readRows() passes "M". No right is tested here
    // and the list is not loaded again afterwards.
    ShowEditDlg(m_msg, new TRE_DATADlgFrm(m_dm, m_msg, this), QStringLiteral("Q"),
                QStringLiteral("RecNo = %1").arg(rowAt(cdsDetail->recNo() - 1).recNo), 0);
}

void TRE_DATAMngFrm::history() {
    if (!CheckPower(m_dm, 2010004))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return ShowHint(m_msg, QStringLiteral(" 数据为空，不能查询历史清单。 "));
    // The meter number is copied out first and captured by value, so the dialog does not depend on
    // the current record.
    const QString meter = rowAt(cdsDetail->recNo() - 1).meter;
    ShowDlg(m_msg, [this, meter] {
        auto* d = new TCM_HistoryDlgFrm(m_dm, m_msg, this);
        d->HistMeterNo = meter;
        return d;
    });
}

void TRE_DATAMngFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TTreeQueryFrm::dxDBGrid1CustomDrawCell(style);
    // Selected cells keep the colours of the base class. A cell with no matching dataset row is
    // left alone as well, because the colour is worked out from that row's values.
    if (style.selected || !cdsDetail->isActive() || style.datasetRow < 0 ||
        style.datasetRow >= cdsDetail->recordCount())
        return;
    // This list compares the metered quantity.
    const QColor c = readmng::rowColourAt(m_dm, *cdsDetail, style.datasetRow, "RecordTon");
    // An invalid colour means the row has nothing to mark, and the background set by the base
    // class stays.
    if (c.isValid())
        style.background = c;
}

} // namespace aq
