/*
 * Builds the window in which bills are searched and then voided, reissued, reprinted, renumbered,
 * recoded, deleted or first printed. A search or an advanced query goes through openFrom, which
 * loads the answer into cdsDetail and remembers the request, so that refreshList can repeat it
 * after a change. Actions on ticked rows describe themselves in a RowAction and hand it to
 * runOnTicked; reprint and editBillNo work on the current row and make their own checks. Changes
 * to bills go through m_dm, and the log entry follows a call that reported success. Row data is
 * read by column name through value, text and flag.
 */
#include "MainFrm/counter/TM_BillMngFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_BillMngDlgs.h"
#include "MainFrm/counter/TM_PrintInvDlgFrm.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace aq {

namespace {

constexpr int kOthers = 5001009; // bills another operator printed

// One grid column as plain literals. The constructor converts field from Latin-1 and caption from
// UTF-8, so Chinese text belongs in caption.
struct Col {
    const char* field;
    const char* caption;
    int width;
};

/// Enter in a search box looks up; a double click on the customer box picks.
class SearchKeys : public QObject {
public:
    // The window is the parent, so Qt deletes the filter together with it. The pick step comes in
    // as a callback because opening the picker needs the window's data module and message object,
    // which this class does not hold.
    SearchKeys(TTM_BillMngFrm* owner, std::function<void()> pick) : QObject(owner), m_owner(owner), m_pick(std::move(pick)) {}
    // Returning true swallows the event: Enter does not travel on to the line edit, and the double
    // click does not select a word in the customer box. Other events return false and reach the
    // box as usual, so typing is unaffected.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_owner->Lookup();
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonDblClick && watched == m_owner->edCustID) {
            m_pick();
            return true;
        }
        return false;
    }

private:
    TTM_BillMngFrm* m_owner;
    std::function<void()> m_pick;
};

