/*
 * Keeps waivers of the sanitation fee in a list window and a dialog that can hold several waiver
 * rows, each with b fields for the values before and a fields for those after. PickClick opens the
 * fee picker, and takeRow copies each picked row into both sets, so a waiver starts out without a
 * change. Leaving one of the three editable boxes runs recalc, which stores new after-amounts or
 * puts the old text back. The boxes show only the current row, so typed values are stored before
 * the data set is worked on and loaded again afterwards.
 */
#include "MainFrm/charges/TCH_WSDeratesFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/TCH_WSQueryDlgFrm.h"
#include "MainFrm/charges/WSStandardFile.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

namespace {

// Names without their prefix: takeRow reads each from the picked row and writes it twice, with b
// and with a in front.
const char* const kValueFields[] = {"WSTon1", "WSPrice1", "WSTotail1", "WSTon2", "WSPrice2", "WSTotail2", "WSTotail"};

// Blank text counts as 0, and text that cannot be parsed gives a default Exact and not an error,
// so recalc can work while a box is empty.
Exact exactOf(const QString& text) {
    const auto e = Exact::parse(text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed());
    return e ? *e : Exact();
}

} // namespace

// ---------------------------------------------------------------- list

TCH_WSDeratesFrm::TCH_WSDeratesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WSDeratesFrm"));
    setWindowTitle(QStringLiteral("环卫费减免"));
    setFamily(QStringLiteral("CH_WSDerates"), QStringLiteral("CH_WSDerates"), QStringLiteral("spCH_WSDerates"), 4021);
    FirstBoxKind = FirstBox::MeterLike;
    actCopy->setVisible(false);
    const std::tuple<const char*, const char*, int> columns[] = {
        {"Audited", "审核", 44},         {"RecNo", "序号", 50},          {"WSRecNo", "原记录号", 60},
        {"MeterNo", "水表编号", 100},    {"CustID", "用户编号", 90},     {"CustName", "用户名称", 110},
        {"CustAddr", "用户地址", 150},   {"YearMonth", "所属年月", 70},  {"bWSTotail", "减免前合计", 80},
        {"aWSTotail", "减免后合计", 80}, {"WSDesc", "减免原因", 160},    {"NoteNo", "业务受理单号", 90},
        {"CreateDate", "入档日期", 90},  {"CreateUser", "受理人", 70},   {"AuditDate", "审核日期", 90},
        {"AuditUser", "审核人", 70}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
}

void TCH_WSDeratesFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    EditDlg = new TCH_WSDeratesDlgFrm(m_dm, m_msg, this);
    TCH_AdjustFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

// ---------------------------------------------------------------- dialog

TCH_WSDeratesDlgFrm::TCH_WSDeratesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WSDeratesDlgFrm"));
    setWindowTitle(QStringLiteral("环卫费减免"));
    setProperty("Tag", 4021);
    setStatement(QStringLiteral("CH_WSDerates"));
    auto* box = new QVBoxLayout(content);
    box->addWidget(new QLabel(QStringLiteral("请输入用户编号..."), content));
    auto* top = new QHBoxLayout;
    edCustID = new QLineEdit(content);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    edCustID->installEventFilter(this);
    btnPick = new QPushButton(QStringLiteral("选择"), content);
    btnPick->setObjectName(QStringLiteral("btnPick"));
    connect(btnPick, &QPushButton::clicked, this, [this] { PickClick(); });
    auto* created = new QLineEdit(content);
    created->setReadOnly(true);
    bindField(created, QStringLiteral("CreateDate"), QStringLiteral("创建日期"));
    top->addWidget(new QLabel(QStringLiteral("用户编号"), content));
    top->addWidget(edCustID);
    top->addWidget(btnPick);
    top->addWidget(new QLabel(QStringLiteral("创建日期"), content));
    top->addWidget(created);
    box->addLayout(top);

    dxDBGrid1 = new DBGrid(content);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    // The grid and the boxes share one data set: choosing another row in the grid changes the
    // record that the boxes show and edit.
    dxDBGrid1->setDataSet(FDataSet);
    const std::tuple<const char*, const char*, int> columns[] = {
        {"MeterNo", "水表编号", 100}, {"YearMonth", "所属年月", 70}, {"bWSTon1", "减免前水量", 70},
        {"bWSPrice1", "减免前单价", 70}, {"bWSPrice2", "减免前定额", 70}, {"bWSTotail", "减免前合计", 80},
        {"aWSTon1", "减免后水量", 70}, {"aWSPrice1", "减免后单价", 70}, {"aWSPrice2", "减免后定额", 70},
        {"aWSTotail", "减免后合计", 80}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setMinimumHeight(120);
    box->addWidget(dxDBGrid1, 1);

    // Builds one group of five boxes for either prefix. The group of before-values is read only
    // throughout.
    auto values = [&](const QString& title, const char* prefix, bool after) {
        auto* group = new QGroupBox(title, content);
        auto* g = new QGridLayout(group);
        // The order matters: the first three entries are the editable ones in the after group, and
        // their position decides which member each box is stored in.
        const std::pair<const char*, const char*> parts[] = {
            {"WSTon1", "水量"}, {"WSPrice1", "单价"}, {"WSPrice2", "定额"}, {"WSTotail1", "金额"}, {"WSTotail", "合计"}};
        int i = 0;
        for (const auto& [f, label] : parts) {
            auto* e = new QLineEdit(group);
            const QString field = QString::fromLatin1(prefix) + QString::fromLatin1(f);
            e->setObjectName(field);
            const bool editable = after && i < 3;
            e->setReadOnly(!editable);
            g->addWidget(new QLabel(QString::fromUtf8(label), group), 0, i);
            g->addWidget(e, 1, i);
            bindField(e, field, title + QString::fromUtf8(label));
            if (editable) {
                e->installEventFilter(this);
                // Qt sends editingFinished on Enter as well as on loss of focus, so recalc can run
                // while the box still has the focus.
                connect(e, &QLineEdit::editingFinished, this, [this, e] { recalc(e); });
                if (i == 0)
                    edATon1 = e;
                else if (i == 1)
                    edAPrice1 = e;
                else
                    edAPrice2 = e;
            }
            ++i;
        }
        box->addWidget(group);
    };
    values(QStringLiteral("减免前环卫费"), "b", false);
    values(QStringLiteral("减免后环卫费"), "a", true);
    auto* form = new QFormLayout;
    for (const auto& [f, label] : std::initializer_list<std::pair<const char*, const char*>>{
             {"WSDesc", "减免原因"}, {"NoteNo", "业务受理单号："}, {"CreateUser", "受理人："}}) {
        auto* e = new QLineEdit(content);
        e->setObjectName(QString::fromLatin1(f));
        form->addRow(QString::fromUtf8(label), e);
        bindField(e, QString::fromLatin1(f), QString::fromUtf8(label));
    }
    box->addLayout(form);
    // Refills the boxes when the current row changes. While the dialog is not yet opened, the
    // signal is ignored.
    connect(FDataSet, &ClientDataSet::currentChanged, this, [this] {
        if (opened())
            loadControls();
    });
    resize(760, 560);
}

