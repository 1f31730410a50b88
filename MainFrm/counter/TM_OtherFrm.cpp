/*
 * Takes payment of other charges at the counter. Rows reach the list through customerEntered,
 * which replaces it with one customer's rows, or through pickRows, which adds the rows ticked in
 * the query dialog; both end in rowsListed, which enables confirming and works out the amounts.
 * Confirming runs collect, which posts once per customer, then prints the charges it returned and
 * clears the entry. The dataset cdsDetail is the state they share: recalc and collect sum the same
 * amount column of it, so the total shown and the amounts posted agree.
 */
#include "MainFrm/counter/TM_OtherFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QToolBar>
#include <QUuid>

namespace aq {

namespace {

// Both grids, the pick dialog's and the form's, are built from this one table. Field names are
// plain ASCII and read as Latin-1; captions must be read as UTF-8.
const struct {
    const char* field;
    const char* caption;
} kColumns[] = {{"RecNo", "记录号"},     {"CustID", "用户编号"},  {"MeterNo", "水表编号"}, {"CustName", "用户名称"},
                {"CustAddr", "用户地址"}, {"YearMonth", "年月"},   {"TypeName", "费用名称"}, {"Totail", "金额"},
                {"CreateDate", "创建日期"}, {"mcDesc", "摘要"}};

// Text that is empty or no number counts as zero, so a half-typed amount never stops the
// arithmetic.
Decimal otherTyped(const QLineEdit* e) { return Decimal::parse(e->text().trimmed()).value_or(Decimal()); }

// Wraps the trimmed text for a LIKE search: "abc" becomes "%abc%". A blank box gives "%%", which
// as a LIKE pattern matches any text, so that box does not narrow the search.
QString containing(const QString& text) {
    QString t = text.trimmed();
    return QStringLiteral("%") + t + QStringLiteral("%");
}

} // namespace

TTM_OTQueryDlgFrm::TTM_OTQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_OTQueryDlgFrm"));
    setWindowTitle(QStringLiteral("其它欠费明细"));
    auto* head = new QWidget(Panel1);
    auto* row = new QHBoxLayout(head);
    edCustID = new QLineEdit(head);
    edName = new QLineEdit(head);
    edAddr = new QLineEdit(head);
    // Label and box are made in pairs; Enter in any of the three boxes runs the search with all
    // three criteria.
    for (auto [label, edit] : {std::pair{QStringLiteral("用户编号"), edCustID}, std::pair{QStringLiteral("用户名称"), edName},
                               std::pair{QStringLiteral("用户地址"), edAddr}}) {
        row->addWidget(new QLabel(label, head));
        row->addWidget(edit);
        connect(edit, &QLineEdit::returnPressed, this, [this] { actQueryExecute(); });
    }
    // The criteria go above what the panel already holds, which works only while the panel's
    // layout is a vertical box.
    if (auto* body = qobject_cast<QVBoxLayout*>(Panel1->layout()))
        body->insertWidget(0, head);
    for (const auto& c : kColumns)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
    ActSelectAll->setVisible(true);
    ActNoAll->setVisible(true);
    cdsDetail->setConnection(&dm.connection());
}

// Used when the number box is empty. The month is passed as one number, year * 100 + month, so
// March 2024 becomes 202403. Without a valid login date the workstation's date stands in.
void TTM_OTQueryDlgFrm::openMonth() {
    const QDate d = dm().vars().LoginDate.isValid() ? dm().vars().LoginDate : QDate::currentDate();
    cdsDetail->close();
    cdsDetail->setStatement(QStringLiteral("TM.otherMonth"));
    cdsDetail->setParams({{QStringLiteral("ym"), d.year() * 100 + d.month()}});
    cdsDetail->open();
}

void TTM_OTQueryDlgFrm::actQueryExecute() {
    // An override cursor is taken as a sign that something is still running, and a second search
    // is then not started.
    if (QGuiApplication::overrideCursor())
        return;
    cdsDetail->close();
    cdsDetail->setStatement(QStringLiteral("TM.otherSearch"));
    // The customer number is passed as typed, while name and address go in as "contains" patterns.
    cdsDetail->setParams({{QStringLiteral("cust"), edCustID->text().trimmed()},
                          {QStringLiteral("name"), containing(edName->text())},
                          {QStringLiteral("addr"), containing(edAddr->text())}});
    cdsDetail->open();
}

