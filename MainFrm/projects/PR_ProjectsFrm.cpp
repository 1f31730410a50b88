/*
 * Shows the project archive: a list of projects for viewing, with tabs below it for the details of
 * the current one. The constructor builds the widgets and wires the signals, FormCreate then loads
 * the state names and the date tree, and FormShow hides tabs by the user's rights. A click in the
 * date tree and the search row each build a Condition and hand it to openList, which fills the
 * list and reloads the tab in view. An entry of archivePages, its tab, its dataset and its grid
 * belong together by index alone, so their order must stay in step.
 */
#include "MainFrm/projects/PR_ProjectsFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/PR_01DlgFrm.h"
#include "MainFrm/projects/ProjectLookups.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace aq {
namespace {

// One tab under the project list. The columns pair a field name with its grid caption, and the
// grid shows them in the order given here.
struct Page {
    const char16_t* caption;
    const char* statement; ///< empty: the consumption procedure
    // Kept per page because the attachments statement calls the column ProjectNo, while the other
    // statements use ProjectsNo.
    const char* key;       ///< the column holding the project number
    int right;             ///< 0: always shown
    QList<std::pair<const char*, const char16_t*>> columns;
};

// Built once on the first call and shared by reference afterwards. The order here is the tab
// order, and an entry's position is also the index used for pages and for setTabVisible, so a tab
// is added or moved by changing this list alone.
const QList<Page>& archivePages() {
    static const QList<Page> p = {
        {u"相关附件", "PR.appendixList", "ProjectNo", 0,
         {{"AppendixName", u"附件名称"}, {"TypeName", u"附件类型"}, {"AppendixID", u"附件编号"},
          {"AppendixFileName", u"文件名"}, {"AppendixDesc", u"说明"}}},
        {u"审批记录", "PR.auditing", "ProjectsNo", 6012,
         {{"AuditNo", u"审批单号"}, {"AuditUser", u"审批人"}, {"AuditDate", u"审批日期"}, {"IsAgree", u"审批结果"},
          {"AuditContent", u"审批意见"}}},
        {u"勘察设计", "PR.prospecting", "ProjectsNo", 6013,
         {{"ProspectNo", u"勘察单号"}, {"ProspectDate", u"勘察日期"}, {"WRCode1", u"用水性质"},
          {"Number1", u"用水人数"}, {"Diameter1", u"进水管口径"}, {"MeterNumber", u"需装表数量"},
          {"ProspectDesc", u"说明及备注"}}},
        {u"预算费用明细", "PR.budgetCharges", "ProjectsNo", 6014,
         {{"BudgetNo", u"预算单号"}, {"TypeNo", u"项目编号"}, {"TypeName", u"项目名称"}, {"SumTotail", u"金额"},
          {"TypeDesc", u"备注"}}},
        {u"预算材料明细", "PR.archiveBudgetDetails", "ProjectsNo", 0,
         {{"BudgetNo", u"预算单号"}, {"MaterialNo", u"材料编号"}, {"MaterialName", u"材料名称"},
          {"MaterialSpecification", u"规格"}, {"MaterialUnit", u"单位"}, {"MaterialPrice", u"单价"},
          {"MenPrice", u"人工单价"}, {"Quantity", u"数量"}, {"SumTotail", u"金额"}}},
        {u"派工记录", "PR.install", "ProjectsNo", 6016,
         {{"InstalleNo", u"派工单号"}, {"InstallCompany", u"施工单位"}, {"InstallConnecter", u"负责人"},
          {"InstallBeginDate", u"施工日期"}, {"InstallEndDate", u"完工日期"}, {"InstallUserNameList", u"我方人员"}}},
        {u"验收记录", "PR.check", "ProjectsNo", 6017,
         {{"CheckNo", u"验收单号"}, {"CheckDate", u"验收日期"}, {"CheckUserName", u"验收人员"},
          {"CustCheckUser", u"验收人"}, {"CheckNotion", u"验收备注"}}},
        {u"结算费用明细", "PR.balanceCharges", "ProjectsNo", 6018,
         {{"BalanceNo", u"结算单号"}, {"TypeNo", u"项目编号"}, {"TypeName", u"项目名称"}, {"SumTotail", u"金额"},
          {"TypeDesc", u"备注"}}},
        {u"结算材料明细", "PR.balanceDetails", "ProjectsNo", 6018,
         {{"BalanceNo", u"结算单号"}, {"MaterialNo", u"材料编号"}, {"MaterialName", u"材料名称"},
          {"MaterialPrice", u"单价"}, {"Quantity", u"数量"}, {"SumTotail", u"金额"}}},
        {u"材料耗用明细", "", "ProjectsNo", 0,
         {{"MaterialNo", u"材料编号"}, {"MaterialName", u"材料名称"}, {"MaterialSpecification", u"规格"},
          {"MaterialUnit", u"单位"}, {"MaterialPrice", u"单价"}, {"Quantity", u"数量"}, {"Totail", u"金额"}}},
        {u"收费记录", "PR.charging", "ProjectsNo", 6015,
         {{"ChargeID", u"流水号"}, {"ChargeDate", u"收费日期"}, {"ChargeUser", u"收费人"}, {"PaiedTotail", u"本次实收"},
          {"CashTotail", u"其中现金"}, {"ChargeDesc", u"说明"}}},
    };
    return p;
}

} // namespace

