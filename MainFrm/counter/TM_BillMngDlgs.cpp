/*
 * Collects and checks what the operator enters about bill numbers, invoice codes and number
 * ranges, then hands the values back to the caller or sends them to the server. Each dialog's
 * constructor builds its controls on the base dialog's content widget and binds the OK button
 * BitBtn1. The query and code dialogs only gather values, the single-number dialog also asks the
 * server for the number's state, and the batch and void dialogs make their changes before closing.
 * A failed check shows a hint and leaves the dialog open for correction. The billmng helpers share
 * the numbering of the bill kinds, where 99 and 7 mean the same last kind, and the filling and
 * reading of a cashier box.
 */
#include "MainFrm/counter/TM_BillMngDlgs.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace aq {

namespace billmng {

// The position in this list is the kind's code, so the order must not change: fillKinds stores the
// index as item data, and the statistics dialog takes entry 7 by position to give it the code 99.
QStringList kindNames() {
    return {QStringLiteral("水费发票"),         QStringLiteral("水费收据"),         QStringLiteral("增值税票"),
            QStringLiteral("预付款收据"),       QStringLiteral("行政事业专用发票"), QStringLiteral("共用事业专用发票"),
            QStringLiteral("工程收费票据"),     QStringLiteral("其它票据")};
}

// Item data equals the index, 0 to 7. The box is left without a selection, which the dialogs read
// as "no kind chosen" by testing currentIndex() < 0.
void fillKinds(QComboBox* box) {
    const QStringList names = kindNames();
    for (int i = 0; i < names.size(); ++i)
        box->addItem(names[i], i);
    box->setCurrentIndex(-1);
}

// Each entry shows "code name" and carries the trimmed code alone as item data, which is what
// cashierCode returns for a picked entry.
void fillCashiers(TMainDM& dm, QComboBox* box) {
    box->setEditable(true);
    CommonVar& v = dm.vars();
    try {
        const DataPacket p = dm.select(QStringLiteral("Cache.V_Toller"), {{QStringLiteral("company"), v.CurCompCode}});
        for (const Row& r : p.rows)
            box->addItem(QStringLiteral("%1 %2").arg(r.value(0).toString().trimmed(), r.value(1).toString().trimmed()),
                         r.value(0).toString().trimmed());
    } catch (const std::exception&) {
        // An empty list: the box takes a typed code.
    }
    // Adding items to an empty combo box selects the first one, so the selection and the edit text
    // are cleared; otherwise the first cashier would look like a deliberate choice.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    // Preselects the operator. If the code is not in the list, for instance because the list could
    // not be loaded, it is put in as typed text, and cashierCode still returns it. With
    // CompParentNo 0 the box stays empty and enabled.
    if (v.CompParentNo != 0) {
        const int own = box->findData(v.CurUserCode);
        if (own >= 0)
            box->setCurrentIndex(own);
        else
            box->setEditText(v.CurUserCode);
        box->setEnabled(HavePower(dm, 5001009));
    }
}

// An editable box can keep its current index while the operator types over the text, so the item's
// code counts only if the text still matches the item. With "012 Name" picked and "015" typed over
// it, the texts differ and "015" is returned. An empty box gives an empty string.
QString cashierCode(const QComboBox* box) {
    const int i = box->currentIndex();
    if (i >= 0 && box->itemText(i) == box->currentText())
        return box->itemData(i).toString();
    return box->currentText().trimmed();
}

// A kind outside 0 to 7 is shown as its number, so 12 gives "12" instead of reading past the
// table. These names differ in part from those of kindNames, so the two lists can't be swapped for
// one another.
QString kindName(int type) {
    static const char16_t* const names[] = {u"水费发票",     u"水费收据",     u"增值税发票",   u"预付款收据",
                                            u"行政事业发票", u"共用事业发票", u"工程收费票据", u"其它票据"};
    if (type == 99)
        type = 7;
    return type >= 0 && type <= 7 ? QString::fromUtf16(names[type]) : QString::number(type);
}

// The name is computed from the record's BillType through kindName, so a bill stored as 99 and one
// stored as 7 read the same in the list.
void addKindName(ClientDataSet* bills) {
    bills->addCalculatedField(
        QStringLiteral("BillTypeName"), FieldType::String,
        [](const RecordRef& r) -> QVariant { return kindName(r.value(QStringLiteral("BillType")).toInt()); },
        QStringLiteral("票据类型"));
}

} // namespace billmng

