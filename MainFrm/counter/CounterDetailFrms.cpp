/*
 * Lists charge and invoice details of a date range for the counter, with a dialog for entering VAT
 * invoice numbers and one showing a charge's water and sewage tiers. The lists share one base: its
 * boxes for dates, cashier and customer become the arguments of a single server procedure, and the
 * subclasses differ in that procedure, in their columns and in whether a branch cashier is locked.
 * Columns are laid out in bands beforehand or taken from the fields of the answer. The VAT list
 * also writes: it numbers the ticked rows one call at a time and then reads itself again.
 * openCounterView picks the window for an entry text, presets it, fills it and runs it. A lost
 * connection is passed on to the caller, while other server failures are shown as a message.
 */
#include "MainFrm/counter/CounterDetailFrms.h"

#include "MainFrm/counter/ChargeRowColumns.h"
#include "MainFrm/counter/CheckoutFrms.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "platform/grid/GridTypes.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <memory>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

namespace {
// One number in three roles: the power openCounterView checks before it opens the VAT list, the
// Tag of ActEditNo, and the code under which each recorded number is logged. Changing it changes
// the three together.
constexpr int kVatNumbers = 5017;
}

// Builds the query row and its presets; the rows themselves wait for Query().
// `cashierLockedInBranch` matters only when the company has a parent: the cashier box is then
// disabled, and cashier() takes that disabled state as the sign to use the operator.
TTM_DetailListDlgFrm::TTM_DetailListDlgFrm(TMainDM& dm, MessageSeam& messages, const QString& procedure,
                                           bool cashierLockedInBranch, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent), m_procedure(procedure) {
    auto* head = new QFrame(this);
    auto* row = new QHBoxLayout(head);
    dxDateEdit1 = new QDateEdit(head);
    dxDateEdit1->setObjectName(QStringLiteral("dxDateEdit1"));
    dxDateEdit2 = new QDateEdit(head);
    dxDateEdit2->setObjectName(QStringLiteral("dxDateEdit2"));
    for (QDateEdit* d : {dxDateEdit1, dxDateEdit2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    dxLookupEdit2 = new QComboBox(head);
    dxLookupEdit2->setObjectName(QStringLiteral("dxLookupEdit2"));
    edCustID = new QLineEdit(head);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    edCustID->setToolTip(QStringLiteral("双击选择用户"));
    // Enter and the double-click on this box are handled in eventFilter(), which sees them only
    // because of this call.
    edCustID->installEventFilter(this);
    row->addWidget(new QLabel(QStringLiteral("收费日期从"), head));
    row->addWidget(dxDateEdit1);
    row->addWidget(new QLabel(QStringLiteral("到"), head));
    row->addWidget(dxDateEdit2);
    row->addWidget(new QLabel(QStringLiteral("收费员"), head));
    row->addWidget(dxLookupEdit2);
    row->addWidget(new QLabel(QStringLiteral("用户编号"), head));
    row->addWidget(edCustID);
    row->addStretch(1);
    // addWidget() appends, so the grid is taken out and put back after the head; otherwise the
    // query row would end up below the grid.
    if (QLayout* body = Panel1->layout()) {
        body->removeWidget(dxDBGrid1);
        body->addWidget(head);
        body->addWidget(dxDBGrid1);
    }
    ActQuery = new QAction(QStringLiteral("查询"), this);
    ActQuery->setObjectName(QStringLiteral("ActQuery"));
    // ActQuery and actQuery are two actions whose names differ only in the case of the first
    // letter. This one runs Query() directly; the other is hidden, so the user sees one query
    // button.
    connect(ActQuery, &QAction::triggered, this, [this] { Query(); });
    ToolBar4->addAction(ActQuery);
    actQuery->setVisible(false);
    ActSelectAll->setVisible(true);
    ActNoAll->setVisible(true);
    // The tick column: printing and the VAT numbers work the ticked rows.
    const int tick = dxDBGrid1->columnByField(QStringLiteral("Selected"));
    // columnByField() answers a negative number when the grid has no such column, so the index is
    // tested before use.
    if (tick >= 0)
        dxDBGrid1->setColumnVisible(tick, true);

    // The creation's presets: today and tomorrow, the company's cashiers.
    const CommonVar& v = m_dm.vars();
    // These dates hold for a window opened without further presets; openCounterView replaces them
    // through preset() before it queries.
    dxDateEdit1->setDate(v.LoginDate);
    dxDateEdit2->setDate(v.LoginDate.addDays(1));
    // The blank entry must stay first: its empty code is what cashier() returns when nobody is
    // chosen, and preset() falls back to index 0.
    dxLookupEdit2->addItem(QString(), QString());
    ClientDataSet tollers;
    // When the cached cashier list cannot be loaded the box keeps just its blank entry, and
    // preset() then adds the wanted code by itself.
    if (custfiles::loadCacheFile(m_dm, tollers, custfiles::cacheName("V_Toller_", v.CurCompCode.trimmed())))
        custfiles::fillCodes(dxLookupEdit2, tollers, QStringLiteral("suUserCode"), QStringLiteral("suUserName"));
    // A company with a parent starts on the operator's own charges. Where the box is not locked
    // this is only a suggestion and another cashier can be chosen.
    if (v.CompParentNo != 0) {
        preset(dxDateEdit1->date(), dxDateEdit2->date(), v.CurUserCode.trimmed());
        dxLookupEdit2->setEnabled(!cashierLockedInBranch);
    }
    resize(1000, 560);
}

// Sets the range and selects the cashier without querying. A code the list lacks is appended with
// the code as its own caption: with the blank entry and three cashiers loaded, an unknown code
// lands at index 4 and is selected there. An empty code finds the blank entry.
void TTM_DetailListDlgFrm::preset(const QDate& first, const QDate& last, const QString& cashierCode) {
    dxDateEdit1->setDate(first);
    dxDateEdit2->setDate(last);
    int at = dxLookupEdit2->findData(cashierCode.trimmed());
    if (at < 0 && !cashierCode.trimmed().isEmpty()) {
        dxLookupEdit2->addItem(cashierCode.trimmed(), cashierCode.trimmed());
        at = dxLookupEdit2->count() - 1;
    }
    dxLookupEdit2->setCurrentIndex(std::max(at, 0));
}

// The enabled state decides, not the text on display: with the box disabled the operator's code is
// returned whatever preset() selected. With it enabled the result may be empty, and Query() sends
// it on like that.
QString TTM_DetailListDlgFrm::cashier() const {
    const QString chosen = dxLookupEdit2->isEnabled() ? dxLookupEdit2->currentData().toString().trimmed() : QString();
    return dxLookupEdit2->isEnabled() ? chosen : m_dm.vars().CurUserCode.trimmed();
}

// Reads the rows for the boxes' present values and answers whether that succeeded. A call made
// while another is still at work returns false at once and touches nothing; m_querying is the
// guard, so each way out below has to clear it.
bool TTM_DetailListDlgFrm::Query() {
    if (m_querying)
        return false;
    m_querying = true;
    parts::Hourglass cursor;
    ++m_queries;
    // The old rows go before the call, so a query that fails cannot leave the rows of an earlier
    // range under the newly entered one.
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    bool ok = false;
    try {
        // The order is the procedure's contract: first date, last date, cashier, customer. Dates
        // travel as yyyy-MM-dd text, and an empty customer box is sent as an empty text.
        const CallResult r = m_dm.connection().callProcedure(
            m_procedure, {dxDateEdit1->date().toString(Qt::ISODate), dxDateEdit2->date().toString(Qt::ISODate),
                          cashier(), edCustID->text().trimmed()});
        // Only fields the grid does not know yet get a column, so the captions given by setBands()
        // survive and a repeated query adds no duplicates. Names of more than 6 characters get
        // width 120: RecNo has 5 and gets 80, ChargeID has 8 and gets 120.
        cdsDetail->openFromPacket(r.data);
        // The columns come with the server's rows (their names are the captions).
        for (const FieldDef& f : r.data.fields)
            if (dxDBGrid1->columnByField(f.name) < 0)
                dxDBGrid1->addColumn(f.name, f.name, f.name.size() > 6 ? 120 : 80);
        cdsDetail->first();
        ok = true;
    } catch (const ConnectionLost&) {
        // The rethrow skips the reset at the end of the method. Without this line the guard would
        // stay set and later queries on this window would return false.
        m_querying = false;
        throw;
    } catch (const std::exception& e) {
        // The failure may come after the rows were opened, for instance while columns are added,
        // so the dataset is closed here again and the list is empty whenever false is returned
        // with a message.
        cdsDetail->close();
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    m_querying = false;
    return ok;
}

// Fills the customer box from the picker and queries at once. A cancelled picker, or one accepted
// without rows, leaves the box and the list as they are.
void TTM_DetailListDlgFrm::pickCustomer() {
    TCustQueryDlgFrm picker(m_dm, m_msg, this);
    picker.MultiPick = 0;
    // The order of the tests counts: the picker's dataset is asked for rows only once it is known
    // to be open, and a field is read only when there is a row.
    if (m_msg.execDialog(picker) == QDialog::Accepted && picker.cdsDetail->isActive() && !picker.cdsDetail->isEmpty()) {
        edCustID->setText(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
        actQueryExecute();
    }
}

// Returning true ends the event here: Enter does not travel on to the dialog, where it could press
// a default button, and the double-click does not select text in the box. Other events go to the
// base class.
bool TTM_DetailListDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCustID) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                actQueryExecute();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            pickCustomer();
            return true;
        }
    }
    return TDlgQueryFrm::eventFilter(watched, event);
}

