/*
 * Lists one month's fee rows for a tree node or a customer search and lets the user audit, unaudit
 * or delete the ticked ones. A tree click and a search both store their query in m_reload before
 * running it, and actRefreshExecute runs it again, so the list can be renewed without knowing
 * where it came from. The row actions check the user's right, pick suitable rows with tickedRows
 * and hand them to runRows, which calls the server row by row, logs and refreshes. openRun does
 * the same check for the month dialogs and refreshes when they close. The tree is first loaded in
 * FormShow, not in the constructor.
 */
#include "MainFrm/charges/TCH_WSTotailFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/TCH_WSRunDlgFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/Condition.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace aq {

TCH_WSTotailFrm::TCH_WSTotailFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WSTotailFrm"));
    setWindowTitle(QStringLiteral("环卫费管理"));
    cdsDetail->setReadOnly(true);
    // One grid column: the dataset field, its heading and its width in the grid.
    struct Column {
        const char* field;
        const char* label;
        int width;
    };
    // The initializer_list does not own its elements, so this table is meant for use inside the
    // constructor only. The captions are UTF-8 text and go through fromUtf8, while the field names
    // are plain ASCII.
    struct Band {
        const char* caption;
        std::initializer_list<Column> columns;
    };
    const Band bands[] = {
        {"状态", {{"Audited", "应收", 40}, {"Charged", "已收", 40}, {"CustID", "用户编号", 90}, {"YearMonth", "年月", 60}}},
        {"用户资料",
         {{"CustName", "用户名称", 120}, {"MeterNo", "水表编号", 100}, {"CustAddr", "地址", 160}, {"CustPhone", "电话", 90}}},
        {"按水量", {{"WSTon1", "数量", 60}, {"WSPrice1", "单价", 70}, {"WSTotail1", "金额", 70}}},
        {"按月", {{"WSTotail2", "按月金额", 70}}},
        {"应收金额", {{"WSTotail", "应收金额", 80}}}};
    for (const Band& b : bands) {
        const int band = dxDBGrid1->addBand(QString::fromUtf8(b.caption));
        for (const Column& c : b.columns)
            dxDBGrid1->setColumnBand(
                dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.label), c.width), band);
    }
    // The tick column comes from the base class and is not in the table above, so it needs its own
    // band assignment.
    dxDBGrid1->setColumnBand(tickColumn(), 0);
    dxDBGrid1->setShowBands(true);
    dxDBGrid1->setShowFooter(true);
    dxDBGrid1->setColumnFooter(dxDBGrid1->columnByField(QStringLiteral("CustID")), SummaryKind::Count);
    // RecNo identifies a row for the grid and is also the number that the row actions send to the
    // server.
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    // Year, month and the view above the tree.
    auto* side = new QWidget(Panel4);
    auto* sideBox = new QVBoxLayout(side);
    sideBox->setContentsMargins(2, 2, 2, 2);
    auto* periodRow = new QHBoxLayout;
    dxSpinEdit1 = new QSpinBox(side);
    dxSpinEdit1->setObjectName(QStringLiteral("dxSpinEdit1"));
    dxSpinEdit1->setRange(2000, 2099);
    dxSpinEdit2 = new QSpinBox(side);
    dxSpinEdit2->setObjectName(QStringLiteral("dxSpinEdit2"));
    dxSpinEdit2->setRange(1, 12);
    // Split as year * 100 + month: 202412 gives 2024 and 12. Without a positive period the current
    // date is used.
    const int period = dm.vars().CurrPeriod;
    dxSpinEdit1->setValue(period > 0 ? period / 100 : QDate::currentDate().year());
    dxSpinEdit2->setValue(period > 0 ? period % 100 : QDate::currentDate().month());
    periodRow->addWidget(dxSpinEdit1);
    periodRow->addWidget(new QLabel(QStringLiteral("年"), side));
    periodRow->addWidget(dxSpinEdit2);
    periodRow->addWidget(new QLabel(QStringLiteral("月"), side));
    sideBox->addLayout(periodRow);
    auto* viewRow = new QHBoxLayout;
    viewRow->addWidget(new QLabel(QStringLiteral("查询条件："), side));
    rbBook = new QRadioButton(QStringLiteral("区册"), side);
    rbSubArea = new QRadioButton(QStringLiteral("社区"), side);
    // Set before the toggled connection is made, so the constructor does not load the tree.
    rbSubArea->setChecked(true);
    viewRow->addWidget(rbBook);
    viewRow->addWidget(rbSubArea);
    sideBox->addLayout(viewRow);
    // Index 0 puts the period and view controls above the tree. The cast yields null for another
    // kind of layout, and the insertion is then skipped.
    if (auto* l = qobject_cast<QVBoxLayout*>(Panel4->layout()))
        l->insertWidget(0, side);
    // The buttons exclude each other, so watching one of them catches both changes of view and
    // loads the tree once per change.
    connect(rbBook, &QRadioButton::toggled, this, [this] { loadTree(); });

    RzGroup1->setCaption(QStringLiteral("社区/区册"));
    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("名称"), 180);
    // Both sources that loadTree uses must deliver KeyID and ParentID, which link the nodes, as
    // well as the AreaOrBookName shown above.
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });

    Label1->setText(QStringLiteral("用户编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    // The position in this list is the box number that searchEnter receives: 0 number, 1 name, 2
    // address. searchEnter keeps its own list and its messages in the same order, so all three
    // must be changed together.
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3};
    for (int i = 0; i < boxes.size(); ++i)
        connect(boxes[i], &QLineEdit::returnPressed, this, [this, i] { searchEnter(i); });
    dxEdit1->installEventFilter(this);

    actAudit->setVisible(true);
    actNAudit->setVisible(true);
    // runRows reads this tag to log under it, so it must equal the code that runAudit checks, here
    // 4019005 and 4019006 for the reversal.
    actAudit->setProperty("Tag", 4019005);
    actNAudit->setProperty("Tag", 4019006);
    actDel->setProperty("Tag", 4019004);
    ActWSiniDatas = new QAction(QStringLiteral("初始化"), this);
    ActWSiniDatas->setObjectName(QStringLiteral("ActWSiniDatas"));
    ActWSiniDatas->setStatusTip(QStringLiteral("环卫费初始化"));
    ActWSiniDatas->setProperty("Tag", 4019001);
    ActBatAudit = new QAction(QStringLiteral("批量审核"), this);
    ActBatAudit->setProperty("Tag", 4019002);
    ActBatNAudit = new QAction(QStringLiteral("批量反审"), this);
    ActBatNAudit->setProperty("Tag", 4019003);
    ActClear = new QAction(QStringLiteral("清除环卫费"), this);
    ActClear->setProperty("Tag", 4019004);
    ToolBar4->addActions({ActWSiniDatas, actAudit, ActBatAudit, actNAudit, ActBatNAudit, actDel, ActClear});
    // The numbers 0 to 3 index the table of codes in openRun and also select the dialog there.
    connect(ActWSiniDatas, &QAction::triggered, this, [this] { openRun(0); });
    connect(ActBatAudit, &QAction::triggered, this, [this] { openRun(1); });
    connect(ActBatNAudit, &QAction::triggered, this, [this] { openRun(2); });
    connect(ActClear, &QAction::triggered, this, [this] { openRun(3); });
}

