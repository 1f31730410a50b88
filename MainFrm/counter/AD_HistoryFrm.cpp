/*
 * Lists charges by month, day, cashier and customer, and starts deposits and write-offs from that
 * list. Enter in the customer box, another cashier or a picked customer runs actQueryExecute,
 * which replaces the rows of cdsDetail. depositExecute opens an entry dialog for a new deposit,
 * while minusExecute checks the current row and prepares an opposite entry in the same kind of
 * dialog. After a successful entry both write a log line and run the query again, so the list
 * shows the new state.
 */
#include "MainFrm/counter/AD_HistoryFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_HistoryDlgFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>

namespace aq {

TAD_HistoryFrm::TAD_HistoryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("AD_HistoryFrm"));
    setWindowTitle(QStringLiteral("收费历史查询"));
    auto* bar = new QWidget(Panel1);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    const CommonVar& v = dm.vars();
    // The period holds year times 100 plus month: 202405 sets the boxes to 2024 and 5. Without a
    // positive CurrPeriod today's month is taken.
    const int period = v.CurrPeriod > 0 ? v.CurrPeriod : QDate::currentDate().year() * 100 + QDate::currentDate().month();
    chkMonth = new QCheckBox(QStringLiteral("所属年月"), bar);
    chkMonth->setChecked(true);
    spYear = new QSpinBox(bar);
    spYear->setRange(2000, 2099);
    spYear->setValue(period / 100);
    spMonth = new QSpinBox(bar);
    spMonth->setRange(1, 12);
    spMonth->setValue(period % 100);
    chkDate = new QCheckBox(QStringLiteral("收费日期"), bar);
    edDate = new QDateEdit(v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate(), bar);
    edDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    cbCashier = new QComboBox(bar);
    cbCashier->setObjectName(QStringLiteral("cbCashier"));
    cbCashier->setMinimumWidth(140);
    {
        ClientDataSet tollers;
        custfiles::loadCacheFile(dm, tollers, custfiles::cacheName("V_Toller_", v.CurCompCode));
        custfiles::fillCodes(cbCashier, tollers, QStringLiteral("suUserCode"), QStringLiteral("suUserCode;suUserName"));
    }
    edCustID = new QLineEdit(bar);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    edCustID->setPlaceholderText(QStringLiteral("用户编号"));
    // Without this filter the box's double clicks and F3 would not reach eventFilter, and the
    // picker would not open from it.
    edCustID->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{chkMonth, spYear, spMonth, chkDate, edDate})
        row->addWidget(w);
    row->addWidget(new QLabel(QStringLiteral("收费员"), bar));
    row->addWidget(cbCashier);
    row->addWidget(new QLabel(QStringLiteral("用户编号"), bar));
    row->addWidget(edCustID);
    row->addStretch();
    if (auto* body = qobject_cast<QVBoxLayout*>(Panel1->layout()))
        body->insertWidget(0, bar);
    connect(edCustID, &QLineEdit::returnPressed, this, [this] { actQueryExecute(); });
    // This is connected after the cashiers were filled in, so building the window does not start a
    // query; from then on each change of cashier does.
    connect(cbCashier, &QComboBox::currentIndexChanged, this, [this] { actQueryExecute(); });

    actDeposit = new QAction(QStringLiteral("预收"), this);
    // The tag is the same function code that depositExecute checks, so the two must stay equal;
    // the write-off action is paired with minusExecute in the same way.
    actDeposit->setProperty("Tag", 5311001);
    actDeposit->setToolTip(QStringLiteral("增加预收款"));
    actMinus = new QAction(QStringLiteral("冲减"), this);
    actMinus->setProperty("Tag", 5311002);
    ToolBar4->addActions({actDeposit, actMinus});
    connect(actDeposit, &QAction::triggered, this, [this] { depositExecute(); });
    connect(actMinus, &QAction::triggered, this, [this] { minusExecute(); });
    // The list only reads.
    for (QAction* a : {actNew, actDel, actCopy, actSave, actCancel, actEdit})
        if (a)
            a->setVisible(false);

    const struct {
        const char* field;
        const char* caption;
    } columns[] = {{"ChargeID", "流水号"},     {"ChargeDate", "收费日期"},  {"ChargeUser", "收费人"},
                   {"TollType", "缴费类型"},   {"CustID", "用户编号"},      {"CustName", "用户名称"},
                   {"CustAddress", "用户地址"}, {"LastTotail", "上期结余"}, {"DealTotail", "应收金额"},
                   {"PaiedTotail", "实收金额"}, {"ThisAdv", "本次预存"},    {"ThisMinus", "本次冲减"},
                   {"BalanceTotail", "本期结余"}, {"sDesc", "备注"}};
    for (const auto& c : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
}