TTM_OtherFrm::TTM_OtherFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_OtherFrm"));
    setWindowTitle(QStringLiteral("其它收费"));
    auto* head = new QWidget(Panel1);
    auto* grid = new QGridLayout(head);
    // Makes a label and its box side by side. The column c counts such pairs, not grid cells: c =
    // 2 fills cells 4 and 5. Widgets added directly to the grid below use real cell numbers.
    const auto edit = [&](const QString& label, int r, int c, bool readOnly) {
        auto* e = new QLineEdit(head);
        e->setReadOnly(readOnly);
        grid->addWidget(new QLabel(label, head), r, c * 2);
        grid->addWidget(e, r, c * 2 + 1);
        return e;
    };
    edCustID = edit(QStringLiteral("用户编号"), 0, 0, false);
    edMeterNo = edit(QStringLiteral("水表编号"), 0, 1, true);
    edName = edit(QStringLiteral("用户名称"), 0, 2, true);
    edAddr = edit(QStringLiteral("用户地址"), 1, 0, true);
    edPhone = edit(QStringLiteral("用户电话"), 1, 1, true);
    edDesc = edit(QStringLiteral("备注信息"), 1, 2, true);
    edTotal = edit(QStringLiteral("应收总额"), 2, 0, true);
    cbPayKind = new QComboBox(head);
    // The order matters: the index is sent to the server as the pay kind, and recalc and collect
    // take index 0 as cash.
    cbPayKind->addItems({QStringLiteral("现金"), QStringLiteral("转账凭证"), QStringLiteral("银联卡")});
    grid->addWidget(new QLabel(QStringLiteral("付款方式"), head), 2, 2);
    grid->addWidget(cbPayKind, 2, 3);
    edCash = edit(QStringLiteral("其中现金"), 2, 2, false);
    edTendered = edit(QStringLiteral("交来金额"), 3, 0, false);
    edChange = edit(QStringLiteral("找零金额"), 3, 1, true);
    rbByItem = new QRadioButton(QStringLiteral("按项目打单"), head);
    rbSummary = new QRadioButton(QStringLiteral("汇总打单"), head);
    rbSummary->setChecked(true);
    grid->addWidget(rbByItem, 3, 4);
    grid->addWidget(rbSummary, 3, 5);
    lblInvNo = new QLabel(head);
    lblVatNo = new QLabel(head);
    grid->addWidget(lblInvNo, 4, 0, 1, 3);
    grid->addWidget(lblVatNo, 4, 3, 1, 3);
    if (auto* body = qobject_cast<QVBoxLayout*>(Panel1->layout()))
        body->insertWidget(0, head);
    for (const auto& c : kColumns)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
    actSave->setText(QStringLiteral("确认收费"));
    actCancel->setText(QStringLiteral("取消收费"));
    actSetUp = new QAction(QStringLiteral("参数设置"), this);
    actSave->setVisible(true);
    actCancel->setVisible(true);
    ToolBar4->addActions({actSave, actCancel, actSetUp});
    // The constructor's parameters hide the methods dm() and messages(), hence the explicit
    // this->. The numbers are shown again only after OK, as a cancelled dialog gives nothing new
    // to show.
    connect(actSetUp, &QAction::triggered, this, [this] {
        TTM_SetUpDlgFrm d(this->dm(), this->messages(), this, 10);
        if (this->messages().execDialog(d) == QDialog::Accepted)
            showNumbers();
    });
    // Rows here are only collected, not edited, so the inherited editing actions are hidden; the
    // test allows for an action the base form did not make.
    for (QAction* a : {actNew, actDel, actCopy, actEdit})
        if (a)
            a->setVisible(false);
    connect(edCustID, &QLineEdit::returnPressed, this, [this] { customerEntered(); });
    // textEdited fires for the operator's typing only, so the setText calls in rowsListed and
    // actCancelExecute do not start recalc through this connection.
    connect(edTendered, &QLineEdit::textEdited, this, [this] { recalc(); });
    connect(cbPayKind, &QComboBox::currentIndexChanged, this, [this] { recalc(); });
    // F3 in the number box opens the pick dialog.
    auto* pick = new QAction(this);
    pick->setShortcut(QKeySequence(Qt::Key_F3));
    // The shortcut works only while the number box itself has the focus, so F3 elsewhere on the
    // form is left alone.
    pick->setShortcutContext(Qt::WidgetShortcut);
    edCustID->addAction(pick);
    connect(pick, &QAction::triggered, this, [this] { pickRows(); });
    edCustID->installEventFilter(this);
}

