/*
 * Lists bill rows by filter and prints the ticked ones in a second, modal dialog. Query fills
 * cdsDetail from the server; Print picks the printable rows out of it, queues them with addRow and
 * runs the dialog, then queries again. In the dialog, run checks the start number, stores it as
 * the kind's current number and prints row by row, letting events through so that cancelRequested
 * can set m_stop. The number counters live in CommonVar and are reached through the member
 * pointers of the kind's BillKindRule, so both dialogs work on the same session values.
 */
#include "MainFrm/counter/TM_BatPrintDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/BillPrintLogic.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_BillMngDlgs.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>

namespace aq {

namespace {

// The kinds that print with a number counter (the VAT invoice is printed
// elsewhere, the advance receipt carries no number).
const QList<std::pair<int, const char16_t*>>& printableKinds() {
    static const QList<std::pair<int, const char16_t*>> kinds = {
        {0, u"水费发票"},         {1, u"水费收据"},         {4, u"行政事业专用发票"},
        {5, u"共用事业专用发票"}, {6, u"工程收费票据"},     {7, u"其它票据"}};
    return kinds;
}

// A type that is not in the table, such as 2, gets the general water label instead of an empty
// one.
QString kindLabel(int type) {
    for (const auto& [t, name] : printableKinds())
        if (t == type)
            return QString::fromUtf16(name);
    return QStringLiteral("自来水发票");
}

// Waits in a local event loop instead of sleeping, so the window still repaints and a click on
// cancel is handled during the pause. The caller must therefore look at its stop flag again
// afterwards.
void batPrintWaitSeconds(int seconds) {
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

/// A double click on a customer box picks the customer and queries.
class PickOnDoubleClick : public QObject {
public:
    // The box becomes the parent and deletes the filter with itself, which is why callers can
    // create one with new and keep no pointer.
    PickOnDoubleClick(QLineEdit* box, std::function<void()> pick) : QObject(box), m_pick(std::move(pick)) {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_pick();
            // Swallows the double click, so the line edit does not also select a word.
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_pick;
};

} // namespace

// ---- 打印票据 ----

TTM_BatPrintInvDlgFrm::TTM_BatPrintInvDlgFrm(TMainDM& dm, MessageSeam& messages, int billType, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_messages(messages), m_type(billType) {
    setObjectName(QStringLiteral("TM_BatPrintInvDlgFrm"));
    setWindowTitle(QStringLiteral("打印票据"));
    FormCreate();
    // Both hooks get working defaults here and are plain members, so they can be replaced after
    // construction; the code that uses them also tolerates an empty function.
    pause = batPrintWaitSeconds;
    openSettings = [this] {
        TTM_SetUpDlgFrm setup(m_dm, m_messages, this, 10);
        return m_messages.execDialog(setup) == QDialog::Accepted;
    };
    auto* f = new QFormLayout(content);
    lbKind = new QLabel(content);
    seStart = new QSpinBox(content);
    seStart->setObjectName(QStringLiteral("seStart"));
    seStart->setRange(0, 99999999);
    edLeft = new QLineEdit(content);
    edLeft->setReadOnly(true);
    auto* pace = new QHBoxLayout;
    seEvery = new QSpinBox(content);
    seEvery->setRange(1, 100);
    seEvery->setSingleStep(10);
    seEvery->setValue(10);
    seWait = new QSpinBox(content);
    seWait->setRange(0, 30);
    pace->addWidget(new QLabel(QStringLiteral("每打印"), content));
    pace->addWidget(seEvery);
    pace->addWidget(new QLabel(QStringLiteral("笔，停顿"), content));
    pace->addWidget(seWait);
    pace->addWidget(new QLabel(QStringLiteral("秒"), content));
    ProgressBar1 = new QProgressBar(content);
    lbNote = new QLabel(content);
    lbNote->setWordWrap(true);
    btnSetUp = new QPushButton(QStringLiteral("设置票号"), content);
    f->addRow(QStringLiteral("发票类型"), lbKind);
    f->addRow(QStringLiteral("起始票号"), seStart);
    f->addRow(QStringLiteral("剩余票数"), edLeft);
    f->addRow(pace);
    f->addRow(ProgressBar1);
    f->addRow(lbNote);
    f->addRow(btnSetUp);
    // Ignored during a run, because showNumbers would reload the counters and reset the start box
    // while bills are taking their numbers.
    connect(btnSetUp, &QPushButton::clicked, this, [this] {
        if (!m_running && openSettings && openSettings())
            showNumbers();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (run())
            accept();
    });
    // Drops the connections from the cancel button to this dialog, so that a click asks first
    // through cancelRequested and cannot close the dialog in the middle of a run.
    disconnect(BitBtn2, nullptr, this, nullptr);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancelRequested(); });
    showNumbers();
}

void TTM_BatPrintInvDlgFrm::addRow(const BatPrintRow& row) {
    // Kept by charge serial, descending.
    qsizetype at = 0;
    // Compares the serials as text and passes over equal ones, so rows of one charge keep the
    // order they were added in. With "103" and "101" queued, "102" lands at index 1. As text, "9"
    // would come ahead of "10", so the order is numeric only for serials of equal length.
    while (at < m_queue.size() && m_queue[at].chargeId >= row.chargeId)
        ++at;
    m_queue.insert(at, row);
    // This also puts the stored current number back into the start box, so rows have to be queued
    // before the operator types a start number.
    showNumbers();
}

void TTM_BatPrintInvDlgFrm::showNumbers() {
    // Loads the stored numbers into CommonVar before they are read, so a change made in the
    // settings dialog shows up here.
    AppSettings settings(m_dm.vars());
    settings.LoadInvNoSet();
    CommonVar& v = m_dm.vars();
    const BillKindRule* kind = BillPrintLogic::rule(m_type);
    int current = 0, left = 0;
    if (kind && kind->numbered()) {
        current = v.*(kind->current);
        const int end = v.*(kind->end);
        // The current number itself is still free to use, hence the + 1: current 105 with end 110
        // leaves 6. A current number of 0, or one past the end, counts as nothing left.
        left = current > 0 && end >= current ? end - current + 1 : 0;
    }
    lbKind->setText(kindLabel(m_type));
    seStart->setValue(current);
    edLeft->setText(QString::number(left));
    const int n = int(m_queue.size());
    // With an empty queue, the note and the colour stay as they are. The colour warns only; the
    // refusal itself is in run, which counts from the typed start number.
    if (n > 0) {
        lbNote->setText(QStringLiteral("您选择了%1条记录，可能至少需要%1张票据，请确认剩余发票是否够用！").arg(n));
        edLeft->setStyleSheet(left < n ? QStringLiteral("color: red") : QString());
    }
}

bool TTM_BatPrintInvDlgFrm::run() {
    if (m_running)
        return false;
    // The rule is looked up again for its member pointers. A kind without a counter has no range
    // to print from and is refused like an exhausted one.
    const BillKindRule* kind = BillPrintLogic::rule(m_type);
    if (!kind || !kind->numbered()) {
        ShowHint(m_messages, QStringLiteral(" 票据剩余数量不足！  "));
        return false;
    }
    CommonVar& v = m_dm.vars();
    const int start = seStart->value();
    // Zero means no start number was given, so there is nothing to ask the server; the count check
    // further down deals with it.
    if (start != 0) {
        const QString code = kind->code ? (v.*(kind->code)).trimmed() : QString();
        int state = 0;
        try {
            // An empty answer falls through the value defaults to 0, which counts as a free
            // number.
            state = m_dm.connection()
                        .callProcedure(QStringLiteral("TM_GetBillNoState"), {m_type, start, code})
                        .data.rows.value(0)
                        .value(0)
                        .toInt();
        } catch (const std::exception& e) {
            ShowHintError(m_messages, exceptionText(e));
            return false;
        }
        // Indexed by the state the procedure returns, so the order of the texts is part of the
        // contract. Index 0 is a filler for the free state and is not shown.
        static const char16_t* const texts[] = {u"", u"票号已经存在，请重新输入！", u"票号已经使用，请重新输入！",
                                                u"票号已经作废，请重新输入！"};
        if (state > 0 && state <= 3) {
            ShowHint(m_messages, QString::fromUtf16(texts[state]));
            seStart->setFocus();
            return false;
        }
    }
    // Stays 0 when no start number was typed, so the count check then refuses a queue that holds
    // rows.
    int left = 0;
    if (start > 0) {
        const int begin = v.*(kind->begin), end = v.*(kind->end);
        if (start < begin || start > end) {
            ShowHint(m_messages, QStringLiteral(" 起始票号不在登记的票号范围(%1-%2)内，请重新输入！ ").arg(begin).arg(end));
            seStart->setFocus();
            return false;
        }
        // Counts from the typed number, not from the stored one: start 105 with end 110 gives 6,
        // so a queue of 7 rows is refused and one of 6 passes.
        left = end - start + 1;
    }
    if (left < m_queue.size()) {
        ShowHint(m_messages, QStringLiteral(" 票据剩余数量不足！  "));
        return false;
    }
    // The bills take their numbers from the counter: the start number typed
    // becomes the kind's current number.
    if (v.*(kind->current) != start) {
        // Reached only when the checks have passed, so a refused start number is not stored. It
        // must happen before the first PrintBill, as the bills draw on this counter.
        v.*(kind->current) = start;
        AppSettings(v).SaveInvNoSet();
    }
    BitBtn1->setEnabled(false);
    // Set before the loop because events are handled inside it. A second click on confirm or on
    // the settings button would otherwise start work in the middle of the run.
    m_running = true;
    // Clears a stop left from an earlier cancel; without this, a later run would end before its
    // first bill.
    m_stop = false;
    const int every = std::max(1, seEvery->value());
    bool ok = true;
    for (int i = 0; i < m_queue.size(); ++i) {
        if (m_stop)
            break;
        // A reference into m_queue that is held while events run, so nothing handled in this loop
        // may add rows to the queue.
        const BatPrintRow& row = m_queue[i];
        lbNote->setText(QStringLiteral(" 正在准备打:[%1]的票据信息！").arg(row.custName.trimmed()));
        ProgressBar1->setValue(int(qRound(double(i + 1) / m_queue.size() * 100)));
        // Rows are counted from 1 and the pause comes before the row is printed: with 3 in the box
        // and 7 rows queued, it waits ahead of rows 3 and 6. A wait of 0 seconds skips it.
        if ((i + 1) % every == 0 && seWait->value() > 0 && pause)
            pause(seWait->value());
        // Lets the label and progress bar repaint and delivers a waiting cancel click. The flag is
        // tested again right after, so a cancel here or in the pause keeps this row from printing.
        QApplication::processEvents();
        if (m_stop)
            break;
        // Prints by the row's own record number; the charge serial is used just for sorting and
        // for the failure message.
        if (!m_dm.PrintBill(QString(), QString::number(row.iRecNo))) {
            ShowHint(m_messages, QStringLiteral(" 打印[%1]的票据(流水号:[%2])失败，打印已停止！ ")
                                     .arg(row.custName.trimmed(), row.chargeId.trimmed()));
            ok = false;
            break;
        }
    }
    m_running = false;
    BitBtn1->setEnabled(true);
    Q_UNUSED(ok);
    return true;
}

void TTM_BatPrintInvDlgFrm::cancelRequested() {
    if (m_messages.ask(kHintCaption(), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel,
                       MsgIcon::Information) != MsgAnswer::Ok)
        return;
    // Harmless when idle, since run clears it at its start. During a run, the loop reads it at the
    // top and again after events were handled, so a bill already being printed is finished.
    m_stop = true;
    BitBtn1->setEnabled(true);
    // A run under way ends before its next bill and closes the dialog.
    if (!m_running)
        reject();
}

// ---- 批量打票 ----

TTM_BatPrintDlgFrm::TTM_BatPrintDlgFrm(TMainDM& dm, MessageSeam& msg, QWidget* parent)
    : TDlgQueryFrm(dm, msg, parent) {
    setObjectName(QStringLiteral("TM_BatPrintDlgFrm"));
    setWindowTitle(QStringLiteral("批量打票"));
    setProperty("Tag", 5021);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    billmng::addKindName(cdsDetail);
    // The tick column is shown: the ticked rows are what prints.
    if (const int tick = dxDBGrid1->columnByField(QStringLiteral("Selected")); tick >= 0)
        dxDBGrid1->setColumnVisible(tick, true);
    CommonVar& v = m_dm.vars();

    auto* head = new QFrame(this);
    auto* g = new QGridLayout(head);
    edFrom = new QDateEdit(v.LoginDate.addDays(-1), head);
    edTo = new QDateEdit(v.LoginDate, head);
    for (QDateEdit* d : {edFrom, edTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    cbCashier = new QComboBox(head);
    billmng::fillCashiers(m_dm, cbCashier);
    // The operator's own bills only, unless other printers' bills are open to it.
    if (HavePower(m_dm, 5001009)) {
        // With the right to others' bills, the box starts blank, so the list is not narrowed to
        // one cashier until the operator chooses.
        cbCashier->setEnabled(true);
        cbCashier->setCurrentIndex(-1);
        cbCashier->setEditText(QString());
    } else {
        // If the operator's code is not in the cashier list, the raw code is put into the box, so
        // the locked filter still names the operator.
        const int own = cbCashier->findData(v.CurUserCode);
        if (own >= 0)
            cbCashier->setCurrentIndex(own);
        else
            cbCashier->setEditText(v.CurUserCode);
        cbCashier->setEnabled(false);
    }
    edCustID = new QLineEdit(head);
    edCustID->setMaxLength(10);
    edCustName = new QLineEdit(head);
    edCustName->setMaxLength(10);
    cbState = new QComboBox(head);
    cbState->addItems({QStringLiteral("全部"), QStringLiteral("未打"), QStringLiteral("已打")});
    edSerialFrom = new QLineEdit(head);
    edSerialTo = new QLineEdit(head);
    seCount = new QSpinBox(head);
    seCount->setRange(10, 1000);
    seCount->setSingleStep(10);
    seCount->setValue(10);
    cbType = new QComboBox(head);
    for (const auto& [t, name] : printableKinds())
        cbType->addItem(QString::fromUtf16(name), t);
    cbType->setCurrentIndex(1);
    const QList<std::pair<const char*, QWidget*>> cells = {
        {"收费日期", edFrom}, {"到", edTo},           {"收款人", cbCashier},   {"用户编号", edCustID},
        {"用户名称", edCustName}, {"状态", cbState},  {"流水号从", edSerialFrom}, {"到", edSerialTo},
        {"显示", seCount},    {"票据类型", cbType}};
    // Five pairs of label and field go on a row: cell 7 lands in row 1, with its label in column 4
    // and its field in column 5.
    for (int i = 0; i < cells.size(); ++i) {
        g->addWidget(new QLabel(QString::fromUtf8(cells[i].first), head), i / 5, (i % 5) * 2);
        g->addWidget(cells[i].second, i / 5, (i % 5) * 2 + 1);
    }
    if (QLayout* body = Panel1->layout()) {
        // Taking the grid out and adding it again after the head puts the filters above it;
        // removeWidget only detaches the grid and does not delete it.
        body->removeWidget(dxDBGrid1);
        body->addWidget(head);
        body->addWidget(dxDBGrid1);
    }
    // Shared by both customer boxes. It fills only the box that was double-clicked and queries at
    // once; a cancelled or empty pick changes nothing.
    auto pick = [this](bool byName) {
        TCustQueryDlgFrm picker(m_dm, messages(), this);
        picker.MultiPick = 0;
        if (messages().execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive() ||
            picker.cdsDetail->isEmpty())
            return;
        if (byName)
            edCustName->setText(picker.cdsDetail->fieldByName(QStringLiteral("FullName")).asString().trimmed());
        else
            edCustID->setText(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
        Query();
    };
    new PickOnDoubleClick(edCustID, [pick] { pick(false); });
    new PickOnDoubleClick(edCustName, [pick] { pick(true); });

    ActQuery = new QAction(QStringLiteral("查询"), this);
    ActQuery->setObjectName(QStringLiteral("ActQuery"));
    ActPrint = new QAction(QStringLiteral("打印"), this);
    ActPrint->setObjectName(QStringLiteral("ActPrint"));
    ToolBar4->addActions({ActQuery, ActPrint});
    // This is the inherited action, whose name differs from the new ActQuery only in case. It is
    // hidden so that the toolbar does not offer two queries.
    actQuery->setVisible(false);
    ActSelectAll->setVisible(true);
    ActNoAll->setVisible(true);
    connect(ActQuery, &QAction::triggered, this, [this] { Query(); });
    connect(ActPrint, &QAction::triggered, this, [this] { Print(); });

    const QList<std::tuple<const char*, const char*, bool>> cols = {
        {"BillNo", "票号", true},        {"BillTypeName", "票据类型", true}, {"Printed", "打印", true},
        {"Canceled", "作废", true},      {"Checked", "结账", true},      {"ChargeID", "流水号", true},
        {"AreaBook", "表册", true},      {"CustID", "用户编号", true},   {"CustName", "用户名称", true},
        {"CustAddress", "用户地址", true}, {"SumTotail", "金额", true},  {"PrintDate", "打印日期", true},
        {"PrintUser", "打印人", true},   {"BillDesc", "备注", true},     {"CancelDate", "作废日期", false},
        {"CancelUser", "作废人", false}, {"CheckedDate", "结账日期", false}, {"CheckedUser", "结账人", false},
        {"ChargeDate", "收费日期", false}, {"ChargeUser", "收费员", false}, {"RecNo", "RecNo", false}};
    for (const auto& [field, caption, visible] : cols) {
        GridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.caption = QString::fromUtf8(caption);
        c.visible = visible;
        c.width = 80;
        dxDBGrid1->addColumn(c);
    }
}

bool TTM_BatPrintDlgFrm::Query() {
    // Refuses a second query while one is under way, as both would close and refill the same
    // dataset.
    if (m_querying)
        return false;
    if (cbType->currentIndex() < 0) {
        ShowHint(messages(), QStringLiteral("请选择票据类型！"));
        cbType->setFocus();
        return false;
    }
    m_querying = true;
    PleaseWait panel(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    // The old rows go before the call, so after a failure the list is closed and Print finds
    // nothing to queue.
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    bool ok = true;
    try {
        cdsDetail->openFromPacket(
            m_dm.connection()
                .callProcedure(QStringLiteral("TM_BatPrintQuery"),
                               {m_dm.vars().CurCompCode, edFrom->date().toString(QStringLiteral("yyyy-MM-dd")),
                                edTo->date().toString(QStringLiteral("yyyy-MM-dd")), billmng::cashierCode(cbCashier),
                                cbType->currentData().toInt(), cbState->currentIndex(), edCustID->text().trimmed(),
                                edCustName->text().trimmed(), edSerialFrom->text().trimmed(),
                                edSerialTo->text().trimmed(), seCount->value()})
                .data);
        cdsDetail->first();
    } catch (const ConnectionLost&) {
        // The flag has to be cleared before the exception leaves, or later queries from this
        // window would be refused.
        m_querying = false;
        throw;
    } catch (const std::exception& e) {
        ShowHintError(messages(), exceptionText(e));
        ok = false;
    }
    m_querying = false;
    return ok;
}

void TTM_BatPrintDlgFrm::Print() {
    const int type = cbType->currentData().toInt();
    if (type == 2) {
        ShowHint(messages(), QStringLiteral("增值税票据不在本系统打印，请选择其它票据类型！"));
        return;
    }
    QList<BatPrintRow> rows;
    if (cdsDetail->isActive()) {
        cdsDetail->checkBrowseMode();
        const auto at = [this](int r, const char* f) { return cdsDetail->valueAt(r, cdsDetail->fieldIndex(QString::fromLatin1(f))); };
        // Reads by row index and so does not depend on the current record. Of five ticked rows
        // with one already printed and one voided, three are queued.
        for (int r = 0; r < cdsDetail->recordCount(); ++r)
            if (at(r, "Selected").toBool() && !at(r, "Printed").toBool() && !at(r, "Canceled").toBool())
                rows << BatPrintRow{at(r, "ChargeID").toString().trimmed(), at(r, "CustName").toString().trimmed(), false,
                                    false, at(r, "RecNo").toLongLong()};
    }
    if (rows.isEmpty()) {
        ShowHint(messages(), QStringLiteral("请查询历史记录，并选择要打印的记录！"));
        return;
    }
    TTM_BatPrintInvDlgFrm dlg(m_dm, messages(), type, this);
    for (const BatPrintRow& r : std::as_const(rows))
        dlg.addRow(r);
    // Points at a local object, so it is valid only while execDialog runs and is cleared right
    // after.
    printDialog = &dlg;
    messages().execDialog(dlg);
    printDialog = nullptr;
    // Runs whatever way the dialog ended, since some bills may have been printed before a cancel
    // or a failure.
    Query();
}

} // namespace aq