// Gives the decimals for the waiver's amounts, held between 0 and 4, so a parameter of 6 counts as
// 4. Without an open parameter set or without the field it is 2.
int TCH_WSDeratesDlgFrm::scale() const {
    // The sanitation scale of the server's amounts (sTotalScale), not the water one.
    ClientDataSet* p = m_dm.SY_Params;
    if (p && p->isActive() && p->fieldIndex(QStringLiteral("sTotalScale")) >= 0)
        return qBound(0, p->fieldByName(QStringLiteral("sTotalScale")).value().toInt(), 4);
    return 2;
}

void TCH_WSDeratesDlgFrm::FormShow() {
    TCH_AdjustDlgFrm::FormShow();
    if (!FDataSet->isActive())
        return;
    if (isNew()) {
        setNewDefaults();
        loadControls();
    }
    // Changing the quantity and changing the price each need a right of their own; the third box
    // needs only an editable dialog.
    edATon1->setEnabled(editing() && HavePower(m_dm, 4021006));
    edAPrice1->setEnabled(editing() && HavePower(m_dm, 4021007));
    edAPrice2->setEnabled(editing());
    // The customer and the picker are open only in Add mode. In other modes the dialog works on
    // the waiver rows it was opened with.
    const bool adding = mode() == EditModeKind::Add;
    edCustID->setEnabled(adding);
    btnPick->setEnabled(adding);
    if (adding)
        edCustID->setFocus();
}

// The base check looks at one record, so the data set is walked through and each row checked in
// turn. With three rows of which the second lacks a value, the walk stops there and returns false,
// leaving that row current for the operator to complete. Only a full pass goes back to the row
// that was current before.
bool TCH_WSDeratesDlgFrm::CheckRequired() {
    // Every row of the dialog, not only the current one.
    const int current = FDataSet->recNo();
    for (FDataSet->first(); !FDataSet->eof(); FDataSet->next())
        if (!TCH_AdjustDlgFrm::CheckRequired())
            return false;
    FDataSet->setRecNo(current);
    return true;
}

void TCH_WSDeratesDlgFrm::PickClick() {
    const QString cust = edCustID->text().trimmed();
    if (cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请先输入用户编号!"));
        return;
    }
    TCH_WSQueryDlgFrm dlg(m_dm, m_msg, this);
    dlg.edCustID->setText(cust);
    // The query runs before the picker is shown, so it opens with the customer's rows already
    // listed.
    dlg.query();
    // When runPicker is set it takes the place of the modal dialog and must return a dialog result
    // itself.
    const int r = runPicker ? runPicker(dlg) : m_msg.execDialog(dlg);
    if (r != QDialog::Accepted)
        return;
    // Saves what was typed for the current row, since takeRow moves to other rows.
    storeControls();
    for (const QVariantMap& row : dlg.Picked)
        takeRow(row);
    loadControls();
}

