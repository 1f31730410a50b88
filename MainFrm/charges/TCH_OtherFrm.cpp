/*
 * Runs two list windows with their edit dialogs: one keeps the fee types, the other the charges
 * that carry such a type. Both list classes create their own dialog in LoadEditDlg and leave the
 * rest to the base class. The charge dialog reads the types once, in its constructor, into a combo
 * box whose items hold code, name and default amount, so choosing a type needs no further query.
 * From there newDefaults and TypeChosen copy these three values into the record. Both then call
 * loadControls, because the boxes show the record and do not follow a field that is set in code.
 */
#include "MainFrm/charges/TCH_OtherFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

namespace {

QString otherLatin(const char* s) { return QString::fromLatin1(s); }

// QVariant has no text for a custom type unless a converter is registered, so a Decimal is taken
// out and printed by its own toString. Other values go through QVariant and are trimmed; a null
// gives empty text.
QString moneyText(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>().toString() : v.toString().trimmed();
}

} // namespace

// ---------------------------------------------------------------- fee types

TCH_TypeFrm::TCH_TypeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_TypeFrm"));
    setWindowTitle(QStringLiteral("其它费用类型"));
    cdsDetail->setStatement(QStringLiteral("CH.types"));
    dxDBGrid1->addColumn(QStringLiteral("TypeCode"), QStringLiteral("代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("TypeName"), QStringLiteral("名称"), 140);
    dxDBGrid1->addColumn(QStringLiteral("DeTotail"), QStringLiteral("费用"), 90);
    dxDBGrid1->addColumn(QStringLiteral("TypeDesc"), QStringLiteral("说明"), 220);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(4015);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

void TCH_TypeFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    // The dialog has to be in EditDlg before the base method runs, which takes over with the mode
    // and key. It is a child of the list, so Qt deletes it with the list at the latest.
    EditDlg = new TCH_TypeDlgFrm(m_dm, m_msg, this);
    TQueryFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

void TCH_TypeFrm::actDelExecute() {
    // The test reads the current row only. With a closed or empty list there is no row to read, so
    // the call goes straight to the base method.
    if (cdsDetail->isActive() && !cdsDetail->isEmpty() &&
        TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("IsSystem")).value())) {
        m_msg.showMessage(kHintCaption(), QStringLiteral(" 此费用是系统设定的项目，不能删除!!"), MsgIcon::Information);
        return;
    }
    TQueryFrm::actDelExecute();
}

TCH_TypeDlgFrm::TCH_TypeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_TypeDlgFrm"));
    setWindowTitle(QStringLiteral("其它费用类型"));
    setProperty("Tag", 4015);
    setStatement(QStringLiteral("CH.types"));
    auto* box = new QVBoxLayout(content);
    auto* form = new QFormLayout;
    box->addLayout(form);
    // The field name does double duty as the widget's object name and as the bound field, so
    // renaming one renames both.
    const auto line = [&](const QString& label, const char* field) {
        auto* e = new QLineEdit(content);
        e->setObjectName(otherLatin(field));
        form->addRow(label, e);
        bindField(e, otherLatin(field), label);
        return e;
    };
    // Only this box is kept in a member, because FormShow and actPostExecute switch it or give it
    // the focus.
    edCode = line(QStringLiteral("类型代码"), "TypeCode");
    line(QStringLiteral("类型名称"), "TypeName");
    line(QStringLiteral("费用金额"), "DeTotail");
    line(QStringLiteral("说明"), "TypeDesc");
    box->addStretch(1);
    auto* heading = new QLabel(QStringLiteral("    定义其它费用类型..."), content);
    heading->setObjectName(QStringLiteral("Label1"));
    box->addWidget(heading);
    resize(400, 260);
}

void TCH_TypeDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    // The form has no box for IsSystem, so an operator could not satisfy a required check on it.
    if (FDataSet->isActive())
        FDataSet->setFieldRequired(QStringLiteral("IsSystem"), false);
    // A type's code never changes once it exists.
    const bool adding = CheckBox1 && CheckBox1->isVisible();
    // Adding is recognised by the visible CheckBox1. QWidget::isVisible is true only when the
    // parents are shown too, so this test has to run with the window already on screen.
    edCode->setEnabled(adding);
    if (adding)
        edCode->setFocus();
}

void TCH_TypeDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    // A save may close the dialog. The focus moves only while the window is still open and the
    // code may be typed, which means the next type is being entered.
    if (isVisible() && edCode->isEnabled())
        edCode->setFocus();
}

