/*
 * Lists the reading cycles in a grid and edits one of them in a dialog. The list window sets up
 * its columns and action tags and leaves the rest to its base class, handing it the dialog through
 * EditDlg. The dialog adds a month checklist that is not bound to a field: FormShow ticks it from
 * CycleMonth after the base call, and actPostExecute writes the ticks back before the base call.
 */
#include "MainFrm/reading/RE_CycleFrm.h"

#include "MainFrm/Common/PublicVar.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QFormLayout>
#include <QListWidget>
#include <QSpinBox>
#include <QStringList>
#include <QToolBar>

namespace aq {

TRE_CycleFrm::TRE_CycleFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_CycleFrm"));
    setWindowTitle(QStringLiteral("抄表周期"));
    cdsDetail->setStatement(QStringLiteral("RE_Cycle"));
    const std::tuple<const char*, const char*, int> columns[] = {{"RecNo", "记录号", 60},
                                                                 {"CycleCode", "代码", 80},
                                                                 {"CycleName", "名称", 120},
                                                                 {"CycleMonth", "抄表月份", 200},
                                                                 {"iMonth", "周期(月)", 70},
                                                                 {"CycleDesc", "备注", 200}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(3004);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

// EditDlg has to be set before the base method runs, since that call passes on the modes and the
// key but no dialog.
void TRE_CycleFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    EditDlg = new TRE_CycleDlgFrm(m_dm, m_msg, this);
    TQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

TRE_CycleDlgFrm::TRE_CycleDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_CycleDlgFrm"));
    setWindowTitle(QStringLiteral("抄表周期"));
    setStatement(QStringLiteral("RE_Cycle"));
    addEdit(QStringLiteral("CycleCode"), QStringLiteral("代码"), 20);
    addEdit(QStringLiteral("CycleName"), QStringLiteral("名称"), 50);
    iMonth = new QSpinBox(content);
    iMonth->setObjectName(QStringLiteral("iMonth"));
    iMonth->setRange(1, 12);
    form->addRow(QStringLiteral("周期(月)"), iMonth);
    bindField(iMonth, QStringLiteral("iMonth"), QStringLiteral("周期(月)"));
    MonthList = new QListWidget(content);
    MonthList->setObjectName(QStringLiteral("MonthList"));
    for (int m = 1; m <= 12; ++m) {
        // Items are created in month order, so item i stands for month i + 1. tickedMonths and
        // tickMonths rely on that position and do not read the label.
        auto* item = new QListWidgetItem(QString::number(m) + QStringLiteral("月份"), MonthList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    form->addRow(QStringLiteral("抄表月份"), MonthList);
    addEdit(QStringLiteral("CycleDesc"), QStringLiteral("备注"), 200);
}

// Walks the items in list order, so the text is sorted whatever order the user ticked in: December
// ticked before March still gives "03;12;".
QString TRE_CycleDlgFrm::tickedMonths() const {
    QString out;
    for (int i = 0; i < MonthList->count(); ++i)
        if (MonthList->item(i)->checkState() == Qt::Checked)
            out += QStringLiteral("%1;").arg(i + 1, 2, 10, QLatin1Char('0'));
    return out;
}

// Compares whole parts after splitting and also clears what is not named, so old ticks do not
// linger. "03;12;" gives "03", "12" and an empty part that matches no month.
void TRE_CycleDlgFrm::tickMonths(const QString& stored) {
    const QStringList parts = stored.split(u';');
    for (int i = 0; i < MonthList->count(); ++i)
        MonthList->item(i)->setCheckState(
            parts.contains(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))) ? Qt::Checked : Qt::Unchecked);
}

void TRE_CycleDlgFrm::FormShow() {
    TCodeDlg::FormShow();
    if (FDataSet->isActive() && !FDataSet->isEmpty())
        tickMonths(FDataSet->fieldByName(QStringLiteral("CycleMonth")).asString());
}

// Without a ticked month the base method is not reached.
void TRE_CycleDlgFrm::actPostExecute() {
    const EditModeKind m = mode();
    if (FDataSet->isActive() && (m == EditModeKind::Add || m == EditModeKind::Modify || m == EditModeKind::Copy)) {
        const QString months = tickedMonths();
        if (months.isEmpty()) {
            ShowHint(m_msg, QStringLiteral("   请选择抄表月份!  "));
            return;
        }
        // A row already being inserted or edited keeps its state.
        if (FDataSet->state() == ClientDataSet::State::Browse)
            FDataSet->edit();
        FDataSet->fieldByName(QStringLiteral("CycleMonth")).setValue(months);
    }
    TCodeDlg::actPostExecute();
}

} // namespace aq