TPR_ProjectsFrm::TPR_ProjectsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_ProjectsFrm"));
    setWindowTitle(QStringLiteral("工程档案"));
    setProperty("Tag", 6002);
    // Created before the lookup field below, which keeps hold of it; its rows arrive later, in
    // FormCreate.
    cdsStates = new ClientDataSet(this);
    cdsDetail->setStatement(QStringLiteral("PR.archive"));
    // pStatesName is not part of the query: it takes the row's pStates, finds the same iState in
    // cdsStates and shows that StateName.
    cdsDetail->addLookupField(QStringLiteral("pStatesName"), FieldType::String, QStringLiteral("pStates"), cdsStates,
                              QStringLiteral("iState"), QStringLiteral("StateName"), QStringLiteral("状态"));
    const std::pair<const char*, const char16_t*> columns[] = {
        {"pStatesName", u"状态"},     {"ProjectsNo", u"工程编号"},  {"CreateDate", u"申请日期"},
        {"CustName", u"用户名称"},    {"CustAddr", u"用户地址"},    {"Phone", u"电话"},
        {"MeterCaliber", u"水表口径"}, {"WRCode", u"用水性质"},     {"BudgetTotail", u"预算金额"},
        {"PaidTotail", u"已付金额"},  {"BalanceTotail", u"结算金额"}, {"DealTotail", u"应收金额"}};
    for (const auto& [f, caption] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf16(caption), 96);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // Projects are viewed here, never changed or deleted.
    for (QAction* a : {actNew, actEdit, actDel}) {
        // Disabled as well as hidden, since a disabled QAction does not fire from a shortcut or
        // from trigger() either.
        a->setVisible(false);
        a->setEnabled(false);
    }

    // The search row: dates, state, customer name; number and address hidden.
    Label1->hide();
    dxEdit1->hide();
    Label3->hide();
    dxEdit3->hide();
    Label2->setText(QStringLiteral("用户名称"));
    RzRadioGroup1->hide();
    // The cast is unchecked and relies on GroupBox1 having a horizontal box layout. Positions 0 to
    // 5 below go in front of the fields already there, and the button is appended at the end.
    auto* fast = static_cast<QHBoxLayout*>(GroupBox1->layout());
    dxDateEdit1 = new QDateEdit(GroupBox1);
    dxDateEdit2 = new QDateEdit(GroupBox1);
    for (QDateEdit* d : {dxDateEdit1, dxDateEdit2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    cbState = new QComboBox(GroupBox1);
    cbState->setObjectName(QStringLiteral("cbState"));
    btnFind = new QToolButton(GroupBox1);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setText(QStringLiteral("查找"));
    fast->insertWidget(0, new QLabel(QStringLiteral("日期"), GroupBox1));
    fast->insertWidget(1, dxDateEdit1);
    fast->insertWidget(2, new QLabel(QStringLiteral("至"), GroupBox1));
    fast->insertWidget(3, dxDateEdit2);
    fast->insertWidget(4, new QLabel(QStringLiteral("状态"), GroupBox1));
    fast->insertWidget(5, cbState);
    fast->addWidget(btnFind);
    connect(btnFind, &QToolButton::clicked, this, [this] { ActFastExecute(); });
    connect(dxEdit2, &QLineEdit::returnPressed, this, [this] { ActFastExecute(); });

    // The pages under the list.
    RzPageControl1 = new QTabWidget(Panel1);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    for (const Page& p : archivePages()) {
        auto* ds = new ClientDataSet(this);
        // A page with an empty statement gets none here; RzPageControl1Change fills its dataset
        // from a procedure result instead.
        if (p.statement[0])
            ds->setStatement(QString::fromLatin1(p.statement));
        auto* grid = new DBGrid(RzPageControl1);
        grid->setDataSet(ds);
        for (const auto& [f, caption] : p.columns)
            grid->addColumn(QString::fromLatin1(f), QString::fromUtf16(caption), 96);
        RzPageControl1->addTab(grid, QString::fromUtf16(p.caption));
        // Appended in step with addTab, so that the tab's index also finds its dataset and grid.
        pages << ds;
        pageGrids << grid;
    }
    static_cast<QVBoxLayout*>(Panel1->layout())->addWidget(RzPageControl1);
    // Connected only after the tabs are in, because QTabWidget already emits currentChanged when
    // the first tab is added.
    connect(RzPageControl1, &QTabWidget::currentChanged, this, [this] { RzPageControl1Change(); });
    connect(dxDBGrid1->view(), &QAbstractItemView::clicked, this, [this] { RzPageControl1Change(); });

    // The date tree with its year and month.
    RzGroup1->setCaption(QStringLiteral("日期"));
    auto* spins = new QWidget(RzGroup1->content());
    auto* row = new QHBoxLayout(spins);
    row->setContentsMargins(2, 2, 2, 2);
    dxSpinEdit1 = new QSpinBox(spins);
    // The range has to be set before FormCreate puts in a year, as a QSpinBox stops at 99 by
    // default. Together with 1 to 12 for the month it also ensures that monthOf gets a valid date.
    dxSpinEdit1->setRange(1900, 9999);
    dxSpinEdit2 = new QSpinBox(spins);
    dxSpinEdit2->setRange(1, 12);
    SpeedButton2 = new QToolButton(spins);
    SpeedButton2->setText(QStringLiteral("刷新"));
    row->addWidget(dxSpinEdit1, 1);
    row->addWidget(dxSpinEdit2, 1);
    row->addWidget(SpeedButton2);
    static_cast<QBoxLayout*>(RzGroup1->content()->layout())->insertWidget(0, spins);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { ActListExecute(); });
    dxDBTreeMaster->addColumn(QStringLiteral("_date"), QStringLiteral("日期"), 140);
    dxDBTreeMaster->setTreeFields(QStringLiteral("id"), QStringLiteral("parentID"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    resize(1000, 640);
}

// Puts the starting values into the inputs first and loads the date tree last, since
// ActListExecute sends the year and month it finds in the spin boxes. The project list itself is
// not opened here.
void TPR_ProjectsFrm::FormCreate() {
    const CommonVar& v = m_dm.vars();
    // CurrPeriod holds year x 100 + month: 202403 gives 2024 by division and 3 as the remainder.
    // When it is zero or negative, the login date supplies both.
    dxSpinEdit1->setValue(v.CurrPeriod > 0 ? v.CurrPeriod / 100 : v.LoginDate.year());
    dxSpinEdit2->setValue(v.CurrPeriod > 0 ? v.CurrPeriod % 100 : v.LoginDate.month());
    dxDateEdit1->setDate(v.LoginDate);
    dxDateEdit2->setDate(v.LoginDate);
    loadProjectCache(m_dm, *cdsStates, ProjectCache::States);
    // The states in iState order; an entry carries its iState, not its position.
    cbState->clear();
    // If the states did not load, the combo box stays empty and the search runs without a state
    // condition.
    if (cdsStates->isActive()) {
        QList<std::pair<int, QString>> states;
        const int i = cdsStates->fieldIndex(QStringLiteral("iState"));
        const int n = cdsStates->fieldIndex(QStringLiteral("StateName"));
        for (int r = 0; r < cdsStates->recordCount(); ++r)
            states.append({cdsStates->valueAt(r, i).toInt(), cdsStates->valueAt(r, n).toString()});
        // Pairs compare by their first member, so this sorts by iState; the name decides only
        // between equal states.
        std::sort(states.begin(), states.end());
        for (const auto& [state, name] : states)
            cbState->addItem(name, state);
    }
    // Adding the first entry to an empty QComboBox selects it. Going back to -1 means no state is
    // chosen, which ActFastExecute takes as no restriction.
    cbState->setCurrentIndex(-1);
    TTreeQueryFrm::FormCreate();
    ActListExecute();
}

void TPR_ProjectsFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    const QList<Page>& p = archivePages();
    // Hiding a tab keeps its index, so the match with pages holds. Right 6018 governs both
    // settlement tabs. If the current tab gets hidden, QTabWidget moves to another one and
    // RzPageControl1Change runs for it.
    for (int i = 0; i < p.size(); ++i)
        RzPageControl1->setTabVisible(i, p[i].right == 0 || HavePower(m_dm, p[i].right));
}

// Reloads the date tree for the year and month in the spin boxes; the project list stays as it is
// until a node is clicked.
void TPR_ProjectsFrm::ActListExecute() {
    parts::Hourglass hourglass;
    try {
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("SY_GetComDateTree"),
            {QStringLiteral("PR_Projects"), dxSpinEdit1->value(), dxSpinEdit2->value(), m_dm.vars().CurCompCode});
        // Reached only when the procedure call succeeded, so after a server error the previous
        // tree stays on screen.
        cdsMaster->close();
        cdsMaster->openFromPacket(r.data);
        cdsMaster->setReadOnly(true);
        dxDBTreeMaster->fullExpand();
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
}

// The one place where the project list is loaded, for the tree and the search alike. The condition
// replaces the former one completely; nothing carries over from the last search.
void TPR_ProjectsFrm::openList(const Condition& where) {
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    cdsDetail->close();
    // A local filter left on would hide rows of the new result.
    cdsDetail->setFiltered(false);
    cdsDetail->setConnection(&m_dm.connection());
    cdsDetail->setQuery(RowQuery{where, {{QStringLiteral("CreateDate"), false}}});
    try {
        cdsDetail->open();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
    }
    // Runs after a failed open as well: with the list closed there is no current project, so the
    // page is emptied instead of keeping rows of the former one.
    RzPageControl1Change();
}

namespace {
// Half-open range from the first of the month to before the first of the next, so times on the
// last day count too. December 2024 gives from 2024-12-01 00:00 to before 2025-01-01 00:00.
Condition monthOf(int year, int month) {
    const QDate first(year, month, 1);
    return Condition::all({Condition::compare(QStringLiteral("CreateDate"), CondOp::Ge, first.startOfDay()),
                           Condition::compare(QStringLiteral("CreateDate"), CondOp::Lt,
                                              first.addMonths(1).startOfDay())});
}
// Both days are included: from and to on 2024-03-05 give from 2024-03-05 00:00 to before
// 2024-03-06 00:00. If from is later than to, no row matches.
Condition daysOf(const QDate& from, const QDate& to) {
    return Condition::all({Condition::compare(QStringLiteral("CreateDate"), CondOp::Ge, from.startOfDay()),
                           Condition::compare(QStringLiteral("CreateDate"), CondOp::Lt, to.addDays(1).startOfDay())});
}
} // namespace

// A node with parentID 0 stands for the whole month, read from the spin boxes; any other node
// stands for the single day in its _date. The inputs of the search row play no part here.
void TPR_ProjectsFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    const CommonVar& v = m_dm.vars();
    QList<Condition> parts;
    if (cdsMaster->fieldByName(QStringLiteral("parentID")).value().toInt() == 0) {
        parts << monthOf(dxSpinEdit1->value(), dxSpinEdit2->value());
    } else {
        // The first ten characters are the date part, so a value such as 2024-03-05 00:00:00 still
        // fits the format.
        const QDate day = QDate::fromString(cdsMaster->fieldByName(QStringLiteral("_date")).asString().left(10),
                                            QStringLiteral("yyyy-MM-dd"));
        parts << daysOf(day, day);
    }
    // With CompParentNo 0 the list covers every CompCode; otherwise it is limited to the current
    // one.
    if (v.CompParentNo != 0)
        parts << Condition::eq(QStringLiteral("CompCode"), v.CurCompCode);
    openList(Condition::all(parts));
}

