/*
 * Lists the current company's month periods and lets the operator define, start, close and reopen
 * them. Each of the three period actions checks the operator's right, then the flags of the
 * current row, and after that either asks for confirmation and calls the server or hands over to
 * the closing wizard. When the server has accepted the change, the list is read again; starting
 * and reopening also write a log entry and reopen the shared current period dataset. Editing and
 * deleting go through the base window, after the ticks on started and closed rows have been
 * removed.
 */
#include "MainFrm/admin/SY_MonthCheckFrm.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/SY_MonthCheckDlgFrm.h"
#include "MainFrm/admin/SY_MonthCheckWizardFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QToolBar>

namespace aq {

namespace {

// These numbers tie the parts together: the first tags the window's standard actions, and the
// other three are used both to create their action and to check the operator's right to it. A
// changed number must match the rights held for the operator.
constexpr int kPeriods = 1016;
constexpr int kStart = 1016004;
constexpr int kClose = 1016005;
constexpr int kReopen = 1016006;

} // namespace

TSY_MonthCheckFrm::TSY_MonthCheckFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_MonthCheckFrm"));
    setWindowTitle(QStringLiteral("月结管理"));
    cdsDetail->setStatement(QStringLiteral("SY_MonthCheck.list"));
    // The periods of the company the operator works in now.
    cdsDetail->setWhere(Condition::eq(QStringLiteral("CompCode"), m_dm.vars().CurCompCode));
    const int tick = tickColumn();
    // The tick column is shown and given the row count footer if the grid has one; a negative
    // index means it has none.
    if (tick >= 0) {
        dxDBGrid1->setColumnVisible(tick, true);
        dxDBGrid1->setColumnFooter(tick, SummaryKind::Count, QStringLiteral("共:#0 个"), QStringLiteral("RecNo"));
        dxDBGrid1->setShowFooter(true);
    }
    const std::pair<const char*, const char*> columns[] = {
        {"IsStart", "启用"},       {"IsCheck", "月结"},     {"Year", "财务年份"},    {"YearMonth", "财务年月"},
        {"BeginDate", "起始日期"}, {"EndDate", "结束日期"}, {"StartDate", "启用日期"}, {"StartUser", "启用人"},
        {"CheckDate", "月结日期"}, {"CheckUser", "月结人"}, {"BackDesc", "备注"}};
    // The width follows from the field name, tested from top to bottom: BackDesc gets 200,
    // BeginDate 96 by its ending, IsStart 50 by its beginning and YearMonth 80 as the rest.
    for (const auto& [field, label] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf8(label),
                             QByteArray(field) == "BackDesc"           ? 200
                             : QByteArray(field).endsWith("Date")      ? 96
                             : QByteArray(field).startsWith("Is")      ? 50
                                                                       : 80);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(kPeriods);
    actNew->setToolTip(QStringLiteral("增加月结周期"));
    actEdit->setToolTip(QStringLiteral("修改月结周期"));
    actDel->setToolTip(QStringLiteral("删除月结周期"));
    // A deleted period is logged by its period.
    logic().setDeleteLogText([this](const QString&) {
        return QStringLiteral("删除月结周期:") + cdsDetail->fieldByName(QStringLiteral("YearMonth")).asString().trimmed();
    });
    // Periods are not copied here, so the inherited action is both disabled and hidden, and it is
    // left off the toolbar below.
    actCopy->setEnabled(false);
    actCopy->setVisible(false);
    actStart = makeAction("actStart", QStringLiteral("启用"), QStringLiteral("启用月结周期"), {}, kStart);
    actCheck = makeAction("actCheck", QStringLiteral("月结"), QStringLiteral("月结处理"), {}, kClose);
    actNCheck = makeAction("actNCheck", QStringLiteral("反结"), QStringLiteral("取消月结"), {}, kReopen);
    connect(actStart, &QAction::triggered, this, [this] { actStartExecute(); });
    connect(actCheck, &QAction::triggered, this, [this] { actCheckExecute(); });
    connect(actNCheck, &QAction::triggered, this, [this] { actNCheckExecute(); });
    ToolBar4->addActions({actNew, actEdit, actDel, actStart, actCheck, actNCheck});
    // The wizard is run through this replaceable function so that a caller can answer it without a
    // modal window; its result is compared with QDialog::Accepted.
    showWizard = [](TSY_MonthCheckWizardFrm& w) { return w.exec(); };
}

// The dialog has to be in EditDlg before the base method runs, as the base has no other way to
// learn which dialog this window uses. This window is its parent and so deletes it at the latest
// with itself.
void TSY_MonthCheckFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    EditDlg = new TSY_MonthCheckDlgFrm(m_dm, m_msg, this);
    TQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

void TSY_MonthCheckFrm::untickLocked() {
    if (!cdsDetail->isActive())
        return;
    cdsDetail->checkBrowseMode();
    const int tick = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int started = cdsDetail->fieldIndex(QStringLiteral("IsStart"));
    const int closed = cdsDetail->fieldIndex(QStringLiteral("IsCheck"));
    if (tick < 0)
        return;
    // With 202401 closed, 202402 started and 202403 neither, a tick on each leaves just 202403
    // ticked for the base action. Changing the tick does not alter the period itself.
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (TMainDM::toBool(cdsDetail->valueAt(r, started)) || TMainDM::toBool(cdsDetail->valueAt(r, closed)))
            cdsDetail->setValueAt(r, tick, false);
}

void TSY_MonthCheckFrm::actEditExecute() {
    untickLocked();
    TQueryFrm::actEditExecute();
}

void TSY_MonthCheckFrm::actDelExecute() {
    untickLocked();
    TQueryFrm::actDelExecute();
}

