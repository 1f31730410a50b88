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

TRE_NotifyFrm::TRE_NotifyFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_NotifyFrm"));
    setWindowTitle(QStringLiteral("缴费通知单"));
    yuTitle->setText(QStringLiteral("按所属年月、抄表员、区册查询缴费通知单..."));
    const std::tuple<const char*, int> columns[] = {
        {"缴费方式", 60}, {"年月", 60},     {"用户编号", 90},   {"表号", 90},       {"用户名称", 120},
        {"地址", 160},    {"电话", 90},     {"抄表员", 60},     {"型号", 60},       {"上期行度", 60},
        {"本期行度", 60}, {"上期抄表日期", 90}, {"抄表日期", 90}, {"应收水量", 60},   {"用水性质", 70},
        {"水费金额", 70}, {"积欠水费", 70}, {"污水费", 70},     {"积欠污水费", 70}, {"欠费合计", 80}};
    for (const auto& [f, width] : columns)
        dxDBGrid1->addColumn(QString::fromUtf8(f), QString::fromUtf8(f), width);

    auto* bar = new QWidget(Panel1);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    const CommonVar& v = dm.vars();
    const int current = v.CurrPeriod > 0 ? v.CurrPeriod : QDate::currentDate().year() * 100 + QDate::currentDate().month();
    seYear = new QSpinBox(bar);
    seYear->setRange(2000, 2100);
    seYear->setValue(current / 100);
    seMonth = new QSpinBox(bar);
    seMonth->setRange(1, 12);
    seMonth->setValue(current % 100);
    cbReader = new QComboBox(bar);
    cbBook = new QComboBox(bar);
    cbBook->installEventFilter(this);
    edCustID = new QLineEdit(bar);
    edCustID->installEventFilter(this);
    cbZeros = new QCheckBox(QStringLiteral("显示零值"), bar);
    btnQuery = new QPushButton(QStringLiteral("查询"), bar);
    for (auto [label, w] : {std::pair{"年", static_cast<QWidget*>(seYear)}, {"月", seMonth}, {"抄表员", cbReader},
                            {"区册", cbBook}, {"用户编号", edCustID}}) {
        h->addWidget(new QLabel(QString::fromUtf8(label), bar));
        h->addWidget(w);
    }
    h->addWidget(cbZeros);
    h->addWidget(btnQuery);
    h->addStretch(1);
    qobject_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, bar);
    connect(btnQuery, &QPushButton::clicked, this, [this] { query(); });
    connect(edCustID, &QLineEdit::returnPressed, this, [this] { query(); });
    m_readers = new ClientDataSet(this);
    m_range = new ClientDataSet(this);
}

void TRE_NotifyFrm::FormShow() {
    TDlgQueryFrm::FormShow();
    const QString company = m_dm.vars().CurCompCode.trimmed();
    cbReader->clear();
    cbReader->addItem(QString(), QString());
    if (custfiles::loadCacheFile(m_dm, *m_readers, custfiles::cacheName("V_Recorder_", company)))
        for (m_readers->first(); !m_readers->eof(); m_readers->next())
            cbReader->addItem(m_readers->fieldByName(QStringLiteral("suUserCode")).asString().trimmed() + u' ' +
                                  m_readers->fieldByName(QStringLiteral("suUserName")).asString().trimmed(),
                              m_readers->fieldByName(QStringLiteral("suUserCode")).asString().trimmed());
    custfiles::loadCacheFile(m_dm, *m_range, custfiles::cacheName("V_RE_Range_", company));
    filterBooks();
}

void TRE_NotifyFrm::filterBooks() {
    cbBook->clear();
    cbBook->addItem(QString(), QString());
    if (!m_range->isActive())
        return;
    const QString reader = cbReader->currentData().toString().trimmed();
    for (m_range->first(); !m_range->eof(); m_range->next())
        if (m_range->fieldByName(QStringLiteral("suUserCode")).asString().trimmed() == reader)
            cbBook->addItem(m_range->fieldByName(QStringLiteral("AreaBook")).asString().trimmed() + u' ' +
                                m_range->fieldByName(QStringLiteral("BookName")).asString().trimmed(),
                            m_range->fieldByName(QStringLiteral("AreaBook")).asString().trimmed());
}

bool TRE_NotifyFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbBook && event->type() == QEvent::FocusIn)
        filterBooks();
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        pickCustomer();
        return true;
    }
    return TDlgQueryFrm::eventFilter(watched, event);
}

void TRE_NotifyFrm::pickCustomer() {
    TCustQueryDlgFrm dlg(m_dm, m_msg, this);
    dlg.MultiPick = 0;
    const int result = runPicker ? runPicker(dlg) : m_msg.execDialog(dlg);
    if (result != QDialog::Accepted || !dlg.cdsDetail->isActive() || dlg.cdsDetail->isEmpty())
        return;
    edCustID->setText(dlg.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
    query();
}

void TRE_NotifyFrm::query() {
    if (QApplication::overrideCursor())
        return;
    const QString reader = cbReader->currentData().toString().trimmed();
    const QString cust = edCustID->text().trimmed();
    if (reader.isEmpty() && cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  请选择抄表员或用户编号!  "));
        return;
    }
    try {
        parts::Hourglass cursor;
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("RE_SetNotifyDetail"),
            {m_dm.vars().CurCompCode.trimmed(), seYear->value() * 100 + seMonth->value(), reader,
             cbBook->currentData().toString().trimmed(), cust,
             cbZeros->isChecked() ? QStringLiteral("True") : QStringLiteral("False")});
        cdsDetail->close();
        cdsDetail->openFromPacket(r.data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowSysError(m_msg, exceptionText(e));
    }
}

} // namespace aq