namespace {

// A plain text box without a validator: the dialogs that need a number parse the text themselves
// when their action runs. The object name lets the box be found by name.
QLineEdit* numberEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

/// Entering the end box copies the start into it when it is empty.
class CopyStartOnEnter : public QObject {
public:
    // The end box is both the watched widget and the parent, so the filter lives exactly as long
    // as the box it serves.
    CopyStartOnEnter(QLineEdit* from, QLineEdit* to) : QObject(to), m_from(from), m_to(to) { to->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Copies only if the end box is blank and the start is not, so an end number already typed
        // is kept. With start "1200", entering the blank end box fills in "1200", and the operator
        // need only change the last digits.
        if (watched == m_to && event->type() == QEvent::FocusIn && m_to->text().trimmed().isEmpty() &&
            !m_from->text().trimmed().isEmpty())
            m_to->setText(m_from->text().trimmed());
        // The event is passed on in every case; returning true would swallow the focus event and
        // the box would not handle it.
        return false;
    }

private:
    QLineEdit* m_from;
    QLineEdit* m_to;
};

// The pointer is not kept because the end box owns the filter and deletes it.
void copyStartOnEnter(QLineEdit* from, QLineEdit* to) { new CopyStartOnEnter(from, to); }

} // namespace

// ---- 发票查询 ----