// CompParentNo decides where the period comes from: with 0 it is the month in the spin boxes,
// otherwise the two date edits together with the current CompCode. State and customer name narrow
// the result only when given.
void TPR_ProjectsFrm::ActFastExecute() {
    const CommonVar& v = m_dm.vars();
    QList<Condition> parts;
    if (v.CompParentNo == 0) {
        parts << monthOf(dxSpinEdit1->value(), dxSpinEdit2->value());
    } else {
        parts << Condition::eq(QStringLiteral("CompCode"), v.CurCompCode)
              << daysOf(dxDateEdit1->date(), dxDateEdit2->date());
    }
    if (cbState->currentIndex() >= 0)
        parts << Condition::eq(QStringLiteral("pStates"), cbState->currentData().toInt());
    if (!dxEdit2->text().trimmed().isEmpty())
        parts << Condition::compare(QStringLiteral("CustName"), CondOp::Contains, dxEdit2->text().trimmed());
    openList(Condition::all(parts));
}

// An empty result means there is no current project, either because the list is closed or because
// it has no rows; RzPageControl1Change relies on that to leave the page blank.
QString TPR_ProjectsFrm::currentProject() const {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return QString();
    return cdsDetail->fieldByName(QStringLiteral("ProjectsNo")).asString().trimmed();
}

