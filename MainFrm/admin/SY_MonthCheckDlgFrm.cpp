/*
 * Edits one month period through controls bound to the fields of a dataset that the base dialog
 * manages. When the dialog is shown on an inserted record, the defaults are written straight into
 * the dataset and the controls are then loaded from it. The same happens after a save that leaves
 * the dialog open on another inserted record. The base method runs first in both overrides,
 * because the code after it relies on the dataset state it leaves.
 */
#include "MainFrm/admin/SY_MonthCheckDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace aq {

TSY_MonthCheckDlgFrm::TSY_MonthCheckDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_MonthCheckDlgFrm"));
    setWindowTitle(QStringLiteral("月结周期"));
    setProperty("Tag", 1016);
    setStatement(QStringLiteral("SY_MonthCheck.list"));
    auto* box = new QVBoxLayout(content);
    auto* form = new QFormLayout;
    box->addLayout(form);
    // Both helpers name the control, add its row to the form and bind it to its field, so a new
    // field needs one call here. The label is also given to bindField.
    auto line = [&](const char* name, const QString& field, const QString& label) {
        auto* e = new QLineEdit(content);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(label, e);
        bindField(e, field, label);
        return e;
    };
    auto date = [&](const char* name, const QString& field, const QString& label) {
        auto* d = new QDateEdit(content);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        form->addRow(label, d);
        bindField(d, field, label);
        return d;
    };
    edYear = line("edYear", QStringLiteral("Year"), QStringLiteral("财务年度"));
    edYearMonth = line("edYearMonth", QStringLiteral("YearMonth"), QStringLiteral("财务年月"));
    deBegin = date("deBegin", QStringLiteral("BeginDate"), QStringLiteral("起始日期"));
    deEnd = date("deEnd", QStringLiteral("EndDate"), QStringLiteral("结束日期"));
    edDesc = line("edDesc", QStringLiteral("BackDesc"), QStringLiteral("说    明"));
    box->addStretch(1);
    Label5 = new QLabel(QStringLiteral("    定义财务月度结账周期..."), content);
    Label5->setObjectName(QStringLiteral("Label5"));
    box->addWidget(Label5);
}

// Asks the dataset's state, not the dialog's mode, so it holds just while an inserted record is
// pending.
bool TSY_MonthCheckDlgFrm::isNew() const { return FDataSet->state() == ClientDataSet::State::Insert; }

// Writes the fields, not the controls, so loadControls has to follow. A login date of 2024-03-05
// gives Year 2024, YearMonth 2024 * 100 + 3 = 202403, BeginDate 2024-03-05 and EndDate 2024-04-04.
// An invalid login date falls back to the computer's date.
void TSY_MonthCheckDlgFrm::newRecord() {
    const CommonVar& v = m_dm.vars();
    const QDate day = v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate();
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(v.CurCompCode);
    FDataSet->fieldByName(QStringLiteral("Year")).setValue(day.year());
    FDataSet->fieldByName(QStringLiteral("YearMonth")).setValue(day.year() * 100 + day.month());
    FDataSet->fieldByName(QStringLiteral("BeginDate")).setValue(day.startOfDay());
    FDataSet->fieldByName(QStringLiteral("EndDate")).setValue(day.addDays(30).startOfDay());
}

void TSY_MonthCheckDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    // Without an open dataset there are no fields to prepare, so the controls stay as the base
    // left them.
    if (!FDataSet->isActive())
        return;
    // The server numbers the row.
    FDataSet->setFieldRequired(QStringLiteral("RecNo"), false);
    if (isNew()) {
        newRecord();
        loadControls();
    }
    // The period can be typed in Add mode alone; in other modes the field is shown but locked.
    edYearMonth->setEnabled(mode() == EditModeKind::Add);
    if (mode() == EditModeKind::Add)
        edYearMonth->setFocus();
}

void TSY_MonthCheckDlgFrm::actPostExecute() {
    // The base method reports no result, so a rise in SaveCount is the sign that the record was
    // saved. After a save that failed the count is unchanged, and the operator's input must not be
    // overwritten with defaults.
    const int before = SaveCount;
    TEditComDlg::actPostExecute();
    // "保存并新增": the next period starts with fresh defaults.
    if (SaveCount > before && isVisible() && FDataSet->isActive() && isNew()) {
        newRecord();
        loadControls();
        if (edYearMonth->isEnabled())
            edYearMonth->setFocus();
    }
}

} // namespace aq
