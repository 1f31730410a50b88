/*
 * Lists the sanitation rows held back from charging for one month and moves rows in and out of
 * that state. Adding and restoring both call spCH_WSTotail per row; the last argument sets the
 * direction, 0 to hold back and 1 to restore. FormShow and query give the same dataset its company
 * and month, and both actions end in query so that the grid shows what the server now holds. A
 * refused row does not stop the others, while a lost connection ends the action at once.
 */
#include "MainFrm/charges/TCH_WSNoTotailDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/TCH_WSQueryDlgFrm.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

TCH_WSNoTotailDlgFrm::TCH_WSNoTotailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WSNoTotailDlgFrm"));
    setWindowTitle(QStringLiteral("环卫暂不收费清单"));
    Label11->setText(QStringLiteral("查询暂不收环卫费清单，请选择查询条件，点查询按钮......"));
    cdsDetail->setStatement(QStringLiteral("CH_WSTotail.held"));
    const std::tuple<const char*, const char*, int> columns[] = {
        {"Audited", "应收", 40},      {"YearMonth", "年月", 60},     {"CustID", "用户编号", 90},
        {"CustName", "用户名称", 110}, {"CustAddr", "地址", 160},    {"WSTon1", "水量", 60},
        {"WSPrice1", "水量单价", 70}, {"WSPrice2", "定额单价", 70}, {"WSTotail", "合计金额", 80},
        {"WSDesc", "说明", 120}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    // Rows are identified by RecNo, which the dataset must deliver although the grid has no column
    // for it.
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    edCustID = new QLineEdit(top);
    edName = new QLineEdit(top);
    seYear = new QSpinBox(top);
    seYear->setRange(2000, 2099);
    seMonth = new QSpinBox(top);
    seMonth->setRange(1, 12);
    // The current period is one number, so 202403 splits into 2024 by division and 3 by remainder.
    // With no period set, today's year and month are used.
    const int period = dm.vars().CurrPeriod;
    seYear->setValue(period > 0 ? period / 100 : QDate::currentDate().year());
    seMonth->setValue(period > 0 ? period % 100 : QDate::currentDate().month());
    row->addWidget(new QLabel(QStringLiteral("用户编号"), top));
    row->addWidget(edCustID);
    row->addWidget(new QLabel(QStringLiteral("用户名称"), top));
    row->addWidget(edName);
    row->addWidget(new QLabel(QStringLiteral("所属年月"), top));
    row->addWidget(seYear);
    row->addWidget(seMonth);
    // Puts the search row directly above the grid by inserting it at the grid's own index in the
    // layout they share.
    if (auto* client = qobject_cast<QVBoxLayout*>(dxDBGrid1->parentWidget()->layout()))
        client->insertWidget(client->indexOf(dxDBGrid1), top);
    connect(edCustID, &QLineEdit::returnPressed, this, [this] { query(); });
    connect(edName, &QLineEdit::returnPressed, this, [this] { query(); });

    ActQuery = new QAction(QStringLiteral("查询"), this);
    ActAdd = new QAction(QStringLiteral("增加"), this);
    ActAdd->setStatusTip(QStringLiteral("增加暂不收清单"));
    // The tag is the same number that ActAddExecute passes to CheckPower; the two must stay equal.
    // The same holds for 4020002 and the restore action.
    ActAdd->setProperty("Tag", 4020001);
    ActRestore = new QAction(QStringLiteral("恢复"), this);
    ActRestore->setStatusTip(QStringLiteral("恢复收取环卫费"));
    ActRestore->setProperty("Tag", 4020002);
    ToolBar4->addActions({ActQuery, ActAdd, ActRestore});
    connect(ActQuery, &QAction::triggered, this, [this] { query(); });
    connect(ActAdd, &QAction::triggered, this, [this] { ActAddExecute(); });
    connect(ActRestore, &QAction::triggered, this, [this] { ActRestoreExecute(); });
}

// The parameters are set before the base class runs, so that an open made there already has the
// company and month.
void TCH_WSNoTotailDlgFrm::FormShow() {
    cdsDetail->setParams({{QStringLiteral("company"), m_dm.vars().CurCompCode},
                          {QStringLiteral("ym"), seYear->value() * 100 + seMonth->value()}});
    TDlgQueryFrm::FormShow();
}