// A failed reload is shown as a message; a lost connection goes on to the caller.
void TCH_WSTotailFrm::ActReListExecute() {
    try {
        loadTree();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// A double click in the number box opens the customer picker. Returning true consumes the event,
// so the line edit does not also select a word. The chosen number is only filled in: setText does
// not emit returnPressed, so the search still waits for Enter.
bool TCH_WSTotailFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dxEdit1 && event->type() == QEvent::MouseButtonDblClick) {
        TCustQueryDlgFrm dlg(m_dm, m_msg, this);
        dlg.MultiPick = 0;
        const int r = runPicker ? runPicker(dlg) : m_msg.execDialog(dlg);
        // The dataset must be open and not empty before its current row is read. In the other
        // cases the text in the box stays as it was.
        if (r == QDialog::Accepted && dlg.cdsDetail->isActive() && !dlg.cdsDetail->isEmpty())
            dxEdit1->setText(dlg.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
        return true;
    }
    return TTreeQueryFrm::eventFilter(watched, event);
}

// Multiplying by 100 leaves two digits for the month: 2024 and 3 give 202403, and 2024 and 12 give
// 202412.
int TCH_WSTotailFrm::yearMonth() const { return dxSpinEdit1->value() * 100 + dxSpinEdit2->value(); }

// The first load of the tree happens here, after the base class has done its part. An ordinary
// failure is shown and does not keep the window from opening.
void TCH_WSTotailFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    try {
        loadTree();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Fills cdsMaster from one of two sources, depending on the view. The fee rows and m_reload are
// not touched, so the old list stays until a node is clicked or a search is run.
void TCH_WSTotailFrm::loadTree() {
    if (rbBook->isChecked()) {
        custfiles::openAreaTree(m_dm, *cdsMaster, 2);
    } else {
        // Called before cdsMaster is closed, so a failing procedure leaves the previous tree on
        // display.
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("SY_SubAreaTree"),
                                                             {m_dm.vars().CurCompCode.trimmed(), 1});
        cdsMaster->close();
        cdsMaster->openFromPacket(r.data);
        cdsMaster->setReadOnly(true);
    }
    dxDBTreeMaster->fullExpand();
}

// The callers pass m_reload() as the argument, so the query has finished before the old rows are
// closed. If it throws, they stay on display.
void TCH_WSTotailFrm::showRows(const DataPacket& rows) {
    cdsDetail->close();
    cdsDetail->openFromPacket(rows);
    cdsDetail->setReadOnly(true);
    SetActionsEnabled(true);
}

void TCH_WSTotailFrm::dxDBTreeMasterClick() {
    // An override cursor marks work in progress, so a click arriving then is ignored. The other
    // two tests make sure there is a current node to read.
    if (QApplication::overrideCursor() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    const int level = cdsMaster->fieldByName(QStringLiteral("AreaOrBook")).asInteger();
    const QString code = cdsMaster->fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed();
    const bool book = rbBook->isChecked();
    // A sub-area in the sub-area view, a book in the book view; other nodes list nothing.
    if ((book && level != 2) || (!book && level != 1)) {
        // The query is replaced too, not just the rows: with the old one still stored, a refresh
        // would bring back the rows of the node clicked before.
        m_reload = [] { return DataPacket(); };
        cdsDetail->close();
        SetActionsEnabled(true);
        return;
    }
    // Month, company, view and code are copied into the query, so a refresh repeats the list as it
    // was asked for. After listing 202403, moving the month to 4 changes nothing until the next
    // click or search.
    const int ym = yearMonth();
    const QString company = m_dm.vars().CurCompCode;
    m_reload = [this, ym, company, book, code] {
        return m_dm.connection()
            .callProcedure(QStringLiteral("CH_WSTotailQuery"),
                           {ym, company, book ? QStringLiteral("0") : QStringLiteral("1"), code})
            .data;
    };
    // m_reload is already set at this point, so when this call fails a later refresh tries the new
    // query again.
    showRows(m_reload());
}

// Enter needs text in its own box, but the filled boxes are all combined. Enter in the name box
// with number 1001 and name A searches for CustID equal to 1001 and CustName containing A.
void TCH_WSTotailFrm::searchEnter(int box) {
    static const char* const empty[] = {"请输入要查找的用户编号!", "请输入要查找的用户名称!", "请输入要查找的用户地址"};
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3};
    if (boxes[box]->text().trimmed().isEmpty()) {
        ShowHint(m_msg, QString::fromUtf8(empty[box]));
        return;
    }
    QList<Condition> parts;
    if (!dxEdit1->text().trimmed().isEmpty())
        parts << Condition::eq(QStringLiteral("CustID"), dxEdit1->text().trimmed());
    if (!dxEdit2->text().trimmed().isEmpty())
        parts << Condition::compare(QStringLiteral("CustName"), CondOp::Contains, dxEdit2->text().trimmed());
    if (!dxEdit3->text().trimmed().isEmpty())
        parts << Condition::compare(QStringLiteral("CustAddr"), CondOp::Contains, dxEdit3->text().trimmed());
    const int ym = yearMonth();
    const QString company = m_dm.vars().CurCompCode;
    // The list has at least one condition here, because the box that Enter was pressed in is not
    // blank.
    const Condition where = Condition::all(parts);
    // As with a tree click, the values are copied so that a refresh does not depend on what the
    // boxes hold later.
    m_reload = [this, ym, company, where] {
        ProviderConnection& c = m_dm.connection();
        return fetchRest(c, c.open(QStringLiteral("CH_WSTotail.find"),
                                   {{QStringLiteral("company"), company}, {QStringLiteral("ym"), ym}}, -1,
                                   RowQuery{where, {}}));
    };
    parts::Hourglass cursor;
    showRows(m_reload());
}

void TCH_WSTotailFrm::actRefreshExecute() {
    // m_reload is empty until the first click or search, and calling an empty std::function would
    // throw.
    if (m_reload)
        showRows(m_reload());
}

// A field the dataset lacks gives an invalid QVariant, which reads as 0, false or empty text.
// Without a Selected column, for example, no row counts as ticked.
QVariant TCH_WSTotailFrm::at(int row, const char* field) const {
    const int f = cdsDetail->fieldIndex(QString::fromLatin1(field));
    return f < 0 ? QVariant() : cdsDetail->valueAt(row, f);
}

// Returns positions in cdsDetail, not record numbers. They hold only as long as the dataset is not
// reloaded, which is why runRows refreshes after its loop.
QList<int> TCH_WSTotailFrm::tickedRows(const std::function<bool(int row)>& wanted) const {
    QList<int> out;
    if (!cdsDetail->isActive())
        return out;
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (at(r, "Selected").toBool() && wanted(r))
            out << r;
    return out;
}

// Calls the server for each given row and carries on after an ordinary failure. The panel text
// needs a %1 for the customer number, and the action supplies the tag and the wording of the log
// entry.
void TCH_WSTotailFrm::runRows(const QList<int>& rows, QAction* action, const QString& panel,
                              const std::function<void(int recNo)>& call) {
    const QString company = m_dm.vars().CurCompCode.trimmed();
    const QString tag = QString::number(action->property("Tag").toInt());
    {
        // The inner block ends before the refresh, so the cursor and the wait panel are gone by
        // the time the list is loaded again.
        parts::Hourglass cursor;
        PleaseWait wait(this);
        const int n = int(rows.size());
        for (int i = 0; i < n; ++i) {
            const int r = rows[i];
            // Rows of other companies are passed over.
            if (at(r, "Compcode").toString().trimmed() != company)
                continue;
            const QString cust = at(r, "CustID").toString().trimmed();
            if (TJDFrm* p = wait.panel())
                p->Caption->setText(panel.arg(cust));
            // The cast to double prevents integer division from giving 0: row 2 of 3 is 66.7 and
            // is shown as 67.
            wait.setPercent(int(std::lround(double(i + 1) / n * 100)));
            try {
                call(at(r, "RecNo").toInt());
            } catch (const ConnectionLost&) {
                throw;
            } catch (const std::exception& e) {
                ShowHintError(m_msg, exceptionText(e));
                // Jumps over AddLog, so a row the server refused leaves no log entry.
                continue;
            }
            AddLog(m_dm, tag, QStringLiteral("%1[%2] 用户编号:%3").arg(action->statusTip(), windowTitle(), cust));
        }
    }
    // Shows the new state of the rows. From here on the positions in rows no longer apply.
    actRefreshExecute();
}

void TCH_WSTotailFrm::actAuditExecute() { runAudit(true); }
void TCH_WSTotailFrm::actNAuditExecute() { runAudit(false); }

// One routine for both directions. A row with Audited 0 and Charged 0 can be audited, one with 1
// and 0 can be reversed, and one with Charged 1 is picked by neither. Unsuitable ticked rows are
// left out without a message unless nothing remains.
void TCH_WSTotailFrm::runAudit(bool audit) {
    if (!CheckPower(m_dm, audit ? 4019005 : 4019006))
        return;
    // Collected rows are left as they are; only rows not yet in the wanted state.
    const QList<int> rows = tickedRows(
        [this, audit](int r) { return at(r, "Audited").toInt() == (audit ? 0 : 1) && at(r, "Charged").toInt() == 0; });
    if (rows.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("数据集为空，不能进行此操作。"));
        return;
    }
    // The last argument of the procedure gives the direction, 1 to audit and 0 to reverse, in the
    // same position where the batch dialog sends its Mode.
    runRows(rows, audit ? actAudit : actNAudit,
            audit ? QStringLiteral(" 正在审核数据:[%1]") : QStringLiteral(" 正在反审数据:[%1]"), [this, audit](int recNo) {
                m_dm.connection().callProcedure(QStringLiteral("spCH_WSTotail"),
                                                {recNo, m_dm.vars().CurUserCode,
                                                 m_dm.vars().LoginDate.toString(QStringLiteral("yyyy-MM-dd")),
                                                 audit ? 1 : 0});
            });
}