// Serves a tab change, a click in the list and the end of openList. Only the tab in view is
// loaded; the others may still hold rows of an earlier project, which is harmless because
// switching to one comes through here and reloads it.
void TPR_ProjectsFrm::RzPageControl1Change() {
    const int i = RzPageControl1->currentIndex();
    if (i < 0 || i >= pages.size())
        return;
    ClientDataSet* ds = pages[i];
    const Page& page = archivePages()[i];
    const QString project = currentProject();
    // Closed before the project is checked, so that without a project the page shows nothing
    // rather than old rows.
    ds->close();
    if (project.isEmpty())
        return;
    try {
        if (page.statement[0]) {
            ds->setConnection(&m_dm.connection());
            ds->setQuery(RowQuery{Condition::eq(QString::fromLatin1(page.key), project), {}});
            ds->open();
        } else {
            // The consumption page has no statement to query; the procedure takes the project
            // number and its result is opened as a ready packet.
            const CallResult r = m_dm.connection().callProcedure(QStringLiteral("PR_MaterialSum"), {project});
            ds->openFromPacket(r.data);
        }
        ds->setReadOnly(true);
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
    }
}

void TPR_ProjectsFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    // The mode and the key must be set before execDialog runs the dialog. The key is a condition
    // in text form: for record 57 it reads RecNo = 57.
    TPR_01DlgFrm dlg(m_dm, m_msg, this);
    dlg.EditMode = QStringLiteral("Q");
    dlg.KeyWhere = QStringLiteral("RecNo = ") + cdsDetail->fieldByName(QStringLiteral("RecNo")).asString();
    m_msg.execDialog(dlg);
}

} // namespace aq
