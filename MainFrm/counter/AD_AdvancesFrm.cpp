/*
 * Sets up two query windows over customers' advance balances. The first only names its statement
 * and columns and leaves the rest to its base class. The second adds month, reader and book
 * choices and runs its own server call: choosing a reader filters m_ranges and refills the books,
 * and actQueryExecute sends the chosen values and loads the answer into cdsDetail.
 */
#include "MainFrm/counter/AD_AdvancesFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace aq {

TAD_AdvancesFrm::TAD_AdvancesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("AD_AdvancesFrm"));
    setWindowTitle(QStringLiteral("余额清单查询"));
    cdsDetail->setConnection(&dm.connection());
    cdsDetail->setStatement(QStringLiteral("AD.advances"));
    const struct {
        const char* field;
        const char* caption;
    } columns[] = {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"Address", "地址"},  {"Phone", "电话"},
                   {"Connecter", "联系人"}, {"tMobile", "手机"},      {"Advance", "预存余额"}};
    for (const auto& c : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
}

TAD_DetailDlgFrm::TAD_DetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("AD_DetailDlgFrm"));
    setWindowTitle(QStringLiteral("预付款欠费清单"));
    auto* head = new QWidget(Panel1);
    auto* row = new QHBoxLayout(head);
    const CommonVar& v = dm.vars();
    // A period is year times 100 plus month, so 202405 splits into 2024 and 5 below. Without a
    // positive CurrPeriod the current month of this computer is used.
    const int period = v.CurrPeriod > 0 ? v.CurrPeriod : QDate::currentDate().year() * 100 + QDate::currentDate().month();
    spYear = new QSpinBox(head);
    spYear->setRange(2006, 2099); // not only to 2020: later months must be chosen too
    spYear->setValue(period / 100);
    spMonth = new QSpinBox(head);
    spMonth->setRange(1, 12);
    spMonth->setValue(period % 100);
    cbReader = new QComboBox(head);
    cbReader->setObjectName(QStringLiteral("cbReader"));
    cbReader->setMinimumWidth(120);
    cbBook = new QComboBox(head);
    cbBook->setObjectName(QStringLiteral("cbBook"));
    cbBook->setMinimumWidth(140);
    {
        // The readers are needed only while cbReader is filled. m_ranges belongs to the window
        // instead, because readerChanged filters it again at each choice.
        ClientDataSet readers;
        custfiles::loadCacheFile(dm, readers, custfiles::cacheName("V_Recorder_", v.CurCompCode));
        custfiles::fillCodes(cbReader, readers, QStringLiteral("suUserCode"), QStringLiteral("suUserCode;suUserName"));
    }
    m_ranges = new ClientDataSet(this);
    custfiles::loadCacheFile(dm, *m_ranges, custfiles::cacheName("V_RE_Range_", v.CurCompCode));
    // The first fill is called by hand because the signal is connected only afterwards. Connected
    // before cbReader was filled, it would have run readerChanged while m_ranges was still null.
    readerChanged();
    connect(cbReader, &QComboBox::currentIndexChanged, this, [this] { readerChanged(); });
    row->addWidget(new QLabel(QStringLiteral("截止年月"), head));
    row->addWidget(spYear);
    row->addWidget(spMonth);
    row->addWidget(new QLabel(QStringLiteral("抄表员"), head));
    row->addWidget(cbReader);
    row->addWidget(new QLabel(QStringLiteral("区册"), head));
    row->addWidget(cbBook);
    row->addStretch();
    // The choices go above the existing content of Panel1. With another kind of layout they would
    // stay children of the panel without being placed by it.
    if (auto* body = qobject_cast<QVBoxLayout*>(Panel1->layout()))
        body->insertWidget(0, head);
    const struct {
        const char* field;
        const char* caption;
    } columns[] = {{"CustID", "用户编号"},  {"FullName", "用户名称"}, {"Address", "地址"},
                   {"Phone", "电话"},       {"Connecter", "联系人"},  {"tMobile", "手机"},
                   {"Advance", "预存款"},   {"sumToatil", "应收金额"}, {"DealTotail", "欠费合计"}};
    for (const auto& c : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
    ActSelectAll->setVisible(true);
    ActNoAll->setVisible(true);
}

void TAD_DetailDlgFrm::readerChanged() {
    const QString reader = cbReader->currentData().toString().trimmed();
    if (m_ranges->isActive()) {
        // Quotes in the code are doubled so that they cannot end the filter's literal early: O'N
        // is written as 'O''N'.
        m_ranges->setFilter(QStringLiteral("suUserCode = '") + QString(reader).replace(u'\'', QStringLiteral("''")) +
                            u'\'');
        m_ranges->setFiltered(true);
    }
    // The list is filled after the filter is set, so it offers the books of the chosen reader; the
    // other order would show those of the previous one.
    custfiles::fillCodes(cbBook, *m_ranges, QStringLiteral("AreaBook"), QStringLiteral("AreaBook;BookName"));
}

void TAD_DetailDlgFrm::actQueryExecute() {
    // Codes are trimmed before the tests, so a code of blanks counts as no choice.
    const QString reader = cbReader->currentData().toString().trimmed();
    const QString book = cbBook->currentData().toString().trimmed();
    if (reader.isEmpty()) {
        ShowHint(messages(), QStringLiteral("请选择抄表员。"));
        cbReader->setFocus();
        return;
    }
    if (book.isEmpty()) {
        ShowHint(messages(), QStringLiteral("请选择区册范围。"));
        cbBook->setFocus();
        return;
    }
    // cdsDetail is closed only after the call has succeeded, so a refusal by the server leaves the
    // former rows on show. A lost connection is passed on to the caller instead of becoming a hint
    // here.
    try {
        const CallResult r = dm().connection().callProcedure(
            QStringLiteral("AD_SumTotail"),
            {dm().vars().CurCompCode, spYear->value() * 100 + spMonth->value(), reader, book});
        cdsDetail->close();
        cdsDetail->openFromPacket(r.data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        ShowHintError(messages(), QStringLiteral("错误原因：") + e.message());
    }
}

} // namespace aq