// Brings one picked fee row into the dialog as a waiver row. Suppose fees 31 and 32 are picked in
// a new dialog: 31 fills the blank first row and 32 is appended. Picking 31 again later finds its
// row by WSRecNo and overwrites it, including after-values already typed, so no fee stands in the
// dialog twice.
void TCH_WSDeratesDlgFrm::takeRow(const QVariantMap& row) {
    auto value = [&](const char* name) {
        // Column names are compared without regard to case. A name the row does not have gives an
        // invalid QVariant.
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    const int recNo = value("RecNo").toInt();
    // The dialog's first, still empty row takes the first pick; the same
    // sanitation row picked again updates its waiver row.
    const bool freshRow = FDataSet->state() == ClientDataSet::State::Insert &&
                          FDataSet->fieldByName(QStringLiteral("WSRecNo")).isNull();
    if (!freshRow) {
        // The current row must be settled before locate or append leaves it.
        FDataSet->checkBrowseMode();
        if (FDataSet->locate(QStringLiteral("WSRecNo"), {recNo})) {
            FDataSet->edit();
        } else {
            FDataSet->append();
            setNewDefaults();
        }
    }
    FDataSet->fieldByName(QStringLiteral("WSRecNo")).setValue(recNo);
    for (const char* f : {"CustID", "CustName", "CustAddr", "CustPhone", "CompCode", "YearMonth", "MeterNo"}) {
        QVariant v = value(f);
        // Only text is trimmed; other values keep their type.
        if (v.typeId() == QMetaType::QString)
            v = v.toString().trimmed();
        FDataSet->fieldByName(QString::fromLatin1(f)).setValue(v);
    }
    for (const char* f : kValueFields) {
        const QString text = wsfile::numberText(value(f));
        const QVariant v = QVariant::fromValue(Decimal::fromString(text.isEmpty() ? QStringLiteral("0") : text));
        // Before and after start equal, so a row that nobody edits waives nothing.
        FDataSet->fieldByName(QStringLiteral("b") + QString::fromLatin1(f)).setValue(v);
        FDataSet->fieldByName(QStringLiteral("a") + QString::fromLatin1(f)).setValue(v);
    }
    // Posting ends the insert state. The next pick is then no longer taken for the blank first row
    // and gets a row of its own.
    FDataSet->post();
}

// Works out the after-amounts from the three boxes. It returns false only when the total is
// negative; when there is nothing to edit it returns true without a change.
bool TCH_WSDeratesDlgFrm::recalc(QLineEdit* box) {
    if (!editing() || !FDataSet->isActive() || FDataSet->isEmpty())
        return true;
    const Exact ton1 = exactOf(edATon1->text()), price1 = exactOf(edAPrice1->text()), price2 = exactOf(edAPrice2->text());
    // The inputs are rounded first, quantity to 2 places, price to 5 and the third value to 4, so
    // a quantity of 12.346 is charged as 12.35. The amounts use the places from scale().
    const money::Sanitation s = money::sanitation(money::round(ton1, 2), money::round(price1, 5),
                                                  money::round(price2, 4), scale());
    if (s.totail.isNegative()) {
        ShowHint(m_msg, QStringLiteral("合计金额不能小于0!"));
        // Nothing has been stored yet, so restoring the box's text is enough to undo the entry.
        box->setText(m_before.value(box));
        box->setFocus();
        return false;
    }
    storeControls();
    // Fields can be set only in an edit or insert state, and a row that was picked and posted is
    // in browse state.
    if (FDataSet->state() == ClientDataSet::State::Browse)
        FDataSet->edit();
    FDataSet->fieldByName(QStringLiteral("aWSTotail1")).setValue(QVariant::fromValue(s.totail1));
    // This amount has no box in the dialog, so it must be set here or it would keep the value from
    // before the change.
    FDataSet->fieldByName(QStringLiteral("aWSTotail2")).setValue(QVariant::fromValue(s.totail2));
    FDataSet->fieldByName(QStringLiteral("aWSTotail")).setValue(QVariant::fromValue(s.totail));
    loadControls();
    // The accepted text is what a later refusal goes back to. It has to be noted here because,
    // after Enter, the box keeps the focus and sends no new FocusIn.
    m_before[box] = box->text();
    return true;
}

bool TCH_WSDeratesDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        if (edCustID->isEnabled()) {
            const QString cust = pickCustomer();
            // An empty result means no customer was chosen, and the number already typed stays.
            if (!cust.isEmpty())
                edCustID->setText(cust);
        }
        return true;
    }
    // Notes the text before the operator can change it. If "10" is replaced by a value that makes
    // the total negative, recalc puts "10" back.
    if (event->type() == QEvent::FocusIn)
        for (QLineEdit* e : {edATon1, edAPrice1, edAPrice2})
            if (watched == e)
                m_before[e] = e->text();
    return TCH_AdjustDlgFrm::eventFilter(watched, event);
}

} // namespace aq