// Reloads the list from the search boxes. A blank box adds no condition, and a filled one must
// match the whole value; wildcards are not treated specially here, unlike in the picker dialog.
// Ticks set in the old rows should be acted on before this is called.
void TCH_WSNoTotailDlgFrm::query() {
    QList<Condition> parts;
    if (!edCustID->text().trimmed().isEmpty())
        parts << Condition::eq(QStringLiteral("CustID"), edCustID->text().trimmed());
    if (!edName->text().trimmed().isEmpty())
        parts << Condition::eq(QStringLiteral("CustName"), edName->text().trimmed());
    // The prefix means the namespace although a local list is also called parts: name lookup
    // before :: ignores variables. The cursor object lives until the method returns, so it covers
    // the open below.
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->setParams({{QStringLiteral("company"), m_dm.vars().CurCompCode},
                          {QStringLiteral("ym"), seYear->value() * 100 + seMonth->value()}});
    cdsDetail->setWhere(Condition::all(parts));
    cdsDetail->open();
}

// Holds back the rows chosen in the picker dialog. Its RecNoList, for example "17,42", is split
// again and becomes two server calls, each logged only after it succeeded.
void TCH_WSNoTotailDlgFrm::ActAddExecute() {
    if (!CheckPower(m_dm, 4020001))
        return;
    TCH_WSQueryDlgFrm dlg(m_dm, m_msg, this);
    // Anything but an accepted dialog ends here, before RecNoList is read.
    if ((runPicker ? runPicker(dlg) : m_msg.execDialog(dlg)) != QDialog::Accepted)
        return;
    int done = 0, failed = 0;
    for (const QString& recNo : dlg.RecNoList.split(u',', Qt::SkipEmptyParts)) {
        try {
            m_dm.connection().callProcedure(QStringLiteral("spCH_WSTotail"),
                                            {recNo.toInt(), m_dm.vars().CurUserCode,
                                             m_dm.vars().LoginDate.toString(QStringLiteral("yyyy-MM-dd")), 0});
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            // The operator sees the server's reason for this row, and the loop goes on; continue
            // skips the count and the log entry.
            ShowHintError(m_msg, exceptionText(e));
            ++failed;
            continue;
        }
        ++done;
        AddLog(m_dm, QStringLiteral("4020001"), QStringLiteral("%1 记录号:%2").arg(ActAdd->statusTip(), recNo));
    }
    // Only what was held back is reported as done.
    if (done > 0)
        ShowHint(m_msg, failed == 0 ? QStringLiteral("暂不缴环卫费增加操作完成。")
                                    : QStringLiteral("暂不缴环卫费增加操作完成。成功%1条,失败%2条。").arg(done).arg(failed));
    query();
}

// Makes ticked rows chargeable again. The row numbers are collected before the first server call,
// so an unsuitable selection is turned down without having changed anything.
void TCH_WSNoTotailDlgFrm::ActRestoreExecute() {
    if (!CheckPower(m_dm, 4020002))
        return;
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    auto at = [this](int r, const char* f) { return cdsDetail->valueAt(r, cdsDetail->fieldIndex(QString::fromLatin1(f))); };
    QList<int> rows;
    // A ticked row counts only while it is neither audited nor charged. On a closed dataset the
    // loop does not start, so that case gets the same hint as a list with nothing suitable ticked.
    for (int r = 0; cdsDetail->isActive() && r < cdsDetail->recordCount(); ++r)
        if (cdsDetail->valueAt(r, sel).toBool() && at(r, "Audited").toInt() == 0 && at(r, "Charged").toInt() == 0)
            rows << r;
    if (rows.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("数据集为空，不能进行此操作。"));
        return;
    }
    {
        // The wait panel lives in its own block so that it is gone before query() reloads the
        // list.
        PleaseWait wait(this);
        for (int r : rows) {
            // A row of another company is passed over without a message. Both codes are trimmed,
            // so padding does not make equal codes differ.
            if (at(r, "CompCode").toString().trimmed() != m_dm.vars().CurCompCode.trimmed())
                continue;
            const QString cust = at(r, "CustID").toString().trimmed();
            // The panel can be null, so the caption is set only when there is one.
            if (TJDFrm* p = wait.panel())
                p->Caption->setText(QStringLiteral(" 正在恢复应收环卫数据:[%1]").arg(cust));
            try {
                // The final 1 asks for the restore; ActAddExecute passes 0 to the same procedure.
                m_dm.connection().callProcedure(QStringLiteral("spCH_WSTotail"),
                                                {at(r, "RecNo").toInt(), m_dm.vars().CurUserCode,
                                                 m_dm.vars().LoginDate.toString(QStringLiteral("yyyy-MM-dd")), 1});
            } catch (const ConnectionLost&) {
                throw;
            } catch (const std::exception& e) {
                ShowHintError(m_msg, exceptionText(e));
                continue;
            }
            AddLog(m_dm, QStringLiteral("4020002"),
                   QStringLiteral("%1[%2] 用户编号:%3").arg(ActRestore->statusTip(), windowTitle(), cust));
        }
    }
    query();
}

} // namespace aq