// Appends bands to those the grid already has, so it can be called several times and the order of
// the calls fixes the band numbers. The tick column joins band 0, which only the first call
// creates; later calls start at a higher number and leave it alone.
void TTM_DetailListDlgFrm::setBands(const QList<std::pair<QString, QList<std::pair<QString, QString>>>>& bands) {
    dxDBGrid1->setShowBands(true);
    for (const auto& [caption, columns] : bands) {
        const int band = dxDBGrid1->addBand(caption);
        if (band == 0) {
            const int tick = dxDBGrid1->columnByField(QStringLiteral("Selected"));
            if (tick >= 0)
                dxDBGrid1->setColumnBand(tick, 0);
        }
        for (const auto& [field, label] : columns) {
            GridColumn col;
            col.fieldName = field;
            col.caption = label;
            col.width = field == QLatin1String("Address") ? 160 : 80;
            col.band = band;
            dxDBGrid1->addColumn(col);
        }
    }
}

namespace {

using Cols = QList<std::pair<QString, QString>>;

// Field names are plain ASCII, whereas the captions are Chinese and are read as UTF-8; reading
// them as Latin-1 would garble them.
Cols cols(std::initializer_list<std::pair<const char*, const char*>> list) {
    Cols out;
    for (const auto& [f, c] : list)
        out << std::pair{QString::fromLatin1(f), QString::fromUtf8(c)};
    return out;
}

} // namespace

