/*
 * Gathers a customer's fee rows with late fees into one dataset and lets each be reduced before
 * all are saved together. The picker's checked rows are copied in with equal before and after
 * figures; the after side is then typed by hand or recalculated from a new end date. The grid and
 * the boxes below it share FDataSet and its current row, so boxes must be stored before the cursor
 * moves or a row is posted, and loaded again afterwards. Until something is picked the dataset
 * holds one blank row, recognised by a RecNos that is not positive. SaveData checks all rows
 * before the base class saves.
 */
#include "MainFrm/charges/TCH_LFDeratesFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/TCH_WRQueryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace aq {

namespace {

// Field names are plain ASCII, so Latin-1 is enough; the Chinese captions need fromUtf8 instead.
QString f(const char* s) { return QString::fromLatin1(s); }

// Accepts a date-time, a date or ISO text, of which only the first ten characters count:
// "2024-03-05 08:30:00" gives 2024-03-05. Null or unreadable values give an invalid date, whose
// text form is empty.
QDate dateOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().date();
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

} // namespace

// ---------------------------------------------------------------- list

TCH_LFDeratesFrm::TCH_LFDeratesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_LFDeratesFrm"));
    setWindowTitle(QStringLiteral("滞纳金减免"));
    setFamily(QStringLiteral("CH_LFDerates"), QStringLiteral("CH.lfDerates"), QStringLiteral("spCH_LFDerates"), 4012);
    addBands({
        {"状态", {{"Audited", "审核"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
        {"基本资料",
         {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"CustAddr", "用户地址"}, {"MeterNo", "水表编号"},
          {"YearMonth", "所属年月"}, {"ThisDate", "抄表日期"}, {"WRTotail", "水费"}, {"PRTotail", "污水费"}}},
        {"减免前",
         {{"bWRLFTotail", "原水费滞纳金"}, {"bPRLFTotail", "原污水滞纳金"}, {"bLFEndDate", "原截止日期"},
          {"bLFDays", "原滞纳天数"}}},
        {"减免后",
         {{"aWRLFTotail", "减免后水费滞纳金"}, {"aPRLFTotail", "减免后污水滞纳金"}, {"aLFEndDate", "减免后截止日期"},
          {"aLFDays", "减免后滞纳天数"}}},
        {"备注", {{"DerateDesc", "减免原因"}, {"CreateDate", "创建日期"}, {"CreateUser", "录入人员"}}},
    }, 80, 80);
}

void TCH_LFDeratesFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    // Must be assigned before the base call, which is not told which dialog class belongs to this
    // list.
    EditDlg = new TCH_LFDeratesDlgFrm(m_dm, m_msg, this);
    TCH_AdjustFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

void TCH_LFDeratesFrm::SetAuditActions(bool audited, bool empty) {
    TCH_AdjustFrm::SetAuditActions(audited, empty);
    // Both audit actions stay visible whatever the arguments are. This has to follow the base call
    // so that it overrides any hiding done there.
    actAudit->setVisible(true);
    actNAudit->setVisible(true);
}

// ---------------------------------------------------------------- dialog

TCH_LFDeratesDlgFrm::TCH_LFDeratesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_LFDeratesDlgFrm"));
    setWindowTitle(QStringLiteral("滞纳金减免"));
    setProperty("Tag", 4012);
    setStatement(QStringLiteral("CH.lfDerates"));
    auto* box = new QVBoxLayout(content);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("用户编号"), content));
    edCustID = new QLineEdit(content);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    edCustID->setPlaceholderText(QStringLiteral("请输入用户编号..."));
    // Lets eventFilter see the double click that opens the customer picker.
    edCustID->installEventFilter(this);
    top->addWidget(edCustID, 1);
    btnPick = new QPushButton(QStringLiteral("选择"), content);
    btnPick->setObjectName(QStringLiteral("btnPick"));
    connect(btnPick, &QPushButton::clicked, this, [this] { PickClick(); });
    top->addWidget(btnPick);
    btnRemove = new QPushButton(QStringLiteral("删除行"), content);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    top->addWidget(btnRemove);
    box->addLayout(top);

    dxDBGrid1 = new DBGrid(content);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    // Bound to the same dataset as the boxes below, so selecting a grid row also selects the
    // record they edit.
    dxDBGrid1->setDataSet(FDataSet);
    const struct {
        const char* field;
        const char* caption;
    } columns[] = {{"MeterNo", "水表编号"},           {"YearMonth", "所属年月"},       {"ThisDate", "抄表日期"},
                   {"WRTotail", "水费"},              {"PRTotail", "污水费"},          {"bWRLFTotail", "原水费滞纳金"},
                   {"bPRLFTotail", "原污水滞纳金"},   {"bLFEndDate", "原截止日期"},    {"bLFDays", "原滞纳天数"},
                   {"aWRLFTotail", "减免后水费滞纳金"}, {"aPRLFTotail", "减免后污水滞纳金"}, {"aLFEndDate", "减免后截止日期"},
                   {"aLFDays", "减免后滞纳天数"},     {"DerateDesc", "减免原因"}};
    for (const auto& c : columns)
        dxDBGrid1->addColumn(f(c.field), QString::fromUtf8(c.caption), 86);
    box->addWidget(dxDBGrid1, 1);

    auto* groups = new QHBoxLayout;
    auto* before = new QGroupBox(QStringLiteral("减免前"), content);
    auto* after = new QGroupBox(QStringLiteral("减免后"), content);
    auto* bForm = new QFormLayout(before);
    auto* aForm = new QFormLayout(after);
    // The figures before the reduction are for comparison: bound to the row, but closed to input.
    const auto shown = [&](QFormLayout* form, QWidget* parentBox, const QString& label, const char* field) {
        auto* e = new QLineEdit(parentBox);
        e->setObjectName(f(field));
        e->setReadOnly(true);
        e->setEnabled(false);
        form->addRow(label, e);
        bindField(e, f(field), label);
        return e;
    };
    shown(bForm, before, QStringLiteral("水费滞纳金"), "bWRLFTotail");
    shown(bForm, before, QStringLiteral("污水滞纳金"), "bPRLFTotail");
    shown(bForm, before, QStringLiteral("截止日期"), "bLFEndDate");
    shown(bForm, before, QStringLiteral("滞纳天数"), "bLFDays");
    const auto editable = [&](const QString& label, const char* field) {
        auto* e = new QLineEdit(after);
        e->setObjectName(f(field));
        aForm->addRow(label, e);
        bindField(e, f(field), label);
        // editingFinished comes on Enter or when the box loses focus, so a typed value reaches the
        // dataset before a click on another grid row makes currentChanged reload the boxes.
        connect(e, &QLineEdit::editingFinished, this, [this] { storeControls(); });
        return e;
    };
    edWRLF = editable(QStringLiteral("水费滞纳金"), "aWRLFTotail");
    edPRLF = editable(QStringLiteral("污水滞纳金"), "aPRLFTotail");
    auto* endRow = new QHBoxLayout;
    edEndDate = new QDateEdit(after);
    edEndDate->setObjectName(QStringLiteral("aLFEndDate"));
    edEndDate->setCalendarPopup(true);
    edEndDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    bindField(edEndDate, QStringLiteral("aLFEndDate"), QStringLiteral("截止日期"));
    btnCalc = new QToolButton(after);
    btnCalc->setObjectName(QStringLiteral("btnCalc"));
    btnCalc->setText(QStringLiteral("..."));
    connect(btnCalc, &QToolButton::clicked, this, [this] { CalcClick(); });
    endRow->addWidget(edEndDate, 1);
    endRow->addWidget(btnCalc);
    aForm->addRow(QStringLiteral("截止日期"), endRow);
    edDays = editable(QStringLiteral("滞纳天数"), "aLFDays");
    groups->addWidget(before);
    groups->addWidget(after);
    box->addLayout(groups);
    auto* descForm = new QFormLayout;
    edDesc = new QLineEdit(content);
    edDesc->setObjectName(QStringLiteral("DerateDesc"));
    descForm->addRow(QStringLiteral("减免原因"), edDesc);
    bindField(edDesc, QStringLiteral("DerateDesc"), QStringLiteral("减免原因"));
    connect(edDesc, &QLineEdit::editingFinished, this, [this] { storeControls(); });
    box->addLayout(descForm);
    // The boxes below the grid edit its current row.
    connect(FDataSet, &ClientDataSet::currentChanged, this, [this] { loadControls(); });
    resize(900, 560);
}

