/*
 * Lists a reader's meter rows for one year and month so that they can be ticked and printed. The
 * constructor lays out the grid and the criteria boxes. The query button gathers those boxes into
 * the arguments of RE_DatasPrint, and openRows() fills the grid with the answer. stateIndex()
 * turns the text of the state box into the number sent along.
 */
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
    : TReaderRowsFrm(dm, messages, Lines::One, "suUserCode;suUserName", parent) {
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

    addPeriodBoxes(2006);
    addReaderBoxes();
    cbState = new QComboBox(m_bar);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->addItems({QStringLiteral("全部"), QStringLiteral("未抄"), QStringLiteral("已抄")});
    btnQuery = new QPushButton(QStringLiteral("查询"), m_bar);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    addCriteria({{"年", seYear}, {"月", seMonth}, {"抄表员", cbReader}, {"区册", cbBook}, {"状态", cbState}});
    m_criteria->addWidget(btnQuery);
    m_criteria->addStretch(1);
    connect(btnQuery, &QPushButton::clicked, this, [this] { query(); });
}

// The position in this list is the value that query() sends: 全部 gives 0, 未抄 gives 1 and 已抄 gives
// 2. The texts repeat the items of cbState, so both lists must change together, or a chosen state
// would be sent as -1.
int TRE_PrintRecordDlgFrm::stateIndex(const QString& text) {
    const QStringList states = {QStringLiteral("全部"), QStringLiteral("未抄"), QStringLiteral("已抄")};
    return int(states.indexOf(text));
}

// Without a reader it stops at a hint before anything is asked of the server. The arguments go by
// position: period, company, reader, book, state.
void TRE_PrintRecordDlgFrm::query() {
    if (readerCode().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择抄表员。"));
        return;
    }
    openRows(QStringLiteral("RE_DatasPrint"), {period(), m_dm.vars().CurCompCode.trimmed(), readerCode(), bookCode(),
                                               stateIndex(cbState->currentText())});
}

} // namespace aq