// The filter is switched off before the refresh so that it cannot hide rows of the new list.
void TSY_MonthCheckFrm::refreshList() {
    cdsDetail->setFiltered(false);
    actRefreshExecute();
}

// Reads the period named by vars().CurrPeriod, so a caller that changes the current period has to
// update that variable first. The dataset is closed before its statement and parameters are
// replaced. If there is no such dataset, nothing happens.
void TSY_MonthCheckFrm::reopenCurrentPeriod() {
    ClientDataSet* month = m_dm.CurrYearMonth;
    if (!month)
        return;
    month->close();
    month->setStatement(QStringLiteral("SY_MonthCheck.current"));
    month->setParams(
        {{QStringLiteral("company"), m_dm.vars().CurCompCode}, {QStringLiteral("period"), m_dm.vars().CurrPeriod}});
    month->open();
}

bool TSY_MonthCheckFrm::SY_SetMonthStart(const QString& company, int period) {
    try {
        // The arguments are passed by position, so their order must match the server procedure;
        // the date goes as text in the form yyyy-MM-dd.
        m_dm.connection().callProcedure(QStringLiteral("SY_SetMonthStart"),
                                        {company, period, m_dm.vars().CurUserCode,
                                         m_dm.vars().LoginDate.toString(QStringLiteral("yyyy-MM-dd")), 1});
        return true;
    } catch (const ConnectionLost&) {
        // A lost connection is passed on to the caller, while other failures are shown here and
        // turned into false.
        throw;
    } catch (const std::exception& e) {
        m_msg.showMessage(kHintCaption(), exceptionText(e), MsgIcon::Error);
        return false;
    }
}

void TSY_MonthCheckFrm::actStartExecute() {
    if (!CheckPower(m_dm, kStart) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    // Closed is tested before started, so a period that is both gets the message about the
    // closing.
    if (TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("IsCheck")).value())) {
        ShowHint(m_msg, QStringLiteral(" 已经做月结，不能再启用 "));
        return;
    }
    if (TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("IsStart")).value())) {
        ShowHint(m_msg, QStringLiteral(" 已经启用，不能再启用 "));
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要启用此月结周期吗？  "), MsgButtons::OkCancel,
                  MsgIcon::Question) != MsgAnswer::Ok)
        return;
    // The row's values are taken before the server call and the refresh, because the log entry
    // needs them and the refresh may leave the cursor on another row.
    const QString recNo = cdsDetail->fieldByName(QStringLiteral("RecNo")).value().toString();
    const int period = cdsDetail->fieldByName(QStringLiteral("YearMonth")).value().toInt();
    const QString company = cdsDetail->fieldByName(QStringLiteral("CompCode")).value().toString().trimmed();
    if (!SY_SetMonthStart(company, period))
        return;
    AddLog(m_dm, QString::number(kStart),
           QStringLiteral("启用月结周期:记录号:[%1],年月:[%2]").arg(recNo).arg(period));
    refreshList();
    // The server decides which period is current after the start, so the number is asked for anew.
    // It must be stored before reopenCurrentPeriod, which uses it as a parameter.
    m_dm.vars().CurrPeriod = m_dm.GetCurrMonth(m_dm.vars().CurCompCode);
    reopenCurrentPeriod();
    ShowHint(m_msg, QStringLiteral(" 启用月结周期成功 "));
}

void TSY_MonthCheckFrm::actCheckExecute() {
    if (!CheckPower(m_dm, kClose) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    if (TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("IsCheck")).value())) {
        ShowHint(m_msg, QStringLiteral(" 已经做月结，不能再月结 "));
        return;
    }
    // A period has to be started before it can be closed; the earlier test has already turned away
    // a closed one.
    if (!TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("IsStart")).value())) {
        ShowHint(m_msg, QStringLiteral(" 此周期未启用，不能月结 "));
        return;
    }
    TSY_MonthCheckWizardFrm wizard(m_dm, m_msg, this);
    // The wizard reads its company and period from these members when it checks and closes, so
    // they must be set before it is shown.
    wizard.PeriodCompCode = cdsDetail->fieldByName(QStringLiteral("CompCode")).value().toString().trimmed();
    wizard.PeriodYearMonth = cdsDetail->fieldByName(QStringLiteral("YearMonth")).value().toString();
    wizard.setEndDate(cdsDetail->fieldByName(QStringLiteral("EndDate")).value().toDateTime().date());
    // The list is read again when the wizard was accepted, which it is through its finish button;
    // any other result leaves the list as it was.
    if (showWizard(wizard) == QDialog::Accepted)
        refreshList();
}

void TSY_MonthCheckFrm::actNCheckExecute() {
    if (!CheckPower(m_dm, kReopen) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    // The reverse of the test for closing: a period that is not closed has nothing to reopen.
    if (!TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("IsCheck")).value())) {
        ShowHint(m_msg, QStringLiteral(" 未做月结，不能反月结 "));
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要反月结吗？  "), MsgButtons::OkCancel, MsgIcon::Question) !=
        MsgAnswer::Ok)
        return;
    const QString recNo = cdsDetail->fieldByName(QStringLiteral("RecNo")).value().toString();
    const int period = cdsDetail->fieldByName(QStringLiteral("YearMonth")).value().toInt();
    const QString company = cdsDetail->fieldByName(QStringLiteral("CompCode")).value().toString().trimmed();
    // On failure the action ends here, before the log entry and the success message, so neither
    // can describe a reopening that did not happen.
    if (!m_dm.SetMonthCheck(company, period, 0))
        return;
    AddLog(m_dm, QString::number(kReopen), QStringLiteral("反月结:记录号:[%1],年月:[%2]").arg(recNo).arg(period));
    refreshList();
    reopenCurrentPeriod();
    ShowHint(m_msg, QStringLiteral(" 反月结成功 "));
}

} // namespace aq
