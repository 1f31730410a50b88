/*
 * Lists meter field work for a date range and lets the operator audit it or enter its results. A
 * shared criteria bar supplies the dates and a choice, each window's query() picks the procedure,
 * and showRows opens the returned rows in cdsDetail, which feeds the grid. The task lists differ
 * only in their Kind tables, and the audit window works through the ticked rows. The write-back
 * window moves values between grid, edit panel and server; there m_sending marks changes the code
 * makes itself, so that they are not taken for the operator's edits.
 */
#include "MainFrm/customers/CM_FieldWorkDlgFrms.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace aq {

namespace {

QString hint() { return QStringLiteral("系统提示"); }

// A cell as the edit panel shows it: a date as yyyy-mm-dd, nothing for null.
QString cellText(const QVariant& v) {
    // A null date needs no test of its own, because an invalid QDate formats to an empty string.
    // storePanel compares the boxes with this same text, so a change of format here also changes
    // what counts as edited.
    return v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                          : (v.isNull() ? QString() : v.toString().trimmed());
}

using Columns = QList<std::pair<const char*, const char16_t*>>;

// The order's customer and meter, as every list shows them.
const Columns kMeterColumns = {{"CustID", u"用户编号"},   {"MeterNo", u"水表编号"},    {"CustName", u"用户名称"},
                               {"CustAddr", u"用户地址"}, {"CustPhone", u"用户电话"}, {"CaliberCode", u"口径"},
                               {"ProductNo", u"表身号"},  {"Supplier", u"水表厂商"},  {"Location", u"安装地址"}};

// The captions are UTF-16 literals, hence fromUtf16; the columns appear in list order, all 90
// wide.
void addColumns(DBGrid* grid, const Columns& columns) {
    for (const auto& [f, caption] : columns)
        grid->addColumn(QString::fromLatin1(f), QString::fromUtf16(caption), 90);
}

} // namespace

// ---------------------------------------------------------------- criteria

TCM_FieldWorkDlgFrm::TCM_FieldWorkDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    auto* bar = new QWidget(Panel1);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    // Both dates start at the login date, and at the computer's own date only when no valid login
    // date is set.
    const QDate today = dm.vars().LoginDate.isValid() ? dm.vars().LoginDate : QDate::currentDate();
    const auto dateBox = [&](const char* name) {
        auto* d = new QDateEdit(today, bar);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    dxDateEdit1 = dateBox("dxDateEdit1");
    dxDateEdit2 = dateBox("dxDateEdit2");
    cbChoice = new QComboBox(bar);
    cbChoice->setObjectName(QStringLiteral("cbChoice"));
    cbChoice->setEditable(true);
    btnQuery = new QPushButton(QStringLiteral("查询"), bar);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    h->addWidget(new QLabel(QStringLiteral("开始日期"), bar));
    h->addWidget(dxDateEdit1);
    h->addWidget(new QLabel(QStringLiteral("结束日期"), bar));
    h->addWidget(dxDateEdit2);
    auto* choiceLabel = new QLabel(bar);
    choiceLabel->setObjectName(QStringLiteral("lblChoice"));
    h->addWidget(choiceLabel);
    h->addWidget(cbChoice);
    h->addWidget(btnQuery);
    h->addStretch(1);
    lblNotice = new QLabel(Panel1);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setVisible(false);
    // Positions 0 and 1 put the criteria bar and the notice above whatever the base window already
    // placed in the panel.
    if (auto* v = qobject_cast<QVBoxLayout*>(Panel1->layout())) {
        v->insertWidget(0, bar);
        v->insertWidget(1, lblNotice);
    }
    connect(btnQuery, &QPushButton::clicked, this, [this] {
        // ConnectionLost is passed on instead of being shown here, so its handler has to stand
        // before the general one. Other failures end in a message and leave the window open.
        try {
            parts::Hourglass cursor;
            query();
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowSysError(m_msg, exceptionText(e));
        }
    });
    dxDBGrid1->setColumnVisible(tickColumn(), true);
}

// The position of an item is the number sent to the server, so callers pass the items in the
// server's order, with "全部" first as 0.
void TCM_FieldWorkDlgFrm::setChoices(const QString& label, const QStringList& items) {
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblChoice")))
        l->setText(label);
    cbChoice->addItems(items);
    cbChoice->setCurrentIndex(0);
}

