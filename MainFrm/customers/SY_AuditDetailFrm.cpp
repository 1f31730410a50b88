/*
 * A read-only list kept current by polling. The constructor sets up the columns and a timer; the
 * timer tick, FormShow() and the refresh command then all end in reread(). That method fetches the
 * whole list from the server, compares it cell by cell with cdsDetail and reopens the dataset only
 * on a difference. m_lastFailure carries the last reported error text from one call to the next. A
 * double click hands the current row's FunCode to execActionByTag and does nothing while that is
 * unset.
 */
#include "MainFrm/customers/SY_AuditDetailFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>

namespace aq {

TSY_AuditDetailFrm::TSY_AuditDetailFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_AuditDetailFrm"));
    setWindowTitle(QStringLiteral("待办事宜"));
    setProperty("Tag", 1015);
    const std::tuple<const char*, const char16_t*, int> columns[] = {
        {"sType", u"任务类型", 110},     {"CreateDate", u"申请日期", 130}, {"CreateUser", u"申请人", 70},
        {"CustID", u"用户编号", 90},     {"CustName", u"用户名称", 140},   {"CustAddr", u"用户地址", 180},
        {"CustPhone", u"用户电话", 100}, {"sDesc", u"备注", 160}};
    for (const auto& [f, caption, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf16(caption), width);
    dxDBGrid1->setColumnFooter(dxDBGrid1->columnByField(QStringLiteral("sType")), SummaryKind::Count,
                               QStringLiteral("共:#0 条"));
    dxDBGrid1->setShowFooter(true);
    dxDBGrid1->setColumnVisible(tickColumn(), false);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // No editor: the add, edit and delete commands open and delete nothing.
    for (QAction* a : {actNew, actEdit, actDel, actQuery})
        if (a)
            a->setVisible(false);
    // The other three commands have empty handlers in this class; actQuery has none, so it is
    // disabled as well as hidden.
    if (actQuery)
        actQuery->setEnabled(false);
    cdsDetail->setReadOnly(true);
    // A heading click does not re-sort: the list keeps the server's order.
    connect(dxDBGrid1, &DBGrid::columnClicked, this, [this] { dxDBGrid1->clearSorting(); });
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, [this] { reread(); });
    Timer1->start();
}

void TSY_AuditDetailFrm::FormShow() {
    reread();
    TQueryFrm::FormShow();
}

void TSY_AuditDetailFrm::actRefreshExecute() { reread(); }

bool TSY_AuditDetailFrm::reread() {
    DataPacket rows;
    try {
        const CommonVar& v = dm().vars();
        rows = dm().connection()
                   .callProcedure(QStringLiteral("SY_GetAuditDetail"), {v.CurCompCode.trimmed(), v.CurUserCode.trimmed()})
                   .data;
    } catch (const ConnectionLost&) {
        // A lost connection is not reported here: it goes on to the caller, with the rows and
        // m_lastFailure untouched.
        throw;
    } catch (const std::exception& e) {
        const QString text = exceptionText(e);
        // The text itself is compared: error A on three ticks shows once, and a change to error B
        // shows again.
        if (text != m_lastFailure) {
            m_lastFailure = text;
            ++m_failuresShown;
            ShowHintError(messages(), QStringLiteral("错误原因：") + text);
        }
        return false;
    }
    // Forgetting the text lets the same error be told again if it returns after this success.
    m_lastFailure.clear();
    // The same rows as shown: nothing to repaint.
    if (cdsDetail->isActive() && cdsDetail->recordCount() == rows.rows.size()) {
        bool same = true;
        const int n = cdsDetail->fieldCount();
        for (int r = 0; same && r < rows.rows.size(); ++r)
            for (int f = 0; same && f < rows.fields.size(); ++f) {
                // Cells are matched by field name, so a new column order is no change; a field the
                // dataset lacks counts as a difference. Rows are matched by position, so the same
                // rows in another order do cause a reload.
                const int at = cdsDetail->fieldIndex(rows.fields[f].name);
                same = at >= 0 && at < n && cdsDetail->valueAt(r, at) == rows.rows[r].value(f);
            }
        if (same)
            return true;
    }
    // Keep the operator on the task under the cursor (tasks of different
    // kinds may share a number: the key is the function code and number).
    QVariant funCode, recNo;
    // Both values stay invalid when there is no current row, and the locate below is then skipped.
    if (cdsDetail->isActive() && !cdsDetail->isEmpty()) {
        funCode = cdsDetail->fieldByName(QStringLiteral("FunCode")).value();
        recNo = cdsDetail->fieldByName(QStringLiteral("RecNo")).value();
    }
    // Controls stay off from close to locate, so the grid does not follow the steps in between.
    cdsDetail->disableControls();
    cdsDetail->close();
    cdsDetail->openFromPacket(rows);
    if (funCode.isValid())
        cdsDetail->locate(QStringLiteral("FunCode;RecNo"), {funCode, recNo});
    cdsDetail->enableControls();
    return true;
}

void TSY_AuditDetailFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty() || !execActionByTag)
        return;
    const int code = cdsDetail->fieldByName(QStringLiteral("FunCode")).asInteger();
    execActionByTag(code);
}

} // namespace aq