// Counts the rows that stand for a real fee record. The blank starting row has no positive RecNos
// and is left out, so a dialog in which nothing was picked counts 0.
int TCH_LFDeratesDlgFrm::rowCount() const {
    if (!FDataSet->isActive())
        return 0;
    int n = 0;
    const int rec = FDataSet->fieldIndex(QStringLiteral("RecNos"));
    for (int r = 0; r < FDataSet->recordCount(); ++r)
        if (FDataSet->valueAt(r, rec).toInt() > 0)
            ++n;
    return n;
}

void TCH_LFDeratesDlgFrm::FormShow() {
    TCH_AdjustDlgFrm::FormShow();
    if (!FDataSet->isActive())
        return;
    if (isNew())
        setNewDefaults();
    else
        edCustID->setText(FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed());
    loadControls();
    // The customer can be chosen and rows removed only while adding; an existing record keeps both
    // as they are.
    const bool adding = mode() == EditModeKind::Add;
    edCustID->setEnabled(adding);
    btnRemove->setEnabled(adding);
    if (adding)
        edCustID->setFocus();
}

// Merges the rows checked in the picker into the dataset. With checked rows 101, 102 and 103
// having 10, 0 and 5 late days, 101 fills the blank row, 102 is skipped and 103 is appended.
void TCH_LFDeratesDlgFrm::PickClick() {
    const QString cust = edCustID->text().trimmed();
    if (cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请先输入用户编号!"));
        return;
    }
    if (!editing())
        return;
    TCH_WRQueryDlgFrm picker(m_dm, m_msg, this);
    // The customer number has to be in the picker before its query is triggered, because the
    // dialog opens on that result.
    picker.edCustID->setText(cust);
    picker.MultiPick = true;
    picker.ActQuery->trigger();
    if (m_msg.execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive())
        return;
    // Saves what was typed for the current row, since the loop below moves to other rows.
    storeControls();
    ClientDataSet& src = *picker.cdsDetail;
    const int sel = src.fieldIndex(QStringLiteral("Selected"));
    // A column the picker does not deliver yields a null value instead of a read at index -1.
    const auto value = [&](int r, const char* name) {
        const int i = src.fieldIndex(f(name));
        return i >= 0 ? src.valueAt(r, i) : QVariant();
    };
    for (int r = 0; r < src.recordCount(); ++r) {
        if (sel < 0 || !TMainDM::toBool(src.valueAt(r, sel)) || value(r, "LFDays").toInt() <= 0)
            continue; // rows without late days are not taken
        const int recNo = value(r, "RecNo").toInt();
        // The empty row the dialog started with takes the first pick.
        const bool blank = FDataSet->state() == ClientDataSet::State::Insert &&
                           FDataSet->fieldByName(QStringLiteral("RecNos")).value().toInt() <= 0;
        if (!blank) {
            // The row still open must be posted before locate or append leaves it.
            if (FDataSet->state() == ClientDataSet::State::Insert || FDataSet->state() == ClientDataSet::State::Edit)
                FDataSet->post();
            // A record that is already in the list is edited in place, so picking it twice makes
            // no duplicate. Its after figures go back to the originals and its reason is cleared,
            // because all fields are set again below.
            if (FDataSet->locate(QStringLiteral("RecNos"), {recNo})) {
                FDataSet->edit();
            } else {
                FDataSet->append();
                setNewDefaults();
            }
        }
        // Each after field starts with the same value as its before field, so a picked row begins
        // with no reduction.
        const auto set = [&](const char* field, const QVariant& v) { FDataSet->fieldByName(f(field)).setValue(v); };
        set("RecNos", recNo);
        set("CustID", value(r, "CustID").toString().trimmed());
        set("CustName", value(r, "FullName"));
        set("CustAddr", value(r, "Address"));
        set("CustPhone", value(r, "Phone"));
        set("CompCode", value(r, "CompCode").toString().trimmed());
        set("YearMonth", value(r, "YearMonth"));
        set("WRTotail", value(r, "WRTotail"));
        set("PRTotail", value(r, "PRTotail"));
        set("bWRLFTotail", value(r, "WRLFTotail"));
        set("aWRLFTotail", value(r, "WRLFTotail"));
        set("bPRLFTotail", value(r, "PRLFTotail"));
        set("aPRLFTotail", value(r, "PRLFTotail"));
        set("bLFEndDate", value(r, "LFDate"));
        set("aLFEndDate", value(r, "LFDate"));
        set("bLFDays", value(r, "LFDays"));
        set("aLFDays", value(r, "LFDays"));
        set("ThisDate", value(r, "ThisDate"));
        set("MeterNo", value(r, "MeterNo").toString().trimmed());
        set("WRCode", value(r, "WRCode").toString().trimmed());
        set("PRCode", value(r, "PRCode").toString().trimmed());
        set("DerateDesc", QString());
        // Posting ends the insert state, so the next picked row is not mistaken for the blank one.
        FDataSet->post();
    }
    loadControls();
}