// The box is editable, so the text is compared instead of trusting the current index. In the meter
// change list a typed "已换" gives 2, while text that matches no item gives -1, which the queries
// raise to 0, the same as "全部".
int TCM_FieldWorkDlgFrm::choice() const {
    for (int i = 0; i < cbChoice->count(); ++i)
        if (cbChoice->itemText(i) == cbChoice->currentText())
            return i;
    return -1;
}

QString TCM_FieldWorkDlgFrm::startText() const { return dxDateEdit1->date().toString(QStringLiteral("yyyy-MM-dd")); }
QString TCM_FieldWorkDlgFrm::endText() const { return dxDateEdit2->date().toString(QStringLiteral("yyyy-MM-dd")); }

// The old rows are closed first, so a result without a list does not leave the previous one on
// screen. A return value of 1 shows the notice and opens nothing; any other value hides the notice
// and opens the packet.
void TCM_FieldWorkDlgFrm::showRows(const CallResult& r) {
    cdsDetail->close();
    if (r.returnValue.toInt() == 1) {
        lblNotice->setText(QStringLiteral("此类单据的功能尚未建立,没有可列出的任务。"));
        lblNotice->setVisible(true);
        return;
    }
    lblNotice->setVisible(false);
    cdsDetail->openFromPacket(r.data);
}

// Used by the procedures that take start, end, choice and company in this order. CM_GetTaskList
// expects another order and is therefore called directly by the task lists.
void TCM_FieldWorkDlgFrm::showListOf(const QString& procedure) {
    showRows(m_dm.connection().callProcedure(
        procedure, {startText(), endText(), std::max(0, choice()), m_dm.vars().CurCompCode.trimmed()}));
}

// ---------------------------------------------------------------- task lists

namespace {

// The leading number is the kind passed to CM_GetTaskList: 2 for changes here, 1 for removals and
// 3 for refits below. The positions of the states are sent as well, so "未换" must stay at 1 and
// "已换" at 2.
const TCM_TaskListDlgFrm::Kind kChangeList{
    2, "CM_ChangeDetailDlgFrm", "换表任务清单", "查询换表任务清单，请选择起止日期、换表状态...", "换表状态",
    {"全部", "未换", "已换"},
    Columns{{"Audited", u"审核"}, {"ChangeReason", u"换表原因"}, {"ChangeDate", u"换表日期"}, {"RecNo", u"记录号"}} +
        kMeterColumns + Columns{{"ChangeTotail", u"换表费"}, {"ChangeUser", u"换表人"}}};

const TCM_TaskListDlgFrm::Kind kRemoveList{
    1, "CM_RemoveDetailDlgFrm", "拆表任务清单", "查询拆表任务清单，请选择起止日期、拆表状态...", "拆表状态",
    {"全部", "未拆", "已拆"},
    Columns{{"Audited", u"审核"}, {"RecNo", u"记录号"}, {"RemoveDate", u"拆表日期"}, {"RemoveReason", u"拆表原因"}} +
        kMeterColumns + Columns{{"aLastTon", u"上期读数"}, {"aThisTon", u"底度"}, {"RemoveUser", u"拆表人"}}};

const TCM_TaskListDlgFrm::Kind kReSetupList{
    3, "CM_ReSetupDetailDlgFrm", "复装任务清单", "查询复装任务清单，请选择起止日期、安装状态...", "安装状态",
    {"全部", "未装", "已装"},
    Columns{{"Audited", u"审核"}, {"RecNo", u"记录号"}} + kMeterColumns +
        Columns{{"NewCaliber", u"新口径"},   {"NewProductNo", u"新表身号"}, {"NewSupplier", u"新厂商"},
                {"NewLocation", u"新安装地址"}, {"IniTon", u"初始(+)"},      {"IniTon2", u"初始(-)"},
                {"IsNew", u"新表"},          {"SetupTotail", u"安装费"},    {"SetupDate", u"安装日期"},
                {"SetupUser", u"安装人"},    {"mcDesc", u"备注"}}};

} // namespace