bool TTM_OtherFrm::eventFilter(QObject* watched, QEvent* event) {
    // A double click in the number box opens the pick dialog too.
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        pickRows();
        // Returning true ends the event here, so the box does not also select the word under the
        // mouse.
        return true;
    }
    return TQueryFrm::eventFilter(watched, event);
}

void TTM_OtherFrm::FormShow() {
    TQueryFrm::FormShow();
    AppSettings(dm().vars()).LoadInvNoSet();
    // The company's VAT range beside the operator's other-bill numbers; a
    // range that cannot be read shows as none.
    try {
        // A lost connection has its own handler ahead of the general one, so it is passed on and
        // not mistaken for an unreadable range.
        LoadVATNo(dm(), dm().vars().CurCompCode);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception&) {
    }
    showNumbers();
    cdsDetail->close();
    edTotal->setText(QStringLiteral("0.00"));
    edCustID->setFocus();
}

// Only shows what the session variables hold, so they must be loaded before the call, as FormShow
// does.
void TTM_OtherFrm::showNumbers() {
    const CommonVar& v = dm().vars();
    lblInvNo->setText(QStringLiteral("发票编号: %1  剩余: %2").arg(v.OTInvCurr).arg(v.OTInvLeft));
    lblVatNo->setText(QStringLiteral("增值税票号: %1  剩余: %2").arg(v.ZZInvCurr).arg(v.ZZInvLeft));
}

