/*
 * Sets up two list windows and the one entry dialog behind both, where a flag picks the captions,
 * the statement and the pay-kind check. Each window's LoadEditDlg creates its dialog and then
 * hands over to the inherited code; FormShow later fills a new record and shows it. A customer
 * number, typed or picked, goes through takeCustomer, which reads the customer from the server and
 * either refuses or copies the data into FDataSet and reloads the controls. The record is the
 * shared state: controls are stored into it before it is changed and loaded from it afterwards.
 */
#include "MainFrm/counter/AD_RequisitionFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace aq {

namespace {

// One column table serves both lists. With application false the protocol number is left out,
// three captions change and a refund column follows at the end.
void listColumns(DBGrid* grid, bool application) {
    const struct {
        const char* field;
        const char* caption;
        int width;
    } columns[] = {{"Audited", "审核", 44},        {"RecNo", "编号", 60},         {"CustID", "用户编号", 90},
                   {"CustName", "用户名称", 110}, {"CustAddr", "用户地址", 150}, {"CustPhone", "用户电话", 90},
                   {"ProtocolNo", "协议号", 90},  {"Advance", "预存金额", 80},   {"mcDesc", "备注", 160},
                   {"CreateDate", "申请日期", 90}, {"CreateUser", "受理人", 70},  {"AuditDate", "审核日期", 90},
                   {"AuditUser", "审核人", 70}};
    for (const auto& c : columns) {
        QString caption = QString::fromUtf8(c.caption);
        if (!application) {
            // The field is wrapped in a QByteArray so that characters are compared; two plain char
            // pointers would be compared by address.
            if (QByteArray(c.field) == "ProtocolNo")
                continue;
            if (QByteArray(c.field) == "Advance")
                caption = QStringLiteral("结余金额");
            if (QByteArray(c.field) == "CreateDate")
                caption = QStringLiteral("创建日期");
            if (QByteArray(c.field) == "CreateUser")
                caption = QStringLiteral("创建人");
        }
        grid->addColumn(QString::fromLatin1(c.field), caption, c.width);
    }
    if (!application)
        grid->addColumn(QStringLiteral("Untread"), QStringLiteral("退回金额"), 80);
}

} // namespace

TAD_RequisitionFrm::TAD_RequisitionFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("AD_RequisitionFrm"));
    setWindowTitle(QStringLiteral("预收业务申请"));
    // The statement name and the number 5301 appear again in the dialog's constructor, so a change
    // has to be made in both places.
    setFamily(QStringLiteral("AD_Requisition"), QStringLiteral("AD.requisition"), QStringLiteral("spAD_Requisition"), 5301);
    FirstBoxKind = FirstBox::CustLike;
    listColumns(dxDBGrid1, true);
}

void TAD_RequisitionFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    // EditDlg is set before the base call, so the inherited code finds this family's dialog
    // already in place.
    EditDlg = new TAD_RequisitionDlgFrm(m_dm, m_msg, this);
    TCH_AdjustFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

TAD_CancelFrm::TAD_CancelFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TCH_AdjustFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("AD_CancelFrm"));
    setWindowTitle(QStringLiteral("预收业务取消"));
    setFamily(QStringLiteral("AD_Cancel"), QStringLiteral("AD.cancel"), QStringLiteral("spAD_Cancel"), 5302);
    FirstBoxKind = FirstBox::CustLike;
    listColumns(dxDBGrid1, false);
}

void TAD_CancelFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    // TAD_CancelDlgFrm is the same dialog class with its flag set to false, created before the
    // base call as in the application window.
    EditDlg = new TAD_CancelDlgFrm(m_dm, m_msg, this);
    TCH_AdjustFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

TAD_RequisitionDlgFrm::TAD_RequisitionDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent, bool application)
    : TCH_AdjustDlgFrm(dm, messages, parent), m_application(application) {
    setObjectName(application ? QStringLiteral("AD_RequisitionDlgFrm") : QStringLiteral("AD_CancelDlgFrm"));
    setWindowTitle(application ? QStringLiteral("预付款业务申请") : QStringLiteral("预付款业务取消"));
    setProperty("Tag", application ? 5301 : 5302);
    setStatement(application ? QStringLiteral("AD.requisition") : QStringLiteral("AD.cancel"));
    auto* box = new QVBoxLayout(content);
    auto* form = new QFormLayout;
    box->addLayout(form);
    const auto line = [&](const QString& label, const char* field, bool readOnly) {
        return addLine(form, label, field, readOnly);
    };
    edCustID = line(QStringLiteral("用户编号"), "CustID", false);
    edCustID->installEventFilter(this);
    // Enter looks the customer up only for a new record. The result can be ignored because
    // takeCustomer shows its own refusal.
    connect(edCustID, &QLineEdit::returnPressed, this, [this] {
        if (isNew())
            takeCustomer(edCustID->text());
    });
    line(QStringLiteral("用户名称"), "CustName", true);
    line(QStringLiteral("用户电话"), "CustPhone", true);
    line(QStringLiteral("用户地址"), "CustAddr", true);
    line(application ? QStringLiteral("受理人员") : QStringLiteral("创建人员"), "CreateUser", true);
    line(application ? QStringLiteral("申请日期") : QStringLiteral("创建日期"), "CreateDate", true);
    if (application)
        line(QStringLiteral("协议编号"), "ProtocolNo", false);
    // The balance is the customer's, shown: no money moves with the document.
    edAdvance = new QLineEdit(content);
    // This box is made without addLine and has no field name, so FormShow and takeCustomer set its
    // text themselves.
    edAdvance->setReadOnly(true);
    form->addRow(application ? QStringLiteral("期初余额") : QStringLiteral("结余金额"), edAdvance);
    line(QStringLiteral("备　　注"), "mcDesc", false);
    box->addStretch(1);
}