// The band order built here is relied on in FormShow(): five fixed bands numbered 0 to 4, the item
// bands from 5 on, and the total at the end.
TTM_WRDetailDlgFrm::TTM_WRDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTM_DetailListDlgFrm(dm, messages, QStringLiteral("TM_WRDetails"), true, parent) {
    setObjectName(QStringLiteral("TM_WRDetailDlgFrm"));
    setWindowTitle(QStringLiteral("查询水费缴费明细情况..."));
    // The sewage band has to stay fifth, as FormShow() addresses it by the number 4. A band
    // inserted before it means changing the 4 and the 5 there.
    QList<std::pair<QString, Cols>> bands{
        {QStringLiteral("状态"),
         cols({{"RecNo", "编号"}, {"ChargeID", "流水号"}, {"ChargeUser", "收费员"}, {"Chargedate", "收费日期"},
               {"Charged", "收费"}, {"YearMonth", "所属年月"}})},
        {QStringLiteral("用户资料"),
         cols({{"MeterNo", "水表编号"}, {"CustID", "用户编号"}, {"FullName", "用户名称"}, {"Address", "地址"},
               {"Phone", "电话"}, {"AreaBook", "表册"}, {"Recorder", "抄表员"}, {"CaliberCode", "水表型号"}})},
        {QStringLiteral("用水数据"),
         cols({{"LastTon", "上期行度"}, {"ThisTon", "本期行度"}, {"MinusLastTon", "上期行度(-)"},
               {"MinusThisTon", "本期行度(-)"}, {"LastDate", "上期日期"}, {"ThisDate", "本期日期"},
               {"RecordTon", "实抄水量"}, {"AddTon", "追补水量"}, {"DerateTon", "分流水量"}, {"CountTon", "应收水量"},
               {"REState", "状态"}, {"ForfeitTon", "水损水量"}})},
        {QStringLiteral("水费"),
         cols({{"WRCode", "用水性质"}, {"WRName", "性质名称"}, {"WRTon", "水量"}, {"WRPrice", "单价"},
               {"WRTotail", "水费"}, {"WRLFTotail", "滞纳金"}})},
        {QStringLiteral("污水费"),
         cols({{"PRCode", "污水性质"}, {"PRName", "性质名称"}, {"PRTon", "水量"}, {"PRPrice", "单价"},
               {"PRTotail", "污水费"}, {"PRLFTotail", "污水滞纳金"}})}};
    setBands(bands);
    // Stands between the two setBands() calls so that the item bands start at 5 and the total
    // follows them; a total added earlier would take number 5 itself.
    chargecols::addItemBands(*dxDBGrid1);
    setBands({{QStringLiteral("合计"),
               cols({{"ForfeitTotail", "罚款金额"}, {"DerateTotail", "减免金额"}, {"SumTotail", "金额"}})}});
}