TCM_TaskListDlgFrm::TCM_TaskListDlgFrm(TMainDM& dm, MessageSeam& messages, const Kind& kind, QWidget* parent)
    : TCM_FieldWorkDlgFrm(dm, messages, parent), m_kind(kind.position) {
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setObjectName(QString::fromLatin1(kind.name));
    setWindowTitle(QString::fromUtf8(kind.title));
    yuTitle->setText(QString::fromUtf8(kind.prompt));
    QStringList states;
    for (const char* state : kind.states)
        states << QString::fromUtf8(state);
    setChoices(QString::fromUtf8(kind.stateLabel), states);
    // The columns come from the Kind, so a list gains or loses one by an edit of its table alone.
    addColumns(dxDBGrid1, kind.columns);
}

void TCM_TaskListDlgFrm::query() {
    // A choice past "全部" asks for the orders not done (1) or done (2).
    const int state = std::max(0, choice());
    showRows(m_dm.connection().callProcedure(
        QStringLiteral("CM_GetTaskList"), {m_kind, startText(), endText(), m_dm.vars().CurCompCode.trimmed(), state}));
}

TCM_ChangeDetailDlgFrm::TCM_ChangeDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_TaskListDlgFrm(dm, messages, kChangeList, parent) {}

TCM_RemoveDetailDlgFrm::TCM_RemoveDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_TaskListDlgFrm(dm, messages, kRemoveList, parent) {}

TCM_ReSetupDetailDlgFrm::TCM_ReSetupDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_TaskListDlgFrm(dm, messages, kReSetupList, parent) {}

// ---------------------------------------------------------------- batch audit

namespace {
const Columns kListColumns = Columns{{"sType", u"类型"}, {"CreateDate", u"申请日期"}} + kMeterColumns;
}

TCM_AuditDetailDlgFrm::TCM_AuditDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_FieldWorkDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_AuditDetailDlgFrm"));
    setWindowTitle(QStringLiteral("未审核拆装清单"));
    yuTitle->setText(QStringLiteral("查询未审核的拆表、换表、复装单据，请选择起止日期、类型..."));
    setChoices(QStringLiteral("类型"),
               {QStringLiteral("全部"), QStringLiteral("拆表"), QStringLiteral("换表"), QStringLiteral("复装")});
    addColumns(dxDBGrid1, kListColumns);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    actAuditRun = new QAction(QStringLiteral("审核"), this);
    actAuditRun->setObjectName(QStringLiteral("actAudit"));
    actAuditRun->setStatusTip(QStringLiteral("审核归档"));
    connect(actAuditRun, &QAction::triggered, this, [this] { actAuditExecute(); });
    ToolBar4->addAction(actAuditRun);
}

void TCM_AuditDetailDlgFrm::query() { showListOf(QStringLiteral("spCM_GetAuditDetail")); }

// The result has three uses: actAuditExecute skips the row when it is 0, picks the audit procedure
// by it and writes it to the log. A new type therefore needs a number here and a branch in the
// choice of procedure, whose last branch takes whatever the first two do not match.
int TCM_AuditDetailDlgFrm::auditRight(const QString& type) {
    const QString t = type.trimmed();
    if (t == QStringLiteral("拆表"))
        return 2015004;
    if (t == QStringLiteral("换表"))
        return 2017004;
    if (t == QStringLiteral("复装"))
        return 2016004;
    return 0;
}

