/*
 * Lists monitored meters in a grid that is filled in two ways: by a click in the area/book tree or
 * by Enter in one of four search boxes. Both replace the condition of cdsDetail and reopen it, so
 * the latest choice stands until the next one. cdsDetail is read-only; meters are put under
 * monitoring or taken off it by calls to CalcMonitor with "1" or "0". Corrections go through a
 * separate dialog whose fields are bound to columns by name.
 */
#include "MainFrm/reading/RE_MonitorFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/MeterQueryDlgFrm.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

namespace aq {

TRE_MonitorFrm::TRE_MonitorFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_MonitorFrm"));
    setWindowTitle(QStringLiteral("监控水表管理"));
    cdsDetail->setStatement(QStringLiteral("V_Monitor"));
    cdsDetail->setWhere(Condition::none());
    cdsDetail->setReadOnly(true);
    const std::tuple<const char*, const char*, int> columns[] = {
        {"MeterNo", "水表编号", 90},     {"CustID", "用户编号", 90},     {"FullName", "用户名称", 140},
        {"AreaBook", "区册", 70},        {"Phone", "电话", 100},         {"tMobile", "手机", 100},
        {"Connecter", "联系人", 70},     {"coCompanyName", "公司", 100}, {"FixDate", "安装日期", 90},
        {"FixAddr", "安装地址", 140},    {"ReadDate", "最后抄表日期", 90}, {"ReadQty", "最后行度", 70},
        {"ProductNo", "出厂编号", 90},   {"SuppliersName", "厂商", 90},  {"CaliberName", "口径", 60},
        {"Diameter", "口径", 50},        {"Enabled", "销", 30},          {"ReMove", "拆", 30},
        {"Multiple", "倍率", 50},        {"StateName", "状态", 60},      {"WRName", "用水性质", 80},
        {"WRPrice", "水价", 60}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setKeyField(QStringLiteral("MeterNo"));
    // Fast search: meter, customer name, installation address, phone.
    Label1->setText(QStringLiteral("水表编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("安装地址"));
    // The base form supplies three search boxes; the phone box is the fourth and joins their
    // layout if there is one.
    dxEdit4 = new QLineEdit(GroupBox1);
    if (auto* row = GroupBox1->layout()) {
        row->addWidget(new QLabel(QStringLiteral("用户电话"), GroupBox1));
        row->addWidget(dxEdit4);
    }
    // The position in this list is the box number given to searchEnter, which uses it to pick the
    // message and the column. The order must match the arrays there.
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3, dxEdit4};
    for (int i = 0; i < boxes.size(); ++i)
        connect(boxes[i], &QLineEdit::returnPressed, this, [this, i] { searchEnter(i); });
    actAdd = new QAction(QStringLiteral("增加"), this);
    actAdd->setProperty("Tag", 3019001);
    actRemove = new QAction(QStringLiteral("删除"), this);
    actRemove->setProperty("Tag", 3019002);
    actEdit->setProperty("Tag", 0);
    ToolBar4->addActions({actAdd, actEdit, actRemove});
    connect(actAdd, &QAction::triggered, this, [this] { actAddExecute(); });
    connect(actRemove, &QAction::triggered, this, [this] { actRemoveExecute(); });
    // The tree is shared with other windows through custfiles; the callback ties its clicks to
    // this window's list.
    custfiles::setUpAreaTree(*this, QStringLiteral("区域/抄表册"), [this] { dxDBTreeMasterClick(); });
}

void TRE_MonitorFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    custfiles::showAreaTree(m_dm, m_msg, *this, 2);
}

// Shows the meters of the current tree node. Clicks are ignored while an override cursor marks a
// query in progress, and while the tree has no rows.
void TRE_MonitorFrm::dxDBTreeMasterClick() {
    if (QApplication::overrideCursor() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    const QString code = cdsMaster->fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed();
    const int level = cdsMaster->fieldByName(QStringLiteral("AreaOrBook")).asInteger();
    // The node's level decides which column its code is compared with: 0 company, 1 area, anything
    // else book. A node of level 1 with code "03" gives DelFlag = 0 and AreaCode = "03"; level 3
    // also compares AreaBook but asks for DelFlag 1.
    const char* field = level == 0 ? "CompanyCode" : level == 1 ? "AreaCode" : "AreaBook";
    cdsDetail->close();
    cdsDetail->setWhere(Condition::all({Condition::eq(QStringLiteral("DelFlag"), level == 3 ? 1 : 0),
                                        Condition::eq(QString::fromLatin1(field), code)}));
    cdsDetail->open();
}

// The box in which Enter was pressed must not be empty, but all filled boxes narrow the search
// together. Enter in the name box with "138" still in the phone box finds meters that match both.
// box must lie in 0..3, because it indexes the arrays directly.
void TRE_MonitorFrm::searchEnter(int box) {
    static const char* const empty[] = {"请输入水表编号!", "请输入用户名称!", "请输入安装地址!", "请输入用户电话号码!"};
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3, dxEdit4};
    if (boxes[box]->text().trimmed().isEmpty()) {
        ShowHint(m_msg, QString::fromUtf8(empty[box]));
        return;
    }
    static const char* const fields[] = {"MeterNo", "FullName", "FixAddr", "Phone"};
    QList<Condition> parts{Condition::eq(QStringLiteral("DelFlag"), 0)};
    // A session whose CompParentNo is not 0 finds only its own company's meters; with 0 the search
    // has no company condition.
    if (m_dm.vars().CompParentNo != 0)
        parts << Condition::eq(QStringLiteral("CompanyCode"), m_dm.vars().CurCompCode);
    for (int i = 0; i < boxes.size(); ++i)
        if (!boxes[i]->text().trimmed().isEmpty())
            parts << Condition::compare(QString::fromLatin1(fields[i]), CondOp::Contains, boxes[i]->text().trimmed());
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->setWhere(Condition::all(parts));
    cdsDetail->open();
}

// Puts the meters collected in the picker under monitoring. If runPicker is set, its result
// replaces that of the modal dialog.
void TRE_MonitorFrm::actAddExecute() {
    if (!CheckPower(m_dm, 3019001))
        return;
    TMeterQueryDlgFrm picker(m_dm, m_msg, this);
    const int result = runPicker ? runPicker(picker) : m_msg.execDialog(picker);
    if (result != QDialog::Accepted)
        return;
    // The loop reads cdsTemp, the picker's collection, and makes one server call for each meter.
    for (picker.cdsTemp->first(); !picker.cdsTemp->eof(); picker.cdsTemp->next())
        m_dm.CalcMonitor(picker.cdsTemp->fieldByName(QStringLiteral("MeterNo")).asString().trimmed(), QStringLiteral("1"));
}

// Takes the current row's meter off monitoring after a question.
void TRE_MonitorFrm::actRemoveExecute() {
    if (!CheckPower(m_dm, 3019002))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能进行删除操作。 "));
        return;
    }
    if (m_msg.ask(windowTitle(), QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    // The list is read again only on success. Its condition is kept, so the same node or search
    // result appears without the removed meter.
    if (m_dm.CalcMonitor(cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed(), QStringLiteral("0"))) {
        cdsDetail->close();
        cdsDetail->open();
    }
}

void TRE_MonitorFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) {
    // The base method works with EditDlg, so the dialog has to be assigned before the call.
    EditDlg = new TRE_MonitorDlgFrm(m_dm, m_msg, this);
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, key);
}

// Builds the correction dialog on TCodeDlg, which handles the bound fields.
TRE_MonitorDlgFrm::TRE_MonitorDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_MonitorDlgFrm"));
    setWindowTitle(QStringLiteral("修改流量计正向示值、逆向示值、最后抄表日期..."));
    setStatement(QStringLiteral("RE_Monitor"));
    addEdit(QStringLiteral("MeterNo"), QStringLiteral("水表编号"), 18);
    addEdit(QStringLiteral("ReadQty"), QStringLiteral("正向示值"));
    addEdit(QStringLiteral("MinusQty"), QStringLiteral("逆向示值"));
    // addEdit makes text boxes, so the date box is created, placed in the form and bound to
    // ReadDate by hand.
    deReadDate = new QDateEdit(content);
    deReadDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    deReadDate->setCalendarPopup(true);
    form->addRow(QStringLiteral("最后抄表"), deReadDate);
    bindField(deReadDate, QStringLiteral("ReadDate"), QStringLiteral("最后抄表"));
}

} // namespace aq
