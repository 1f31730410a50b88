#include "MainFrm/reading/RE_PrintRecordDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace aq {

TRE_PrintRecordDlgFrm::TRE_PrintRecordDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_PrintRecordDlgFrm"));
    setWindowTitle(QStringLiteral("抄表清单打印"));
    yuTitle->setText(QStringLiteral("查询未抄表数据，请选择年月、抄表员、区册范围..."));
    const std::tuple<const char*, const char*, int> columns[] = {
        {"RecordNo", "抄表序号", 60},   {"MeterNo", "水表编号", 100}, {"FullName", "用户名称", 140},
        {"MeterName", "水表名称", 90},  {"Address", "地址", 180},     {"Phone", "电话", 90},
        {"Recorder", "抄表员", 70},     {"CaliberCode", "口径", 60},  {"LastTon", "上次读数", 70},
        {"ThisTon", "本次读数", 70},    {"AddTon", "加减水量", 70},   {"LastDate", "上次日期", 90},
        {"ThisDate", "本次日期", 90},   {"AvgTon", "参考水量", 70},   {"CountTon", "计费水量", 70}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    auto* bar = new QWidget(Panel1);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    const CommonVar& v = dm.vars();
    const int current = std::max(v.CurrPeriod / 100, v.LoginDate.isValid() ? v.LoginDate.year() : QDate::currentDate().year());
    seYear = new QSpinBox(bar);
    seYear->setObjectName(QStringLiteral("seYear"));
    seYear->setRange(2006, current + 1);
    seYear->setValue(v.CurrPeriod > 0 ? v.CurrPeriod / 100 : current);
    seMonth = new QSpinBox(bar);
    seMonth->setObjectName(QStringLiteral("seMonth"));
    seMonth->setRange(1, 12);
    seMonth->setValue(v.CurrPeriod > 0 ? v.CurrPeriod % 100 : (v.LoginDate.isValid() ? v.LoginDate.month() : 1));
    cbReader = new QComboBox(bar);
    cbReader->setObjectName(QStringLiteral("cbReader"));
    cbBook = new QComboBox(bar);
    cbBook->setObjectName(QStringLiteral("cbBook"));
    cbBook->installEventFilter(this);
    cbState = new QComboBox(bar);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->addItems({QStringLiteral("全部"), QStringLiteral("未抄"), QStringLiteral("已抄")});
    btnQuery = new QPushButton(QStringLiteral("查询"), bar);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    for (auto [label, w] : {std::pair{"年", static_cast<QWidget*>(seYear)}, {"月", seMonth}, {"抄表员", cbReader},
                            {"区册", cbBook}, {"状态", cbState}}) {
        h->addWidget(new QLabel(QString::fromUtf8(label), bar));
        h->addWidget(w);
    }
    h->addWidget(btnQuery);
    h->addStretch(1);
    qobject_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, bar);
    connect(btnQuery, &QPushButton::clicked, this, [this] { query(); });
    connect(cbReader, &QComboBox::currentIndexChanged, this, [this] { filterBooks(); });

    m_readers = new ClientDataSet(this);
    m_range = new ClientDataSet(this);
}

void TRE_PrintRecordDlgFrm::FormShow() {
    TDlgQueryFrm::FormShow();
    const QString company = m_dm.vars().CurCompCode.trimmed();
    if (custfiles::loadCacheFile(m_dm, *m_readers, custfiles::cacheName("V_Recorder_", company)))
        custfiles::fillCodes(cbReader, *m_readers, QStringLiteral("suUserCode"), QStringLiteral("suUserCode;suUserName"));
    custfiles::loadCacheFile(m_dm, *m_range, custfiles::cacheName("V_RE_Range_", company));
    filterBooks();
}

void TRE_PrintRecordDlgFrm::filterBooks() {
    if (!m_range->isActive())
        return;
    const QString reader = cbReader->currentData().toString().trimmed();
    m_range->setFilter(QStringLiteral("suUserCode='%1'").arg(QString(reader).replace(u'\'', QStringLiteral("''"))));
    m_range->setFiltered(true);
    custfiles::fillCodes(cbBook, *m_range, QStringLiteral("AreaBook"), QStringLiteral("AreaBook;BookName"));
}

bool TRE_PrintRecordDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbBook && event->type() == QEvent::FocusIn)
        filterBooks();
    return TDlgQueryFrm::eventFilter(watched, event);
}

int TRE_PrintRecordDlgFrm::stateIndex(const QString& text) {
    const QStringList states = {QStringLiteral("全部"), QStringLiteral("未抄"), QStringLiteral("已抄")};
    return int(states.indexOf(text));
}

void TRE_PrintRecordDlgFrm::query() {
    const QString reader = cbReader->currentData().toString().trimmed();
    if (reader.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择抄表员。"));
        return;
    }
    const int period = seYear->value() * 100 + seMonth->value();
    try {
        parts::Hourglass cursor;
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("RE_DatasPrint"), {period, m_dm.vars().CurCompCode.trimmed(), reader,
                                              cbBook->currentData().toString().trimmed(),
                                              stateIndex(cbState->currentText())});
        cdsDetail->close();
        cdsDetail->openFromPacket(r.data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowSysError(m_msg, exceptionText(e));
    }
}

} // namespace aq
