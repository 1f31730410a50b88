/*
 * Drives the record list of one step of the water-connection workflow, with a single form class
 * serving eight steps that differ in a table of definitions. The constructor turns a definition
 * into bands, columns, tabs, buttons and lookup fields; FormCreate then sets the starting period
 * and dates, loads the lookup rows, the date tree and the first list, in that order. A list comes
 * from a server procedure, asked either for the date range or for the day clicked in the tree, and
 * QueryMode remembers which, so that a tab change, a refresh or a finished batch can ask again.
 * Submit, return and delete share one batch routine over the ticked rows, while new, edit and view
 * go through one dialog routine.
 */
#include "MainFrm/projects/PR_StepFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MDComFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/PR_01DlgFrm.h"
#include "MainFrm/projects/ProjectLookups.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <memory>

namespace aq {

namespace {

// The default submit rule. A row that is completed but not submitted (false, true) is refused
// here, while notSubmitted would accept it; that pair is the whole difference between the two.
bool notSubmittedNorCompleted(bool s, bool c) {
    return !s && !c;
}
// The default return rule: a record that is submitted but not yet completed cannot be returned
// under it, which steps 4 and 6 treat differently because step 4 uses submitted instead.
bool submittedAndCompleted(bool s, bool c) {
    return s && c;
}
// Ignores the completed flag but keeps the second parameter, since runBatch calls whichever rule
// is set with the same two flags.
bool notSubmitted(bool s, bool) {
    return !s;
}
bool submitted(bool s, bool) {
    return s;
}
// The default delete rule: a submitted record can still be deleted as long as it is not completed.
// Steps 7 and 8 replace it with notSubmitted.
bool notCompleted(bool, bool c) {
    return !c;
}

// The order matters: the budget step copies this list and replaces entry 1, ProjectType, by
// position. steps() reads it while building its table, so it has to be constructed before the
// first call of steps().
const QStringList kApplicant = {QStringLiteral("ProjectsNo"), QStringLiteral("ProjectType"),
                                QStringLiteral("CreateDate"), QStringLiteral("CreateUser"),
                                QStringLiteral("CustID"),     QStringLiteral("CustName"),
                                QStringLiteral("CustAddr"),   QStringLiteral("Phone"),
                                QStringLiteral("MobileNo"),   QStringLiteral("Connecter")};

// Names are converted as Latin-1, so the field names passed in have to stay within plain ASCII.
QStringList fields(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

// The one table behind of(), setDialog() and setMDDialog(). It is returned by non-const reference
// so that the dialog factories can be put into it after it has been built.
QList<ProjectStepDef>& steps() {
    // Built on the first call and kept for the life of the program. The list is not resized
    // afterwards, so references handed out by of() keep pointing at their element.
    static QList<ProjectStepDef> list = [] {
        QList<ProjectStepDef> s(8);
        // Fills the six progress and log texts from the record's name. The row texts end with an
        // open bracket because runBatch appends the customer name and the closing one; the log
        // texts end where the record number follows. backLogName is separate because step 6 words
        // its return log differently from its panel.
        const auto texts = [](ProjectStepDef& d, const QString& submitName, const QString& backName,
                              const QString& backLogName) {
            d.submitPanel = QStringLiteral(" 正在提交") + submitName + QStringLiteral(", 请稍等...");
            d.submitRow = QStringLiteral(" 正在提交") + submitName + QStringLiteral(":[");
            d.submitLog = QStringLiteral("提交") + submitName + QStringLiteral("：记录号");
            d.backPanel = QStringLiteral(" 正在退回") + backName + QStringLiteral(", 请稍等...");
            d.backRow = QStringLiteral(" 正在退回") + backName + QStringLiteral(":[");
            d.backLog = QStringLiteral("退回") + backLogName + QStringLiteral("：记录号");
        };
        // Matched by position with captions and with the loop below: entry 0 belongs to step 1 and
        // entry 7 to step 8. The table name is passed to the server when the date tree is built.
        const char* tables[] = {"PR_Projects", "PR_Auditing",    "PR_Prospecting", "PR_BudgetMain",
                                "PR_Charging", "PR_InstallMain", "PR_CheckMain",   "PR_BalanceMain"};
        const char16_t* captions[] = {u"用户申报", u"申报审批", u"堪察设计", u"工程预算",
                                      u"预算收费", u"工程施工", u"竣工验收", u"工程结算"};
        // Sets the defaults for all eight steps first; the blocks below then change only what is
        // different, so an override has to stay after this loop.
        for (int i = 0; i < 8; ++i) {
            ProjectStepDef& d = s[i];
            d.number = i + 1;
            // Two digits padded with a zero: i = 0 gives PR_01Frm and i = 7 gives PR_08Frm. The
            // form key below is formed the same way.
            d.objectName = QStringLiteral("PR_%1Frm").arg(i + 1, 2, 10, QChar(u'0'));
            d.caption = QString::fromUtf16(captions[i]);
            // Steps 1 to 8 get the codes 6011 to 6018, so step 4 has 6014. The code depends on the
            // position in the list, and moving a step would change its permissions.
            d.functionCode = 6011 + i;
            d.table = QString::fromLatin1(tables[i]);
            d.formKey = QStringLiteral("PR_%1DlgFrm").arg(i + 1, 2, 10, QChar(u'0'));
            // Both procedures receive the same eight arguments from the form, so the choice here
            // needs no further case in the query code.
            d.listProcedure = i == 0 ? QStringLiteral("PR_ProjectsQuery") : QStringLiteral("PR_FrmListQuery");
            // The order of the tabs is part of the server call: the index of the current one is
            // sent as the last argument, 0 for the first and 1 for the second.
            d.tabs = {QStringLiteral("未完成"), QStringLiteral("已完成")};
            d.backCaption = QStringLiteral("退回");
            d.submitRule = notSubmittedNorCompleted;
            d.backRule = submittedAndCompleted;
            d.deleteRule = notCompleted;
        }
        const QString status = QStringLiteral("状态"), applicant = QStringLiteral("申报资料"),
                      other = QStringLiteral("其它");
        // 1 用户申报
        s[0].bands = {
            {status, fields({"IsSubmit", "pStatesName", "ProjectsNo", "SubmitUser", "SubmitDate"})},
            {QStringLiteral("用户资料"), fields({"CreateDate", "CreateUser", "ProjectName", "CustName",
                                                 "CustAddr", "Phone", "MobileNo", "Connecter"})},
            {QStringLiteral("水表资料"),
             fields({"WRCode", "Number", "DayTon", "Diameter", "MeterCaliber", "FixAddress"})}};
        // Step 1 has its record dialog built in; the other steps start without one and get theirs
        // through setDialog or setMDDialog.
        s[0].dialog = [](TMainDM& dm, MessageSeam& msg, QWidget* parent) -> TEditComDlg* {
            return new TPR_01DlgFrm(dm, msg, parent);
        };
        texts(s[0], QStringLiteral("申报材料"), QStringLiteral("申报材料"), QStringLiteral("申报材料"));
        // 2 申报审批
        s[1].bands = {
            {status, fields({"IsAgree"})},
            {QStringLiteral("审批情况"), fields({"AuditType", "AuditNo", "AuditUser", "AuditDate"})},
            {applicant, fields({"ProjectsNo", "ProjectType", "pStatesName", "CustID", "CustName", "CustAddr",
                                "Phone", "MobileNo", "Connecter"})},
            {other, fields({"AuditContent"})}};
        s[1].tabs = {QStringLiteral("未提交"), QStringLiteral("已提交")};
        // Hides the return button only. The return rule from the defaults stays set, and canPass
        // is still true for this step.
        s[1].showBack = false;
        s[1].backCaption = QStringLiteral("作废");
        texts(s[1], QStringLiteral("审批记录"), QStringLiteral("审批记录"), QStringLiteral("审批记录"));
        // Has to come after texts(), which writes backPanel as well and would overwrite this
        // wording.
        s[1].backPanel = QStringLiteral(" 正在退回材料审批记录, 请稍等...");
        // 3 堪察设计
        QStringList survey = fields({"ProjectsNo", "ProjectType", "CreateDate", "CreateUser", "CustID",
                                     "CustName", "CustAddr", "Phone", "MobileNo", "Connecter", "WRCode",
                                     "Number", "DayTon", "Diameter", "MeterCaliber", "FixAddress"});
        s[2].bands = {
            {status, fields({"pStatesName", "IsSubmit", "SubmitUser", "SubmitDate"})},
            {applicant, survey},
            {QStringLiteral("勘察情况"), fields({"WRCode1", "Number1", "CustType1", "Diameter1", "IsSelfAdd",
                                                 "MeterNumber", "MaterialSize", "FloorNumber", "IsTemp"})},
            {other, fields({"ProspectDesc", "ProspectUserNameLists"})}};
        s[2].showBack = false;
        texts(s[2], QStringLiteral("勘察报告"), QStringLiteral("勘察报告"), QStringLiteral("勘察报告"));
        // 4 工程预算
        QStringList budgetApplicant = kApplicant;
        // Entry 1 is ProjectType in the shared list. This step shows ProjectName instead, the
        // lookup field that the constructor adds for steps 1 and 4, so the user sees the flow's
        // name and not its number.
        budgetApplicant[1] = QStringLiteral("ProjectName");
        s[3].bands = {{status, fields({"pStatesName", "IsSubmit"})},
                      {QStringLiteral("预算情况"),
                       fields({"BudgetNo", "FullName", "BudgetDate", "BudgetUser", "BudgetTotail"})},
                      {applicant, budgetApplicant},
                      {other, fields({"SubmitUser", "SubmitDate", "BudgeteDesc"})}};
        // Looser than the default on both sides: a completed record that is not submitted can be
        // submitted, and a submitted one can be returned without being completed.
        s[3].submitRule = notSubmitted;
        s[3].backRule = submitted;
        texts(s[3], QStringLiteral("材料预算单"), QStringLiteral("材料预算单"), QStringLiteral("材料预算单"));
        // 5 预算收费: no tabs, no submit or return, payments are never deleted here.
        s[4].bands = {
            {status, fields({"pStatesName"})},
            {QStringLiteral("收费明细"),
             fields({"ChargeID", "ChargeDate", "ChargeUser", "PayKind", "PayedTotail", "DealTotail",
                     "PaiedTotail", "IsVAT", "VATTotail", "BankTotail", "CashTotail", "POSTotail", "VATNo"})},
            {QStringLiteral("费用情况"), fields({"FullName"})},
            {applicant, fields({"ProjectsNo", "ProjectType", "CustID", "CustName", "CustAddr"})},
            {other, fields({"ChargeDesc"})}};
        // Undoes the two default tabs. With an empty list the form creates no tab bar, and
        // tabIndex() then sends -1 to the server.
        s[4].tabs.clear();
        // Hides and disables submit and return, and makes both handlers leave before they reach
        // runBatch.
        s[4].canPass = false;
        // An empty rule means that no row qualifies: runBatch tests the rule before calling it and
        // skips the row.
        s[4].submitRule = nullptr;
        s[4].backRule = nullptr;
        s[4].deleteRule = nullptr;
        // 6 工程施工
        s[5].bands = {
            {status, fields({"pStatesName", "IsSubmit", "InstalleNo"})},
            {QStringLiteral("派工情况"), fields({"FullName", "InstallCompany", "InstallBeginDate",
                                                 "InstallEndDate", "InstallUserNameList", "InstallNotion"})},
            {applicant, kApplicant},
            {other, fields({"SubmitUser", "SubmitDate"})}};
        texts(s[5], QStringLiteral("派工单"), QStringLiteral("派工单"), QStringLiteral("材料派工单"));
        // 7 竣工验收
        s[6].bands = {{status, fields({"pStatesName", "IsSubmit"})},
                      {QStringLiteral("验收情况"),
                       fields({"CheckNo", "FullName", "CheckDate", "CheckUserName", "FixAddress",
                               "InstallCompany", "InstallConnecter", "InstallBeginDate", "InstallEndDate",
                               "CustCheckUser", "CustCheckDate"})},
                      {applicant, kApplicant},
                      {other, fields({"SubmitUser", "SubmitDate", "CheckNotion", "CustCheckNotion"})}};
        // Once submitted, an acceptance record can no longer be deleted, even while it is still
        // not completed.
        s[6].deleteRule = notSubmitted;
        texts(s[6], QStringLiteral("工程验收单"), QStringLiteral("工程验收单"), QStringLiteral("工程验收单"));
        // 8 工程结算
        s[7].bands = {{status, fields({"IsSubmit", "pStatesName"})},
                      {QStringLiteral("结算情况"),
                       fields({"BalanceNo", "BalanceDate", "FullName", "BalanceUser", "BalanceTotail"})},
                      {applicant, kApplicant},
                      {other, fields({"SubmitUser", "SubmitDate", "BalanceDesc"})}};
        s[7].submitRule = notSubmitted;
        s[7].deleteRule = notSubmitted;
        texts(s[7], QStringLiteral("材料结算单"), QStringLiteral("材料结算单"), QStringLiteral("材料结算单"));
        return s;
    }();
    return list;
}

// Column captions of the step lists.
QString captionOf(const QString& field) {
    // Built once and shared by all step forms. ProjectName and ProjectType carry the same caption
    // on purpose of display: a step shows one or the other, the flow's name or its raw number.
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> h;
        const std::pair<const char*, const char*> all[] = {{"IsSubmit", "提交"},
                                                           {"pStatesName", "状态"},
                                                           {"ProjectsNo", "申报编号"},
                                                           {"SubmitUser", "提交人"},
                                                           {"SubmitDate", "提交日期"},
                                                           {"CreateDate", "申请日期"},
                                                           {"CreateUser", "受理人"},
                                                           {"ProjectName", "申报类型"},
                                                           {"ProjectType", "申报类型"},
                                                           {"CustID", "用户编号"},
                                                           {"CustName", "用户名称"},
                                                           {"CustAddr", "用户地址"},
                                                           {"Phone", "联系电话"},
                                                           {"MobileNo", "手机号码"},
                                                           {"Connecter", "联系人"},
                                                           {"WRCode", "用水性质"},
                                                           {"Number", "户数"},
                                                           {"DayTon", "日用水量"},
                                                           {"Diameter", "管径"},
                                                           {"MeterCaliber", "口径"},
                                                           {"FixAddress", "安装地址"},
                                                           {"IsAgree", "同意"},
                                                           {"AuditType", "审批类型"},
                                                           {"AuditNo", "审批编号"},
                                                           {"AuditUser", "审批人"},
                                                           {"AuditDate", "审批日期"},
                                                           {"AuditContent", "审批意见"},
                                                           {"WRCode1", "勘察用水性质"},
                                                           {"Number1", "勘察户数"},
                                                           {"CustType1", "勘察用户类型"},
                                                           {"Diameter1", "勘察管径"},
                                                           {"IsSelfAdd", "自加压"},
                                                           {"MeterNumber", "水表数"},
                                                           {"MaterialSize", "管材长度"},
                                                           {"FloorNumber", "楼层"},
                                                           {"IsTemp", "临时用水"},
                                                           {"ProspectDesc", "勘察说明"},
                                                           {"ProspectUserNameLists", "勘察人员"},
                                                           {"BudgetNo", "预算编号"},
                                                           {"FullName", "全称"},
                                                           {"BudgetDate", "预算日期"},
                                                           {"BudgetUser", "预算人"},
                                                           {"BudgetTotail", "预算金额"},
                                                           {"BudgeteDesc", "预算说明"},
                                                           {"ChargeID", "收费流水号"},
                                                           {"ChargeDate", "收费日期"},
                                                           {"ChargeUser", "收费员"},
                                                           {"PayKind", "付款方式"},
                                                           {"PayedTotail", "已付金额"},
                                                           {"DealTotail", "应收金额"},
                                                           {"PaiedTotail", "本次付款"},
                                                           {"IsVAT", "增值税"},
                                                           {"VATTotail", "增值税额"},
                                                           {"BankTotail", "转账"},
                                                           {"CashTotail", "现金"},
                                                           {"POSTotail", "刷卡"},
                                                           {"VATNo", "增值税号"},
                                                           {"ChargeDesc", "收费说明"},
                                                           {"InstalleNo", "派工单号"},
                                                           {"InstallCompany", "施工单位"},
                                                           {"InstallBeginDate", "开工日期"},
                                                           {"InstallEndDate", "完工日期"},
                                                           {"InstallUserNameList", "施工人员"},
                                                           {"InstallNotion", "施工说明"},
                                                           {"CheckNo", "验收单号"},
                                                           {"CheckDate", "验收日期"},
                                                           {"CheckUserName", "验收人员"},
                                                           {"InstallConnecter", "施工负责人"},
                                                           {"CustCheckUser", "用户验收人"},
                                                           {"CustCheckDate", "用户验收日期"},
                                                           {"CheckNotion", "验收意见"},
                                                           {"CustCheckNotion", "用户意见"},
                                                           {"BalanceNo", "结算单号"},
                                                           {"BalanceDate", "结算日期"},
                                                           {"BalanceUser", "结算人"},
                                                           {"BalanceTotail", "结算金额"},
                                                           {"BalanceDesc", "结算说明"}};
        for (const auto& [f, c] : all)
            h.insert(QString::fromLatin1(f), QString::fromUtf8(c));
        return h;
    }();
    // A field without an entry is shown under its own name, so a new column still appears when its
    // caption has not been added here.
    return captions.value(field, field);
}

} // namespace

// A step outside 1 to 8 is pulled to the nearest end instead of failing: 0 gives step 1 and 12
// gives step 8.
const ProjectStepDef& ProjectStepDef::of(int step) {
    return steps()[std::clamp(step, 1, 8) - 1];
}

// Replaces the factory in the shared table. The form decides in its constructor whether the new
// and edit buttons show, so the factory must be registered before the step's list is created.
void ProjectStepDef::setDialog(int step, DialogFactory factory) {
    steps()[std::clamp(step, 1, 8) - 1].dialog = std::move(factory);
}

// For the dialogs derived from TMDComFrm. When a step has both kinds of factory, showRecordDialog
// uses this one and ignores the other.
void ProjectStepDef::setMDDialog(int step, MDDialogFactory factory) {
    steps()[std::clamp(step, 1, 8) - 1].mdDialog = std::move(factory);
}

// Only builds the form and asks the server for nothing; the data is loaded in FormCreate. The
// lookup datasets are children of the form, so Qt deletes them with it.
TPR_StepFrm::TPR_StepFrm(TMainDM& dm, MessageSeam& messages, int step, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent), m_def(ProjectStepDef::of(step)) {
    setObjectName(m_def.objectName);
    setWindowTitle(m_def.caption);
    FormKey = m_def.formKey;
    cdsStates = new ClientDataSet(this);
    cdsFlows = new ClientDataSet(this);
    // The state name is not expected from the list procedure: the row's pStates is looked up as
    // iState in cdsStates and StateName is shown. FormCreate fills cdsStates before the first list
    // is opened.
    cdsDetail->addLookupField(QStringLiteral("pStatesName"), FieldType::String, QStringLiteral("pStates"),
                              cdsStates, QStringLiteral("iState"), QStringLiteral("StateName"),
                              QStringLiteral("状态"));
    // Only these two steps have a ProjectName column. The condition must match the one in
    // FormCreate that loads cdsFlows, or the lookup would have no rows to search.
    if (m_def.number == 1 || m_def.number == 4)
        cdsDetail->addLookupField(QStringLiteral("ProjectName"), FieldType::String,
                                  QStringLiteral("ProjectType"), cdsFlows, QStringLiteral("RecNo"),
                                  QStringLiteral("FlowName"), QStringLiteral("申报类型"));
    for (int b = 0; b < m_def.bands.size(); ++b) {
        // The first band reuses the grid's band 0 if there is one and is only renamed below;
        // adding it as well would leave an extra band in front. Later bands are appended, and the
        // index returned is the one their columns are tied to.
        const int band =
            b == 0 && dxDBGrid1->bandCount() > 0 ? 0 : dxDBGrid1->addBand(m_def.bands[b].caption);
        if (band == 0 && b == 0 && dxDBGrid1->bandCount() > 0) {
            GridBand g = dxDBGrid1->band(0);
            g.caption = m_def.bands[0].caption;
            dxDBGrid1->setBand(0, g);
        }
        for (const QString& f : m_def.bands[b].fields) {
            // Fields that start with "Is" are yes/no flags and get a narrow column: IsSubmit is 44
            // wide, while InstallCompany, which only starts with "In", gets 96.
            const int c = dxDBGrid1->addColumn(f, captionOf(f), f.startsWith(QLatin1String("Is")) ? 44 : 96);
            dxDBGrid1->setColumnBand(c, band);
        }
    }
    dxDBGrid1->setShowBands(true);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // The step's own codes: new, modify, delete, submit, return.
    setActionTags(m_def.functionCode);
    actAudit->setText(QStringLiteral("提交"));
    actNAudit->setText(m_def.backCaption);
    // Return needs both flags: step 5 hides submit and return through canPass, steps 2 and 3 hide
    // only return through showBack.
    actAudit->setVisible(m_def.canPass);
    actNAudit->setVisible(m_def.canPass && m_def.showBack);
    actNAudit->setEnabled(m_def.canPass);
    actAudit->setEnabled(m_def.canPass);
    actNew->setVisible(m_def.hasDialog());
    actEdit->setVisible(m_def.hasDialog());
    // Payments are reversed by their own procedure, never deleted here.
    actDel->setVisible(m_def.number != 5);
    ToolBar4->addActions({actNew, actEdit, actDel, actAudit, actNAudit});

    // The search row: dates, query button; customer number (hidden), name, address.
    Label1->setText(QStringLiteral("用户编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    Label1->hide();
    // Hidden but not dropped: its text is still the fourth argument of the list procedures, so the
    // box must exist.
    dxEdit1->hide();
    // The cast is unchecked and relies on the base form having given GroupBox1 a horizontal box
    // layout. The inserts at positions 0 to 4 below put the date controls in front of the boxes
    // already there.
    auto* fast = static_cast<QHBoxLayout*>(GroupBox1->layout());
    dxDateEdit1 = new QDateEdit(GroupBox1);
    dxDateEdit1->setObjectName(QStringLiteral("dxDateEdit1"));
    dxDateEdit2 = new QDateEdit(GroupBox1);
    dxDateEdit2->setObjectName(QStringLiteral("dxDateEdit2"));
    for (QDateEdit* d : {dxDateEdit1, dxDateEdit2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    btnQuery = new QToolButton(GroupBox1);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnQuery->setText(QStringLiteral("查询"));
    fast->insertWidget(0, new QLabel(QStringLiteral("日期"), GroupBox1));
    fast->insertWidget(1, dxDateEdit1);
    fast->insertWidget(2, new QLabel(QStringLiteral("至"), GroupBox1));
    fast->insertWidget(3, dxDateEdit2);
    fast->insertWidget(4, btnQuery);
    connect(btnQuery, &QToolButton::clicked, this, [this] { actQueryExecute(); });
    connect(dxEdit1, &QLineEdit::returnPressed, this, [this] { searchKeyPressed(1); });
    connect(dxEdit2, &QLineEdit::returnPressed, this, [this] { searchKeyPressed(2); });
    connect(dxEdit3, &QLineEdit::returnPressed, this, [this] { searchKeyPressed(3); });

    // The tabs above the grid.
    if (!m_def.tabs.isEmpty()) {
        RzTabControl1 = new QTabBar(Panel1);
        RzTabControl1->setObjectName(QStringLiteral("RzTabControl1"));
        for (const QString& t : m_def.tabs)
            RzTabControl1->addTab(t);
        static_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(1, RzTabControl1);
        // Connected only after the tabs were added. QTabBar emits currentChanged when its first
        // tab becomes the current one, and an earlier connection would start a query from the
        // constructor, before the dates and lookups are set.
        connect(RzTabControl1, &QTabBar::currentChanged, this, [this] { RzTabControl1Change(); });
    }

    // The date tree with its year and month.
    RzGroup1->setCaption(QStringLiteral("日期"));
    auto* spins = new QWidget(RzGroup1->content());
    auto* row = new QHBoxLayout(spins);
    row->setContentsMargins(2, 2, 2, 2);
    dxSpinEdit1 = new QSpinBox(spins);
    dxSpinEdit1->setObjectName(QStringLiteral("dxSpinEdit1"));
    dxSpinEdit1->setRange(1900, 9999);
    dxSpinEdit2 = new QSpinBox(spins);
    dxSpinEdit2->setObjectName(QStringLiteral("dxSpinEdit2"));
    dxSpinEdit2->setRange(1, 12);
    SpeedButton2 = new QToolButton(spins);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("刷新"));
    row->addWidget(dxSpinEdit1, 1);
    row->addWidget(dxSpinEdit2, 1);
    row->addWidget(SpeedButton2);
    // Another unchecked cast, this time to any box layout; position 0 puts the year and month
    // above the tree.
    static_cast<QBoxLayout*>(RzGroup1->content()->layout())->insertWidget(0, spins);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    dxDBTreeMaster->addColumn(QStringLiteral("_date"), QStringLiteral("日期"), 140);
    dxDBTreeMaster->setTreeFields(QStringLiteral("id"), QStringLiteral("parentID"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    resize(1000, 600);
}

// The order counts: the spin boxes feed ActListExecute, the date boxes feed actQueryExecute, and
// the lookup rows should be present when the list is shown.
void TPR_StepFrm::FormCreate() {
    const CommonVar& v = m_dm.vars();
    if (m_def.number == 4 || m_def.number == 8)
        DlgMode = QStringLiteral("MD");
    // CurrPeriod holds year and month in one number: 202403 gives 2024 by the division and 3 by
    // the remainder. When it is zero or negative, the login date supplies both.
    dxSpinEdit1->setValue(v.CurrPeriod > 0 ? v.CurrPeriod / 100 : v.LoginDate.year());
    dxSpinEdit2->setValue(v.CurrPeriod > 0 ? v.CurrPeriod % 100 : v.LoginDate.month());
    loadProjectCache(m_dm, *cdsStates, ProjectCache::States);
    if (m_def.number == 1 || m_def.number == 4)
        loadProjectCache(m_dm, *cdsFlows, ProjectCache::Flows);
    // Both ends get the login date, so the first list covers that single day.
    dxDateEdit1->setDate(v.LoginDate);
    dxDateEdit2->setDate(v.LoginDate);
    TTreeQueryFrm::FormCreate();
    ActListExecute();
    actQueryExecute();
}

// Rebuilds the date tree for the year and month in the spin boxes and the current company. It
// leaves the record list alone; that changes only when a day is clicked or a query is run.
void TPR_StepFrm::ActListExecute() {
    parts::Hourglass hourglass;
    try {
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("SY_GetComDateTree"),
            {m_def.table, dxSpinEdit1->value(), dxSpinEdit2->value(), m_dm.vars().CurCompCode});
        // Reached only when the call has succeeded, so a server error leaves the tree that was
        // there before.
        cdsMaster->close();
        cdsMaster->openFromPacket(r.data);
        cdsMaster->setReadOnly(true);
        dxDBTreeMaster->fullExpand();
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
}

// Returns -1 for a step without tabs. The value goes to the server as it is, and the server
// procedure does the selection by tab.
int TPR_StepFrm::tabIndex() const {
    if (!RzTabControl1)
        return -1;
    return RzTabControl1->currentIndex();
}

QString TPR_StepFrm::treeDate() const {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return QString();
    // A node whose parentID is 0 is a top node and stands for no single day. A null parentID also
    // converts to 0 and is treated alike.
    if (cdsMaster->fieldByName(QStringLiteral("parentID")).value().toInt() == 0)
        return QString();
    return cdsMaster->fieldByName(QStringLiteral("_date")).asString();
}

// Shared by the three queries. A server error is shown as a hint and not passed on, so callers
// carry on either way and cannot tell from a return value whether the list was renewed.
void TPR_StepFrm::openList(const QString& procedure, const QVariantList& args) {
    parts::Hourglass hourglass;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    try {
        const CallResult r = m_dm.connection().callProcedure(procedure, args);
        // The old rows are closed only after the call has returned, so a failed call keeps them on
        // screen. The filter is cleared before the new rows come in, because a leftover one would
        // hide part of them.
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        cdsDetail->setFilter(QString());
        cdsDetail->openFromPacket(r.data);
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
    // Done after a failure too, so the grid is usable and whatever depends on the current row
    // matches what is shown.
    dxDBGrid1->setEnabled(true);
    cdsDetailAfterScroll();
}

void TPR_StepFrm::dxDBTreeMasterClick() {
    const QString day = treeDate();
    if (day.isEmpty())
        return;
    // Set only once a real day is known. A click on a top node returns above and leaves both the
    // list and the remembered query mode as they were.
    QueryMode = 0;
    const CommonVar& v = m_dm.vars();
    // The same day is passed as start and end, which limits the list to that day; the other
    // arguments must keep the order used in actQueryExecute.
    openList(m_def.listProcedure,
             {v.CurCompCode, day, day, dxEdit1->text(), dxEdit2->text(), v.CurUserCode, FormKey, tabIndex()});
}

void TPR_StepFrm::actQueryExecute() {
    // From now on tab changes and refreshes ask by the date boxes, until a day is clicked in the
    // tree.
    QueryMode = 1;
    const CommonVar& v = m_dm.vars();
    const QString format = QStringLiteral("yyyy-MM-dd");
    openList(m_def.listProcedure,
             {v.CurCompCode, dxDateEdit1->date().toString(format), dxDateEdit2->date().toString(format),
              dxEdit1->text(), dxEdit2->text(), v.CurUserCode, FormKey, tabIndex()});
}

void TPR_StepFrm::ActFastExecute() {
    const CommonVar& v = m_dm.vars();
    const QString format = QStringLiteral("yyyy-MM-dd");
    // Always asks PR_ProjectsQuery, whatever the step, and sends seven arguments with no tab
    // index. QueryMode is left unchanged, so the next refresh or tab change runs the date or tree
    // query and not this search again.
    openList(QStringLiteral("PR_ProjectsQuery"),
             {v.CurCompCode, dxDateEdit1->date().toString(format), dxDateEdit2->date().toString(format),
              dxEdit1->text(), dxEdit2->text(), v.CurUserCode,
              m_def.number == 1 ? QStringLiteral("PR_01Dlg") : FormKey});
}

void TPR_StepFrm::repeatQuery() {
    // In tree mode with a top node or an empty tree there is no day to ask for, so the date boxes
    // are used; actQueryExecute then also switches QueryMode to 1.
    if (QueryMode == 1 || treeDate().isEmpty())
        actQueryExecute();
    else
        dxDBTreeMasterClick();
}

void TPR_StepFrm::RzTabControl1Change() {
    // The rows of the other tab are not held locally, so a change of tab needs a new server call.
    repeatQuery();
}

void TPR_StepFrm::actRefreshExecute() {
    repeatQuery();
}

// box must be 1, 2 or 3: it is used as an index after subtracting 1 and is not checked.
void TPR_StepFrm::searchKeyPressed(int box) {
    QLineEdit* edits[] = {dxEdit1, dxEdit2, dxEdit3};
    const QString empty[] = {QStringLiteral("请输入要查找的用户编号!"),
                             QStringLiteral("请输入要查找的用户名称!"),
                             QStringLiteral("请输入要查找的用户地址")};
    QLineEdit* e = edits[box - 1];
    // Blanks alone count as empty. The search is not started then, and the focus goes back to the
    // box so that the user can type at once.
    if (e->text().trimmed().isEmpty()) {
        ShowHint(m_msg, empty[box - 1]);
        e->setFocus();
        return;
    }
    ActFastExecute();
}

void TPR_StepFrm::actAuditExecute() {
    if (m_def.canPass)
        runBatch(Batch::Submit);
}

void TPR_StepFrm::actNAuditExecute() {
    if (m_def.canPass)
        runBatch(Batch::Back);
}

void TPR_StepFrm::actDelExecute() {
    runBatch(Batch::Delete);
}

// Runs in two phases: the ticked rows are first copied into a list, then each is sent to the
// server by itself. Rows that the rule or the company check excludes are passed over without a
// message, and a row the server call refuses does not stop the others.
void TPR_StepFrm::runBatch(Batch kind) {
    QAction* action = kind == Batch::Submit ? actAudit : kind == Batch::Back ? actNAudit : actDel;
    // The tag serves twice: as the function code for the permission check here and as the code of
    // the log entries below.
    const int tag = action->property("Tag").toInt();
    // Delete asks CheckFuncCode while submit and return ask CheckPower; either one failing ends
    // the action before anything is changed.
    if (kind == Batch::Delete ? !m_dm.CheckFuncCode(tag) : !CheckPower(m_dm, tag))
        return;
    // Backs up the hidden delete button of step 5, in case the action is called by another route.
    if (kind == Batch::Delete && m_def.number == 5) {
        ShowHint(m_msg, QStringLiteral("工程收费记录不能删除!"));
        return;
    }
    if (!cdsDetail->isActive())
        return;
    // Each way out after the filter is set has to call this, or the list would stay reduced to the
    // ticked rows.
    const auto filterOff = [this] {
        cdsDetail->setFiltered(false);
        cdsDetail->setFilter(QString());
    };
    // Only ticked rows are worked on, whether or not the tick column is shown.
    cdsDetail->setFilter(QStringLiteral("Selected =1"));
    // From here recordCount, valueAt and isEmpty are used to see the ticked rows only.
    cdsDetail->setFiltered(true);
    if (cdsDetail->isEmpty()) {
        ShowHint(m_msg, kind == Batch::Submit ? QStringLiteral("  数据为空，请选择要提交的记录!  ")
                        : kind == Batch::Back ? QStringLiteral("  数据为空，请选择要退回的记录!  ")
                                              : QStringLiteral("  数据为空，不能进行删除操作。 "));
        filterOff();
        return;
    }
    if (kind == Batch::Delete && m_msg.ask(kHintCaption(), QStringLiteral("  确定要删除此记录吗？  "),
                                           MsgButtons::OkCancel, MsgIcon::Question) != MsgAnswer::Ok) {
        filterOff();
        return;
    }
    // A copy of what the loop needs. The loop lets events run between rows, so it must not depend
    // on the dataset's current row or filter.
    struct Item {
        qint64 recNo;
        QString projectsNo, company, name;
        int flow;
        bool isSubmit, isCompleted;
    };
    QList<Item> items;
    // A field missing from the server's answer gives an empty string, which the number conversions
    // below turn into 0.
    const auto text = [this](int row, const char* f) {
        const int i = cdsDetail->fieldIndex(QString::fromLatin1(f));
        return i < 0 ? QString() : cdsDetail->valueAt(row, i).toString().trimmed();
    };
    // A missing flag reads as false, so a list without IsCompleted treats its rows as not
    // completed when the rule is applied.
    const auto flag = [this](int row, const char* f) {
        const int i = cdsDetail->fieldIndex(QString::fromLatin1(f));
        return i >= 0 && TMainDM::toBool(cdsDetail->valueAt(row, i));
    };
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        items.append(Item{text(r, "RecNo").toLongLong(), text(r, "ProjectsNo"), text(r, "CompCode"),
                          text(r, "CustName"), text(r, "ProjectType").toInt(), flag(r, "IsSubmit"),
                          flag(r, "IsCompleted")});
    const ProjectStepDef::Rule rule = kind == Batch::Submit ? m_def.submitRule
                                      : kind == Batch::Back ? m_def.backRule
                                                            : m_def.deleteRule;
    const CommonVar& v = m_dm.vars();
    {
        // The inner block ends before the list is asked again, so this wait panel and cursor are
        // gone when openList puts up its own.
        parts::Hourglass hourglass;
        PleaseWait wait(this, kind == Batch::Submit ? m_def.submitPanel
                              : kind == Batch::Back ? m_def.backPanel
                                                    : QStringLiteral(" 正在删除数据, 请稍等..."));
        wait.setPercent(0);
        // The loop processes events, so the grid is disabled to keep the user from clicking in it
        // meanwhile. disableControls is paired with enableControls on the normal and on the
        // exception path.
        dxDBGrid1->setEnabled(false);
        cdsDetail->disableControls();
        try {
            int n = 0;
            for (const Item& it : items) {
                // Counted before the checks, so the percentage follows the position in the list
                // and still reaches 100 when rows are skipped before the last one.
                ++n;
                // Only records of the current company are worked on, compared without regard to
                // case. The test for an empty rule has to come before the call of it.
                if (it.company.compare(v.CurCompCode.trimmed(), Qt::CaseInsensitive) != 0 || !rule ||
                    !rule(it.isSubmit, it.isCompleted))
                    continue;
                // Gives the wait panel a chance to repaint; without it the window would look
                // frozen while the server calls run.
                QCoreApplication::processEvents();
                if (TJDFrm* p = wait.panel())
                    p->Caption->setText(kind == Batch::Submit ? m_def.submitRow + it.name + u']'
                                        : kind == Batch::Back
                                            ? m_def.backRow + it.name + u']'
                                            : QStringLiteral(" 正在删除数据:[") + it.projectsNo + u']');
                // With three rows the steps are 33, 67 and 100: the product is divided as floating
                // point and rounded, not cut off.
                wait.setPercent(int(std::lround(n * 100.0 / items.size())));
                bool ok = false;
                switch (kind) {
                case Batch::Submit:
                    ok = m_dm.SubmitProject(it.recNo, it.projectsNo, FormKey, it.flow, v.CurUserCode,
                                            m_dm.loginDateText());
                    break;
                case Batch::Back:
                    ok = m_dm.BackProject(it.recNo, it.projectsNo, FormKey, it.flow, v.CurUserCode,
                                          m_dm.loginDateText());
                    break;
                case Batch::Delete:
                    ok = m_dm.DeleteProject(it.recNo, it.projectsNo, FormKey);
                    break;
                }
                // A refused row gets no log entry, so the log names only records for which the
                // call reported success.
                if (!ok)
                    continue;
                const QString number = QString::number(it.recNo);
                AddLog(m_dm, QString::number(tag),
                       kind == Batch::Submit
                           ? m_def.submitLog + number + QStringLiteral(",申报编号：") + it.projectsNo
                       : kind == Batch::Back
                           ? m_def.backLog + number + QStringLiteral(",申报编号：") + it.projectsNo
                           : QStringLiteral("删除工程数据：记录号:[") + number +
                                 QStringLiteral("],工程编号：[") + it.projectsNo + u']');
            }
        } catch (...) {
            // Brings the controls, the grid and the filter back before the exception goes on to
            // the caller. Rows already handled stay handled, as nothing here takes them back.
            cdsDetail->enableControls();
            dxDBGrid1->setEnabled(true);
            filterOff();
            throw;
        }
        cdsDetail->enableControls();
    }
    // Has to come before the new query: openList clears the filter only when its call succeeds,
    // and after a failure the old rows would otherwise stay cut down to the ticked ones.
    filterOff();
    repeatQuery();
    dxDBGrid1->setEnabled(true);
}

// Opens the record dialog in mode A (new), M (modify) or Q (view) and returns SaveCount - 1, which
// callers test for being above 0: a SaveCount of 2 returns 1 and counts as saved, a SaveCount of 1
// returns 0 and does not.
int TPR_StepFrm::showRecordDialog(const QString& mode, const QString& key) {
    if (m_def.mdDialog) {
        // The dialog has this form as its parent and a unique_ptr as its owner. It is destroyed on
        // return and removes itself from the parent's children then, so it is not deleted a second
        // time.
        std::unique_ptr<TMDComFrm> md(m_def.mdDialog(m_dm, m_msg, this));
        md->EditMode = mode;
        md->KeyWhere = key;
        md->FirstFieldValue = QStringLiteral("0");
        m_msg.execDialog(*md);
        return md->SaveCount - 1;
    }
    if (!m_def.dialog)
        return 0;
    // The list is the server's answer to a procedure: after the dialog it is
    // asked again, not refreshed by a statement.
    std::unique_ptr<TEditComDlg> dlg(m_def.dialog(m_dm, m_msg, this));
    // Mode and key are set before execDialog, because the dialog runs inside that call. For a new
    // record the key is an empty string.
    dlg->EditMode = mode;
    dlg->KeyWhere = key;
    dlg->FirstFieldValue = QStringLiteral("0");
    m_msg.execDialog(*dlg);
    return dlg->SaveCount - 1;
}

void TPR_StepFrm::actNewExecute() {
    if (!m_def.hasDialog() || !CheckPower(m_dm, actNew->property("Tag").toInt()))
        return;
    if (showRecordDialog(QStringLiteral("A"), QString()) > 0)
        AddLog(m_dm, actNew->property("Tag").toString(),
               actNew->toolTip() + u'[' + windowTitle() + QStringLiteral("] "));
    // Runs whether or not something was saved; only the log entry depends on the result.
    repeatQuery();
}

void TPR_StepFrm::dxDBGrid1DblClick() {
    if (!m_def.hasDialog() || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    // View mode: the result is ignored, nothing is logged and the list is not asked again, so the
    // current row stays where it is. No function code is checked here either.
    showRecordDialog(QStringLiteral("Q"),
                     QStringLiteral("RecNo = ") + cdsDetail->fieldByName(QStringLiteral("RecNo")).asString());
}

void TPR_StepFrm::actEditExecute() {
    if (!m_def.hasDialog() || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const int tag = actEdit->property("Tag").toInt();
    if (!CheckPower(m_dm, tag))
        return;
    // Taken from the current row and used twice: it must equal the user's company, and below it
    // selects which ticked rows are opened.
    const QString company = cdsDetail->fieldByName(QStringLiteral("CompCode")).asString().trimmed();
    if (company.compare(m_dm.vars().CurCompCode.trimmed(), Qt::CaseInsensitive) != 0) {
        ShowHint(m_msg, QStringLiteral("用户编号为：") +
                            cdsDetail->fieldByName(QStringLiteral("CustID")).asString() +
                            QStringLiteral(" 的用户不是本公司的，您无权操作,请核对!"));
        return;
    }
    if (m_def.number == 1 && TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("IsCompleted")).value())) {
        ShowHint(m_msg, QStringLiteral("这笔记录已经提交审批,不能再修改!"));
        return;
    }
    // The ticked rows of the company, or the current row when none is ticked.
    QStringList keys;
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    const int comp = cdsDetail->fieldIndex(QStringLiteral("CompCode"));
    // With records 5 and 9 ticked and the cursor on 7, the keys are 5 and 9; record 7 is opened
    // only when no row is ticked. All keys are gathered before the first dialog opens, so the
    // dialogs do not depend on the list's state.
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (TMainDM::toBool(cdsDetail->valueAt(r, sel)) &&
            cdsDetail->valueAt(r, comp).toString().trimmed().compare(company, Qt::CaseInsensitive) == 0)
            keys << cdsDetail->valueAt(r, rec).toString();
    if (keys.isEmpty())
        keys << cdsDetail->fieldByName(QStringLiteral("RecNo")).asString();
    // The dialogs open one after another in list order, and each saved record gets its own log
    // entry. The list is asked again once, after the last dialog.
    for (const QString& k : keys)
        if (showRecordDialog(QStringLiteral("M"), QStringLiteral("RecNo = ") + k) > 0)
            AddLog(m_dm, QString::number(tag),
                   actEdit->toolTip() + u'[' + windowTitle() + QStringLiteral("] 之 记录号:") + k);
    repeatQuery();
}

} // namespace aq