void TCM_AuditDetailDlgFrm::actAuditExecute() {
    // The walk below processes events, so the action can be triggered again while it runs. The
    // wait cursor shows that work is in progress, and the second call returns at once.
    if (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor)
        return;
    struct Item {
        int recNo;
        QString type;
        QString meter;
    };
    // The ticked rows are copied before the first call, so the walk depends neither on the current
    // row nor on later changes to the dataset. If there is no Selected column, nothing is
    // collected and the operator is asked to tick orders.
    QList<Item> items;
    if (cdsDetail->isActive()) {
        const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
        const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
        const int type = cdsDetail->fieldIndex(QStringLiteral("sType"));
        const int meter = cdsDetail->fieldIndex(QStringLiteral("MeterNo"));
        for (int r = 0; r < cdsDetail->recordCount(); ++r)
            if (sel >= 0 && TMainDM::toBool(cdsDetail->valueAt(r, sel)))
                items.append({cdsDetail->valueAt(r, rec).toInt(), cdsDetail->valueAt(r, type).toString().trimmed(),
                              cdsDetail->valueAt(r, meter).toString().trimmed()});
    }
    if (items.isEmpty()) {
        m_msg.showMessage(hint(), QStringLiteral("请在要审核的单据前打勾!"), MsgIcon::Information);
        return;
    }
    {
        parts::Hourglass hourglass;
        PleaseWait wait(this, QStringLiteral(" 正在审核拆装数据, 请稍等..."));
        wait.setPercent(0);
        // Events are processed during the walk, so the grid is disabled to keep ticks and rows
        // from being changed meanwhile.
        dxDBGrid1->setEnabled(false);
        for (int n = 0; n < items.size(); ++n) {
            const Item& it = items[n];
            // Gives the progress panel a chance to repaint, since the procedure calls run in this
            // same thread.
            QCoreApplication::processEvents();
            if (TJDFrm* panel = wait.panel())
                panel->Caption->setText(QStringLiteral(" 正在审核拆装数据:[") + it.meter + u']');
            // Counts the row about to be handled, so skipped and refused rows advance the bar too:
            // three orders show 33, 67 and 100.
            wait.setPercent(int(std::lround((n + 1) * 100.0 / items.size())));
            const int right = auditRight(it.type);
            // A row with an unknown type is passed over without a message or a log entry.
            if (right == 0)
                continue;
            // The kind's audit procedure checks the kind's audit right, the
            // company and the state; a refusal is told and the walk goes on.
            const QString proc = right == 2015004   ? QStringLiteral("spCM_MeReMove")
                                 : right == 2017004 ? QStringLiteral("spCM_MeChange")
                                                    : QStringLiteral("spCM_MeReSetup");
            try {
                m_dm.connection().callProcedure(
                    proc, {it.recNo, m_dm.vars().CurUserCode, m_dm.vars().LoginDate.toString(QStringLiteral("yyyy-MM-dd")), 1});
            } catch (const ConnectionLost&) {
                throw;
            } catch (const std::exception& e) {
                m_msg.showMessage(hint(), QStringLiteral("%1[%2]:").arg(it.type, it.meter) + exceptionText(e),
                                  MsgIcon::Information);
                continue;
            }
            // Reached only when the procedure raised no error, so refused orders are not logged as
            // audited.
            AddLog(m_dm, QString::number(right),
                   QStringLiteral("审核[%1] %2单 记录号:%3 水表编号:%4").arg(windowTitle(), it.type).arg(it.recNo).arg(it.meter));
        }
        dxDBGrid1->setEnabled(true);
    }
    // The list is fetched again with the same criteria because the audits have made the shown rows
    // out of date. The hourglass and the wait panel ended with the block above, so an error
    // message here is not covered by them.
    try {
        query();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// ---------------------------------------------------------------- write-back

namespace {
// The editable fields, in the order the edit panel's Tab runs.
const char* const kEditable[] = {"aThisTon", "aAddTon", "aMinusThisTon", "IniTon", "IniTon2",
                                 "Totail",   "sDate",   "UserCode",      "sDesc"};
} // namespace

TCM_WriteDetailDlgFrm::TCM_WriteDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_FieldWorkDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_WriteDetailDlgFrm"));
    setWindowTitle(QStringLiteral("底度回录"));
    yuTitle->setText(QStringLiteral("查询未录入清单，请选择起止日期..."));
    setChoices(QStringLiteral("类型"), {QStringLiteral("全部"), QStringLiteral("拆表"), QStringLiteral("换表")});
    addColumns(dxDBGrid1, {{"sType", u"类型"},          {"MeterNo", u"水表编号"},      {"CustName", u"用户名称"},
                           {"CreateDate", u"申请日期"}, {"aLastTon", u"上期(+)"},      {"aThisTon", u"底度(+)"},
                           {"aAddTon", u"追补水量"},    {"aMinusLastTon", u"上期(-)"}, {"aMinusThisTon", u"底度(-)"},
                           {"IniTon", u"初始值(+)"},    {"IniTon2", u"初始值(-)"},     {"Totail", u"拆装费"},
                           {"sDate", u"拆换日期"},      {"UserCode", u"折换人"},       {"sDesc", u"备注"}});
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // Opens the grid as a whole for editing; query() then locks the fields that may not be
    // changed.
    dxDBGrid1->setEditable(true);
    // The edit panel under the list: the current row's values, the final
    // reading first (the only box Tab reaches), and "下一笔".
    pnlEdit = new QGroupBox(QStringLiteral("回录底度："), Panel1);
    pnlEdit->setObjectName(QStringLiteral("pnlEdit"));
    auto* grid = new QGridLayout(pnlEdit);
    const std::pair<const char*, const char16_t*> boxes[] = {
        {"aThisTon", u"底度(+)"},      {"aAddTon", u"追补水量"}, {"aMinusThisTon", u"底度(-)"},
        {"IniTon", u"初始值(+)"},      {"IniTon2", u"初始值(-)"}, {"Totail", u"拆装费"},
        {"sDate", u"拆换日期"},        {"UserCode", u"折换人"},   {"sDesc", u"备注"}};
    int n = 0;
    for (const auto& [field, caption] : boxes) {
        const QString f = QString::fromLatin1(field);
        QWidget* control = nullptr;
        QLineEdit* box = nullptr;
        if (f == QLatin1String("UserCode")) {
            // The workers from the operator's cache file, by code.
            auto* workers = new QComboBox(pnlEdit);
            workers->setEditable(true);
            workers->setObjectName(QStringLiteral("cbWorker"));
            ClientDataSet list;
            custfiles::loadCacheFile(dm, list, custfiles::cacheName("V_Worker_", dm.vars().CurCompCode.trimmed()));
            if (list.isActive())
                for (list.first(); !list.eof(); list.next()) {
                    workers->addItem(list.fieldByName(QStringLiteral("suUserCode")).asString().trimmed());
                    workers->setItemData(workers->count() - 1,
                                         list.fieldByName(QStringLiteral("suUserName")).asString().trimmed(),
                                         Qt::ToolTipRole);
                }
            workers->setCurrentIndex(-1);
            // The combo's inner line edit is registered in place of the combo, so loadPanel and
            // storePanel can treat all nine inputs as line edits. It also lets a code be typed
            // that the cached list does not hold.
            box = workers->lineEdit();
            control = workers;
        } else {
            box = new QLineEdit(pnlEdit);
            control = box;
        }
        box->setObjectName(f);
        // The amount takes up to 14 digits and two decimals, so "-12.5" passes and "1.234" does
        // not; the readings take whole numbers of up to 12 digits. Both patterns also accept an
        // empty box, which storePanel writes as null.
        if (f == QLatin1String("Totail"))
            box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,14}(\\.[0-9]{0,2})?")), box));
        else if (f == QLatin1String("sDate"))
            box->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
        else if (f != QLatin1String("UserCode") && f != QLatin1String("sDesc"))
            box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,12}")), box));
        if (n > 0) {
            // A combo box and its inner edit have separate focus policies, so both are set; for a
            // plain box the two pointers are the same.
            box->setFocusPolicy(Qt::ClickFocus);
            control->setFocusPolicy(Qt::ClickFocus);
        }
        // Five fields to a row, each taking a label column and an input column: field 7 goes to
        // row 1, columns 4 and 5.
        grid->addWidget(new QLabel(QString::fromUtf16(caption), pnlEdit), n / 5, (n % 5) * 2);
        grid->addWidget(control, n / 5, (n % 5) * 2 + 1);
        connect(box, &QLineEdit::editingFinished, this, [this] { storePanel(); });
        editBoxes.insert(f, box);
        ++n;
    }
    btnNext = new QPushButton(QStringLiteral("下一笔"), pnlEdit);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setFocusPolicy(Qt::ClickFocus);
    // The last field, number 8, ends at column 7 of row 1, so column 9 is free for the button.
    grid->addWidget(btnNext, 1, 9);
    if (auto* v = qobject_cast<QVBoxLayout*>(Panel1->layout()))
        v->addWidget(pnlEdit);
    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this] { loadPanel(); });
    // A value entered in the grid shows in the panel too.
    connect(cdsDetail, &ClientDataSet::rowChanged, this, [this](int row) {
        // storePanel writes the boxes to the row one by one. Without the m_sending test the first
        // write would reload the panel and overwrite the boxes not yet stored.
        if (!m_sending && row == cdsDetail->currentRow())
            loadPanel();
    });
    loadPanel();
    connect(btnNext, &QPushButton::clicked, this, [this] { ActSaveNextExecute(); });
    // The base connects this button straight to accept(), which would close the dialog before
    // anything is sent; confirm() calls accept() itself at the end.
    disconnect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { confirm(); });
    // A cell the operator entered sends its row once the edit is in.
    connect(dxDBGrid1->model(), &QAbstractItemModel::dataChanged, this, [this] {
        // One send per edit, however many changes the edit signals.
        if (m_sending || m_queued || !cdsDetail->isActive())
            return;
        m_queued = true;
        // A zero timer runs once control is back in the event loop, after the edit has finished.
        // The queued flag is cleared before the send, so a later edit can queue its own.
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            cellEdited();
        });
    });
}