// Holds up the caller but not the user interface: a local event loop runs until a single-shot
// timer quits it, so waitSeconds(3) returns after about 3000 ms. User events are handled
// meanwhile, and a caller has to allow for that.
void waitSeconds(int seconds) {
    // The message queue runs while the printer pauses, so the window repaints.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// Reshapes the inherited tree form: hides the tree parts, puts a search strip above the grid,
// creates the actions and defines the banded columns. No bill procedure is called here, so the row
// actions must cope with a list that is still closed.
TTM_BillMngFrm::TTM_BillMngFrm(TMainDM& dm, MessageSeam& msg, QWidget* parent)
    : TTreeQueryFrm(dm, msg, parent) {
    setObjectName(QStringLiteral("TM_BillMngFrm"));
    setWindowTitle(QStringLiteral("票据号码管理"));
    setProperty("Tag", 5001);
    // Both hooks can be replaced before firstPrint runs, and firstPrint tests them for being
    // empty: without askPause the action stops, without pause the printing runs straight through.
    pause = waitSeconds;
    // The print-bills dialog opened empty: the operator checks the numbers
    // and remaining counts and sets the pause.
    askPause = [this](int& n, int& s) {
        // n and s refer to local variables of firstPrint, and the dialog gets their addresses. A
        // result other than Accepted becomes false and cancels the run before a bill is printed.
        return OpenPrintInvDlg(m_dm, messages(), this, {}, &n, &s) == QDialog::Accepted;
    };
    // No tree: the search strip, the tool bar and the bills.
    Panel4->hide();
    if (GroupBox1)
        GroupBox1->hide();
    // RecNo is also the value that voiding, deleting, renumbering and recoding hand to the data
    // module, so the grid's key and the key used for the changes are the same.
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    billmng::addKindName(cdsDetail);

    // The search strip.
    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("pnlSearch"));
    auto* h = new QHBoxLayout(strip);
    // Both dates start at the login date, so an untouched search covers that one day.
    edDateFrom = new QDateEdit(m_dm.vars().LoginDate, strip);
    edDateTo = new QDateEdit(m_dm.vars().LoginDate, strip);
    for (QDateEdit* d : {edDateFrom, edDateTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    edBillNo = new QLineEdit(strip);
    edBillNo->setObjectName(QStringLiteral("edBillNo"));
    edCustID = new QLineEdit(strip);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    h->addWidget(new QLabel(QStringLiteral("收费日期从"), strip));
    h->addWidget(edDateFrom);
    h->addWidget(new QLabel(QStringLiteral("到"), strip));
    h->addWidget(edDateTo);
    h->addWidget(new QLabel(QStringLiteral("发票编号"), strip));
    h->addWidget(edBillNo);
    h->addWidget(new QLabel(QStringLiteral("用户编号"), strip));
    h->addWidget(edCustID);
    // The picked number is read from picker.cdsDetail while the dialog object is still alive on
    // the stack. A pick starts the search at once; a cancelled dialog or an empty list leaves the
    // customer box as it was.
    auto* keys = new SearchKeys(this, [this] {
        TCustQueryDlgFrm picker(m_dm, messages(), this);
        picker.MultiPick = 0;
        if (messages().execDialog(picker) == QDialog::Accepted && picker.cdsDetail->isActive() &&
            !picker.cdsDetail->isEmpty()) {
            edCustID->setText(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
            Lookup();
        }
    });
    edBillNo->installEventFilter(keys);
    edCustID->installEventFilter(keys);

    // The member pointer is taken by reference, so a call both creates the action and stores it in
    // the class. The window owns the action as its parent.
    auto action = [this](QAction*& a, const char* name, const char* caption) {
        a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    action(ActLookup, "ActLookup", "查找");
    // The object name differs from the member's name here, and likewise for actCancelNo and
    // actDelBill. A lookup by object name has to use the string.
    action(actBillQuery, "actQuery", "高级...");
    action(ActViewBill, "ActViewBill", "查看票据");
    action(actCount, "actCount", "统计票据");
    action(actCancelNo, "actCancel", "作废票号");
    action(actDelBill, "actDel", "删除票据");
    action(ActAddCancelNo, "ActAddCancelNo", "增加作废号码");
    action(ActEditBillNo, "ActEditBillNo", "更改票号");
    action(ActEditBat, "ActEditBat", "调整票号");
    action(ActEditBillCode, "ActEditBillCode", "调整代码");
    action(ActIntPrint, "ActIntPrint", "初次打印");
    action(ActAdd, "ActAdd", "作废补打");
    action(ActRePrint, "ActRePrint", "票号复打");
    auto* strip2 = new QToolBar(strip);
    strip2->addActions({ActLookup, actBillQuery, ActAdd, ActRePrint});
    h->addWidget(strip2);
    h->addStretch(1);
    // Layouts append at the end, so the grid is taken out and added again after the strip. Adding
    // the strip alone would put it below the grid.
    if (QLayout* body = Panel1->layout()) {
        body->removeWidget(dxDBGrid1);
        body->addWidget(strip);
        body->addWidget(dxDBGrid1);
    }

    // The tool bar: 作废票号 and 更改票号 carry their drop-downs.
    auto* voidMenu = new QMenu(this);
    voidMenu->addActions({actDelBill, ActAddCancelNo});
    actCancelNo->setMenu(voidMenu);
    auto* numberMenu = new QMenu(this);
    numberMenu->addActions({ActEditBat, ActEditBillCode});
    ActEditBillNo->setMenu(numberMenu);
    ToolBar4->addActions({actCount, actCancelNo, ActEditBillNo, ActIntPrint});
    // These four are inherited and may be null. actDel is the base form's action, not actDelBill,
    // although the latter carries the object name actDel.
    for (QAction* a : {actNew, actEdit, actDel, actCopy})
        if (a)
            a->setVisible(false);

    connect(ActLookup, &QAction::triggered, this, [this] { Lookup(); });
    connect(actBillQuery, &QAction::triggered, this, [this] { query(); });
    connect(ActViewBill, &QAction::triggered, this, [this] { dxDBGrid1DblClick(); });
    connect(actCount, &QAction::triggered, this, [this] { countBills(); });
    connect(actCancelNo, &QAction::triggered, this, [this] { voidBills(); });
    connect(actDelBill, &QAction::triggered, this, [this] { deleteBills(); });
    connect(ActAddCancelNo, &QAction::triggered, this, [this] { addCancelNo(); });
    connect(ActEditBillNo, &QAction::triggered, this, [this] { editBillNo(); });
    connect(ActEditBat, &QAction::triggered, this, [this] { editBatch(); });
    connect(ActEditBillCode, &QAction::triggered, this, [this] { editCode(); });
    connect(ActIntPrint, &QAction::triggered, this, [this] { firstPrint(); });
    connect(ActAdd, &QAction::triggered, this, [this] { reissue(); });
    connect(ActRePrint, &QAction::triggered, this, [this] { reprint(); });

    // The bands: 状态, 票据信息, 备注.
    dxDBGrid1->setShowBands(true);
    // The order in this table is the order on screen. Printed, Canceled, Checked and PrintUser are
    // also read by the row rules below, so a renamed field must be changed there too.
    const QList<std::pair<QString, QList<Col>>> bands = {
        {QStringLiteral("状态"), {{"Printed", "打印", 40}, {"Added", "补打", 40}, {"Canceled", "作废", 40}, {"Checked", "结账", 40}}},
        {QStringLiteral("票据信息"),
         {{"String8", "发票代码", 90}, {"BillNo", "票号", 80}, {"BillTypeName", "票据类型", 90}, {"CustID", "用户编号", 90},
          {"CustName", "用户名称", 140}, {"SumTotail", "金额", 80}, {"CustAddress", "用户地址", 140}}},
        {QStringLiteral("备注"),
         {{"ChargeID", "流水号", 130}, {"ChargeDate", "收费日期", 130}, {"PrintUser", "打印人", 60},
          {"ChargeUser", "收费员", 60}, {"PrintDate", "打印日期", 130}, {"CheckedUser", "结账人", 60},
          {"CheckedDate", "结账日期", 130}, {"CancelUser", "作废人", 60}, {"CancelDate", "作废日期", 130},
          {"BillDesc", "备注", 160}}},
    };
    for (int b = 0; b < bands.size(); ++b) {
        const int band = dxDBGrid1->addBand(bands[b].first);
        // tickColumn gives a negative value when there is no tick column. An existing one joins
        // the first band and so stands with the status flags.
        if (b == 0) {
            const int tick = tickColumn();
            if (tick >= 0)
                dxDBGrid1->setColumnBand(tick, band);
        }
        for (const Col& c : bands[b].second) {
            GridColumn col;
            col.fieldName = QString::fromLatin1(c.field);
            col.caption = QString::fromUtf8(c.caption);
            col.width = c.width;
            col.band = band;
            col.visible = col.fieldName != QLatin1String("CustAddress");
            // Pads the shown number to eight digits, for example 1234 as 00001234. The stored
            // value is unchanged, and the log texts, which use text, do not get the padding.
            if (col.fieldName == QLatin1String("BillNo"))
                col.displayFormat = QStringLiteral("00000000");
            dxDBGrid1->addColumn(col);
        }
    }
    dxDBGrid1->setShowFooter(true);
    dxDBGrid1->setColumnFooter(dxDBGrid1->columnByField(QStringLiteral("SumTotail")), SummaryKind::Sum, QStringLiteral("0.00"));
}

// Reads by row and column name without moving the current row, so loops over the list do not
// disturb the selection. A column that the loaded answer lacks gives an invalid QVariant, which
// becomes an empty string in text, false in flag and 0 through toInt.
QVariant TTM_BillMngFrm::value(int row, const char* field) const {
    const int f = cdsDetail->fieldIndex(QString::fromLatin1(field));
    return f < 0 ? QVariant() : cdsDetail->valueAt(row, f);
}
QString TTM_BillMngFrm::text(int row, const char* field) const { return value(row, field).toString().trimmed(); }
bool TTM_BillMngFrm::flag(int row, const char* field) const { return value(row, field).toBool(); }

// An own bill returns false before a right is asked for. The user code is compared without regard
// to case, so "a01" and "A01" are one operator. With emptyIsOwn false, a bill without a printer is
// treated like a foreign one; voidBills passes true and lets it through.
bool TTM_BillMngFrm::othersBill(int row, bool emptyIsOwn) const {
    const QString printer = text(row, "PrintUser");
    if (printer.isEmpty() ? emptyIsOwn : printer.compare(m_dm.vars().CurUserCode, Qt::CaseInsensitive) == 0)
        return false;
    return !HavePower(m_dm, kOthers);
}

// Loads the list for Lookup, query and refreshList. The old list is closed before the server is
// asked, so a failed request does not leave outdated rows on which an action could be run.
bool TTM_BillMngFrm::openFrom(const QString& procedure, const QVariantList& args) {
    parts::Hourglass cursor;
    cdsDetail->close();
    // A filter left on from the previous list would hide rows of the new one.
    cdsDetail->setFiltered(false);
    try {
        cdsDetail->openFromPacket(m_dm.connection().callProcedure(procedure, args).data);
    } catch (const ConnectionLost&) {
        // This handler must stand before the general one: a lost connection is passed up to the
        // callers, while other failures end here as a message and false.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(messages(), exceptionText(e));
        return false;
    }
    // Remembered after success, so refreshList repeats the last request that worked and not a
    // failed one.
    m_lastProcedure = procedure;
    m_lastArgs = args;
    cdsDetail->first();
    return true;
}

// The values go by position: company, from date, to date, current user, customer, bill number.
// Empty boxes travel as empty strings, and the dates as fixed yyyy-MM-dd text that does not depend
// on the locale.
void TTM_BillMngFrm::Lookup() {
    openFrom(QStringLiteral("TM_HistoryBillDetails"),
             {m_dm.vars().CurCompCode, edDateFrom->date().toString(QStringLiteral("yyyy-MM-dd")),
              edDateTo->date().toString(QStringLiteral("yyyy-MM-dd")), m_dm.vars().CurUserCode,
              edCustID->text().trimmed(), edBillNo->text().trimmed()});
}

void TTM_BillMngFrm::query() {
    TTM_BillQueryDlgFrm dlg(m_dm, messages(), this);
    if (messages().execDialog(dlg) != QDialog::Accepted)
        return;
    // The company code goes in front, so dlg.args() must supply the remaining parameters in the
    // procedure's order.
    openFrom(QStringLiteral("TM_QueryBillDetails"), QVariantList{m_dm.vars().CurCompCode} + dlg.args());
}

// Goes back to the row position, not to the same bill. Rows count from 0 and setRecNo from 1, so
// row 4 is restored with setRecNo(5). If the new list is too short for that, the cursor stays on
// the first row, where openFrom put it. Without an earlier successful request nothing happens.
void TTM_BillMngFrm::refreshList() {
    if (m_lastProcedure.isEmpty())
        return;
    const int row = cdsDetail->isActive() ? cdsDetail->currentRow() : 0;
    if (openFrom(m_lastProcedure, m_lastArgs) && row > 0 && row < cdsDetail->recordCount())
        cdsDetail->setRecNo(row + 1);
}

void TTM_BillMngFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const int row = cdsDetail->currentRow();
    // A row without a charge number has nothing to look up in the viewer, so the double click is
    // ignored there.
    const QString charge = text(row, "ChargeID");
    if (charge.isEmpty())
        return;
    TTM_PrintComDlgFrm viewer(m_dm, messages(), this);
    viewer.EditMode = QStringLiteral("Q");
    viewer.BillChargeID = charge;
    viewer.BillRecNo = value(row, "RecNo").toInt();
    viewer.KeyWhere = KeyCondition::text(QStringLiteral("Chargeid"), charge, false);
    messages().execDialog(viewer);
}

// The steps keep a fixed order: right, open list, pending edit, choice of rows, refusals,
// question, work, refresh. Nothing is changed before the work step. An empty takes, refuse,
// confirm or rowText is skipped, but work must be set.
bool TTM_BillMngFrm::runOnTicked(const RowAction& a) {
    if (a.code > 0 && !CheckPower(m_dm, a.code))
        return false;
    if (!cdsDetail->isActive()) {
        ShowHint(messages(), a.emptyText);
        return false;
    }
    // Ends an edit still open in the grid, so a tick just set is in the dataset before the rows
    // are gathered.
    cdsDetail->checkBrowseMode();
    // Row numbers are gathered first and used during the whole loop. A work callback must
    // therefore not reload or reorder cdsDetail, or the remaining numbers would point to other
    // bills; the refresh waits until the loop is over.
    QList<int> rows;
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (flag(r, "Selected") && (!a.takes || a.takes(r)))
            rows << r;
    if (rows.isEmpty()) {
        ShowHint(messages(), a.emptyText);
        return false;
    }
    // Every row is checked before anything is done, not only the first.
    if (a.refuse) {
        for (int r : std::as_const(rows)) {
            const QString refusal = a.refuse(r);
            if (!refusal.isEmpty()) {
                ShowHint(messages(), refusal);
                return false;
            }
        }
    }
    // The count given to the question is that of the rows accepted by takes, which can be smaller
    // than the number of ticks.
    if (a.confirm && !a.confirm(int(rows.size())))
        return false;
    {
        // The panel lives in this inner block, so it is gone before the list is reloaded.
        PleaseWait panel(this, a.panelText);
        // processEvents and a pause between bills let user input through while the loop runs. The
        // disabled grid keeps ticks and cells from being changed under it.
        dxDBGrid1->setEnabled(false);
        for (int i = 0; i < rows.size(); ++i) {
            if (a.rowText && panel.panel())
                panel.panel()->Caption->setText(a.rowText(rows[i]));
            a.work(rows[i], i + 1);
            // With three rows the bar shows 33, 67 and 100. processEvents is needed after it,
            // since the loop would otherwise hold back the repainting.
            panel.setPercent(int(qRound(double(i + 1) / rows.size() * 100)));
            QApplication::processEvents();
        }
        dxDBGrid1->setEnabled(true);
    }
    if (a.refreshAfter)
        refreshList();
    return true;
}

// 作废票号
void TTM_BillMngFrm::voidBills() {
    // Settled and already voided rows are dropped by takes, so a mixed selection works on the
    // rest. The test for foreign bills stands in work and not in refuse: such a row shows a
    // message and is skipped while the others go on. Of three rows with one foreign bill, two
    // reach SetCancelInvNo.
    RowAction a;
    a.code = 5001002;
    a.takes = [this](int r) { return !flag(r, "Checked") && !flag(r, "Canceled"); };
    a.emptyText = QStringLiteral("  数据为空，不能进行修改操作。  ");
    a.confirm = [this](int) {
        return messages().ask(kHintCaption(), QStringLiteral("  确定要作废此票据吗？  "), MsgButtons::OkCancel,
                              MsgIcon::Information) == MsgAnswer::Ok;
    };
    a.panelText = QStringLiteral(" 正在准备作废票据信息, 请稍等...");
    a.rowText = [this](int r) { return QStringLiteral(" 正在作废:[%1]的票据信息！").arg(text(r, "CustName")); };
    a.work = [this](int r, int) {
        if (othersBill(r, true)) {
            ShowHint(messages(), QStringLiteral(" 您无权操作他人打印的票据，不能进行此操作！  "));
            return;
        }
        if (m_dm.SetCancelInvNo(value(r, "RecNo").toLongLong()))
            AddLog(m_dm, QStringLiteral("5001002"),
                   QStringLiteral("作废票据信息，票号:[%1],用户编号:[%2],金额:[%3]")
                       .arg(text(r, "BillNo"), text(r, "CustID"), text(r, "SumTotail")));
    };
    runOnTicked(a);
}

// 作废补打
void TTM_BillMngFrm::reissue() {
    // Unlike voiding, one voided, settled or foreign row stops the whole run through refuse. takes
    // asks for Printed alone, so these rows get as far as the refusal and the operator learns the
    // reason.
    RowAction a;
    a.code = 5001006;
    a.takes = [this](int r) { return flag(r, "Printed"); };
    a.emptyText = QStringLiteral("  票据信息为空，可能是未选择票据，或打印人不是当前操作员!");
    a.refuse = [this](int r) {
        if (flag(r, "Canceled"))
            return QStringLiteral(" 此票据已经作废，不能再复打！  ");
        if (flag(r, "Checked"))
            return QStringLiteral(" 此票据已经核销，不能再复打！  ");
        if (othersBill(r, false))
            return QStringLiteral(" 您无权操作他人的票据，不能进行此操作！  ");
        return QString();
    };
    a.confirm = [this](int) {
        return messages().ask(kHintCaption(), QStringLiteral("  此票据已经打印，是否作废原票号进行“补打”？   "),
                              MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
    };
    a.panelText = QStringLiteral(" 正在准备打印票据信息, 请稍等...");
    a.work = [this](int r, int) {
        // An empty answer means there is no new bill: the row is passed over without log or print.
        // Otherwise the log is written first, so the reissue is on record before the printer is
        // used.
        const QString fresh = m_dm.AddInvDatas(text(r, "ChargeID"), value(r, "RecNo").toInt()).trimmed();
        if (fresh.isEmpty())
            return;
        AddLog(m_dm, QStringLiteral("5001006"),
               QStringLiteral("作废原票号:[%1],用户编号:[%2],金额:[%3],补打新票号:[%4]")
                   .arg(text(r, "BillNo"), text(r, "CustID"), text(r, "SumTotail"), fresh));
        m_dm.PrintBill(QString(), fresh);
    };
    runOnTicked(a);
}

// 票号复打: the current row, no tick needed.
void TTM_BillMngFrm::reprint() {
    // Works without runOnTicked and so makes its checks for the one row itself: right, open list,
    // refusals, question.
    if (!CheckPower(m_dm, 5001008))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(messages(), QStringLiteral("  票据信息为空，可能是未选择票据，或打印人不是当前操作员!"));
        return;
    }
    const int r = cdsDetail->currentRow();
    QString refusal;
    if (othersBill(r, false))
        refusal = QStringLiteral(" 您无权操作他人的票据，不能更改票号！  ");
    else if (flag(r, "Canceled"))
        refusal = QStringLiteral(" 此票据已经作废，不能再复打！  ");
    else if (flag(r, "Checked"))
        refusal = QStringLiteral(" 此票据已经核销，不能再复打！  ");
    if (!refusal.isEmpty()) {
        ShowHint(messages(), refusal);
        return;
    }
    if (messages().ask(kHintCaption(),
                       QStringLiteral("请确认打印机已经装入票号为:[%1]的发票,点击\"确认\"按钮开始打印!").arg(text(r, "BillNo")),
                       MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
        return;
    // A bill whose SumTotail and ATotail9 are both zero ends here without printing or logging; one
    // non-zero amount is enough to go on.
    if (value(r, "SumTotail").value<Decimal>() == Decimal() && value(r, "ATotail9").value<Decimal>() == Decimal())
        return;
    const QString recNo = text(r, "RecNo");
    if (m_dm.ReprintBillDialog(recNo))
        AddLog(m_dm, QStringLiteral("5001008"),
               QStringLiteral("票号复打RECNo:[%1]，原票号:[%2],用户编号:[%3],金额:[%4]")
                   .arg(recNo, text(r, "BillNo"), text(r, "CustID"), text(r, "SumTotail")));
}

// 更改票号
void TTM_BillMngFrm::editBillNo() {
    if (!CheckPower(m_dm, 5001004))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(messages(), QStringLiteral(" 未选择数据集，不能更改票号，请选择发票记录！  "));
        return;
    }
    const int r = cdsDetail->currentRow();
    QString refusal;
    if (flag(r, "Canceled"))
        refusal = QStringLiteral(" 此票据已经作废，不能再复打！  ");
    else if (flag(r, "Checked"))
        refusal = QStringLiteral(" 此票据已经核销，不能更改票号！  ");
    else if (othersBill(r, false))
        refusal = QStringLiteral(" 您无权操作他人的票据，不能更改票号！  ");
    if (!refusal.isEmpty()) {
        ShowHint(messages(), refusal);
        return;
    }
    const int type = value(r, "BillType").toInt();
    TTM_EditInvNoDlgFrm dlg(m_dm, messages(), type, value(r, "BillNo").toInt(), text(r, "String8"), this);
    if (messages().execDialog(dlg) != QDialog::Accepted)
        return;
    const int typed = dlg.seNew->value();
    // The server decides first. If it does not accept the number, the method returns before the
    // log, the counter and the list are touched.
    if (!m_dm.SetEditBillNo(value(r, "RecNo").toLongLong(), QString::number(typed)))
        return;
    AddLog(m_dm, QStringLiteral("5001004"),
           QStringLiteral("更改票号，原票号:[%1],新票号：[%2],用户编号:[%3],金额:[%4]")
               .arg(text(r, "BillNo"), QString::number(typed), text(r, "CustID"), text(r, "SumTotail")));
    // The counter moves on only when the typed number was its current one:
    // that paper was used. Any other number leaves the stock where it is.
    AppSettings settings(m_dm.vars());
    // Reloads the stored counters, so that the comparison and the increment below start from them
    // and not from values read earlier in the session.
    settings.LoadInvNoSet();
    CommonVar& v = m_dm.vars();
    // The bill type picks the counter; type 3 and unknown types give nullptr and change none.
    // Example: for type 0 with WRInvCurr at 1200, typing 1200 stores 1201, while typing 1150
    // leaves 1200.
    int* current = type == 0 ? &v.WRInvCurr : type == 1 ? &v.WRBillCurr : type == 2 ? &v.ZZInvCurr
                 : type == 4 ? &v.PRInvCurr : type == 5 ? &v.WSInvCurr : nullptr;
    if (current && *current == typed) {
        ++*current;
        settings.SaveInvNoSet();
    }
    refreshList();
}

// 调整票号
void TTM_BillMngFrm::editBatch() {
    // Here runOnTicked just gathers: work puts lines into the dialog and changes no bill. That is
    // why refreshAfter is off and the reload waits until the dialog has been accepted.
    RowAction a;
    a.code = 5001007;
    a.takes = [this](int r) { return flag(r, "Printed"); };
    a.emptyText = QStringLiteral("  票据信息为空，不能进行此操作，请查询票据信息!");
    a.refuse = [this](int r) {
        return othersBill(r, false) ? QStringLiteral(" 您无权操作他人的票据，不能进行此操作！  ") : QString();
    };
    auto dlg = std::make_shared<TTM_EditBillBatDlgFrm>(m_dm, messages(), this);
    a.refreshAfter = false;
    a.work = [this, dlg](int r, int) {
        if (!flag(r, "Checked") && !flag(r, "Canceled"))
            dlg->addLine(value(r, "RecNo").toLongLong(), value(r, "BillNo").toInt());
    };
    if (!runOnTicked(a))
        return;
    if (messages().execDialog(*dlg) == QDialog::Accepted)
        refreshList();
}

// 调整代码: its own right; settled and voided rows are passed over.
void TTM_BillMngFrm::editCode() {
    // a.code stays 0 because the right is checked here, ahead of runOnTicked. code is a local
    // captured by reference: confirm fills it and work reads it, both while this method is still
    // running. An empty code counts as a cancelled question.
    if (!CheckPower(m_dm, 5001010))
        return;
    QString code;
    RowAction a;
    a.takes = [this](int r) { return !flag(r, "Checked") && !flag(r, "Canceled"); };
    a.emptyText = QStringLiteral("  票据信息为空，不能进行此操作，请查询票据信息!");
    a.refuse = [this](int r) {
        return othersBill(r, false) ? QStringLiteral(" 您无权操作他人的票据，不能进行此操作！  ") : QString();
    };
    a.confirm = [this, &code](int) {
        TTM_EditBillCodeDlgFrm dlg(m_dm, messages(), this);
        if (messages().execDialog(dlg) != QDialog::Accepted)
            return false;
        code = dlg.edCode->text().trimmed();
        return !code.isEmpty();
    };
    a.panelText = QStringLiteral(" 正在处理数据, 请稍等...");
    a.work = [this, &code](int r, int) {
        if (m_dm.SetEditBillCode(value(r, "RecNo").toLongLong(), code))
            AddLog(m_dm, QStringLiteral("5001010"),
                   QStringLiteral("修改发票代码：RecNo:[%1]，原发票代码:[%2],新发票代码:[%3]")
                       .arg(text(r, "RecNo"), text(r, "String8"), code));
    };
    runOnTicked(a);
}

// 删除票据
void TTM_BillMngFrm::deleteBills() {
    // Printed bills are kept out by takes and are not counted in the question: five ticked rows
    // with two printed ones ask about three.
    RowAction a;
    a.code = 5001003;
    a.takes = [this](int r) { return !flag(r, "Printed"); };
    a.emptyText = QStringLiteral(" 数据集为空，不能删除,请选择\"未打印\"的票据信息！  ");
    a.confirm = [this](int n) {
        return messages().ask(kHintCaption(), QStringLiteral("  确定要删除此%1笔票据信息吗？  ").arg(n),
                              MsgButtons::OkCancel, MsgIcon::Information) == MsgAnswer::Ok;
    };
    a.panelText = QStringLiteral(" 正在删除票据数据, 请稍等...");
    a.rowText = [this](int r) { return QStringLiteral(" 正在删除票号:[%1], 请稍等...").arg(text(r, "BillNo")); };
    a.work = [this](int r, int) {
        if (m_dm.DeleteBill(value(r, "RecNo").toLongLong()))
            AddLog(m_dm, QStringLiteral("5001003"),
                   QStringLiteral("删除票据信息，票号:[%1],用户编号:[%2],金额:[%3]")
                       .arg(text(r, "BillNo"), text(r, "CustID"), text(r, "SumTotail")));
    };
    runOnTicked(a);
}

// 初次打印
void TTM_BillMngFrm::firstPrint() {
    // Starting values for askPause, which may change them through the references. Left at 10 and
    // 0, the printing runs without a pause.
    int every = 10, seconds = 0;
    RowAction a;
    a.code = 5001005;
    a.takes = [this](int r) { return !flag(r, "Printed") && !flag(r, "Canceled"); };
    a.emptyText = QStringLiteral("请查询票据记录，并选择\"未打印\"的记录！");
    a.confirm = [this, &every, &seconds](int) { return askPause && askPause(every, seconds); };
    a.panelText = QStringLiteral(" 正在准备打印票据信息, 请稍等...");
    a.rowText = [this](int r) { return QStringLiteral(" 正在打印:[%1]的票据信息！").arg(text(r, "CustName")); };
    a.work = [this, &every, &seconds](int r, int position) {
        if (value(r, "SumTotail").value<Decimal>() != Decimal())
            m_dm.PrintBill(QString(), text(r, "RecNo"));
        // A row with a zero amount is not printed but still counts as a position. With every at 10
        // and seconds at 5, the run waits after rows 10, 20 and so on. every > 0 must be tested
        // before the remainder, because a division by zero is undefined.
        if (every > 0 && position % every == 0 && seconds > 0 && pause)
            pause(seconds);
    };
    runOnTicked(a);
}

// 增加作废号码: a right of its own.
void TTM_BillMngFrm::addCancelNo() {
    // The ticks play no part here. The reload after an accepted dialog has an effect once a search
    // has been made, since refreshList needs a request to repeat.
    if (!CheckPower(m_dm, 5001011))
        return;
    TTM_CancelNoDlgFrm dlg(m_dm, messages(), this);
    if (messages().execDialog(dlg) == QDialog::Accepted)
        refreshList();
}

// 统计票据
void TTM_BillMngFrm::countBills() {
    if (!CheckPower(m_dm, 5001001))
        return;
    TTM_BillNoCountDlgFrm dlg(m_dm, messages(), this);
    messages().execDialog(dlg);
}

} // namespace aq