// Checks the customer and its company first and touches the list only when both pass, so a wrong
// number leaves the rows listed so far in place. Returns true only when at least one unpaid row is
// listed.
bool TTM_OtherFrm::customerEntered() {
    const QString cust = edCustID->text().trimmed();
    // Returns false itself, so each check can show its text, put the focus back and leave in one
    // statement.
    const auto refuse = [this](const QString& text) {
        ShowHint(messages(), text);
        edCustID->setFocus();
        return false;
    };
    if (cust.isEmpty())
        return refuse(QStringLiteral("  用户编号不能为空，请输入用户编号！"));
    ClientDataSet c;
    c.setConnection(&dm().connection());
    c.setStatement(QStringLiteral("TM.otherCustomer"));
    c.setParams({{QStringLiteral("cust"), cust}});
    try {
        c.open();
        if (c.isEmpty())
            return refuse(QStringLiteral("未找到此用户,请核对后重新输入！"));
        // The company codes are compared trimmed and without regard to case, so padding or a
        // different case does not refuse the customer.
        if (c.fieldByName(QStringLiteral("CompanyCode")).asString().trimmed().compare(dm().vars().CurCompCode.trimmed(),
                                                                                       Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("此用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
        // From here the former list is gone, including rows gathered with pickRows; Enter
        // replaces, the pick dialog adds.
        cdsDetail->close();
        cdsDetail->setConnection(&dm().connection());
        cdsDetail->setStatement(QStringLiteral("TM.otherUnpaid"));
        cdsDetail->setParams({{QStringLiteral("cust"), cust}});
        cdsDetail->open();
        cdsDetail->setReadOnly(true);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        return refuse(QStringLiteral("错误原因：") + e.message());
    }
    // The empty set is closed before recalc, so the total falls back to 0.00 and no longer shows
    // the former customer's sum.
    if (cdsDetail->isEmpty()) {
        cdsDetail->close();
        recalc();
        return refuse(QStringLiteral("此用户暂无其它费用！请核对后重新输入！"));
    }
    rowsListed();
    edCustID->setFocus();
    return true;
}

void TTM_OtherFrm::rowsListed() {
    SetActionsEnabled(true);
    // Collecting sends no dataset changes: confirm and cancel follow the rows.
    actSave->setEnabled(true);
    actCancel->setEnabled(true);
    recalc();
    // The amount tendered is preset to the total. The first recalc supplies that total, and the
    // second works out the change again, which is then 0.00 until the operator types another
    // amount.
    edTendered->setText(edTotal->text());
    recalc();
}

// Builds the new list in a packet of its own and swaps it in at the end, so leaving the dialog
// without OK, or with no new row ticked, changes nothing in the list.
void TTM_OtherFrm::pickRows() {
    TTM_OTQueryDlgFrm picker(dm(), messages(), this);
    picker.show();
    // A number already typed narrows the dialog to that customer; otherwise it starts with the
    // login month. The rows are loaded before execDialog takes over.
    if (!edCustID->text().trimmed().isEmpty()) {
        picker.edCustID->setText(edCustID->text().trimmed());
        picker.actQueryExecute();
    } else {
        picker.openMonth();
    }
    picker.hide();
    if (messages().execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive())
        return;
    picker.cdsDetail->checkBrowseMode();
    // The list keeps its rows and takes the ticked ones as they were picked
    // (each customer's rows are posted as that customer's charge).
    DataPacket rows;
    QList<int> from;
    // Only stored fields are taken. The list from remembers each one's index in the dialog's
    // dataset, so the values copied later stand in the same order as rows.fields.
    for (int i = 0; i < picker.cdsDetail->fieldCount(); ++i)
        if (picker.cdsDetail->fieldInfo(i).kind == FieldKind::Data) {
            rows.fields << picker.cdsDetail->fieldInfo(i).def;
            from << i;
        }
    const int rec = picker.cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    QSet<int> listed;
    if (cdsDetail->isActive()) {
        const int own = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
        for (int r = 0; r < cdsDetail->recordCount(); ++r) {
            Row row;
            // The two datasets may differ in their fields, so listed rows are matched by field
            // name; a field the list lacks becomes null.
            for (const FieldDef& f : std::as_const(rows.fields)) {
                const int i = cdsDetail->fieldIndex(f.name);
                row << (i >= 0 ? cdsDetail->valueAt(r, i) : QVariant());
            }
            rows.rows << row;
            listed << cdsDetail->valueAt(r, own).toInt();
        }
    }
    const int sel = picker.cdsDetail->fieldIndex(QStringLiteral("Selected"));
    bool added = false;
    for (int r = 0; r < picker.cdsDetail->recordCount(); ++r) {
        // Without a Selected field no row counts as ticked, and the list stays as it is.
        if (sel < 0 || !picker.cdsDetail->valueAt(r, sel).toBool())
            continue;
        const int recNo = picker.cdsDetail->valueAt(r, rec).toInt();
        // RecNo identifies a row, so one already listed is not added twice and its amount is not
        // counted twice. With 11 and 12 listed, ticking 12 and 13 adds only 13.
        if (listed.contains(recNo))
            continue;
        Row row;
        for (int i : std::as_const(from))
            row << picker.cdsDetail->valueAt(r, i);
        rows.rows << row;
        listed << recNo;
        added = true;
    }
    if (!added)
        return;
    // The old rows were copied into the packet above, so the dataset can be closed and opened
    // again from it.
    cdsDetail->close();
    cdsDetail->openFromPacket(rows);
    cdsDetail->setReadOnly(true);
    // The number box names the customer when the list is of one.
    QSet<QString> customers;
    const int custField = cdsDetail->fieldIndex(QStringLiteral("CustID"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        customers << cdsDetail->valueAt(r, custField).toString().trimmed();
    // With rows of several customers no single number fits, so the box is left blank.
    edCustID->setText(customers.size() == 1 ? *customers.cbegin() : QString());
    rowsListed();
    cdsDetail->last();
}

// Groups the listed rows by customer, posts each group and returns the charge numbers received. A
// refused posting is shown and the loop goes on with the next customer, so the result can be
// shorter than the number of customers.
QStringList TTM_OtherFrm::collect() {
    QStringList charges;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return charges;
    // One posting per customer of the listed rows.
    QMap<QString, QStringList> byCustomer;
    QMap<QString, Decimal> due;
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    const int custField = cdsDetail->fieldIndex(QStringLiteral("CustID"));
    const int amount = cdsDetail->fieldIndex(QStringLiteral("Totail"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r) {
        const QString c = cdsDetail->valueAt(r, custField).toString().trimmed();
        // The record numbers are later joined with semicolons, so rows 101 and 102 of one customer
        // go to the server as "101;102".
        byCustomer[c] << cdsDetail->valueAt(r, rec).toString().trimmed();
        const QVariant v = cdsDetail->valueAt(r, amount);
        // The amount may arrive as a Decimal or as text; both are handled as in recalc, which
        // keeps the posted sums equal to the total shown.
        due[c] += v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>()
                                                                 : Decimal::parse(v.toString()).value_or(Decimal());
    }
    const int payKind = std::max(0, cbPayKind->currentIndex());
    // The cash typed was taken in once: it is spread over the customers'
    // charges in turn, each taking at most its own amount.
    Decimal cashLeft = std::max(otherTyped(edCash), Decimal());
    for (auto it = byCustomer.cbegin(); it != byCustomer.cend(); ++it) {
        const Decimal paid = due.value(it.key());
        // Cash pays each charge in full. For the other kinds the typed cash runs down in customer
        // number order: 50 typed for charges of 30 and 40 gives 30 and then 20.
        const Decimal cash = payKind == 0 ? paid : std::min(cashLeft, paid);
        try {
            const QString id = TMainDM::toText(dm().procedureValue(
                QStringLiteral("TM_OtherRemit"),
                QVariantList{it.key(), it.value().join(u';'), QVariant::fromValue(paid), payKind, QVariant::fromValue(cash),
                             rbByItem->isChecked() ? 0 : 1, QStringLiteral("其它收费"),
                             QUuid::createUuid().toString(QUuid::WithoutBraces)}));
            // No charge number means no charge to report: nothing is logged or printed, and the
            // cash stays available for the next customer.
            if (id.trimmed().isEmpty())
                continue;
            // Lowered only after a successful posting, so a refused customer uses up none of the
            // typed cash.
            if (payKind != 0)
                cashLeft -= cash;
            charges << id.trimmed();
            AddLog(dm(), QString::number(5014),
                   QStringLiteral("其它收费,用户编号:") + it.key() + QStringLiteral(",流水号:[") + id.trimmed() +
                       QStringLiteral("],金额:") + paid.toString(2));
        } catch (const ConnectionLost&) {
            throw;
        } catch (const ServerError& e) {
            ShowHintError(messages(), QStringLiteral("错误原因：") + e.message());
        }
    }
    return charges;
}

void TTM_OtherFrm::actSaveExecute() {
    const QStringList charges = collect();
    // Nothing was posted, so the list and the typed amounts stay as they are for another try.
    if (charges.isEmpty())
        return;
    // Printing starts when all postings are done, one call per charge number.
    for (const QString& id : charges)
        dm().PrintBill(id, QString());
    ShowHint(messages(), QStringLiteral("收费成功!"));
    actCancelExecute();
}

// Also the clean-up after a successful collection. The customer number is not cleared; it stays in
// the box, which gets the focus.
void TTM_OtherFrm::actCancelExecute() {
    cdsDetail->close();
    for (QLineEdit* e : {edMeterNo, edName, edAddr, edPhone, edDesc, edCash, edTendered, edChange})
        e->clear();
    edTotal->setText(QStringLiteral("0.00"));
    edCustID->setFocus();
}

void TTM_OtherFrm::cdsDetailAfterScroll() {
    TQueryFrm::cdsDetailAfterScroll();
    // With no current row there is nothing to show, and the boxes keep their texts.
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const auto text = [&](const char* f) { return cdsDetail->fieldByName(QString::fromLatin1(f)).asString().trimmed(); };
    edMeterNo->setText(text("MeterNo"));
    edName->setText(text("CustName"));
    edAddr->setText(text("CustAddr"));
    edPhone->setText(text("CustPhone"));
    edDesc->setText(text("mcDesc"));
}

// Sums the whole list, not the current row; a closed list gives 0.00.
void TTM_OtherFrm::recalc() {
    Decimal total;
    if (cdsDetail->isActive()) {
        const int amount = cdsDetail->fieldIndex(QStringLiteral("Totail"));
        for (int r = 0; r < cdsDetail->recordCount(); ++r) {
            const QVariant v = cdsDetail->valueAt(r, amount);
            total += v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>()
                                                                    : Decimal::parse(v.toString()).value_or(Decimal());
        }
    }
    edTotal->setText(total.toString(2));
    // Paid in cash, the cash part is the whole total and overwrites what was typed; for the other
    // kinds the box is left to the operator.
    if (cbPayKind->currentIndex() == 0)
        edCash->setText(total.toString(2));
    // 100 tendered for a total of 63.50 shows 36.50. Too little tendered shows as a negative
    // amount.
    edChange->setText((otherTyped(edTendered) - total).toString(2));
}

} // namespace aq