// Shows the current row, or empties and disables the inputs when there is none. setText() does not
// emit editingFinished, so filling the boxes does not trigger storePanel.
void TCM_WriteDetailDlgFrm::loadPanel() {
    const bool rows = cdsDetail->isActive() && !cdsDetail->isEmpty();
    for (auto it = editBoxes.cbegin(); it != editBoxes.cend(); ++it) {
        QString text;
        if (rows && cdsDetail->fieldIndex(it.key()) >= 0)
            text = cellText(cdsDetail->fieldByName(it.key()).value());
        it.value()->setText(text);
        // The worker's line edit is a child of its combo box, so the combo is the one to enable; a
        // plain box has the group box as parent and is enabled itself.
        QWidget* combo = qobject_cast<QComboBox*>(it.value()->parentWidget());
        (combo ? combo : static_cast<QWidget*>(it.value()))->setEnabled(rows);
    }
    btnNext->setEnabled(rows);
}

// The panel's values into the current row (without sending it: "下一笔" or
// "确认" sends).
void TCM_WriteDetailDlgFrm::storePanel() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    // The old value is kept because this can run while a send is under way; resetting the flag to
    // false would then end the outer protection too early.
    const bool wasSending = m_sending;
    m_sending = true;
    const int row = cdsDetail->currentRow();
    for (auto it = editBoxes.cbegin(); it != editBoxes.cend(); ++it) {
        const int f = cdsDetail->fieldIndex(it.key());
        if (f < 0)
            continue;
        const QString text = it.value()->text().trimmed();
        QVariant v;
        if (it.key() == QLatin1String("sDate")) {
            // Text that is not a full yyyy-MM-dd date, such as "2024-13-01", is stored as null.
            const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            v = d.isValid() ? QVariant(d) : QVariant();
        } else if (!text.isEmpty()) {
            v = text;
        }
        // Fields that still read the same are left alone, so leaving a box without a change
        // neither touches the row nor sets m_changed.
        if (cellText(cdsDetail->valueAt(row, f)) == text)
            continue;
        cdsDetail->setValueAt(row, f, v);
        m_changed = true;
    }
    m_sending = wasSending;
}