TTM_BillQueryDlgFrm::TTM_BillQueryDlgFrm(TMainDM& dm, MessageSeam&, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm) {
    setObjectName(QStringLiteral("TM_BillQueryDlgFrm"));
    setWindowTitle(QStringLiteral("发票查询"));
    FormCreate();
    auto* f = new QFormLayout(content);
    cbType = new QComboBox(content);
    billmng::fillKinds(cbType);
    edNoFrom = numberEdit(content, "edNoFrom");
    edNoTo = numberEdit(content, "edNoTo");
    copyStartOnEnter(edNoFrom, edNoTo);
    // The default span runs from the login date to the day after it: a login on the 10th gives the
    // 10th to the 11th.
    edFrom = new QDateEdit(dm.vars().LoginDate, content);
    edTo = new QDateEdit(dm.vars().LoginDate.addDays(1), content);
    for (QDateEdit* d : {edFrom, edTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    edCustID = new QLineEdit(content);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    edCustName = new QLineEdit(content);
    edCustName->setObjectName(QStringLiteral("edCustName"));
    cbCashier = new QComboBox(content);
    billmng::fillCashiers(dm, cbCashier);
    f->addRow(QStringLiteral("票据类型"), cbType);
    f->addRow(QStringLiteral("起始票号"), edNoFrom);
    f->addRow(QStringLiteral("结束票号"), edNoTo);
    f->addRow(QStringLiteral("起始日期"), edFrom);
    f->addRow(QStringLiteral("结束日期"), edTo);
    f->addRow(QStringLiteral("用户编号"), edCustID);
    f->addRow(QStringLiteral("用户名称"), edCustName);
    f->addRow(QStringLiteral("收费人员"), cbCashier);
    // OK closes without any check, since every condition may be left blank; the caller then reads
    // them through args().
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

// The order of the values is fixed, since they are passed on by position. A kind not chosen goes
// as an empty string, which keeps it apart from kind 0, sent as "0". The numbers go as the trimmed
// text, unparsed.
QVariantList TTM_BillQueryDlgFrm::args() const {
    const QString type = cbType->currentIndex() < 0 ? QString() : QString::number(cbType->currentData().toInt());
    return {edFrom->date().toString(QStringLiteral("yyyy-MM-dd")), edTo->date().toString(QStringLiteral("yyyy-MM-dd")),
            billmng::cashierCode(cbCashier), edCustID->text().trimmed(), edCustName->text().trimmed(), type,
            edNoFrom->text().trimmed(), edNoTo->text().trimmed()};
}

// ---- 更改发票号 ----

TTM_EditInvNoDlgFrm::TTM_EditInvNoDlgFrm(TMainDM& dm, MessageSeam& messages, int billType, int oldNumber,
                                         const QString& code, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_messages(messages), m_type(billType), m_code(code) {
    setObjectName(QStringLiteral("TM_EditInvNoDlgFrm"));
    setWindowTitle(QStringLiteral("更改发票号"));
    FormCreate();
    auto* f = new QFormLayout(content);
    edOld = new QLineEdit(QString::number(oldNumber), content);
    edOld->setReadOnly(true);
    seNew = new QSpinBox(content);
    seNew->setObjectName(QStringLiteral("seNew"));
    // The range is set before the value because a spin box starts with the range 0 to 99 and would
    // cut a larger number down to 99.
    seNew->setRange(0, 99999999);
    AppSettings settings(dm.vars());
    // Kinds 0, 1, 2, 4 and 5 get the number from GetCurrInvNo as a proposal. The others, such as 3
    // or 99, start at 0, which BitBtn1Click refuses, so the operator has to enter a number.
    seNew->setValue(billType == 0 || billType == 1 || billType == 2 || billType == 4 || billType == 5
                        ? GetCurrInvNo(dm, settings, billType)
                        : 0);
    f->addRow(QStringLiteral("原发票编号"), edOld);
    f->addRow(QStringLiteral("新发票编号"), seNew);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

// Only checks the number and closes; the bill itself is not changed here. The caller takes the
// accepted value from seNew.
void TTM_EditInvNoDlgFrm::BitBtn1Click() {
    if (seNew->value() <= 0) {
        ShowHint(m_messages, QStringLiteral("  新票号不能为\"0\",请输入正确认的发票号码！！"));
        seNew->setFocus();
        return;
    }
    int state = 0;
    try {
        // The kind is sent in its stored form, so a bill opened with 99 is checked as 7. The
        // invoice code given to the constructor goes along with the number.
        state = m_dm.connection()
                    .callProcedure(QStringLiteral("TM_GetBillNoState"), {m_type == 99 ? 7 : m_type, seNew->value(), m_code})
                    .data.rows.value(0)
                    .value(0)
                    .toInt();
    } catch (const std::exception& e) {
        // When the state can't be determined the dialog stays open, so a number is not accepted
        // after a failed call.
        ShowHintError(m_messages, exceptionText(e));
        return;
    }
    static const char16_t* const texts[] = {u"", u"票号已经存在，请重新输入！", u"票号已经使用，请重新输入！",
                                            u"票号已经作废，请重新输入！"};
    // The state is the index into texts. The bounds keep the access inside the four entries, and
    // states 1 to 3 each refuse the number with their own reason.
    if (state > 0 && state <= 3) {
        ShowHint(m_messages, QString::fromUtf16(texts[state]));
        seNew->setFocus();
        return;
    }
    accept();
}

// ---- 批量调整票号 ----

TTM_EditBillBatDlgFrm::TTM_EditBillBatDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_messages(messages) {
    setObjectName(QStringLiteral("TM_EditBillBatDlgFrm"));
    setWindowTitle(QStringLiteral("批量调整票号"));
    FormCreate();
    auto* v = new QVBoxLayout(content);
    grid = new QTableWidget(0, 3, content);
    grid->setHorizontalHeaderLabels({QStringLiteral("旧发票号"), QStringLiteral("改成新发票号"), QStringLiteral("RecNo")});
    // The hidden column carries the record number that BitBtn1Click sends to identify the bill, so
    // it must stay filled although nobody sees it.
    grid->setColumnHidden(2, true);
    grid->horizontalHeader()->setStretchLastSection(true);
    lbCount = new QLabel(content);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("在原发票号的基础上移动(正数为加,负数为减)："), content));
    seOffset = new QSpinBox(content);
    // Negative offsets must be allowed, as the numbers can be moved down as well as up.
    seOffset->setRange(-99999999, 99999999);
    seOffset->setValue(1);
    row->addWidget(seOffset);
    auto* run = new QPushButton(QStringLiteral("执行"), content);
    auto* del = new QPushButton(QStringLiteral("删除"), content);
    row->addWidget(run);
    row->addWidget(del);
    progress = new QProgressBar(content);
    v->addWidget(grid);
    v->addWidget(lbCount);
    v->addLayout(row);
    v->addWidget(progress);
    connect(run, &QPushButton::clicked, this, [this] { shiftAll(); });
    connect(del, &QPushButton::clicked, this, [this] { deleteCurrent(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

// The new number starts equal to the old one, so a line that is neither shifted nor edited is sent
// with its present number.
void TTM_EditBillBatDlgFrm::addLine(qint64 recNo, int oldNumber) {
    const int r = grid->rowCount();
    grid->insertRow(r);
    auto* old = new QTableWidgetItem(QString::number(oldNumber));
    // The old number is locked because shiftAll computes from it and the log reports it; the new
    // number remains editable by hand.
    old->setFlags(old->flags() & ~Qt::ItemIsEditable);
    grid->setItem(r, 0, old);
    grid->setItem(r, 1, new QTableWidgetItem(QString::number(oldNumber)));
    grid->setItem(r, 2, new QTableWidgetItem(QString::number(recNo)));
    lbCount->setText(QStringLiteral("共 %1 张").arg(grid->rowCount()));
}

int TTM_EditBillBatDlgFrm::lineCount() const { return grid->rowCount(); }

// Each new number is computed from the old one, not from the last result, so repeated runs do not
// add up: old 1200 with offset 5 gives 1205 however often it is run, and offset -3 then gives
// 1197. Numbers edited by hand are overwritten. The sum is made in 64 bits, so it can't overflow
// before BitBtn1Click tests whether it fits an int.
void TTM_EditBillBatDlgFrm::shiftAll() {
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->item(r, 1)->setText(QString::number(grid->item(r, 0)->text().toLongLong() + seOffset->value()));
}

// Takes the line out of the batch only; the bill keeps its number. Without a current cell the row
// is -1 and nothing is removed.
void TTM_EditBillBatDlgFrm::deleteCurrent() {
    if (grid->currentRow() >= 0)
        grid->removeRow(grid->currentRow());
    lbCount->setText(QStringLiteral("共 %1 张").arg(grid->rowCount()));
}

void TTM_EditBillBatDlgFrm::BitBtn1Click() {
    // Every new number is checked by the server, against the other bills and
    // the batch itself; one refusal keeps every bill as it was.
    QStringList items;
    // Builds one "record:number" pair per line. Records 501 and 502 with new numbers 1205 and 1206
    // are sent as "501:1205;502:1206". The first text that is not an integer stops the loop before
    // anything is sent, and its cell is made current.
    for (int r = 0; r < grid->rowCount(); ++r) {
        bool ok = false;
        const QString text = grid->item(r, 1)->text().trimmed();
        text.toInt(&ok);
        if (!ok) {
            ShowHint(m_messages, QStringLiteral(" 票据号码只能是数字！ "));
            grid->setCurrentCell(r, 1);
            return;
        }
        items << grid->item(r, 2)->text() + u':' + text;
    }
    // With all lines deleted there is nothing to change, so the dialog closes without calling the
    // server.
    if (items.isEmpty()) {
        accept();
        return;
    }
    try {
        m_dm.connection().callProcedure(QStringLiteral("TM_SetEditBillNos"), {items.join(u';')});
    } catch (const std::exception& e) {
        ShowHintError(m_messages, exceptionText(e));
        return;
    }
    // The log is written only after the server took the whole batch, one entry per bill with its
    // old and new number.
    for (int r = 0; r < grid->rowCount(); ++r) {
        AddLog(m_dm, QStringLiteral("5001007"),
               QStringLiteral("批量调整票号RECNo:[%1]，原票号:[%2],新票号：[%3]")
                   .arg(grid->item(r, 2)->text(), grid->item(r, 0)->text(), grid->item(r, 1)->text()));
        // The bar follows the log entries: three lines give 33, 67 and 100.
        progress->setValue(int(qRound(double(r + 1) / grid->rowCount() * 100)));
    }
    accept();
}

// ---- 更改发票代码 ----

TTM_EditBillCodeDlgFrm::TTM_EditBillCodeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_messages(messages) {
    setObjectName(QStringLiteral("TM_EditBillCodeDlgFrm"));
    setWindowTitle(QStringLiteral("更改发票代码"));
    FormCreate();
    auto* f = new QFormLayout(content);
    edCode = new QLineEdit(content);
    edCode->setObjectName(QStringLiteral("edCode"));
    edCode->setMaxLength(12);
    AppSettings settings(dm.vars());
    // Loads the settings before CurWRInvCode is read for the proposal; keep this order.
    settings.LoadInvNoSet();
    edCode->setText(dm.vars().CurWRInvCode);
    f->addRow(QStringLiteral("新发票代码"), edCode);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

// Refuses only a blank code. Nothing is stored here: the caller reads edCode after OK.
void TTM_EditBillCodeDlgFrm::BitBtn1Click() {
    if (edCode->text().trimmed().isEmpty()) {
        ShowHint(m_messages, QStringLiteral("  新发票代码不能为\"空\",请输入正确的发票代码！！"));
        return;
    }
    accept();
}

// ---- 作废票号申请 ----

TTM_CancelNoDlgFrm::TTM_CancelNoDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_messages(messages) {
    setObjectName(QStringLiteral("TM_CancelNoDlgFrm"));
    setWindowTitle(QStringLiteral("作废票号申请"));
    FormCreate();
    auto* f = new QFormLayout(content);
    cbType = new QComboBox(content);
    billmng::fillKinds(cbType);
    edFrom = numberEdit(content, "edFrom");
    edTo = numberEdit(content, "edTo");
    copyStartOnEnter(edFrom, edTo);
    cbCashier = new QComboBox(content);
    billmng::fillCashiers(dm, cbCashier);
    edCode = new QLineEdit(content);
    edReason = new QPlainTextEdit(content);
    edReason->setMaximumHeight(60);
    edKind = new QLineEdit(QStringLiteral("空白票作废"), content);
    edKind->setReadOnly(true);
    progress = new QProgressBar(content);
    f->addRow(QStringLiteral("票据类型"), cbType);
    f->addRow(QStringLiteral("起始票号"), edFrom);
    f->addRow(QStringLiteral("结束票号"), edTo);
    f->addRow(QStringLiteral("收费人员"), cbCashier);
    f->addRow(QStringLiteral("发票代码"), edCode);
    f->addRow(QStringLiteral("作废原因"), edReason);
    f->addRow(QStringLiteral("作废类型"), edKind);
    f->addRow(progress);
    // activated is emitted for a choice by the operator, not when code sets the index, so the
    // cleared selection in fillKinds does not trigger it. Kind 0 proposes CurWRInvCode, all other
    // kinds CurPRInvCode, and a code typed earlier is replaced.
    connect(cbType, &QComboBox::activated, this, [this](int index) {
        AppSettings settings(m_dm.vars());
        settings.LoadInvNoSet();
        edCode->setText(cbType->itemData(index).toInt() == 0 ? m_dm.vars().CurWRInvCode : m_dm.vars().CurPRInvCode);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TTM_CancelNoDlgFrm::BitBtn1Click() {
    if (cbType->currentIndex() < 0) {
        ShowHint(m_messages, QStringLiteral("请选择票据类型！  "));
        cbType->setFocus();
        return;
    }
    if (edFrom->text().trimmed().isEmpty()) {
        ShowHint(m_messages, QStringLiteral(" 请输入要作废的起止票据号码！ "));
        edFrom->setFocus();
        return;
    }
    // A blank end means a single number. The focus filter usually fills the box, but the operator
    // may have cleared it or never entered it.
    if (edTo->text().trimmed().isEmpty())
        edTo->setText(edFrom->text().trimmed());
    // Both texts are parsed before either is judged, so the focus can go to the faulty box; if
    // both are faulty it goes to the start box.
    bool okFrom = false, okTo = false;
    const int from = edFrom->text().trimmed().toInt(&okFrom);
    const int to = edTo->text().trimmed().toInt(&okTo);
    if (!okFrom || !okTo) {
        ShowHint(m_messages, QStringLiteral(" 票据号码只能是数字！ "));
        (okFrom ? edTo : edFrom)->setFocus();
        return;
    }
    // A reversed range is refused rather than reported done with nothing sent.
    if (to < from) {
        ShowHint(m_messages, QStringLiteral(" 结束票号不能小于起始票号！ "));
        edTo->setFocus();
        return;
    }
    // A blank cashier box stands for the operator.
    QString cashier = billmng::cashierCode(cbCashier);
    if (cashier.isEmpty())
        cashier = m_dm.vars().CurUserCode;
    const QString type = QString::number(cbType->currentData().toInt());
    // Both ends belong to the range: 100 to 103 makes four calls, and a range with equal ends
    // makes one.
    for (int n = from; n <= to; ++n) {
        // A refused number is told by the wrapper; the others go on.
        m_dm.AddBillCancel(m_dm.vars().CurCompCode, cashier, type, QString::number(n), edCode->text().trimmed(), 0,
                           edReason->toPlainText().trimmed());
        // For 100 to 103 the bar shows 25, 50, 75 and 100.
        progress->setValue(int(qRound(double(n - from + 1) / (to - from + 1) * 100)));
        // Lets the bar repaint, since this loop keeps control from the event loop until the last
        // number.
        QApplication::processEvents();
    }
    // Tells that every number has been tried, not that each was accepted.
    ShowHint(m_messages, QStringLiteral(" 批量处理完成！ "));
    accept();
}

// ---- 票据金额统计 ----

TTM_BillNoCountDlgFrm::TTM_BillNoCountDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_messages(messages) {
    setObjectName(QStringLiteral("TM_BillNoCountDlgFrm"));
    setWindowTitle(QStringLiteral("票据金额统计"));
    FormCreate();
    auto* v = new QVBoxLayout(content);
    auto* head = new QHBoxLayout;
    cbType = new QComboBox(content);
    const QStringList names = billmng::kindNames();
    // fillKinds is not used here because the last kind must carry 99 instead of 7; Count passes
    // the item data on as it is.
    for (int i = 0; i < 7; ++i)
        cbType->addItem(names[i], i);
    cbType->addItem(names[7], 99);
    cbType->setCurrentIndex(-1);
    edFrom = numberEdit(content, "edFrom");
    edTo = numberEdit(content, "edTo");
    copyStartOnEnter(edFrom, edTo);
    auto* run = new QPushButton(QStringLiteral("统计"), content);
    head->addWidget(new QLabel(QStringLiteral("票据类型"), content));
    head->addWidget(cbType);
    head->addWidget(new QLabel(QStringLiteral("起止票号"), content));
    head->addWidget(edFrom);
    head->addWidget(edTo);
    head->addWidget(run);
    v->addLayout(head);
    auto* f = new QFormLayout;
    // Creates a read-only result box, stores it in the member passed by reference and adds its
    // row, so the order of the calls is the order on screen.
    const auto out = [&](QLineEdit*& e, const char* label) {
        e = new QLineEdit(content);
        e->setReadOnly(true);
        f->addRow(QString::fromUtf8(label), e);
    };
    out(edBegin, "起始票号");
    out(edEnd, "结束票号");
    out(edSum, "总共票数");
    out(edUsed, "打印票数");
    out(edCanceled, "作废票数");
    out(edBlank, "空白票数");
    mmCanceled = new QPlainTextEdit(content);
    mmBlank = new QPlainTextEdit(content);
    for (QPlainTextEdit* m : {mmCanceled, mmBlank}) {
        m->setReadOnly(true);
        m->setMaximumHeight(50);
    }
    f->addRow(QStringLiteral("作废票号"), mmCanceled);
    f->addRow(QStringLiteral("空白票号"), mmBlank);
    v->addLayout(f);
    // The datasets belong to the dialog and stay closed until the first successful Count;
    // ActPrintExecute relies on that to tell that there is nothing to print.
    cdsItems = new ClientDataSet(this);
    cdsItems->setObjectName(QStringLiteral("cdsItems"));
    cdsCounts = new ClientDataSet(this);
    cdsCounts->setObjectName(QStringLiteral("cdsCounts"));
    gridItems = new DBGrid(content);
    gridItems->setObjectName(QStringLiteral("dxDBGrid1"));
    gridItems->setDataSet(cdsItems);
    gridItems->addColumn(QStringLiteral("ItemName"), QStringLiteral("项目名称"), 200);
    const int amount = gridItems->addColumn(QStringLiteral("SumTotal"), QStringLiteral("金额"), 100);
    gridItems->setColumnDisplayFormat(amount, QStringLiteral("0.00"));
    gridItems->setShowFooter(true);
    gridItems->setColumnFooter(amount, SummaryKind::Sum, QStringLiteral("0.00"));
    v->addWidget(gridItems);
    btnPrint = new QPushButton(QStringLiteral("打印"), content);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    head->addWidget(btnPrint);
    connect(run, &QPushButton::clicked, this, [this] { Count(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { ActPrintExecute(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

// Prints the result of the last successful Count, not the range currently typed in the boxes.
void TTM_BillNoCountDlgFrm::ActPrintExecute() {
    if (!cdsItems->isActive() || cdsItems->isEmpty()) {
        ShowHint(m_messages, QStringLiteral("  数据为空，不能打印！  "));
        return;
    }
    // The dialog's default template, else its template manager (right 1008).
    const FormSupport support(m_dm, m_messages, *this);
    PrintSources sources;
    sources.dataSet1 = cdsItems;
    sources.dataSet2 = cdsCounts;
    sources.grid = gridItems;
    // The right is checked only if no default template was found; any other result of printDefault
    // ends the action here.
    if (support.printDefault(sources) == FormSupport::PrintResult::NotFound && support.checkPower(1008))
        support.openPrintManager(sources);
}

// Checks the input, fetches both results and only then fills the boxes and datasets, so a refused
// or failed call leaves the previous figures on screen.
bool TTM_BillNoCountDlgFrm::Count() {
    if (cbType->currentIndex() < 0) {
        ShowHint(m_messages, QStringLiteral(" 请选择票据类型，再统计票据信息!"));
        return false;
    }
    if (edFrom->text().trimmed().isEmpty() || edTo->text().trimmed().isEmpty()) {
        ShowHint(m_messages, QStringLiteral("  请输入起止发票编号，再统计票据信息!"));
        return false;
    }
    bool okFrom = false, okTo = false;
    const int from = edFrom->text().trimmed().toInt(&okFrom);
    const int to = edTo->text().trimmed().toInt(&okTo);
    if (!okFrom || !okTo) {
        ShowHint(m_messages, QStringLiteral(" 票据号码只能是数字！ "));
        return false;
    }
    // The limit applies to the difference of the two numbers: 1 to 2001 passes, 1 to 2002 is
    // refused.
    if (to - from > 2000) {
        ShowHint(m_messages, QStringLiteral("  请确认一次统计的发票数量不要大于2000!"));
        return false;
    }
    const QVariantList args{m_dm.vars().CurUserCode, from, to, cbType->currentData().toInt()};
    try {
        // The object's scope is the try block, so it is destroyed before the catch block shows an
        // error message.
        parts::Hourglass cursor;
        // Both procedures get the same arguments, so the counts and the amounts refer to the same
        // range and kind.
        const DataPacket counts = m_dm.connection().callProcedure(QStringLiteral("TM_SetInvCount"), args).data;
        const DataPacket sums = m_dm.connection().callProcedure(QStringLiteral("TM_GetBillTotail"), args).data;
        const Row r = counts.rows.value(0);
        // The boxes follow the column order of the result, columns 0 to 5; columns 6 and 7 hold
        // the lists of voided and blank numbers.
        QLineEdit* const boxes[] = {edBegin, edEnd, edSum, edUsed, edCanceled, edBlank};
        for (int i = 0; i < 6; ++i)
            boxes[i]->setText(r.value(i).toString());
        mmCanceled->setPlainText(r.value(6).toString());
        mmBlank->setPlainText(r.value(7).toString());
        // Closed first so that a repeated run replaces the earlier result. The same packet that
        // filled the boxes is kept as a dataset for ActPrintExecute.
        cdsCounts->close();
        cdsCounts->openFromPacket(counts);
        cdsItems->close();
        cdsItems->openFromPacket(sums);
        cdsItems->setReadOnly(true);
        cdsItems->setDisplayFormat(QStringLiteral("SumTotal"), QStringLiteral("0.00"));
        cdsItems->setDisplayLabel(QStringLiteral("ItemName"), QStringLiteral("项目名称"));
        cdsItems->setDisplayLabel(QStringLiteral("SumTotal"), QStringLiteral("金额"));
    } catch (const std::exception& e) {
        ShowHintError(m_messages, exceptionText(e));
        return false;
    }
    return true;
}

} // namespace aq