void TCH_LFDeratesDlgFrm::RemoveClick() {
    if (!editing() || FDataSet->isEmpty())
        return;
    FDataSet->remove();
    // Removing the last row puts a fresh blank one in its place, so the boxes keep a record to
    // work on and the next pick has a row to fill.
    if (FDataSet->isEmpty()) {
        FDataSet->append();
        setNewDefaults();
    }
    loadControls();
}

// Recalculates the current row's late days and both late fees from its reading date to the end
// date in the box. The blank row is refused because it has no fee to calculate from. The before
// figures are not touched.
void TCH_LFDeratesDlgFrm::CalcClick() {
    if (!editing() || FDataSet->isEmpty() || FDataSet->fieldByName(QStringLiteral("RecNos")).value().toInt() <= 0)
        return;
    // Typed values, such as the reason, are stored first, since loadControls at the end refills
    // every bound box from the dataset.
    storeControls();
    // Fields can be set only in an open row; a row already being inserted or edited is left in
    // that state.
    if (FDataSet->state() != ClientDataSet::State::Insert && FDataSet->state() != ClientDataSet::State::Edit)
        FDataSet->edit();
    const QString company = FDataSet->fieldByName(QStringLiteral("CompCode")).asString().trimmed();
    const QString read = dateOf(FDataSet->fieldByName(QStringLiteral("ThisDate")).value()).toString(Qt::ISODate);
    const QString end = edEndDate->date().toString(Qt::ISODate);
    // Takes a Decimal as it is and converts other values through their text, so the fee base stays
    // decimal.
    const auto money = [&](const char* field) {
        const QVariant v = FDataSet->fieldByName(f(field)).value();
        return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>() : Decimal::fromString(v.toString());
    };
    // The water fee by the water kind's type, the sewage fee by the sewage
    // kind's type, each of the row's company.
    const QString wrType = m_dm.GetWRLFCode(FDataSet->fieldByName(QStringLiteral("WRCode")).asString().trimmed(), company);
    // An empty type means the water fee bears no late fee, so both amount and days become 0. The
    // day count comes from the water type alone; the sewage step below sets only its own amount.
    if (!wrType.isEmpty()) {
        FDataSet->fieldByName(QStringLiteral("aLFDays")).setValue(m_dm.GetLateDays(wrType, read, end, company));
        FDataSet->fieldByName(QStringLiteral("aWRLFTotail"))
            .setValue(QVariant::fromValue(m_dm.GetLateFees(wrType, read, end, money("WRTotail"), company)));
    } else {
        FDataSet->fieldByName(QStringLiteral("aWRLFTotail")).setValue(QVariant::fromValue(Decimal()));
        FDataSet->fieldByName(QStringLiteral("aLFDays")).setValue(0);
    }
    const QString prType = m_dm.GetPRLFCode(FDataSet->fieldByName(QStringLiteral("PRCode")).asString().trimmed(), company);
    // The sewage fee is worked out on its own, so it can be charged for the same period even when
    // the water side came to 0.
    FDataSet->fieldByName(QStringLiteral("aPRLFTotail"))
        .setValue(QVariant::fromValue(prType.isEmpty() ? Decimal()
                                                       : m_dm.GetLateFees(prType, read, end, money("PRTotail"), company)));
    // The field receives a date-time at the start of the chosen day.
    FDataSet->fieldByName(QStringLiteral("aLFEndDate")).setValue(edEndDate->date().startOfDay());
    // Posted before the boxes are reloaded, so they and the grid show the same calculated figures.
    FDataSet->post();
    loadControls();
}