// ---------------------------------------------------------------- other charges

TCH_OtherFrm::TCH_OtherFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TCH_AdjustFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_OtherFrm"));
    setWindowTitle(QStringLiteral("其它费用管理"));
    setFamily(QStringLiteral("CH_Other"), QStringLiteral("CH.other"), QStringLiteral("spCH_Other"), 4016);
    FirstBoxKind = FirstBox::CustLike;
    addBands({
        {"状态", {{"Audited", "审核"}, {"Charged", "已收"}, {"CustID", "用户编号"}, {"YearMonth", "所属年月"},
                  {"ChargeDate", "收费日期"}}},
        {"费用信息", {{"TypeCode", "类型代码"}, {"TypeName", "类型名称"}, {"Totail", "费用金额"}}},
        {"用户资料", {{"CustName", "用户名称"}, {"MeterNo", "水表编号"}, {"CustAddr", "用户地址"}, {"CustPhone", "用户电话"}}},
        {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"CompCode", "公司代码"}, {"mcDesc", "备注"}}},
    }, 80, 80);
}

void TCH_OtherFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    EditDlg = new TCH_OtherDlgFrm(m_dm, m_msg, this);
    TCH_AdjustFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

// Shows one hint for each ticked, unaudited row that ownCompany rejects, then calls the family's
// edit in every case. The loop changes no tick, so keeping those rows out of the edit rests with
// the base method.
void TCH_OtherFrm::actEditExecute() {
    if (!CheckPower(m_dm, actEdit->property("Tag").toInt()) || !cdsDetail->isActive())
        return;
    // The indexes are looked up once and the rows read with valueAt, so the check does not move
    // the list's current row.
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int aud = cdsDetail->fieldIndex(QStringLiteral("Audited"));
    const int cust = cdsDetail->fieldIndex(QStringLiteral("CustID"));
    // With three ticked rows, one audited, one unaudited of another company and one unaudited of
    // this company, exactly one hint appears, for the second.
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (TMainDM::toBool(cdsDetail->valueAt(r, sel)) && !TMainDM::toBool(cdsDetail->valueAt(r, aud)) && !ownCompany(r))
            ShowHint(m_msg, QStringLiteral("用户编号为：") + cdsDetail->valueAt(r, cust).toString().trimmed() +
                                QStringLiteral(" 的用户不是本公司的，您无权操作,请核对!"));
    TCH_AdjustFrm::actEditExecute();
}

TCH_OtherDlgFrm::TCH_OtherDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustDlgFrm(dm, messages, parent) {
    QFormLayout* form = layOutForm(QStringLiteral("CH_OtherDlgFrm"), QStringLiteral("其它费用管理"), 4016, QStringLiteral("CH.other"),
                                   QStringLiteral("请输入要变更的水表编号，然后填入费用类型和金额..."));
    const auto line = [&](const QString& label, const char* field, bool readOnly) {
        return addLine(form, label, field, readOnly);
    };
    edMeterNo = line(QStringLiteral("水表编号"), "MeterNo", false);
    useMeterBox(edMeterNo);
    addCustomerLines(form, true);
    cbType = new QComboBox(content);
    cbType->setObjectName(QStringLiteral("cbType"));
    form->addRow(QStringLiteral("费用类型"), cbType);
    // The signal activated comes only from a choice by the user. FormShow can therefore call
    // setCurrentIndex for an existing charge without TypeChosen replacing its stored amount by the
    // type's default.
    connect(cbType, &QComboBox::activated, this, [this] { TypeChosen(); });
    edTotail = line(QStringLiteral("费用金额"), "Totail", false);
    edYearMonth = new QSpinBox(content);
    edYearMonth->setObjectName(QStringLiteral("YearMonth"));
    // Any month of this century (the month box once stopped at 202012).
    edYearMonth->setRange(200001, 209912);
    form->addRow(QStringLiteral("所属年月"), edYearMonth);
    bindField(edYearMonth, QStringLiteral("YearMonth"), QStringLiteral("所属年月"));
    edDesc = line(QStringLiteral("备注"), "mcDesc", false);
    line(QStringLiteral("创建日期"), "CreateDate", true);
    line(QStringLiteral("创建人员"), "CreateUser", true);
    contentBox->addStretch(1);
    // The combo box must exist by now, and it must be filled before FormShow, which looks up or
    // copies a type from it.
    loadTypes();
    resize(460, 460);
}