// Fits the prepared bands to the settings in force when the window is shown. The base class goes
// first, then the scales, the sewage band and the item bands.
void TTM_WRDetailDlgFrm::FormShow() {
    TTM_DetailListDlgFrm::FormShow();
    chargecols::applyScales(*dxDBGrid1, m_dm);
    // The band is worked on as a copy, so the change counts only once setBand() writes it back. A
    // pToll of 0 hides the band together with its six columns.
    GridBand sewage = dxDBGrid1->band(4);
    sewage.visible = custfiles::param(m_dm, "pToll") != 0;
    dxDBGrid1->setBand(4, sewage);
    chargecols::applyItemBands(*dxDBGrid1, m_dm, 5);
}

// Four fixed bands and no item bands, so nothing depends on band numbers here. Fields of the
// answer that are not named below still get a column of their own from Query().
TTM_WSDetailDlgFrm::TTM_WSDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTM_DetailListDlgFrm(dm, messages, QStringLiteral("TM_WSDetails"), true, parent) {
    setObjectName(QStringLiteral("TM_WSDetailDlgFrm"));
    setWindowTitle(QStringLiteral("查询环卫费缴费明细情况..."));
    setBands({{QStringLiteral("状态"),
               cols({{"RecNo", "编号"}, {"ChargeID", "流水号"}, {"ChargeUser", "收费员"}, {"ChargeDate", "收费日期"},
                     {"YearMonth", "所属年月"}})},
              {QStringLiteral("用户资料"),
               cols({{"MeterNo", "水表编号"}, {"CustID", "用户编号"}, {"FullName", "用户名称"}, {"Address", "地址"},
                     {"Phone", "电话"}, {"AreaBook", "表册"}})},
              {QStringLiteral("环卫费"),
               cols({{"WSTon1", "水量"}, {"WSPrice1", "每吨单价"}, {"WSTotail1", "金额"}, {"WSPrice2", "每月金额"}})},
              {QStringLiteral("合计"), cols({{"SumTotail", "金额"}})}});
}

// No bands are set: the columns grow out of the first answer, in the order and under the names the
// server gives.
TTM_WRInvDetailDlgFrm::TTM_WRInvDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTM_DetailListDlgFrm(dm, messages, QStringLiteral("TM_WRInvDetails"), true, parent) {
    setObjectName(QStringLiteral("TM_WRInvDetailDlgFrm"));
    setWindowTitle(QStringLiteral("未结账水费发票明细"));
}

TTM_PRInvDetailDlgFrm::TTM_PRInvDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTM_DetailListDlgFrm(dm, messages, QStringLiteral("TM_PRInvDetails"), true, parent) {
    setObjectName(QStringLiteral("TM_PRInvDetailDlgFrm"));
    setWindowTitle(QStringLiteral("未结账行政发票明细"));
}

