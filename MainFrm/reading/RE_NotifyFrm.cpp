/*
 * Lists payment notices for a month, chosen by reader and book or by customer. The button, Enter
 * in the customer box and a picked customer all lead to query, which passes the boxes to openRows
 * as the parameters of RE_SetNotifyDetail. A reader or a customer must be given before anything is
 * fetched.
 */
#include "MainFrm/reading/RE_NotifyFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace aq {

TRE_NotifyFrm::TRE_NotifyFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TReaderRowsFrm(dm, messages, Lines::One, "suUserCode;suUserName", parent) {
    setObjectName(QStringLiteral("RE_NotifyFrm"));
    setWindowTitle(QStringLiteral("缴费通知单"));
    yuTitle->setText(QStringLiteral("按所属年月、抄表员、区册查询缴费通知单..."));
    const std::tuple<const char*, int> columns[] = {
        {"缴费方式", 60}, {"年月", 60},     {"用户编号", 90},   {"表号", 90},       {"用户名称", 120},
        {"地址", 160},    {"电话", 90},     {"抄表员", 60},     {"型号", 60},       {"上期行度", 60},
        {"本期行度", 60}, {"上期抄表日期", 90}, {"抄表日期", 90}, {"应收水量", 60},   {"用水性质", 70},
        {"水费金额", 70}, {"积欠水费", 70}, {"污水费", 70},     {"积欠污水费", 70}, {"欠费合计", 80}};
    // The field name doubles as the caption, so these texts must match the column names of the
    // result.
    for (const auto& [f, width] : columns)
        dxDBGrid1->addColumn(QString::fromUtf8(f), QString::fromUtf8(f), width);

    // Both calls come before addCriteria, which takes the year, month, reader and book boxes.
    addPeriodBoxes(2000, 2100);
    addReaderBoxes();
    edCustID = new QLineEdit(m_bar);
    // QLineEdit has no double-click signal, so the event is caught through the filter.
    edCustID->installEventFilter(this);
    cbZeros = new QCheckBox(QStringLiteral("显示零值"), m_bar);
    btnQuery = new QPushButton(QStringLiteral("查询"), m_bar);
    addCriteria({{"年", seYear}, {"月", seMonth}, {"抄表员", cbReader}, {"区册", cbBook}, {"用户编号", edCustID}});
    m_criteria->addWidget(cbZeros);
    m_criteria->addWidget(btnQuery);
    m_criteria->addStretch(1);
    connect(btnQuery, &QPushButton::clicked, this, [this] { query(); });
    connect(edCustID, &QLineEdit::returnPressed, this, [this] { query(); });
}

// Returning true consumes the double click, so the box does not also select a word; other events
// go on to the base class.
bool TRE_NotifyFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        pickCustomer();
        return true;
    }
    return TReaderRowsFrm::eventFilter(watched, event);
}

// Cancelling, or accepting with no customer listed, leaves the box and the rows unchanged.
void TRE_NotifyFrm::pickCustomer() {
    TCustQueryDlgFrm dlg(m_dm, m_msg, this);
    dlg.MultiPick = 0;
    const int result = runPicker ? runPicker(dlg) : m_msg.execDialog(dlg);
    if (result != QDialog::Accepted || !dlg.cdsDetail->isActive() || dlg.cdsDetail->isEmpty())
        return;
    edCustID->setText(dlg.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
    // Setting the text does not fire returnPressed, so the query is started here.
    query();
}

void TRE_NotifyFrm::query() {
    // Drops the request while a busy cursor shows that other work is running.
    if (QApplication::overrideCursor())
        return;
    const QString reader = readerCode();
    const QString cust = edCustID->text().trimmed();
    if (reader.isEmpty() && cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  请选择抄表员或用户编号!  "));
        return;
    }
    // The parameters go by position. Reader or customer may be empty here, but not both, and the
    // zero-value choice travels as the text "True" or "False".
    openRows(QStringLiteral("RE_SetNotifyDetail"),
             {m_dm.vars().CurCompCode.trimmed(), period(), reader, bookCode(), cust,
              cbZeros->isChecked() ? QStringLiteral("True") : QStringLiteral("False")});
}

} // namespace aq
