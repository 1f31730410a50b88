/*
 * Builds the entry dialogs for meter orders: change, removal, re-installation, transfer to another
 * customer and the closing of an account. The constructors load lookup lists, lay out labelled
 * controls and bind them to fields of FDataSet. From then on storeControls carries the controls'
 * values into the record and loadControls brings them back, so code that writes fields itself
 * calls loadControls afterwards. When a key is looked up, acceptLookup may refuse the row found,
 * and afterKeyLoaded puts the order's readings in shape. FormShow gives defaults to new orders,
 * and the base class's actPostExecute does the saving.
 */
#include "MainFrm/customers/MeterOrderDlgFrms.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/customers/MeterOrderFrms.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <memory>

namespace aq {

namespace {

// For plain ASCII field names only; Chinese text passed through Latin-1 would come out garbled,
// which is why the labels use other conversions.
QString f(const char* s) { return QString::fromLatin1(s); }

QSpinBox* whole(QWidget* parent) {
    auto* s = new QSpinBox(parent);
    // A spin box ends at 99 unless told otherwise, so larger readings would be cut to 99. The
    // lower bound keeps negative readings out.
    s->setRange(0, 999999999);
    return s;
}

QDateEdit* dateBox(QWidget* parent) {
    auto* d = new QDateEdit(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

// A pick list that stores the chosen text.
QComboBox* pickList(QWidget* parent, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setEditable(false);
    c->setProperty(FieldBindings::kStoresItemData, true);
    // The blank entry gives a field without a value something to select; otherwise the list would
    // show its first real reason.
    c->addItem(QString(), QString());
    for (const QString& i : items)
        c->addItem(i, i);
    return c;
}

// Turns a field value of whatever type into a whole number. A Decimal is converted directly; other
// values go through their text, so "12.6" gives 13, and text that is not a number, or is empty,
// gives 0.
qint64 wholeOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toInt64();
    return qRound64(v.toString().trimmed().toDouble());
}

} // namespace

// ---------------------------------------------------------------- shared parts

TMeterOrderDlgFrm::TMeterOrderDlgFrm(TMainDM& dm, MessageSeam& messages, const CustOrderKind& kind, QWidget* parent)
    : TCM_OrderDlgFrm(dm, messages, kind, parent) {
    CM_Caliber = new ClientDataSet(this);
    CM_Suppliers = new ClientDataSet(this);
    V_Worker = new ClientDataSet(this);
    // The lists are loaded here, before the heirs' constructors run, because codeBox fills a
    // drop-down just once, when it is built. A file that cannot be read leaves its dataset closed
    // and the dialog still opens.
    custfiles::loadCacheFile(dm, *CM_Caliber, QStringLiteral("CM_Caliber.dat"));
    custfiles::loadCacheFile(dm, *CM_Suppliers, QStringLiteral("CM_Suppliers.dat"));
    // The workers' file is kept per company: company 00 reads V_Worker_00.Dat.
    custfiles::loadCacheFile(dm, *V_Worker, custfiles::cacheName("V_Worker_", dm.vars().CurCompCode.trimmed()));
    addInfo(QStringLiteral("用户编号"), QStringLiteral("CustID"));
    addInfo(QStringLiteral("用户名称"), QStringLiteral("CustName"));
    addInfo(QStringLiteral("用户电话"), QStringLiteral("CustPhone"));
    addInfo(QStringLiteral("用户地址"), QStringLiteral("CustAddr"));
}

// Makes a drop-down that stores the key and shows the listed fields. It is a one-time copy of the
// rows, and with a closed dataset it has no entries at all, not even the blank one.
QComboBox* TMeterOrderDlgFrm::codeBox(QWidget* parent, ClientDataSet* ds, const char* key, const char* shown) {
    auto* c = new QComboBox(parent);
    c->setProperty(FieldBindings::kStoresItemData, true);
    if (ds->isActive())
        custfiles::fillCodes(c, *ds, f(key), f(shown));
    return c;
}

// A reading box for the reverse direction, open for input from DBVerType 3 on; at 2 it is shown
// but disabled. The box is returned so that a caller can lock it whatever the version, as is done
// for the previous reading.
QWidget* TMeterOrderDlgFrm::reverseBox(const QString& label, const QString& field) {
    QWidget* box = addOther(label, field, whole(content));
    box->setEnabled(m_dm.vars().DBVerType >= 3);
    return box;
}

// Rewrites the named fields as 64-bit whole numbers, the form the spin boxes work with.
void TMeterOrderDlgFrm::wholeNumbers(std::initializer_list<const char*> fields) {
    for (const char* n : fields) {
        // The order kinds do not share all of these fields, so one that is absent is skipped and
        // the same list serves every heir.
        if (FDataSet->fieldIndex(f(n)) < 0)
            continue;
        Field field = FDataSet->fieldByName(f(n));
        // A null reading becomes 0 here; without this step the field would stay empty until the
        // user touched its box.
        field.setValue(field.value().isNull() ? qint64(0) : wholeOf(field.value()));
    }
}

// Runs after a looked-up key has filled the order. Heirs put their own values in first and then
// call this, so their numbers are converted along with the copied ones; aAddTon is not on the list
// and stays as the heir set it.
void TMeterOrderDlgFrm::afterKeyLoaded() {
    wholeNumbers({"aLastTon", "aThisTon", "aMinusLastTon", "aMinusThisTon", "IniTon", "IniTon2", "bIniTon", "bIniTon2"});
}

// ---------------------------------------------------------------- change

TCM_MeChangeDlgFrm::TCM_MeChangeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TMeterOrderDlgFrm(dm, messages, TCM_MeChangeFrm::descriptor(), parent) {
    OldGroup->setTitle(QStringLiteral("更换水表前"));
    NewGroup->setTitle(QStringLiteral("更换水表后"));
    addPair(QStringLiteral("表身编号"), QStringLiteral("ProductNo"), QStringLiteral("NewProductNo"));
    // The code boxes are passed as makers that take the parent, because the group a box belongs to
    // is known only inside addPair.
    addPair(QStringLiteral("水表厂商"), QStringLiteral("Supplier"), QStringLiteral("NewSupplier"),
            [this](QWidget* p) -> QWidget* { return codeBox(p, CM_Suppliers, "SupplierCode", "SuppliersName;SupplierCode"); });
    addPair(QStringLiteral("水表型号"), QStringLiteral("CaliberCode"), QStringLiteral("NewCaliber"),
            [this](QWidget* p) -> QWidget* { return codeBox(p, CM_Caliber, "CaliberCode", "CaliberName;CaliberCode"); });
    addPair(QStringLiteral("安装地址"), QStringLiteral("Location"), QStringLiteral("NewLocation"));
    auto* readings = new QLabel(QStringLiteral("底度回录"), content);
    otherForm->addRow(readings);
    // The previous reading is copied from the meter for comparison and is not to be typed, so the
    // box is locked while the field stays bound.
    addOther(QStringLiteral("上期(+)"), QStringLiteral("aLastTon"), whole(content))->setEnabled(false);
    addOther(QStringLiteral("本期(+)"), QStringLiteral("aThisTon"), whole(content));
    addOther(QStringLiteral("追补水量"), QStringLiteral("aAddTon"), whole(content));
    addOther(QStringLiteral("初始(+)"), QStringLiteral("IniTon"), whole(content));
    // Locked after reverseBox has applied its version test, so this box stays closed even at
    // DBVerType 3 and above.
    reverseBox(QStringLiteral("上期(-)"), QStringLiteral("aMinusLastTon"))->setEnabled(false);
    reverseBox(QStringLiteral("本期(-)"), QStringLiteral("aMinusThisTon"));
    reverseBox(QStringLiteral("初始(-)"), QStringLiteral("IniTon2"));
    addOther(QStringLiteral("换表原因"), QStringLiteral("ChangeReason"),
             pickList(content, {QStringLiteral("定期校表"), QStringLiteral("水表扩容"), QStringLiteral("故障检修")}));
    addOther(QStringLiteral("换表人员"), QStringLiteral("ChangeUser"), codeBox(content, V_Worker, "suUserCode", "suUserName;suUserCode"));
    addOther(QStringLiteral("换表日期"), QStringLiteral("ChangeDate"), dateBox(content));
    addOther(QStringLiteral("换表费用"), QStringLiteral("ChangeTotail"));
    addOther(QStringLiteral("备　　注"), QStringLiteral("mcDesc"));
    addOther(QStringLiteral("创建人员"), QStringLiteral("CreateUser"))->setEnabled(false);
    addOther(QStringLiteral("创建日期"), QStringLiteral("CreateDate"))->setEnabled(false);
}

void TCM_MeChangeDlgFrm::FormShow() {
    // The base method comes first because it prepares the record; only then can isNew tell whether
    // defaults are due. An order opened for change or viewing keeps its stored values.
    TCM_OrderDlgFrm::FormShow();
    if (!FDataSet->isActive() || !isNew())
        return;
    FDataSet->fieldByName(QStringLiteral("ChangeDate")).setValue(m_dm.vars().LoginDate.startOfDay());
    FDataSet->fieldByName(QStringLiteral("ChangeUser")).setValue(m_dm.vars().CurUserCode);
    // The cost is set to a Decimal, the type kept for amounts here, so that it does not start as
    // null.
    FDataSet->fieldByName(QStringLiteral("ChangeTotail")).setValue(QVariant::fromValue(Decimal()));
    // The fields were written behind the controls' backs; without this the boxes would stay blank
    // and could later store that over the defaults.
    loadControls();
}

void TCM_MeChangeDlgFrm::afterKeyLoaded() {
    // Both paths start the new meter at 0, forward and reverse.
    for (const char* n : {"aAddTon", "IniTon", "IniTon2"})
        FDataSet->fieldByName(f(n)).setValue(0);
    // Called last, so the zeros set above for IniTon and IniTon2 pass through the same conversion
    // as the readings copied from the meter.
    TMeterOrderDlgFrm::afterKeyLoaded();
}

// ---------------------------------------------------------------- removal

TCM_MeReMoveDlgFrm::TCM_MeReMoveDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TMeterOrderDlgFrm(dm, messages, TCM_MeReMoveFrm::descriptor(), parent) {
    OldGroup->setTitle(QStringLiteral("水表资料"));
    NewGroup->setTitle(QStringLiteral("拆表内容"));
    // Adds a locked, bound line to the old group. A removal has no new meter to set beside the old
    // one, so the paired rows of the other dialogs are not used.
    auto info = [this](const QString& label, const QString& field) {
        auto* e = new QLineEdit(OldGroup);
        e->setObjectName(field);
        e->setEnabled(false);
        oldForm->addRow(label, e);
        bindField(e, field, label);
    };
    info(QStringLiteral("表身编号"), QStringLiteral("ProductNo"));
    info(QStringLiteral("水表厂商"), QStringLiteral("Supplier"));
    info(QStringLiteral("水表型号"), QStringLiteral("CaliberCode"));
    info(QStringLiteral("安装地址"), QStringLiteral("Location"));
    // Adds a bound row to the new group and hands the widget back, so the caller can lock it or
    // connect to it. The object name matters: RemoveDateChange finds its date box by the field
    // name.
    auto row = [this](const QString& label, const QString& field, QWidget* w) {
        w->setObjectName(field);
        newForm->addRow(label, w);
        bindField(w, field, label);
        return w;
    };
    row(QStringLiteral("上期(+)"), QStringLiteral("aLastTon"), whole(NewGroup))->setEnabled(false);
    row(QStringLiteral("本期(+)"), QStringLiteral("aThisTon"), whole(NewGroup));
    row(QStringLiteral("追补水量"), QStringLiteral("aAddTon"), whole(NewGroup));
    row(QStringLiteral("上期(-)"), QStringLiteral("aMinusLastTon"), whole(NewGroup))->setEnabled(false);
    // Follows the same version rule as reverseBox, which cannot be used here because it places its
    // box among the other fields and not in this group.
    row(QStringLiteral("本期(-)"), QStringLiteral("aMinusThisTon"), whole(NewGroup))->setEnabled(dm.vars().DBVerType >= 3);
    row(QStringLiteral("拆表原因"), QStringLiteral("RemoveReason"),
        pickList(NewGroup, {QStringLiteral("销户拆表"), QStringLiteral("欠费拆表"), QStringLiteral("欠费封表"),
                            QStringLiteral("暂停用水")}));
    // The cast is sound because row returns the very widget it was given, here the one from
    // dateBox.
    auto* removeDate = static_cast<QDateEdit*>(row(QStringLiteral("拆表日期"), QStringLiteral("RemoveDate"), dateBox(NewGroup)));
    // dateChanged also fires when code sets the date, for instance through loadControls, so the
    // handler has to sort out the calls that need no check.
    connect(removeDate, &QDateEdit::dateChanged, this, [this] { RemoveDateChange(); });
    row(QStringLiteral("拆表人员"), QStringLiteral("RemoveUser"), codeBox(NewGroup, V_Worker, "suUserCode", "suUserName;suUserCode"));
    row(QStringLiteral("拆表费用"), QStringLiteral("RemovTotail"), new QLineEdit(NewGroup));
    row(QStringLiteral("备　　注"), QStringLiteral("rmDesc"), new QLineEdit(NewGroup));
    addOther(QStringLiteral("创建人员"), QStringLiteral("CreateUser"))->setEnabled(false);
    addOther(QStringLiteral("创建日期"), QStringLiteral("CreateDate"))->setEnabled(false);
}

void TCM_MeReMoveDlgFrm::FormShow() {
    TCM_OrderDlgFrm::FormShow();
    if (!FDataSet->isActive() || !isNew())
        return;
    FDataSet->fieldByName(QStringLiteral("RemoveDate")).setValue(m_dm.vars().LoginDate.startOfDay());
    FDataSet->fieldByName(QStringLiteral("RemoveUser")).setValue(m_dm.vars().CurUserCode);
    // The reason must be one of the texts in the pick list above, spelled the same, or the box
    // could not select it.
    FDataSet->fieldByName(QStringLiteral("RemoveReason")).setValue(QStringLiteral("欠费拆表"));
    FDataSet->fieldByName(QStringLiteral("RemovTotail")).setValue(QVariant::fromValue(Decimal()));
    loadControls();
}

// Warns when the chosen removal date falls in the month in which the meter was fitted. With a fix
// date of 2024-03-15, choosing 2024-03-28 or 2024-03-02 brings the hint, and 2024-04-01 does not.
// It is a hint only: the date is left as chosen and the focus goes back to the box.
void TCM_MeReMoveDlgFrm::RemoveDateChange() {
    // Nothing is checked outside add and modify mode, without a valid fix date from a lookup, or
    // while the key box is still empty.
    if (!FDataSet->isActive() || (mode() != EditModeKind::Add && mode() != EditModeKind::Modify) ||
        !m_fixDate.isValid() || DBEdit1->text().trimmed().isEmpty())
        return;
    auto* box = findChild<QDateEdit*>(QStringLiteral("RemoveDate"));
    const QDate day = box->date();
    if (day.year() == m_fixDate.year() && day.month() == m_fixDate.month()) {
        ShowHint(m_msg, QStringLiteral("此水表于") + m_fixDate.toString(QStringLiteral("yyyy-MM-dd")) +
                            QStringLiteral("才换表或安装,不能在此日期拆表，请核对后重新输入!"));
        box->setFocus();
    }
}

// Refuses a meter whose fix date lies in the month of the login date. With a login on 2024-03-20,
// a meter fitted on 2024-03-01 is refused and one fitted on 2024-02-29 is accepted. A meter
// without a valid fix date passes.
bool TCM_MeReMoveDlgFrm::acceptLookup(ClientDataSet& row, const QString&) {
    // A meter installed or changed in the business month stays.
    const QDate fix = row.fieldByName(QStringLiteral("FixDate")).value().toDate();
    // Kept for RemoveDateChange, which makes the same comparison against the removal date the user
    // picks and not the login date.
    m_fixDate = fix;
    const QDate today = m_dm.vars().LoginDate;
    if (fix.isValid() && fix.year() == today.year() && fix.month() == today.month()) {
        ShowHint(m_msg, QStringLiteral("此水表于") + fix.toString(QStringLiteral("yyyy-MM-dd")) +
                            QStringLiteral("才换表或安装,不能拆表，请核对后重新输入!"));
        return false;
    }
    return true;
}

void TCM_MeReMoveDlgFrm::afterKeyLoaded() {
    // Extra water starts at 0 for each meter looked up; the base method does not touch this field.
    FDataSet->fieldByName(QStringLiteral("aAddTon")).setValue(0);
    TMeterOrderDlgFrm::afterKeyLoaded();
}

// ---------------------------------------------------------------- re-installation

TCM_MeReSetupDlgFrm::TCM_MeReSetupDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TMeterOrderDlgFrm(dm, messages, TCM_MeReSetupFrm::descriptor(), parent) {
    OldGroup->setTitle(QStringLiteral("安装水表前"));
    NewGroup->setTitle(QStringLiteral("安装水表后"));
    IsNewBox = new QCheckBox(QStringLiteral("安装新表"), NewGroup);
    IsNewBox->setObjectName(QStringLiteral("IsNew"));
    newForm->addRow(IsNewBox);
    bindField(IsNewBox, QStringLiteral("IsNew"), QStringLiteral("安装新表"));
    // The clicked signal comes from the user's own click and not from loadControls setting the
    // tick.
    connect(IsNewBox, &QCheckBox::clicked, this, [this] { IsNewClick(); });
    // The boxes collected in m_newBoxes are those that describe a new meter; IsNewClick opens or
    // locks them together.
    m_newBoxes << addPair(QStringLiteral("表身编号"), QStringLiteral("ProductNo"), QStringLiteral("NewProductNo"));
    m_newBoxes << addPair(QStringLiteral("水表厂商"), QStringLiteral("Supplier"), QStringLiteral("NewSupplier"),
                          [this](QWidget* p) -> QWidget* { return codeBox(p, CM_Suppliers, "SupplierCode", "SuppliersName;SupplierCode"); });
    m_newBoxes << addPair(QStringLiteral("水表型号"), QStringLiteral("CaliberCode"), QStringLiteral("NewCaliber"),
                          [this](QWidget* p) -> QWidget* { return codeBox(p, CM_Caliber, "CaliberCode", "CaliberName;CaliberCode"); });
    QWidget* place = addPair(QStringLiteral("安装地址"), QStringLiteral("Location"), QStringLiteral("NewLocation"));
    // Read-only holds apart from the enabled state, so ticking the box for a new meter still does
    // not let the address be typed over.
    if (auto* e = qobject_cast<QLineEdit*>(place))
        e->setReadOnly(true);
    m_newBoxes << place;
    m_newBoxes << addOther(QStringLiteral("初始(+)"), QStringLiteral("IniTon"), whole(content));
    // Left out of m_newBoxes on purpose of its version rule: a tick would otherwise open the
    // reverse reading even below DBVerType 3.
    reverseBox(QStringLiteral("初始(-)"), QStringLiteral("IniTon2"));
    addOther(QStringLiteral("安装人员"), QStringLiteral("SetupUser"), codeBox(content, V_Worker, "suUserCode", "suUserName;suUserCode"));
    addOther(QStringLiteral("安装日期"), QStringLiteral("SetupDate"), dateBox(content));
    addOther(QStringLiteral("安装费用"), QStringLiteral("SetupTotail"));
    addOther(QStringLiteral("备　　注"), QStringLiteral("mcDesc"));
    addOther(QStringLiteral("创建人员"), QStringLiteral("CreateUser"))->setEnabled(false);
    addOther(QStringLiteral("创建日期"), QStringLiteral("CreateDate"))->setEnabled(false);
}

void TCM_MeReSetupDlgFrm::FormShow() {
    TCM_OrderDlgFrm::FormShow();
    if (!FDataSet->isActive() || !isNew())
        return;
    FDataSet->fieldByName(QStringLiteral("SetupDate")).setValue(m_dm.vars().LoginDate.startOfDay());
    FDataSet->fieldByName(QStringLiteral("SetupUser")).setValue(m_dm.vars().CurUserCode);
    // A new order starts as the fitting of a new meter, which agrees with the new-meter boxes
    // being open from the start.
    FDataSet->fieldByName(QStringLiteral("IsNew")).setValue(true);
    FDataSet->fieldByName(QStringLiteral("SetupTotail")).setValue(QVariant::fromValue(Decimal()));
    loadControls();
}

// Changes only whether the boxes can be edited. Unticking clears no field, so ticking again brings
// back the same values for editing.
void TCM_MeReSetupDlgFrm::IsNewClick() {
    // The copied values stay in the order whatever the tick.
    for (QWidget* w : m_newBoxes)
        w->setEnabled(IsNewBox->isChecked());
}

void TCM_MeReSetupDlgFrm::afterKeyLoaded() {
    // The reverse readings are filled from the meter on both paths.
    TMeterOrderDlgFrm::afterKeyLoaded();
}

// ---------------------------------------------------------------- transfer

TCM_TransfersDlgFrm::TCM_TransfersDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TMeterOrderDlgFrm(dm, messages, TCM_TransfersFrm::descriptor(), parent) {
    const QString company = dm.vars().CurCompCode.trimmed();
    RE_Cycle = new ClientDataSet(this);
    TM_Toll = new ClientDataSet(this);
    BK_Banks = new ClientDataSet(this);
    CM_SubArea = new ClientDataSet(this);
    custfiles::loadCacheFile(dm, *RE_Cycle, custfiles::cacheName("RE_Cycle_", company));
    custfiles::loadCacheFile(dm, *TM_Toll, QStringLiteral("TM_Toll.Dat"));
    custfiles::loadCacheFile(dm, *BK_Banks, QStringLiteral("BK_Banks.Dat"));
    // Built by hand because cacheName ends in ".Dat", while this file ends in ".dat"; the two
    // differ on a file system that minds case.
    custfiles::loadCacheFile(dm, *CM_SubArea, QStringLiteral("CM_SubArea_") + company + QStringLiteral(".dat"));
    OldGroup->setTitle(QStringLiteral("原用户"));
    NewGroup->setTitle(QStringLiteral("新用户"));
    // A transfer shows the receiver only, so the group for old values stays out of sight.
    OldGroup->hide();
    // Adds a bound row for the receiver, with a plain edit when no widget is given. The widget is
    // returned so that it can be collected in m_receiverBoxes.
    auto row = [this](const QString& label, const QString& field, QWidget* w = nullptr) {
        if (!w)
            w = new QLineEdit(NewGroup);
        w->setObjectName(field);
        newForm->addRow(label, w);
        bindField(w, field, label);
        return w;
    };
    // The transfer type, shown but not chosen here: a transfer raised in
    // this dialog goes to an existing customer.
    RzDBRadioGroup1 = new QComboBox(NewGroup);
    // The order of the entries carries meaning: the code below takes index 1 as a new customer and
    // anything else as an existing one.
    RzDBRadioGroup1->addItems({QStringLiteral("现有用户"), QStringLiteral("新建用户")});
    RzDBRadioGroup1->setEnabled(false);
    row(QStringLiteral("过户类型"), QStringLiteral("TransType"), RzDBRadioGroup1);
    // Connected after the entries are added, so filling the list does not call the handler before
    // the number box exists.
    connect(RzDBRadioGroup1, &QComboBox::currentIndexChanged, this, [this] { RzDBRadioGroup1Change(); });
    // Shown as 用户编号, named 新用户编号 by the required-field check.
    dxDBEdit9 = new QLineEdit(NewGroup);
    dxDBEdit9->setObjectName(QStringLiteral("dxDBEdit9"));
    newForm->addRow(QStringLiteral("用户编号"), dxDBEdit9);
    bindField(dxDBEdit9, QStringLiteral("NewCustID"), QStringLiteral("新用户编号"));
    dxDBEdit9->setToolTip(QStringLiteral("新用户编号,双击查询用户！"));
    connect(dxDBEdit9, &QLineEdit::returnPressed, this, [this] { dxDBEdit9KeyPress(); });
    // A line edit has no signal for a double click, so eventFilter watches for it.
    dxDBEdit9->installEventFilter(this);
    // A transfer goes to an existing customer: its data come from its file.
    for (const auto& [label, field] :
         {std::pair{"用户名称", "NewCustName"}, {"开票名称", "NewFullName"}, {"用户地址", "NewCustAddr"},
          {"联 系 人", "Connecter"}, {"用户电话", "NewCustPhone"}, {"手机号码", "tMobile"}, {"增值税号", "EMail"},
          {"分 理 处", "BankName"}, {"帐户名称", "AccName"}, {"银行帐号", "Accounts"}, {"区册号", "AreaBook"}})
        m_receiverBoxes << row(QString::fromUtf8(label), f(field));
    // The drop-downs join the same list as the plain edits, since the transfer type opens and
    // locks them all together.
    m_receiverBoxes << row(QStringLiteral("缴费方式"), QStringLiteral("PayKind"),
                           codeBox(NewGroup, TM_Toll, "TollCode", "TollKinds"));
    m_receiverBoxes << row(QStringLiteral("银行代码"), QStringLiteral("BankCode"),
                           codeBox(NewGroup, BK_Banks, "BankCode", "BankCode;BankName"));
    cbAccKinds = new QComboBox(NewGroup);
    cbAccKinds->addItems({QStringLiteral("对公(单位)"), QStringLiteral("对私(个人)")});
    m_receiverBoxes << row(QStringLiteral("帐户类型"), QStringLiteral("AccKinds"), cbAccKinds);
    m_receiverBoxes << row(QStringLiteral("所属小区"), QStringLiteral("SubArea"),
                           codeBox(NewGroup, CM_SubArea, "AreaCode", "AreaName;AreaCode"));
    m_receiverBoxes << row(QStringLiteral("抄表周期"), QStringLiteral("Cycle"),
                           codeBox(NewGroup, RE_Cycle, "CycleCode", "CycleName"));
    auto* vat = new QCheckBox(QStringLiteral("开增值税发票"), NewGroup);
    vat->setObjectName(QStringLiteral("IsVAT"));
    newForm->addRow(vat);
    bindField(vat, QStringLiteral("IsVAT"), QStringLiteral("开增值税发票"));
    m_receiverBoxes << vat;
    // The receiver's data start locked. RzDBRadioGroup1Change opens them later for a new customer,
    // but returns early in view mode, where this lock is the one that counts.
    for (QWidget* w : m_receiverBoxes)
        w->setEnabled(false);
    addOther(QStringLiteral("过户费用"), QStringLiteral("TransfersTotail"));
    addOther(QStringLiteral("备　　注"), QStringLiteral("mcDesc"));
    addOther(QStringLiteral("创建人员"), QStringLiteral("CreateUser"))->setEnabled(false);
    addOther(QStringLiteral("创建日期"), QStringLiteral("CreateDate"))->setEnabled(false);
}

void TCM_TransfersDlgFrm::FormShow() {
    TCM_OrderDlgFrm::FormShow();
    if (!FDataSet->isActive())
        return;
    if (isNew()) {
        FDataSet->fieldByName(QStringLiteral("TransfersTotail")).setValue(QVariant::fromValue(Decimal()));
        // 0 is the entry for an existing customer, the type that orders raised here get.
        FDataSet->fieldByName(QStringLiteral("TransType")).setValue(0);
        FDataSet->fieldByName(QStringLiteral("IsVAT")).setValue(false);
        loadControls();
    }
    // Called directly because a combo box signals only a change of index: a new order with type 0
    // finds the box already at 0, and the boxes would never be set for it. For a stored order it
    // applies the saved type.
    RzDBRadioGroup1Change();
}

// Brings the number box and the receiver's boxes in line with the transfer type. For an existing
// customer the number is required and open and the other data are locked; for a new customer it is
// the other way round. In an order that is not being edited both stay locked.
void TCM_TransfersDlgFrm::RzDBRadioGroup1Change() {
    if (!FDataSet || !FDataSet->isActive() || mode() == EditModeKind::View)
        return;
    const bool newCustomer = RzDBRadioGroup1->currentIndex() == 1;
    const bool editing = isNew() || mode() == EditModeKind::Modify;
    FDataSet->setFieldRequired(QStringLiteral("NewCustID"), !newCustomer);
    dxDBEdit9->setEnabled(editing && !newCustomer);
    // Both the box and the field are emptied, since a number left in either could come back at the
    // next load or store and tie a new customer to an existing one.
    if (newCustomer && editing && !dxDBEdit9->text().isEmpty()) {
        dxDBEdit9->clear();
        FDataSet->fieldByName(QStringLiteral("NewCustID")).setValue(QVariant());
    }
    for (QWidget* w : m_receiverBoxes)
        w->setEnabled(editing && newCustomer);
}

// Sets the required flag from the type shown now, before the base method saves, so the save does
// not depend on which handler ran last.
void TCM_TransfersDlgFrm::actPostExecute() {
    // The receiver's number is required for a transfer to an existing customer.
    if (FDataSet->isActive())
        FDataSet->setFieldRequired(QStringLiteral("NewCustID"), RzDBRadioGroup1->currentIndex() != 1);
    TCM_OrderDlgFrm::actPostExecute();
}

// Runs on Enter in the number box. An empty number is asked for in every mode, but the receiver is
// loaded for a new order only; if the load is refused, the focus stays here for another try.
void TCM_TransfersDlgFrm::dxDBEdit9KeyPress() {
    const QString cust = dxDBEdit9->text().trimmed();
    if (cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请输入用户编号!"));
        dxDBEdit9->setFocus();
        return;
    }
    if (!isNew())
        return;
    if (!loadReceiver(cust))
        dxDBEdit9->setFocus();
}

// Lets the user pick the receiver from the customer search. Unlike Enter it also works while an
// order is being modified, but not when the box is locked, as it is for a new customer.
void TCM_TransfersDlgFrm::dxDBEdit9DblClick() {
    if (!FDataSet->isActive() || (mode() != EditModeKind::Add && mode() != EditModeKind::Modify) ||
        !dxDBEdit9->isEnabled())
        return;
    // The picker has the dialog as parent, yet the smart pointer deletes it on return, so repeated
    // searches do not pile up hidden windows.
    auto picker = std::make_unique<TCustQueryDlgFrm>(m_dm, m_msg, this);
    // An accepted picker can still have no row, so its dataset is tested before the number is
    // read.
    if (m_msg.execDialog(*picker) != QDialog::Accepted || !picker->cdsDetail->isActive() || picker->cdsDetail->isEmpty())
        return;
    loadReceiver(picker->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
}

bool TCM_TransfersDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dxDBEdit9 && event->type() == QEvent::MouseButtonDblClick) {
        dxDBEdit9DblClick();
        // The event counts as handled, so the line edit does not also select the word under the
        // mouse.
        return true;
    }
    return TCM_OrderDlgFrm::eventFilter(watched, event);
}

// Fetches the customer by number and copies its data into the order. It answers false, with a
// message and the order unchanged, when the server refuses, the number is unknown or the customer
// belongs to another company.
bool TCM_TransfersDlgFrm::loadReceiver(const QString& cust) {
    ClientDataSet temp;
    temp.setConnection(&m_dm.connection());
    temp.setStatement(QStringLiteral("CM.transfers.customer"));
    temp.setParams({{QStringLiteral("cust"), cust}});
    try {
        temp.open();
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
        return false;
    }
    if (temp.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("未找到编号为：") + cust + QStringLiteral("的用户资料，请核对后重新输入!"));
        return false;
    }
    // Company codes are compared without outer blanks and without regard to case, so "a1 " and
    // "A1" count as the same company.
    if (temp.fieldByName(QStringLiteral("CompCode")).asString().trimmed().compare(m_dm.vars().CurCompCode.trimmed(),
                                                                                   Qt::CaseInsensitive) != 0) {
        ShowHint(m_msg, QStringLiteral("编号为：") + cust + QStringLiteral("的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
        return false;
    }
    // Saves what the user has typed so far, such as the cost or the remark; loadControls at the
    // end would otherwise overwrite it with the older field values.
    storeControls();
    // Pairs of source and target field. FullName fills both the customer name and the invoice
    // name, and CustID replaces the number as typed with the one on file.
    const std::pair<const char*, const char*> copies[] = {
        {"CustID", "NewCustID"}, {"FullName", "NewCustName"}, {"Address", "NewCustAddr"}, {"Phone", "NewCustPhone"},
        {"FullName", "NewFullName"}, {"AreaBook", "AreaBook"}, {"Connecter", "Connecter"}, {"tMobile", "tMobile"},
        {"EMail", "EMail"}, {"PayKind", "PayKind"}, {"BankCode", "BankCode"}, {"BankName", "BankName"},
        {"AccName", "AccName"}, {"Accounts", "Accounts"}, {"AccKinds", "AccKinds"}, {"SubArea", "SubArea"},
        {"IsVAT", "IsVAT"}};
    for (const auto& [from, to] : copies)
        FDataSet->fieldByName(f(to)).setValue(temp.fieldByName(f(from)).value());
    loadControls();
    return true;
}

// ---------------------------------------------------------------- closing

TCM_MeCancelDlgFrm::TCM_MeCancelDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderDlgFrm(dm, messages, TCM_MeCancelFrm::descriptor(), parent) {
    addInfo(QStringLiteral("用户名称"), QStringLiteral("CustName"));
    addInfo(QStringLiteral("用户电话"), QStringLiteral("CustPhone"));
    addInfo(QStringLiteral("用户地址"), QStringLiteral("CustAddr"));
    // Closing an account has no old and new values to compare; the other group holds the list of
    // removal orders.
    OldGroup->hide();
    NewGroup->setTitle(QStringLiteral("拆表任务"));
    CM_MeReMove = new ClientDataSet(this);
    CM_MeReMove->setObjectName(QStringLiteral("CM_MeReMove"));
    CM_MeReMove->setConnection(&dm.connection());
    // The rows are read by a named statement, so the table that changes are written to has to be
    // named separately.
    CM_MeReMove->setStatement(QStringLiteral("CM.meCancel.removals"));
    CM_MeReMove->setUpdateTable(QStringLiteral("CM_MeReMove"));
    // The removal orders raised with this closing order carry its customer.
    FDataSet->addDetail(CM_MeReMove, QStringLiteral("CustID"), QStringLiteral("CancelCust"));
    // The grid shows the detail dataset itself, so orders appended by Button1Click appear in it
    // without a refill.
    dbtreeMeters = new DBGrid(NewGroup);
    dbtreeMeters->setObjectName(QStringLiteral("dbtreeMeters"));
    dbtreeMeters->setDataSet(CM_MeReMove);
    dbtreeMeters->setKeyField(QStringLiteral("MeterNo"));
    dbtreeMeters->addColumn(QStringLiteral("MeterNo"), QStringLiteral("水表编号"), 100);
    dbtreeMeters->addColumn(QStringLiteral("RemoveDate"), QStringLiteral("拆表日期"), 90);
    dbtreeMeters->addColumn(QStringLiteral("RemoveUser"), QStringLiteral("拆表人"), 70);
    dbtreeMeters->addColumn(QStringLiteral("Supplier"), QStringLiteral("厂商"), 70);
    dbtreeMeters->addColumn(QStringLiteral("Location"), QStringLiteral("安装地址"), 140);
    dbtreeMeters->addColumn(QStringLiteral("CaliberCode"), QStringLiteral("口径"), 60);
    newForm->addRow(dbtreeMeters);
    Button1 = new QPushButton(QStringLiteral("生成拆表任务单>>"), NewGroup);
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    newForm->addRow(Button1);
    addOther(QStringLiteral("备　　注"), QStringLiteral("mcDesc"));
    addOther(QStringLiteral("创建日期"), QStringLiteral("CreateDate"))->setEnabled(false);
    addOther(QStringLiteral("创建人员"), QStringLiteral("CreateUser"))->setEnabled(false);
}

void TCM_MeCancelDlgFrm::FormShow() {
    TCM_OrderDlgFrm::FormShow();
    if (!FDataSet->isActive())
        return;
    try {
        // Closed first so that the new condition is used for reading, and no removal orders of an
        // order shown before remain.
        CM_MeReMove->close();
        const QString cust = FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
        // A new order, or one without a number, has no customer to search by; otherwise the
        // removal orders are those whose CancelCust is this customer.
        CM_MeReMove->setWhere(isNew() || cust.isEmpty() ? Condition::none()
                                                        : Condition::eq(QStringLiteral("CancelCust"), cust));
        CM_MeReMove->open();
        // Outside add and modify mode the removal orders can be looked at but not changed, like
        // the order they belong to.
        CM_MeReMove->setReadOnly(mode() != EditModeKind::Add && mode() != EditModeKind::Modify);
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
}

// A true value in Enabled is taken as an account already closed, and the customer is refused; a
// false one is accepted.
bool TCM_MeCancelDlgFrm::acceptLookup(ClientDataSet& row, const QString& key) {
    if (TMainDM::toBool(row.fieldByName(QStringLiteral("Enabled")).value())) {
        ShowHint(m_msg, QStringLiteral("用户编号为：") + key + QStringLiteral("的用户资料已销户，请核对后重新输入!"));
        return false;
    }
    return true;
}

// Creates a removal order for each of the customer's meters that has none in the list yet. The new
// rows stay in the dialog's dataset, where the user can look them over, until the closing order is
// saved.
void TCM_MeCancelDlgFrm::Button1Click() {
    if (mode() != EditModeKind::Add && mode() != EditModeKind::Modify)
        return;
    // The number may have been typed and not yet stored, so the controls are written to the record
    // before CustID is read.
    storeControls();
    const QString cust = FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    if (cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请先输入销户记录,再生成拆表任务!!"));
        return;
    }
    ClientDataSet meters;
    meters.setConnection(&m_dm.connection());
    meters.setStatement(QStringLiteral("CM.meCancel.meters"));
    meters.setParams({{QStringLiteral("cust"), cust}});
    try {
        meters.open();
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
        return;
    }
    if (meters.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("该用户的水表已拆或未找到水表,请核对!!"));
        return;
    }
    const auto own = [this](const char* n) { return FDataSet->fieldByName(f(n)).value(); };
    for (meters.first(); !meters.eof(); meters.next()) {
        const QString meter = meters.fieldByName(QStringLiteral("MeterNo")).asString().trimmed();
        // A meter already in the list is skipped, so pressing the button twice makes no second
        // order and keeps the rows the user has edited.
        if (CM_MeReMove->locate(QStringLiteral("MeterNo"), {meter}))
            continue;
        // Each reading is used as both the previous and the present one. A meter at 120 gets 120
        // and 120, a use of 0, until someone enters the reading found at removal.
        const qint64 read = wholeOf(meters.fieldByName(QStringLiteral("ReadQty")).value());
        const qint64 minus = wholeOf(meters.fieldByName(QStringLiteral("MinusQty")).value());
        CM_MeReMove->append();
        // Shortens the field assignments below. The customer's data come from the closing order,
        // and the meter's from the row just read.
        const auto set = [this](const char* n, const QVariant& v) { CM_MeReMove->fieldByName(f(n)).setValue(v); };
        set("CustID", own("CustID"));
        set("CustName", own("CustName"));
        set("CustAddr", own("CustAddr"));
        set("CustPhone", own("CustPhone"));
        set("CompCode", own("CompCode"));
        set("CancelCust", cust);
        set("MeterNo", meter);
        set("CaliberCode", meters.fieldByName(QStringLiteral("CaliberCode")).value());
        set("ProductNo", meters.fieldByName(QStringLiteral("ProductNo")).value());
        set("Supplier", meters.fieldByName(QStringLiteral("Supplier")).value());
        set("Location", meters.fieldByName(QStringLiteral("FixAddr")).value());
        set("aLastTon", read);
        set("aThisTon", read);
        set("aAddTon", 0);
        set("aMinusLastTon", minus);
        set("aMinusThisTon", minus);
        set("RemoveReason", QStringLiteral("销户拆表"));
        set("CreateDate", m_dm.vars().LoginDate.startOfDay());
        set("CreateUser", m_dm.vars().CurUserCode);
        set("RemovTotail", QVariant::fromValue(Decimal()));
        // Completes this row before the loop appends the next one and before locate searches the
        // list again.
        CM_MeReMove->post();
    }
}

// Checks that the customer belongs to the session's company before anything is saved. On a
// mismatch the base method is not called, so neither the closing order nor its removal orders are
// written.
void TCM_MeCancelDlgFrm::actPostExecute() {
    storeControls();
    // A closed dataset gives an empty company, which does not match the session's code, and so
    // ends in the refusal below.
    const QString company = FDataSet->isActive() ? FDataSet->fieldByName(QStringLiteral("CompCode")).asString().trimmed()
                                                 : QString();
    if (company.compare(m_dm.vars().CurCompCode.trimmed(), Qt::CaseInsensitive) != 0) {
        ShowHint(m_msg, QStringLiteral("用户编号为：") + DBEdit1->text() +
                            QStringLiteral(" 的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
        DBEdit1->setFocus();
        return;
    }
    // The removal orders go with the closing order in the one apply.
    TCM_OrderDlgFrm::actPostExecute();
}

} // namespace aq