// Passes false for the lock, so even in a branch the cashier can be changed here, although the
// operator is still preselected. Columns come from the server's fields, which is why
// ActEditNoExecute() looks some of them up by Chinese names.
TTM_VATInvDetailDlgFrm::TTM_VATInvDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTM_DetailListDlgFrm(dm, messages, QStringLiteral("TM_VATInvDetails"), false, parent) {
    setObjectName(QStringLiteral("TM_VATInvDetailDlgFrm"));
    setWindowTitle(QStringLiteral("增值税发票管理"));
    ActEditNo = new QAction(QStringLiteral("补票号"), this);
    ActEditNo->setObjectName(QStringLiteral("ActEditNo"));
    ActEditNo->setProperty("Tag", kVatNumbers);
    connect(ActEditNo, &QAction::triggered, this, [this] { ActEditNoExecute(); });
    ToolBar4->addAction(ActEditNo);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
}

// Gives the ticked rows their VAT invoice numbers: collect the ticks, read the company's number,
// ask for the new one, record row by row, read the list again. m_recorded ends as the count of
// rows the server accepted and is reset first, so an early return leaves 0.
void TTM_VATInvDetailDlgFrm::ActEditNoExecute() {
    m_recorded = 0;
    if (!cdsDetail->isActive())
        return;
    cdsDetail->checkBrowseMode();
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    // Row numbers are kept across the dialog and the server calls, so nothing in between may
    // reopen or reorder the dataset. That is why the filter reset and the new query wait until the
    // loop is done.
    QList<int> ticked;
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (cdsDetail->valueAt(r, sel).toBool())
            ticked << r;
    if (ticked.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择要补票号的记录"));
        return;
    }
    // The company's current VAT number as read now: the first compare-and-set
    // expects it, so another cashier's numbers in between refuse the take.
    int current = 0;
    try {
        const DataPacket p = m_dm.connection().open(QStringLiteral("TM_VATNO.ofCompany"),
                                                    {{QStringLiteral("comp"), m_dm.vars().CurCompCode.trimmed()}});
        // The number is the third column of the first row. A company without a row counts as 0,
        // which the dialog then shows and refuses until a positive number is typed.
        current = p.rows.isEmpty() ? 0 : p.rows.first().value(2).toInt();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    TTM_VATEditInvNoDlgFrm dlg(m_msg, current, this);
    // BitBtn1Click() accepts only positive numbers; the second test keeps that rule for an
    // acceptance that did not come through the button.
    if (m_msg.execDialog(dlg) != QDialog::Accepted || dlg.number() <= 0)
        return;
    int number = dlg.number();
    // Decides the whole loop: with one shared number the rows get it unchanged and no expected
    // number is sent; otherwise the numbers run on from the entered one.
    const bool same = dlg.sameNumber();
    const int charge = cdsDetail->fieldIndex(QStringLiteral("收费流水号"));
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    const int cust = cdsDetail->fieldIndex(QStringLiteral("用户编号"));
    for (int r : ticked) {
        const QString id = cdsDetail->valueAt(r, charge).toString().trimmed();
        QVariantList args{id, m_dm.vars().CurUserCode, number, cdsDetail->valueAt(r, rec).toLongLong(), QString()};
        // The extra last argument is the number the server is expected to hold. With 100 read and
        // 205 entered, the first row sends 205 expecting 100, the second 206 expecting 206, the
        // third 207 expecting 207.
        if (!same)
            args << current;
        try {
            m_dm.connection().callProcedure(QStringLiteral("TM_SetPrinted"), args);
        } catch (const ConnectionLost&) {
            // Ends the whole run: the remaining ticked rows are not tried and the list is not read
            // again, while m_recorded keeps the count reached so far.
            throw;
        } catch (const std::exception& e) {
            // Neither logged nor counted; the next row gets the same number.
            ShowHintError(m_msg, exceptionText(e));
            continue;
        }
        ++m_recorded;
        // Logged only after the server accepted the number. The last two texts go into one arg()
        // call, so a percent sign inside the customer number cannot be taken for the next
        // placeholder.
        AddLog(m_dm, QString::number(kVatNumbers),
               QStringLiteral("设置增值税票号:[%1],用户编号:[%2],流水号:[%3]")
                   .arg(number)
                   .arg(cdsDetail->valueAt(r, cust).toString().trimmed(), id));
        // Both values move together and only on success. If the row meant for 206 fails, the next
        // one again sends 206 expecting 206, so a failed row leaves no gap.
        if (!same) {
            current = number + 1; // the server moved the company's number
            number = current;
        }
    }
    // Runs even when no row was accepted, so the list shows what the server holds now and not what
    // was attempted.
    cdsDetail->setFiltered(false);
    actQueryExecute();
}

// Starts from the company's current number and from consecutive numbering. The two radio buttons
// share a parent, so Qt keeps them exclusive and sameNumber() needs to look at only one of them.
TTM_VATEditInvNoDlgFrm::TTM_VATEditInvNoDlgFrm(MessageSeam& messages, int current, QWidget* parent)
    : QDialog(parent), m_msg(messages) {
    setObjectName(QStringLiteral("TM_VATEditInvNoDlgFrm"));
    setWindowTitle(QStringLiteral("补发票号"));
    auto* form = new QFormLayout(this);
    edInvNo = new QLineEdit(QString::number(current), this);
    edInvNo->setObjectName(QStringLiteral("edInvNo"));
    // The upper bound is the largest 32-bit int, matching number(), which converts with toInt().
    edInvNo->setValidator(new QIntValidator(0, 2147483647, edInvNo));
    form->addRow(QStringLiteral("增值税发票编号："), edInvNo);
    rbSame = new QRadioButton(QStringLiteral("多张发票相同票号"), this);
    rbStart = new QRadioButton(QStringLiteral("多张发票的起始票号"), this);
    rbStart->setChecked(true);
    auto* modes = new QVBoxLayout;
    modes->addWidget(rbSame);
    modes->addWidget(rbStart);
    form->addRow(QStringLiteral("票号选项："), modes);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确认"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { BitBtn1Click(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// toInt() yields 0 for text that is no valid int, so an unusable entry falls under the same
// refusal as a zero.
int TTM_VATEditInvNoDlgFrm::number() const { return edInvNo->text().trimmed().toInt(); }
bool TTM_VATEditInvNoDlgFrm::sameNumber() const { return rbSame->isChecked(); }

// An emptied box counts as cancelling. Zero keeps the dialog open with the focus back on the box,
// so accepting by the button implies a number of at least 1.
void TTM_VATEditInvNoDlgFrm::BitBtn1Click() {
    if (edInvNo->text().trimmed().isEmpty()) {
        reject();
        return;
    }
    if (number() <= 0) {
        ShowHint(m_msg, QStringLiteral("  新票号不能为\"0\",请输入正确认的发票号码！！"));
        edInvNo->setFocus();
        return;
    }
    accept();
}

// Read-only view of one charge row. Each box takes its field's name as object name, and a field
// the row lacks shows as an empty box.
TTM_WRLevelsDlgFrm::TTM_WRLevelsDlgFrm(const QVariantMap& row, QWidget* parent) : QDialog(parent), m_row(row) {
    setObjectName(QStringLiteral("TM_WRLevelsDlgFrm"));
    setWindowTitle(QStringLiteral("阶梯水费明细"));
    auto* v = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    const auto line = [&](QFormLayout* f, const QString& label, const QString& field) {
        auto* e = new QLineEdit(shown(field), this);
        e->setObjectName(field);
        e->setReadOnly(true);
        f->addRow(label, e);
    };
    line(head, QStringLiteral("用水人数"), QStringLiteral("PNumber"));
    line(head, QStringLiteral("用水天数"), QStringLiteral("WRDays"));
    line(head, QStringLiteral("滞纳金天数"), QStringLiteral("LFDays"));
    v->addLayout(head);
    // One line per tier of water, then the sewage lines: kind, quantity,
    // price, amount.
    auto* grid = new QGridLayout;
    const QStringList titles{QStringLiteral("类型"), QStringLiteral("水量"), QStringLiteral("单价"), QStringLiteral("金额")};
    for (int c = 0; c < titles.size(); ++c)
        grid->addWidget(new QLabel(titles[c], this), 0, c + 1);
    // Grid row 0 holds the titles and column 0 the tier labels. The counter runs on across both
    // fees, so water fills rows 1 to 3 and sewage 4 to 6.
    int r = 1;
    for (const char* fee : {"WR", "PR"}) {
        for (int i = 1; i <= 3; ++i, ++r) {
            const QString f = QString::fromLatin1(fee);
            grid->addWidget(new QLabel(QStringLiteral("%1第%2阶梯").arg(f == QLatin1String("WR") ? QStringLiteral("水费")
                                                                                                 : QStringLiteral("污水费"))
                                           .arg(i),
                                       this),
                            r, 0);
            int c = 1;
            for (const char* part : {"Code", "Ton", "Price", "Totail"}) {
                // The name is put together from fee, part and tier: PR, Price and 2 give PRPrice2,
                // which lands in row 5, column 3.
                const QString name = f + QString::fromLatin1(part) + QString::number(i);
                auto* e = new QLineEdit(shown(name), this);
                e->setObjectName(name);
                e->setReadOnly(true);
                grid->addWidget(e, r, c++);
            }
        }
    }
    v->addLayout(grid);
    auto* sum = new QFormLayout;
    line(sum, QStringLiteral("应缴合计："), QStringLiteral("SumTotail"));
    v->addLayout(sum);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Qt gives the Close button the reject role, so rejected is the signal it raises.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

// Walks the map because its own lookup is case-sensitive and the row's keys may be spelled in
// another case than the names asked for. The first match in key order wins; without one the text
// is empty.
QString TTM_WRLevelsDlgFrm::shown(const QString& field) const {
    for (auto it = m_row.cbegin(); it != m_row.cend(); ++it) {
        if (it.key().compare(field, Qt::CaseInsensitive) != 0)
            continue;
        const QVariant& x = it.value();
        // Only Decimal values are formatted: WRPrice1 asks for 4 places, WRTon1 and SumTotail for
        // 2. The test looks at the name asked for, not at the key found.
        if (x.metaType() == QMetaType::fromType<Decimal>())
            return x.value<Decimal>().toString(field.contains(QLatin1String("Price")) ? 4 : 2);
        return x.toString().trimmed();
    }
    return QString();
}

// Opens the window named by `entry` and returns when it is closed. False means an unknown entry or
// a missing power, with nothing opened; true says the window ran, not that its query succeeded.
bool openCounterView(TMainDM& dm, MessageSeam& messages, QWidget* parent, const QString& entry) {
    const CommonVar& v = dm.vars();
    const QString me = v.CurUserCode.trimmed();
    if (entry == QStringLiteral("查看结账汇总表")) {
        if (!CheckPower(dm, 5010002))
            return false;
        // Mode A summarises a range without recording it: the operator's own charges over the last
        // 30 days, so a login on the 31st starts at the 1st. The charge number limits stay unset.
        TTM_CheckDlgFrm sheet(dm, messages, parent);
        sheet.EditMode = QStringLiteral("A");
        sheet.SumUser = me;
        sheet.SumBeginDate = v.LoginDate.addDays(-30).toString(Qt::ISODate);
        sheet.SumEndDate = v.LoginDate.toString(Qt::ISODate);
        messages.execDialog(sheet);
        return true;
    }
    // The list lives just for this call: the pointer destroys it on return, and Qt then takes it
    // off its parent's list of children.
    std::unique_ptr<TTM_DetailListDlgFrm> list;
    if (entry == QStringLiteral("水费收费明细"))
        list = std::make_unique<TTM_WRDetailDlgFrm>(dm, messages, parent);
    else if (entry == QStringLiteral("环卫收费明细"))
        list = std::make_unique<TTM_WSDetailDlgFrm>(dm, messages, parent);
    else if (entry == QStringLiteral("水费发票明细"))
        list = std::make_unique<TTM_WRInvDetailDlgFrm>(dm, messages, parent);
    else if (entry == QStringLiteral("行政票据明细"))
        list = std::make_unique<TTM_PRInvDetailDlgFrm>(dm, messages, parent);
    else if (entry == QStringLiteral("增值税票明细")) {
        // Tested before the window is built, so a user without this power causes no query.
        if (!CheckPower(dm, kVatNumbers))
            return false;
        list = std::make_unique<TTM_VATInvDetailDlgFrm>(dm, messages, parent);
    } else
        return false;
    // Has to come before the query, which reads the boxes. It replaces the constructor's today and
    // tomorrow with yesterday and today: a login on the 10th lists the 9th to the 10th.
    list->preset(v.LoginDate.addDays(-1), v.LoginDate, me);
    list->actQueryExecute();
    messages.execDialog(*list);
    return true;
}

} // namespace aq
