/*
 * Lists bad-debt records and edits one in a dialog that ties a customer to one of their water-fee
 * rows. The list class only configures the adjustment family's base and supplies the dialog. In
 * the dialog the customer comes first, by number or through the meter picker, then the fee row
 * through the arrears picker, then the save. Loading another customer clears RecNos, so that a row
 * picked for the previous customer is not kept. Values pass between the boxes and FDataSet through
 * storeControls and loadControls.
 */
#include "MainFrm/charges/TCH_BadRecordFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

// ---------------------------------------------------------------- list

TCH_BadRecordFrm::TCH_BadRecordFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_BadRecordFrm"));
    setWindowTitle(QStringLiteral("呆帐处理记录"));
    setToolTip(QStringLiteral("系统质疑或客户有争议的费用作呆账处理"));
    // By setFamily's rule, 4017 gives the action codes 4017001 (new) to 4017005 (unaudit).
    setFamily(QStringLiteral("CH_BadRecord"), QStringLiteral("CH.badRecords"), QStringLiteral("spCH_BadRecord"), 4017);
    FirstBoxKind = FirstBox::CustExact;
    // Being set, this makes deletion go row by row through the server command instead of one apply
    // of the list.
    DeleteCommand = QStringLiteral("CH.badRecord.delete");
    addBands({
        {"状态", {{"Audited", "审核"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
        {"用户资料", {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"CustAddr", "用户地址"}, {"CustPhone", "用户电话"}}},
        {"呆账内容",
         {{"BadDesc", "呆账原因"},   {"ExecType", "处理方式"},   {"RecNos", "水费记录ID"}, {"YearMonth", "水费年月"},
          {"LastTon", "上期行度"},   {"ThisTon", "本期行度"},    {"LastDate", "上期日期"}, {"ThisDate", "抄表日期"},
          {"AddTon", "追补水量"},    {"CountTon", "应收水量"},   {"WRPrice", "水价"},      {"WRTotail", "水费"},
          {"WRLFTotail", "水费滞纳金"}, {"PRPrice", "污水单价"}, {"PRTotail", "污水费"},   {"PRLFTotail", "污水滞纳金"},
          {"ARPrice1", "附加费单价"}, {"ARTotail1", "附加费"},   {"SumTotail", "合计金额"}, {"CreateDate", "入档日期"},
          {"CreateUser", "录入人员"}, {"CompCode", "公司代码"}}},
    }, 80, 80);
}

// The dialog has to be in EditDlg before the base method runs, as only its class is chosen here.
// The list window is its parent.
void TCH_BadRecordFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    EditDlg = new TCH_BadRecordDlgFrm(m_dm, m_msg, this);
    TCH_AdjustFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

// ---------------------------------------------------------------- dialog

TCH_BadRecordDlgFrm::TCH_BadRecordDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustDlgFrm(dm, messages, parent) {
    // This call comes first because it supplies the form that the lines below are added to and the
    // contentBox used at the end.
    QFormLayout* form = layOutForm(QStringLiteral("CH_BadRecordDlgFrm"), QStringLiteral("呆账记录"), 4017, QStringLiteral("CH.badRecord"),
                                   QStringLiteral("请输入用户编号,并选择用水数据"));
    const auto line = [&](const QString& label, const char* field, bool readOnly) {
        return addLine(form, label, field, readOnly);
    };
    edCustID = line(QStringLiteral("用户编号"), "CustID", false);
    // The filter catches the double click and the connection below catches Enter. useMeterBox
    // would not fit, since it ties Enter to a meter number and this record is keyed by customer.
    edCustID->installEventFilter(this);
    connect(edCustID, &QLineEdit::returnPressed, this, [this] { CustKeyPress(); });
    // False leaves out the customer number line, which edCustID already provides.
    addCustomerLines(form, false);
    auto* rowBox = new QHBoxLayout;
    edRecNos = new QLineEdit(content);
    edRecNos->setObjectName(QStringLiteral("RecNos"));
    // The number can enter only through the picker, so it always comes from an existing fee row.
    edRecNos->setReadOnly(true);
    edRecNos->installEventFilter(this); // entering the box runs the selection
    bindField(edRecNos, QStringLiteral("RecNos"), QStringLiteral("水费记录ID"));
    btnPick = new QPushButton(QStringLiteral("选择"), content);
    btnPick->setObjectName(QStringLiteral("btnPick"));
    connect(btnPick, &QPushButton::clicked, this, [this] { PickClick(); });
    rowBox->addWidget(edRecNos, 1);
    rowBox->addWidget(btnPick);
    form->addRow(QStringLiteral("水费记录ID"), rowBox);
    cbExecType = new QComboBox(content);
    cbExecType->setObjectName(QStringLiteral("ExecType"));
    cbExecType->addItems({QStringLiteral("转为已缴"), QStringLiteral("转为坏账")});
    form->addRow(QStringLiteral("处理方式:"), cbExecType);
    bindField(cbExecType, QStringLiteral("ExecType"), QStringLiteral("处理方式"));
    edDesc = line(QStringLiteral("呆账原因"), "BadDesc", false);
    line(QStringLiteral("入档日期"), "CreateDate", true);
    contentBox->addStretch(1);
    resize(460, 420);
}

void TCH_BadRecordDlgFrm::FormShow() {
    TCH_AdjustDlgFrm::FormShow();
    if (!FDataSet->isActive())
        return;
    // Marked required on the open set, hence after the check above; a record needs both a reason
    // and a fee row.
    FDataSet->setFieldRequired(QStringLiteral("BadDesc"), true);
    FDataSet->setFieldRequired(QStringLiteral("RecNos"), true);
    if (isNew())
        newDefaults();
    // Comes after the defaults and closes the box for a saved record, so its customer cannot be
    // exchanged. The double click in eventFilter relies on this state too.
    openKeyBox(edCustID);
}

// Serves both the first showing and the record begun after 保存并新增. The fields are set in the data
// set, so loadControls must follow to bring them into the boxes.
void TCH_BadRecordDlgFrm::newDefaults() {
    setNewDefaults();
    FDataSet->fieldByName(QStringLiteral("ExecType")).setValue(1);
    loadControls();
}

void TCH_BadRecordDlgFrm::CustKeyPress() {
    const QString cust = edCustID->text().trimmed();
    if (cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请输入用户编号!"));
        edCustID->setFocus();
        return;
    }
    // Only a new record takes over the customer. For a saved one, or when loadCustomer refuses the
    // number, the record keeps its values and loadControls shows them again.
    if (isNew() && loadCustomer(cust))
        FDataSet->fieldByName(QStringLiteral("RecNos")).clear();
    loadControls();
    edCustID->setFocus();
}

bool TCH_BadRecordDlgFrm::PickClick() {
    const int recNo = pickWaterRow();
    if (recNo <= 0)
        return false;
    // Typed text, such as the reason, goes into the record first; otherwise loadControls below
    // would overwrite it with the older field values.
    storeControls();
    FDataSet->fieldByName(QStringLiteral("RecNos")).setValue(recNo);
    loadControls();
    return true;
}

void TCH_BadRecordDlgFrm::actPostExecute() {
    // The boxes are stored first so that the check sees what is on screen. An empty RecNos reads
    // as 0 and opens the picker: cancelling it leaves without saving, while picking a row lets the
    // same click go on to the save.
    storeControls();
    // Without a row the picker opens at once; nothing is saved until one is picked.
    if (FDataSet->isActive() && editing() && FDataSet->fieldByName(QStringLiteral("RecNos")).value().toInt() <= 0) {
        ShowHint(m_msg, QStringLiteral("请选择要作呆账处理的水费记录!"));
        if (!PickClick())
            return;
    }
    if (postStartsNext(edCustID)) {
        newDefaults(); // 保存并新增: the next record
        edCustID->setFocus();
    }
}

bool TCH_BadRecordDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        // The enabled test is needed because an event filter sees mouse events before a disabled
        // box discards them. False is passed because the meter serves only to find the customer
        // and its number is not copied.
        if (edCustID->isEnabled() && pickMeter(false))
            FDataSet->fieldByName(QStringLiteral("RecNos")).clear();
        loadControls();
        return true;
    }
    // Applies only while no row is chosen: once RecNos holds, say, 57, tabbing through the box
    // opens nothing, and btnPick is the way to change it.
    if (watched == edRecNos && event->type() == QEvent::FocusIn && editing() &&
        FDataSet->fieldByName(QStringLiteral("RecNos")).value().toInt() <= 0) {
        // Only the operator's own move into the box (not the focus coming
        // back after the picker closed) opens the picker.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The call is queued so that the picker opens after Qt has finished delivering this focus
        // change, not in the middle of it.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            QMetaObject::invokeMethod(this, [this] { PickClick(); }, Qt::QueuedConnection);
    }
    return TCH_AdjustDlgFrm::eventFilter(watched, event);
}

} // namespace aq