void TAD_HistoryFrm::actQueryExecute() {
    // An override cursor is taken as a sign that work is under way, so a further Enter or change
    // of cashier is ignored until it is gone.
    if (QGuiApplication::overrideCursor())
        return;
    // An unticked box still sends its parameter, as 0 for the month and an empty text for the day,
    // so the four values keep their places. Ticked, they look like 202405 and 2024-05-31.
    const int ym = chkMonth->isChecked() ? spYear->value() * 100 + spMonth->value() : 0;
    const QString day = chkDate->isChecked() ? edDate->date().toString(Qt::ISODate) : QString();
    try {
        const CallResult r = dm().connection().callProcedure(
            QStringLiteral("AD_HistoryQuery"),
            {ym, day, cbCashier->currentData().toString().trimmed(), edCustID->text().trimmed()});
        // The old rows are dropped only once the call has returned, so after a refusal the
        // previous list stays visible.
        cdsDetail->close();
        cdsDetail->openFromPacket(r.data);
        // The rows can only be read here; minusExecute writes its entry into the dialog's own data
        // set.
        cdsDetail->setReadOnly(true);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        ShowHintError(messages(), QStringLiteral("错误原因：") + e.message());
    }
}

void TAD_HistoryFrm::ActCustQueryExecute() {
    TCustQueryDlgFrm picker(dm(), messages(), this);
    picker.MultiPick = 0;
    // Acceptance alone is not enough: with a closed or empty list there is no customer to take,
    // and the box keeps its text.
    if (messages().execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive() ||
        picker.cdsDetail->isEmpty())
        return;
    edCustID->setText(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
    actQueryExecute();
}

bool TAD_HistoryFrm::eventFilter(QObject* watched, QEvent* event) {
    // The picker: a double click, or F3 while the box has the focus.
    if (watched == edCustID &&
        (event->type() == QEvent::MouseButtonDblClick ||
         (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3))) {
        // Returning true afterwards consumes the event, so the double click does not also select a
        // word in the box.
        ActCustQueryExecute();
        return true;
    }
    return TQueryFrm::eventFilter(watched, event);
}

void TAD_HistoryFrm::depositExecute() {
    // The right is tested when the action runs, before the dialog is built, so no path through
    // this method reaches the dialog without it.
    if (!dm().HaveFuncCode(5311001)) {
        ShowHint(messages(), QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
        return;
    }
    TAD_HistoryDlgFrm dlg(dm(), messages(), this);
    dlg.TollType = QStringLiteral("005");
    dlg.EditMode = QStringLiteral("A");
    if (messages().execDialog(dlg) == QDialog::Accepted || dlg.SaveCount > 1) {
        AddLog(dm(), QString::number(5311001), QStringLiteral("增加预收款[收费历史查询] "));
        actQueryExecute();
    }
}

// Returns true only when the dialog was accepted and reports a charge number. The checks run from
// the state of the list to the right, the cashier, the amounts and the position of the charge, and
// each failure leaves before a dialog exists.
bool TAD_HistoryFrm::minusExecute() {
    if (QGuiApplication::overrideCursor() || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return false;
    if (!dm().HaveFuncCode(5311002)) {
        ShowHint(messages(), QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
        return false;
    }
    const auto text = [&](const char* f) { return cdsDetail->fieldByName(QString::fromLatin1(f)).asString().trimmed(); };
    const auto money = [&](const char* f) { return cdsDetail->fieldByName(QString::fromLatin1(f)).asDecimal(); };
    const Decimal paid = money("PaiedTotail");
    // Blanks around the codes and upper or lower case do not matter: "wang " and "WANG" are the
    // same cashier.
    if (text("ChargeUser").compare(dm().vars().CurUserCode.trimmed(), Qt::CaseInsensitive) != 0) {
        ShowHint(messages(), QStringLiteral("收费员与当前操作员不同,不能冲减操作!"));
        return false;
    }
    // A deposit (due 0, no rows) is written off whole; a charge of rows only when paid exactly.
    const bool deposit = money("DealTotail").isZero() && text("RecNoLists").isEmpty() && text("RecNoLists2").isEmpty();
    // With 50 due, a payment of 50 passes and one of 60 is refused. With 0 due and 200 paid, the
    // row passes as a deposit if both number lists are empty.
    if (!deposit && paid != money("DealTotail")) {
        ShowHint(messages(), QStringLiteral("实收金额不等于应收金额时,不能冲减操作!"));
        return false;
    }
    // Entries prepared below carry a negative paid amount, so this test also keeps a write-off
    // from being written off in turn.
    if (paid <= Decimal()) {
        ShowHint(messages(), QStringLiteral("实收金额小于等于0时,不能冲减操作!"));
        return false;
    }
    const QString cust = text("CustID");
    // The customer and the row's RecNo go to IsLastOne; a charge that is not the customer's last
    // one stops here.
    if (!dm().IsLastOne(cust, cdsDetail->fieldByName(QStringLiteral("RecNo")).asInteger())) {
        ShowHint(messages(), QStringLiteral("不是最后一笔收费记录,不能冲减操作!"));
        return false;
    }
    TAD_HistoryDlgFrm dlg(dm(), messages(), this);
    dlg.EditMode = QStringLiteral("AA");
    dlg.TollType = text("TollType");
    dlg.show();
    // The data set must be writable before append and before the values are set below.
    dlg.FDataSet->setReadOnly(false);
    dlg.FDataSet->append();
    // Customer and payment fields are copied from the row, the due amount becomes 0 and the paid
    // amount changes its sign: 50.00 turns into -50.00. LastTotail is asked anew through
    // GetLastAdvance, because the row's own figure is the balance from before that charge.
    const auto set = [&](const char* f, const QVariant& v) { dlg.FDataSet->fieldByName(QString::fromLatin1(f)).setValue(v); };
    const CommonVar& v = dm().vars();
    set("ChargeDate", (v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate()).startOfDay());
    set("ChargeUser", v.CurUserCode);
    set("PayKind", cdsDetail->fieldByName(QStringLiteral("PayKind")).asInteger());
    set("TollType", text("TollType"));
    set("CustID", cust);
    set("CustName", text("CustName"));
    set("CustAddress", text("CustAddress"));
    set("LastTotail", QVariant::fromValue(dm().GetLastAdvance(cust)));
    set("DealTotail", QVariant::fromValue(Decimal()));
    set("PaiedTotail", QVariant::fromValue(Decimal() - paid));
    // The controls take over the record first, so that recalc works with the values just set.
    dlg.loadControls();
    dlg.recalc();
    // A window that is already visible does not become modal until it has been hidden and shown
    // again, so it is hidden before execDialog runs it.
    dlg.hide();
    const bool posted = messages().execDialog(dlg) == QDialog::Accepted && !dlg.LastChargeID.isEmpty();
    if (posted) {
        AddLog(dm(), QString::number(5311002),
               QStringLiteral("冲减[收费历史查询] 用户编号:") + cust + QStringLiteral(",流水号:") + dlg.LastChargeID);
        actQueryExecute();
    }
    return posted;
}

void TAD_HistoryFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TQueryFrm::dxDBGrid1CustomDrawCell(style);
    // Selected cells keep the colours the base class gave them, so the red does not interfere with
    // the selection.
    if (style.selected || style.datasetRow < 0 || !cdsDetail->isActive())
        return;
    const int f = cdsDetail->fieldIndex(QStringLiteral("PaiedTotail"));
    if (f < 0)
        return;
    // The value is read by the drawn row's index, not from the current record, since painting
    // covers rows other than the current one.
    const QVariant v = cdsDetail->valueAt(style.datasetRow, f);
    const Decimal d = v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>()
                                                                      : Decimal::parse(v.toString()).value_or(Decimal());
    // The test looks at PaiedTotail whichever column is being drawn, so a row with -50.00 is red
    // in all its unselected cells. A value that cannot be read as a number counts as 0 and stays
    // uncoloured.
    if (d < Decimal())
        style.foreground = Qt::red;
}

} // namespace aq