void TCM_WriteDetailDlgFrm::query() {
    m_sending = true;
    showListOf(QStringLiteral("spCM_GetWriteDetail"));
    if (cdsDetail->isActive()) {
        // The locks follow the fields actually returned, matched without regard to case. Only the
        // tick and the names in kEditable stay open; identifying fields such as MeterNo become
        // read-only.
        for (int f = 0; f < cdsDetail->fieldCount(); ++f) {
            const QString name = cdsDetail->fieldInfo(f).def.name;
            bool editable = name.compare(QLatin1String("Selected"), Qt::CaseInsensitive) == 0;
            for (const char* e : kEditable)
                editable = editable || name.compare(QLatin1String(e), Qt::CaseInsensitive) == 0;
            cdsDetail->setFieldReadOnly(name, !editable);
        }
    }
    m_sending = false;
    // Reloads on rowChanged are held off during the refill, so the panel is brought up to date
    // here; with no rows this clears and disables it.
    loadPanel();
}

// Sends the current row as the dataset holds it; panel text must have been stored before. Returns
// false when there is no row or the server refuses, and the refusal has then already been shown.
bool TCM_WriteDetailDlgFrm::sendCurrent() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return false;
    const bool wasSending = m_sending;
    m_sending = true;
    // Restores the flag on every way out, including a ConnectionLost that leaves the function.
    struct Reset {
        bool& flag;
        bool value;
        ~Reset() { flag = value; }
    } reset{m_sending, wasSending};
    // An edit still open is posted first, so that the values read below include it; m_sending
    // keeps that change from queuing another send.
    if (cdsDetail->state() != ClientDataSet::State::Browse)
        cdsDetail->post();
    const auto value = [this](const char* f) { return cdsDetail->fieldByName(QString::fromLatin1(f)).value(); };
    // Empty numbers go as null, which the server refuses with the field's name.
    const auto number = [&value](const char* f) {
        const QVariant v = value(f);
        // A typed "0" is sent as "0", so a zero reading stays distinct from an empty one.
        return v.isNull() || v.toString().trimmed().isEmpty() ? QVariant() : QVariant(v.toString().trimmed());
    };
    const QDate day = value("sDate").toDate();
    // The arguments go by position, in an order that differs from the panel's: the minus reading
    // comes before the added volume. A missing date is sent as an empty string, not as null like
    // the numbers.
    const QVariantList args{value("RecNo").toInt(),
                            value("sType").toString().trimmed(),
                            number("aThisTon"),
                            number("aMinusThisTon"),
                            number("aAddTon"),
                            number("IniTon"),
                            number("IniTon2"),
                            number("Totail"),
                            day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
                            value("UserCode").toString().trimmed(),
                            value("sDesc").toString()};
    try {
        m_dm.connection().callProcedure(QStringLiteral("spCM_SetWriteDetail"), args);
        return true;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        m_msg.showMessage(hint(), exceptionText(e), MsgIcon::Information);
        return false;
    }
}