void TAD_RequisitionDlgFrm::FormShow() {
    TCH_AdjustDlgFrm::FormShow();
    // Without an open record there are no fields to read, and fieldByName below depends on them.
    if (!FDataSet->isActive())
        return;
    if (isNew()) {
        // The defaults go into the record, not into the controls, so the controls must be loaded
        // again to show them.
        setNewDefaults();
        loadControls();
    }
    // A Decimal is formatted with toString(2); a value of another type is shown as its own text,
    // which for a null is empty.
    const QVariant advance = FDataSet->fieldByName(QStringLiteral("Advance")).value();
    edAdvance->setText(advance.metaType() == QMetaType::fromType<Decimal>() ? advance.value<Decimal>().toString(2)
                                                                           : advance.toString());
    // CheckBox1 may be null, so it is tested first. Qt's isVisible is also false while a parent is
    // hidden, so the number box is enabled only with the dialog on screen and in add mode.
    const bool adding = CheckBox1 && CheckBox1->isVisible() && mode() == EditModeKind::Add;
    edCustID->setEnabled(adding);
    if (adding)
        edCustID->setFocus();
}

// Checks run from the cheapest to the most specific: blank input, server lookup, company, pay
// kind. The record is written only after the last one passes, so a refusal leaves its fields as
// they were.
bool TAD_RequisitionDlgFrm::takeCustomer(const QString& typed) {
    const QString cust = typed.trimmed();
    const auto refuse = [this](const QString& text) {
        ShowHint(m_msg, text);
        edCustID->setFocus();
        return false;
    };
    if (cust.isEmpty())
        return refuse(QStringLiteral("请输入水表编号!"));
    ClientDataSet row;
    row.setConnection(&m_dm.connection());
    row.setStatement(QStringLiteral("AD.customer"));
    row.setParams({{QStringLiteral("cust"), cust}});
    try {
        row.open();
    } catch (const ConnectionLost&) {
        // A lost connection goes on to the caller, while a server error is shown as a refusal and
        // the dialog stays usable.
        throw;
    } catch (const ServerError& e) {
        return refuse(QStringLiteral("错误原因：") + e.message());
    }
    if (row.isEmpty())
        return refuse(QStringLiteral("未找到编号为：") + cust + QStringLiteral("的用户资料，请核对后重新输入!"));
    // Both codes are trimmed and compared without case, so "a01 " and "A01" count as the same
    // company.
    if (row.fieldByName(QStringLiteral("CompanyCode")).asString().trimmed().compare(m_dm.vars().CurCompCode.trimmed(),
                                                                                     Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("用户编号为：") + cust +
                      QStringLiteral("的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
    // The flag turns the same test round: a customer with "005" is refused for an application, and
    // one with "001" is refused for a cancellation.
    const bool onAdvance = row.fieldByName(QStringLiteral("PayKind")).asString().trimmed() == QStringLiteral("005");
    if (m_application && onAdvance)
        return refuse(QStringLiteral("用户编号为：") + cust + QStringLiteral("的用户目前已经是预付款业务,请核对后重新输入!"));
    if (!m_application && !onAdvance)
        return refuse(QStringLiteral("用户编号为：") + cust + QStringLiteral("的用户目前不是预付款业务,不能取消!"));
    // Saves what was already typed, such as the remark, into the record first; otherwise
    // loadControls below would overwrite it with the older field values.
    storeControls();
    // The number stored is the server's own, trimmed, not the text as typed. It has to follow
    // storeControls, which would put the typed text back.
    FDataSet->fieldByName(QStringLiteral("CustID")).setValue(row.fieldByName(QStringLiteral("CustID")).asString().trimmed());
    FDataSet->fieldByName(QStringLiteral("CustName")).setValue(row.fieldByName(QStringLiteral("FullName")).asString());
    FDataSet->fieldByName(QStringLiteral("CustAddr")).setValue(row.fieldByName(QStringLiteral("Address")).asString());
    FDataSet->fieldByName(QStringLiteral("CustPhone")).setValue(row.fieldByName(QStringLiteral("Phone")).asString());
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(row.fieldByName(QStringLiteral("CompanyCode")).asString());
    loadControls();
    // The balance goes to the box only and is not written to the record here.
    edAdvance->setText(row.fieldByName(QStringLiteral("Advance")).asDecimal().toString(2));
    return true;
}

bool TAD_RequisitionDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    // A double click picks a customer; the picked one is checked as a typed one.
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick && editing()) {
        // An empty result means no customer was picked, and the record stays unchanged.
        const QString picked = pickCustomer();
        if (!picked.isEmpty())
            takeCustomer(picked);
        // The event is consumed even without a pick, so the line edit does not also select the
        // word under the mouse.
        return true;
    }
    return TCH_AdjustDlgFrm::eventFilter(watched, event);
}

TAD_CancelDlgFrm::TAD_CancelDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TAD_RequisitionDlgFrm(dm, messages, parent, false) {}

} // namespace aq
