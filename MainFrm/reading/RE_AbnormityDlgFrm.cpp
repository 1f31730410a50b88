/*
 * Lists one reader's abnormal readings for a period and lets the user approve, correct or print
 * the ticked ones. The base form supplies the period, reader and book boxes and the tick column;
 * this form adds the kind of abnormality, two calculated columns and the legend filters. query
 * loads cdsDetail, and the other actions work on those loaded rows. approve, correct and printing
 * first narrow the dataset to the ticked rows, and approve and correct end with a new query so
 * that the grid shows the server's state.
 */
#include "MainFrm/reading/RE_AbnormityDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/reading/RE_DATADlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace aq {

TRE_AbnormityDlgFrm::TRE_AbnormityDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TReaderRowsFrm(dm, messages, Lines::Two, "suUserName;suUserCode", parent) {
    setObjectName(QStringLiteral("RE_AbnormityDlgFrm"));
    setWindowTitle(QStringLiteral("异常审核"));
    setProperty("Tag", 3014);
    yuTitle->setText(QStringLiteral("异常审核"));
    // The difference is taken in Decimal, so the footer sum adds exact values. A CountTon of 35
    // against an AvgTon of 30 gives 5; a CountTon of 28 gives -2.
    cdsDetail->addCalculatedField(
        QStringLiteral("ChaTon"), FieldType::Decimal,
        [](const RecordRef& r) {
            return QVariant::fromValue(readmng::decimalOf(r.value(QStringLiteral("CountTon"))) - readmng::decimalOf(r.value(QStringLiteral("AvgTon"))));
        },
        QStringLiteral("浮动水量"));
    // Turns the Novel code into text: 1 is normal, 2 abnormal, and anything else, an empty value
    // included, reads as not yet audited.
    cdsDetail->addCalculatedField(
        QStringLiteral("NovelText"), FieldType::String,
        [](const RecordRef& r) {
            const int n = r.value(QStringLiteral("Novel")).toInt();
            return QVariant(n == 1 ? QStringLiteral("正常") : n == 2 ? QStringLiteral("异常") : QStringLiteral("未审核"));
        },
        QStringLiteral("状态"));
    // The order here is the order on screen. NovelText and ChaTon are the calculated fields added
    // above, so those names must agree. Two columns share the caption 状态, NovelText and REState,
    // so look a column up by field, not by caption.
    const std::tuple<const char*, const char*, int> columns[] = {
        {"NovelText", "状态", 50},     {"NovelMsg", "异常原因", 160},   {"CountTon", "应收水量", 70},
        {"AvgTon", "参考水量", 70},    {"ChaTon", "浮动水量", 70},      {"MeterNo", "水表编号", 100},
        {"FullName", "用户名称", 120}, {"Address", "地址", 160},        {"Recorder", "抄表员", 60},
        {"CaliberCode", "口径", 50},   {"LastTon", "上期行度", 70},     {"ThisTon", "本期行度", 70},
        {"AddTon", "追补水量", 60},    {"RecordTon", "实抄水量", 70},   {"LastDate", "上期抄表", 90},
        {"ThisDate", "抄表日期", 90},  {"DerateTon", "分流水量", 60},   {"REState", "状态", 50},
        {"ForfeitTon", "罚款水量", 60}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    dxDBGrid1->setShowFooter(true);
    dxDBGrid1->setColumnFooter(dxDBGrid1->columnByField(QStringLiteral("ChaTon")), SummaryKind::Sum);

    // Criteria on the first line, buttons and the legend on the second.
    addPeriodBoxes(2000);
    addReaderBoxes();
    cbKind = new QComboBox(m_bar);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    btnQuery = new QPushButton(QStringLiteral("查询"), m_bar);
    btnAudit = new QPushButton(QStringLiteral("审核"), m_bar);
    btnAudit->setToolTip(QStringLiteral("异常审核通过"));
    btnEdit = new QPushButton(QStringLiteral("修改"), m_bar);
    addCriteria({{"年", seYear}, {"月", seMonth}, {"抄表员", cbReader}, {"区册", cbBook}, {"异常类型", cbKind}});
    for (QWidget* w : {static_cast<QWidget*>(cbReader), static_cast<QWidget*>(cbBook), static_cast<QWidget*>(cbKind)})
        w->setMinimumWidth(120);
    m_criteria->addStretch(1);
    m_buttons->addWidget(btnQuery);
    m_buttons->addWidget(btnAudit);
    m_buttons->addWidget(btnEdit);
    // The legend value is copied into the handler, because l is gone once the loop ends.
    for (const readmng::LegendLabel& l : readmng::legendLabels(false))
        legendButtons << addLegend(l.text, l.colour, [this, w = l.which] { legend(w); });
    m_buttons->addStretch(1);
    connect(btnQuery, &QPushButton::clicked, this, [this] { query(); });
    connect(btnAudit, &QPushButton::clicked, this, [this] { approve(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { correct(); });
    m_kinds = new ClientDataSet(this);
}

// If the cached list of kinds cannot be loaded, cbKind stays without entries and query sends an
// empty kind.
void TRE_AbnormityDlgFrm::FormShow() {
    TReaderRowsFrm::FormShow();
    if (custfiles::loadCacheFile(m_dm, *m_kinds, QStringLiteral("RE_Novels.dat")))
        custfiles::fillCodes(cbKind, *m_kinds, QStringLiteral("NovelCode"), QStringLiteral("NovelCode;NovelName"));
}

// A reader is required, while book and kind may be empty. The values go to the procedure by
// position, so their order must stay as it is.
void TRE_AbnormityDlgFrm::query() {
    if (readerCode().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择抄表员。"));
        return;
    }
    openRows(QStringLiteral("RE_AbnormalQuery"),
             {period(), m_dm.vars().CurCompCode.trimmed(), readerCode(), bookCode(), cbKind->currentData().toString().trimmed()});
}

// Approves ticked rows one server call at a time. The busy test comes first because the loop below
// processes events, during which another action could be started.
void TRE_AbnormityDlgFrm::approve() {
    if (readmng::busy() || !CheckPower(m_dm, 3014) || !cdsDetail->isActive())
        return;
    if (!filterTicked(QStringLiteral("没有找到异常抄表数据。")))
        return;
    // The values are copied out before the loop, so the walk does not depend on the dataset's row
    // positions while events are being processed.
    QList<std::tuple<qint64, QString, int>> rows;
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    const int meter = cdsDetail->fieldIndex(QStringLiteral("MeterNo"));
    const int novel = cdsDetail->fieldIndex(QStringLiteral("Novel"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        rows.append({cdsDetail->valueAt(r, rec).toLongLong(), cdsDetail->valueAt(r, meter).toString().trimmed(),
                     cdsDetail->valueAt(r, novel).toInt()});
    {
        PleaseWait wait(this, QStringLiteral(" 正在确认抄表抄表数据, 请稍等..."));
        wait.setPercent(0);
        parts::Hourglass cursor;
        // Keeps clicks and keys away from this window while processEvents runs in the loop;
        // otherwise a second click could start approve again.
        setEnabled(false);
        for (int i = 0; i < rows.size(); ++i) {
            const auto& [recNo, m, n] = rows[i];
            // Rows already approved are passed over, without a server call or a log entry.
            if (n == 1)
                continue;
            QCoreApplication::processEvents();
            if (TJDFrm* panel = PleaseWait::current())
                panel->Caption->setText(QStringLiteral(" 正在确认抄表抄表数据:[%1]").arg(m));
            // Progress follows the position in the whole list, skipped rows counted: row 2 of 3
            // shows 67.
            wait.setPercent(int(std::lround(double(i + 1) / double(rows.size()) * 100.0)));
            // The log entry is written only when the call reports success; a row that fails leaves
            // none, and the loop goes on.
            if (m_dm.DatasNovel(recNo, 1))
                AddLog(m_dm, QStringLiteral("3014"), QStringLiteral("异常审核通过：记录号%1,水表号：%2").arg(recNo).arg(m));
        }
        setEnabled(true);
    }
    query();
}

// The open dataset is tested before filterTicked, which needs its rows. The record numbers of the
// ticked rows become the dialog's selection, and the query afterwards brings in what was changed.
void TRE_AbnormityDlgFrm::correct() {
    if (!cdsDetail->isActive() || !filterTicked(QStringLiteral("请选择要修改的记录！")))
        return;
    ShowEditDlg(m_msg, new TRE_DATADlgFrm(m_dm, m_msg, this), QStringLiteral("M"),
                QStringLiteral(" RecNo in (%1) order by RecNo").arg(recNoList()), 0);
    query();
}

// Opens just the current row, with mode Q where correct uses M, and therefore does not reload the
// list afterwards.
void TRE_AbnormityDlgFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    ShowEditDlg(m_msg, new TRE_DATADlgFrm(m_dm, m_msg, this), QStringLiteral("Q"),
                QStringLiteral("RecNo = %1").arg(cdsDetail->fieldByName(QStringLiteral("RecNo")).asInteger()), 0);
}

void TRE_AbnormityDlgFrm::legend(readmng::Legend which) { readmng::filterByLegend(m_dm, *cdsDetail, which); }

// The base prints what the dataset shows, so the filter has to be set before the call. Filtering
// is switched off afterwards and the full list returns.
void TRE_AbnormityDlgFrm::actPrintExecute() {
    if (!cdsDetail->isActive())
        return;
    cdsDetail->setFilter(QStringLiteral("Selected =1"));
    cdsDetail->setFiltered(true);
    TReaderRowsFrm::actPrintExecute();
    cdsDetail->setFiltered(false);
}

// The base styles the cell first and the row colour then goes over it. Selected rows keep their
// highlight, and a row index outside the dataset is left alone, as is a row for which no valid
// colour comes back.
void TRE_AbnormityDlgFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TReaderRowsFrm::dxDBGrid1CustomDrawCell(style);
    if (style.selected || !cdsDetail->isActive() || style.datasetRow < 0 || style.datasetRow >= cdsDetail->recordCount())
        return;
    const QColor c = readmng::rowColourAt(m_dm, *cdsDetail, style.datasetRow, "CountTon");
    if (c.isValid())
        style.background = c;
}

} // namespace aq