void TCM_WriteDetailDlgFrm::cellEdited() {
    // Checked again because this runs from the timer, and the list may have been closed or emptied
    // since the edit.
    if (m_sending || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    m_changed = true;
    sendAndMoveOn();
}

// A refused row stays current so it can be corrected. Record numbers start at 1, so with five rows
// row 4 moves on to 5, and row 5 stays where it is.
bool TCM_WriteDetailDlgFrm::sendAndMoveOn() {
    if (!sendCurrent())
        return false;
    if (cdsDetail->recNo() < cdsDetail->recordCount())
        cdsDetail->next();
    return true;
}

void TCM_WriteDetailDlgFrm::ActSaveNextExecute() {
    // Takes over what is still in the boxes before the send; values already stored are found equal
    // and skipped.
    storePanel();
    if (!sendAndMoveOn())
        return;
    // Moving on has filled the panel with the next row, so typing can continue at its final
    // reading.
    editBoxes.value(QStringLiteral("aThisTon"))->setFocus();
}

void TCM_WriteDetailDlgFrm::confirm() {
    storePanel();
    if (cdsDetail->isActive() && cdsDetail->state() != ClientDataSet::State::Browse) {
        cdsDetail->post();
        // A cell edit that was still open counts as a change, even if the panel itself changed
        // nothing.
        m_changed = true;
    }
    // Without changes nothing is sent.
    if (m_changed && cdsDetail->isActive() && !cdsDetail->isEmpty()) {
        parts::Hourglass hourglass;
        btnNext->setEnabled(false);
        BitBtn1->setEnabled(false);
        dxDBGrid1->setEnabled(false);
        int failed = 0;
        // m_changed covers the whole list and does not say which row was altered, so all rows are
        // sent, including those sent earlier. Each is made current first because sendCurrent reads
        // the current row; a refusal is counted and the walk goes on.
        for (int r = 1; r <= cdsDetail->recordCount(); ++r) {
            cdsDetail->setRecNo(r);
            QCoreApplication::processEvents();
            if (!sendCurrent())
                ++failed;
        }
        dxDBGrid1->setEnabled(true);
        btnNext->setEnabled(true);
        BitBtn1->setEnabled(true);
        m_msg.showMessage(hint(),
                          failed == 0 ? QStringLiteral("保存拆装回录数据完成。")
                                      : QStringLiteral("保存拆装回录数据完成,其中%1笔未保存。").arg(failed),
                          MsgIcon::Information);
    }
    // The dialog closes after refusals too; the message above has given their number.
    accept();
}

} // namespace aq