// Prepares the whole batch for the base class, which does the actual saving. The order matters:
// the boxes are stored and the open row posted first, so the checks below see the latest input of
// the current row too. Any failed check returns false and leaves the rows in the dialog.
bool TCH_LFDeratesDlgFrm::SaveData() {
    if (!checkStorable())
        return false;
    storeControls();
    if (FDataSet->state() == ClientDataSet::State::Insert || FDataSet->state() == ClientDataSet::State::Edit)
        FDataSet->post();
    // Stops a dialog holding just the blank row here, so the user is told to pick a record instead
    // of being asked for its reason.
    if (rowCount() == 0) {
        ShowHint(m_msg, QStringLiteral("请选择要减免的滞纳金记录!"));
        return false;
    }
    // Every row needs its reason (the boxes show only the current one).
    const int desc = FDataSet->fieldIndex(QStringLiteral("DerateDesc"));
    for (int r = 0; r < FDataSet->recordCount(); ++r)
        if (FDataSet->valueAt(r, desc).toString().trimmed().isEmpty()) {
            // Goes to the first row without a reason so that the user can fill it in. Record
            // numbers start at 1 and r at 0, so r = 2 selects record 3. A reason made of spaces
            // counts as missing.
            FDataSet->setRecNo(r + 1);
            loadControls();
            ShowHint(m_msg, QStringLiteral("减免原因不能为空，请重新输入。"));
            edDesc->setFocus();
            return false;
        }
    return TCH_AdjustDlgFrm::SaveData();
}

void TCH_LFDeratesDlgFrm::actPostExecute() {
    // The base method returns nothing, so a save is recognised by SaveCount having grown past this
    // value.
    const int before = SaveCount;
    TCH_AdjustDlgFrm::actPostExecute();
    // A dialog closed by the save is no longer visible and is left alone. One that stays open in
    // add mode is prepared for the next entry; after a failed save the count is unchanged and the
    // input remains.
    if (SaveCount > before && isVisible() && FDataSet->isActive() && mode() == EditModeKind::Add) {
        setNewDefaults(); // 保存并新增: the next customer
        loadControls();
        edCustID->setFocus();
    }
}

// A double click on the customer box opens the customer picker, and a cancelled pick keeps the
// number already there. The event is consumed even when the box is disabled, so the line edit does
// not also select its text. Everything else goes to the base filter.
bool TCH_LFDeratesDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        if (edCustID->isEnabled()) {
            const QString cust = pickCustomer();
            if (!cust.isEmpty())
                edCustID->setText(cust);
        }
        return true;
    }
    return TCH_AdjustDlgFrm::eventFilter(watched, event);
}

} // namespace aq