// Uses a data set of its own, so the charge record is not touched. A lost connection is passed on
// to the caller; another server error is shown and leaves the list empty, after which newDefaults
// and TypeChosen find no current index and set no type.
void TCH_OtherDlgFrm::loadTypes() {
    // Every type by code; each item keeps its code, name and default amount.
    ClientDataSet types;
    types.setConnection(&m_dm.connection());
    types.setStatement(QStringLiteral("CH.types"));
    try {
        types.open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
        return;
    }
    for (types.first(); !types.eof(); types.next()) {
        const QString code = types.fieldByName(QStringLiteral("TypeCode")).asString().trimmed();
        const QString name = types.fieldByName(QStringLiteral("TypeName")).asString().trimmed();
        const QString amount = moneyText(types.fieldByName(QStringLiteral("DeTotail")).value());
        // A type named 维修 with amount 50.00 reads "维修  50.00" in the list. FormShow relies on the
        // name standing first. The first item added to an empty combo box becomes current, which
        // gives newDefaults its starting type.
        cbType->addItem(name + QStringLiteral("  ") + amount, QStringList{code, name, amount});
    }
}

// Fills a new charge, both when the dialog opens and after each save that starts the next one. The
// data set must already stand on the new record.
void TCH_OtherDlgFrm::newDefaults() {
    setNewDefaults();
    const QDate d = m_dm.vars().LoginDate;
    // The month is one number, year times 100 plus month: a login date in March 2024 gives 2024 *
    // 100 + 3 = 202403.
    FDataSet->fieldByName(QStringLiteral("YearMonth")).setValue(d.year() * 100 + d.month());
    // The type the list stands on: the first, or the one chosen last.
    if (cbType->currentIndex() >= 0) {
        const QStringList t = cbType->currentData().toStringList();
        FDataSet->fieldByName(QStringLiteral("TypeCode")).setValue(t.value(0));
        FDataSet->fieldByName(QStringLiteral("TypeName")).setValue(t.value(1));
        FDataSet->fieldByName(QStringLiteral("Totail")).setValue(QVariant::fromValue(Decimal::fromString(t.value(2))));
    }
    loadControls();
}

void TCH_OtherDlgFrm::FormShow() {
    TCH_AdjustDlgFrm::FormShow();
    if (!FDataSet->isActive())
        return;
    // These fields are not among the lines this class adds to the form, so they must not block a
    // save. The index test skips a name the statement does not return.
    for (const char* n : {"Charged", "Cash", "BankTotal", "VAT", "VATTotail", "SettleKind"})
        if (FDataSet->fieldIndex(otherLatin(n)) >= 0)
            FDataSet->setFieldRequired(otherLatin(n), false);
    FDataSet->setFieldRequired(QStringLiteral("MeterNo"), true);
    if (isNew()) {
        newDefaults();
    } else {
        // The item text goes on after the name with two spaces and the amount, so only its start
        // is compared. A charge whose amount differs from the type's default is still found.
        const int i = cbType->findText(FDataSet->fieldByName(QStringLiteral("TypeName")).asString().trimmed(),
                                       Qt::MatchStartsWith);
        // A type that is no longer in the list leaves the combo box where it stands; the record
        // keeps its own code and name.
        if (i >= 0)
            cbType->setCurrentIndex(i);
    }
    // The combo box is not bound to a field, so it has to be switched here by hand.
    cbType->setEnabled(editing());
    openKeyBox(edMeterNo);
}

void TCH_OtherDlgFrm::TypeChosen() {
    if (!editing() || cbType->currentIndex() < 0)
        return;
    // What has been typed goes into the record first; otherwise loadControls at the end would
    // overwrite it with the older field values.
    storeControls();
    const QStringList t = cbType->currentData().toStringList();
    FDataSet->fieldByName(QStringLiteral("TypeCode")).setValue(t.value(0));
    FDataSet->fieldByName(QStringLiteral("TypeName")).setValue(t.value(1));
    // The default replaces any amount already typed. The operator can change it again afterwards,
    // until another type is chosen.
    FDataSet->fieldByName(QStringLiteral("Totail")).setValue(QVariant::fromValue(Decimal::fromString(t.value(2))));
    loadControls();
}

// Leaves everything but the next charge to postStartsNext. Only when that returns true is there a
// new record to fill.
void TCH_OtherDlgFrm::actPostExecute() {
    if (postStartsNext(edMeterNo)) {
        newDefaults(); // 保存并新增: the next charge, of the type chosen last
        edMeterNo->setFocus();
    }
}

} // namespace aq