void TCH_WSTotailFrm::actDelExecute() {
    if (!CheckPower(m_dm, 4019004))
        return;
    // Audited rows are dropped from the selection, so ticking nothing else leads to the same
    // message as ticking nothing.
    const QList<int> rows = tickedRows([this](int r) { return at(r, "Audited").toInt() == 0; });
    if (rows.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择删除的记录!"));
        return;
    }
    // Asked once for the whole selection, before the first row is deleted.
    if (m_msg.ask(QStringLiteral("系统提示"), QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel,
                  MsgIcon::Question) != MsgAnswer::Ok)
        return;
    runRows(rows, actDel, QStringLiteral(" 正在删除数据:[%1]"), [this](int recNo) {
        m_dm.connection().callProcedure(QStringLiteral("CH_WSTotailDelete"), {recNo});
    });
}

// Expects a kind from 0 to 3, as it indexes the table without a check of its own: 0 initialise, 1
// batch audit, 2 batch reversal, 3 clear.
void TCH_WSTotailFrm::openRun(int kind) {
    static const int codes[] = {4019001, 4019002, 4019003, 4019004};
    if (!CheckPower(m_dm, codes[kind]))
        return;
    // The dialog also has this window as its Qt parent. Deleting it through the pointer takes it
    // out of the parent's children, so it is not deleted twice.
    std::unique_ptr<TCH_WSRunDlgFrm> dlg;
    if (kind == 0) {
        dlg = std::make_unique<TCH_WSTotailDlgFrm>(m_dm, m_msg, this);
    } else if (kind == 3) {
        dlg = std::make_unique<TCH_WSClearDlgFrm>(m_dm, m_msg, this);
        // Replaces the month that the dialog's constructor took from CurrPeriod with the one
        // chosen in this window.
        dlg->setPeriod(dxSpinEdit1->value(), dxSpinEdit2->value());
    } else {
        dlg = std::make_unique<TCH_WSBatAuditDlgFrm>(m_dm, m_msg, this);
        // Kinds 1 and 2 share a dialog class, so Mode must be set before it is run; it decides
        // which rows are read and what is done to them.
        dlg->Mode = kind == 1 ? QStringLiteral("1") : QStringLiteral("0");
        if (kind == 2)
            dlg->setWindowTitle(QStringLiteral("环卫费批量反审"));
        dlg->setPeriod(dxSpinEdit1->value(), dxSpinEdit2->value());
    }
    // The dialog's result is not looked at, because a run that was stopped halfway may have
    // changed rows as well. The refresh therefore follows in either case.
    runDialog ? runDialog(*dlg) : m_msg.execDialog(*dlg);
    actRefreshExecute();
}

} // namespace aq
