/*
 * Shows how far a period's meter reading has got, as five steps from initialising to invoicing. A
 * click in the area tree or the reader list runs query, which fetches the counts for the period in
 * the two boxes; showCounts turns them into percentages and chart rows, and redrawCharts draws
 * those rows. One step index, 0 to 4, ties bars, buttons, chart pages and the list of unfinished
 * meters together. That list is a separate dialog: the window fills in its period, reader, area
 * and step first, because its FormShow loads the rows from them.
 */
#include "MainFrm/reading/RE_RecordPlanFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"
#include "platform/money/Exact.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPieSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

namespace aq {

namespace {

// Index i means the same step in this array, in kPages, kDone and kBase, and in the captions of
// the unfinished list, which receives it as ListKind. Reordering one of them alone would put
// figures under the wrong step.
const char* const kSteps[] = {"初始化进度", "抄表进度", "审核进度", "签发进度", "开票进度"};
const char* const kPages[] = {"初始化", "抄表", "审核", "签发", "开票"};
// done and base columns of each step
const char* const kDone[] = {"初始化数", "已抄表数", "通过表数", "已签表数", "已收表数"};
// Each step after the first is measured against the done count of the step before it, not against
// all meters due. With 120 due, 100 initialised and 80 read, the first bar shows 83.33% and the
// second 80.00%.
const char* const kBase[] = {"应抄表数", "初始化数", "已抄表数", "通过表数", "已签表数"};

QChartView* chartView(QWidget* parent) {
    auto* v = new QChartView(new QChart, parent);
    v->setRenderHint(QPainter::Antialiasing);
    return v;
}

// Rebuilds the chart from nothing on each call, so the same view can be redrawn after every query.
void drawBars(QChartView* view, const QString& title, const QList<std::pair<QString, int>>& rows) {
    QChart* c = view->chart();
    c->removeAllSeries();
    // Removing the series leaves the axes in the chart; without this loop each redraw would add
    // another pair beside the old ones.
    for (QAbstractAxis* a : c->axes())
        c->removeAxis(a);
    c->setTitle(title);
    auto* set = new QBarSet(title);
    QStringList names;
    int top = 0;
    for (const auto& [name, n] : rows) {
        *set << n;
        names << name;
        top = std::max(top, n);
    }
    auto* series = new QBarSeries;
    series->append(set);
    c->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(names);
    auto* y = new QValueAxis;
    // When all counts are zero the scale still runs from 0 to 1, since a range of 0 to 0 has no
    // height to draw in.
    y->setRange(0, top > 0 ? top : 1);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    // An axis can be attached only once both it and the series belong to the chart, so this has to
    // follow addSeries and addAxis.
    series->attachAxis(x);
    series->attachAxis(y);
    c->legend()->hide();
}

void drawPie(QChartView* view, const QString& title, const QList<std::pair<QString, int>>& rows) {
    QChart* c = view->chart();
    c->removeAllSeries();
    c->setTitle(title);
    auto* slices = new QPieSeries;
    for (const auto& [name, n] : rows)
        slices->append(name, n);
    // The count is added to the label once the slice exists, giving for example "已抄表 80". A zero
    // slice has no area, so its label stays hidden and does not crowd the others.
    for (QPieSlice* s : slices->slices()) {
        s->setLabel(QStringLiteral("%1 %2").arg(s->label()).arg(int(s->value())));
        s->setLabelVisible(s->value() > 0);
    }
    c->addSeries(slices);
    c->legend()->hide();
}

} // namespace

// Percentage of base that is done, rounded to two decimals in exact arithmetic: 1 of 3 gives
// 33.33. A base of zero or less gives 0, which keeps the division from ever seeing a zero.
double progressRatio(int done, int base) {
    if (base < 1)
        return 0;
    const Exact r = money::round(Exact(done) * Exact(100) / Exact(base), 2);
    return r.toString().toDouble();
}

// Builds the whole window once: period boxes and wizard actions on the tool bar, the overall page,
// one page per step, then the two selection lists. The inherited group box and grid are hidden
// because the tab pages present the result instead.
TRE_RecordPlanFrm::TRE_RecordPlanFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_RecordPlanFrm"));
    setWindowTitle(QStringLiteral("抄表进度"));
    GroupBox1->setVisible(false);
    dxDBGrid1->setVisible(false);
    // Period boxes and the wizards on the tool bar.
    edYear = new QSpinBox(this);
    // The range must come before the value: a new spin box stops at 99 and would cut a year such
    // as 2024 down to that.
    edYear->setRange(2000, 2100);
    edMonth = new QSpinBox(this);
    edMonth->setRange(1, 12);
    // The period is year * 100 + month, so 202405 splits into 2024 and 5. If no current period is
    // set, today's date is used.
    const int period = m_dm.vars().CurrPeriod;
    edYear->setValue(period > 0 ? period / 100 : QDate::currentDate().year());
    edMonth->setValue(period > 0 ? period % 100 : QDate::currentDate().month());
    ToolBar4->addWidget(new QLabel(QStringLiteral(" 年 "), this));
    ToolBar4->addWidget(edYear);
    ToolBar4->addWidget(new QLabel(QStringLiteral(" 月 "), this));
    ToolBar4->addWidget(edMonth);
    actDown = new QAction(QStringLiteral("下载数据"), this);
    actDown->setProperty("Tag", 3011001);
    actUp = new QAction(QStringLiteral("上传数据"), this);
    actUp->setProperty("Tag", 3011002);
    ToolBar4->addAction(actDown);
    ToolBar4->addAction(actUp);
    connect(actDown, &QAction::triggered, this, [this] { actDownExecute(); });
    connect(actUp, &QAction::triggered, this, [this] { actUpExecute(); });

    PageControl1 = new QTabWidget(Panel1);
    Panel1->layout()->addWidget(PageControl1);
    auto* overall = new QWidget(PageControl1);
    auto* grid = new QGridLayout(overall);
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(kSteps[i]), overall), i, 0);
        bars[i] = new QProgressBar(overall);
        // The bar counts hundredths of a percent, so 10000 is 100% and two decimals survive in an
        // integer value. Its text is set separately through setFormat.
        bars[i]->setRange(0, 10000);
        bars[i]->setFormat(QStringLiteral("0.00%"));
        grid->addWidget(bars[i], i, 1);
        counts[i] = new QLabel(QStringLiteral("0 / 0"), overall);
        grid->addWidget(counts[i], i, 2);
        views[i] = new QPushButton(QStringLiteral("查看"), overall);
        views[i]->setProperty("Tag", i);
        connect(views[i], &QPushButton::clicked, this, [this, i] { ShowNotCompletes(i); });
        grid->addWidget(views[i], i, 3);
    }
    overallChart = chartView(overall);
    grid->addWidget(overallChart, 5, 0, 1, 4);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    PageControl1->addTab(overall, QStringLiteral("总体进度"));
    for (int i = 0; i < 5; ++i) {
        auto* page = new QWidget(PageControl1);
        auto* row = new QHBoxLayout(page);
        barCharts[i] = chartView(page);
        pieCharts[i] = chartView(page);
        row->addWidget(barCharts[i]);
        row->addWidget(pieCharts[i]);
        PageControl1->addTab(page, QString::fromUtf8(kPages[i]));
    }

    custfiles::setUpAreaTree(*this, QStringLiteral("区域/抄表册"), [this] { dxDBTreeMasterClick(); });
    RzGroup2->setCaption(QStringLiteral("抄表员"));
    RzGroup2->show();
    RzGroup2->setOpen(true);
    dxDBTreeList1->addColumn(QStringLiteral("suUserName"), QStringLiteral("抄表员"), 160);
    // A flat list: no reader's company code is another reader's code.
    dxDBTreeList1->setTreeFields(QStringLiteral("suUserCode"), QStringLiteral("suComanyCode"));
    connect(dxDBTreeList1->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeList1Click(); });
}

void TRE_RecordPlanFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    // The reader list is loaded only if the area tree could be shown. Its cache file is named by
    // company code, so companies do not share one.
    if (custfiles::showAreaTree(m_dm, m_msg, *this, 2))
        custfiles::loadCacheFile(m_dm, *cdsMaster2, custfiles::cacheName("V_Recorder_", m_dm.vars().CurCompCode));
}

void TRE_RecordPlanFrm::dxDBTreeMasterClick() {
    // A click made while an override cursor is up is dropped, so a second query does not start in
    // the middle of running work.
    if (QApplication::overrideCursor() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    QueryKind = 0;
    query(cdsMaster->fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed(),
          cdsMaster->fieldByName(QStringLiteral("AreaOrBook")).asInteger(), QString());
}

void TRE_RecordPlanFrm::dxDBTreeList1Click() {
    QueryKind = 1;
    if (QApplication::overrideCursor() || !cdsMaster2->isActive() || cdsMaster2->isEmpty())
        return;
    // A reader query leaves the area blank and passes a fixed level of 2, where an area query
    // passes the level of the clicked row and leaves the reader blank.
    query(QString(), 2, cdsMaster2->fieldByName(QStringLiteral("suUserCode")).asString().trimmed());
}

// Runs the progress procedure for one area or one reader and shows its counts. The arguments go by
// position: company, period, area or book, reader, level.
void TRE_RecordPlanFrm::query(const QString& areaBook, int level, const QString& reader) {
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    parts::Hourglass cursor;
    cdsDetail->close();
    try {
        cdsDetail->openFromPacket(m_dm.connection()
                                      .callProcedure(QStringLiteral("RE_RecordPlan"),
                                                     {m_dm.vars().CurCompCode, edYear->value() * 100 + edMonth->value(),
                                                      areaBook, reader, level})
                                      .data);
    } catch (const ConnectionLost&) {
        // A lost connection is passed on to the caller, so this handler has to stand before the
        // general one, which would otherwise reduce it to a message.
        throw;
    } catch (const std::exception& e) {
        // Any other failure is reported and ends the query before showCounts, so the bars, counts
        // and charts keep the figures they had.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    showCounts();
}

// Reads the counts from the current row of cdsDetail. Without a row every count is 0, so the bars
// and labels drop to zero.
void TRE_RecordPlanFrm::showCounts() {
    const bool hasRow = cdsDetail->isActive() && !cdsDetail->isEmpty();
    auto n = [&](const char* name) {
        return hasRow ? cdsDetail->fieldByName(QString::fromUtf8(name)).asInteger() : 0;
    };
    for (int i = 0; i < 5; ++i) {
        const int done = n(kDone[i]), base = n(kBase[i]);
        ratios[i] = progressRatio(done, base);
        // Adding 0.5 rounds instead of truncating: 29 of 10000 gives 0.29, which times 100 is
        // 28.999... in floating point and would otherwise become 28.
        bars[i]->setValue(int(ratios[i] * 100 + 0.5));
        bars[i]->setFormat(QString::number(ratios[i], 'f', 2) + u'%');
        counts[i]->setText(QStringLiteral("%1 / %2").arg(done).arg(base));
    }
    if (!hasRow)
        return; // the charts keep the last result
    auto rows = [&](std::initializer_list<std::pair<const char*, const char*>> items) {
        QList<std::pair<QString, int>> out;
        for (const auto& [item, column] : items)
            out.append({QString::fromUtf8(item), n(column)});
        return out;
    };
    // Entry 0 feeds the overall chart and entry i + 1 the page of step i; redrawCharts relies on
    // this offset.
    chartRows[0] = rows({{"初始化", "初始化数"}, {"抄表", "已抄表数"}, {"审核", "通过表数"}, {"签发", "已签表数"},
                         {"开票", "已收表数"}});
    chartRows[1] = rows({{"未初始化", "未初始化表数"}, {"已初始化", "初始化数"}});
    chartRows[2] = rows({{"未抄表", "未抄表数"}, {"已抄表", "已抄表数"}});
    chartRows[3] = rows({{"未审核", "未审表数"}, {"通过", "通过表数"}, {"异常", "异常表数"}});
    chartRows[4] = rows({{"未签发", "未签表数"}, {"签发", "已签表数"}, {"退回", "退签表数"}});
    chartRows[5] = rows({{"未开票", "未收表数"}, {"已开票", "已收表数"}});
    redrawCharts();
}

void TRE_RecordPlanFrm::redrawCharts() {
    drawBars(overallChart, QStringLiteral("总体进度"), chartRows[0]);
    for (int i = 0; i < 5; ++i) {
        const QString step = QString::fromUtf8(kSteps[i]);
        drawBars(barCharts[i], step + QStringLiteral("柱形图"), chartRows[i + 1]);
        drawPie(pieCharts[i], step + QStringLiteral("饼形图"), chartRows[i + 1]);
    }
}

// Opens the list of meters that have not finished the given step. The period is taken from the
// boxes at this moment, not remembered from the last query.
void TRE_RecordPlanFrm::ShowNotCompletes(int step) {
    TRE_NotCompletesDlgFrm dlg(m_dm, m_msg, this);
    dlg.setObjectName(QStringLiteral("RE_NotCompletesDlgFrm_%1").arg(step));
    dlg.ListYearMonth = edYear->value() * 100 + edMonth->value();
    // Reader and area are both passed when their lists have a row, whichever was clicked last;
    // ListBy carries QueryKind, 0 for an area click and 1 for a reader click.
    if (cdsMaster2->isActive() && !cdsMaster2->isEmpty())
        dlg.ListUserCode = cdsMaster2->fieldByName(QStringLiteral("suUserCode")).asString().trimmed();
    if (cdsMaster->isActive() && !cdsMaster->isEmpty()) {
        dlg.ListAreaBook = cdsMaster->fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed();
        dlg.ListAreaLevel = cdsMaster->fieldByName(QStringLiteral("AreaOrBook")).asInteger();
    }
    dlg.ListKind = step;
    dlg.ListBy = QueryKind;
    // runList, when set, takes the filled dialog in place of the modal call.
    if (runList)
        runList(dlg);
    else
        m_msg.execDialog(dlg);
}

// The wizards are the main window's: its actions check their rights and
// open them as the menu does.
bool TRE_RecordPlanFrm::triggerMainAction(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<TMainFrm*>(w))
            if (QAction* a = frame->action(QString::fromLatin1(name))) {
                // True means the action was found and triggered, not that a wizard opened: the
                // action may still refuse, and a disabled one does nothing.
                a->trigger();
                return true;
            }
    return false;
}

void TRE_RecordPlanFrm::actDownExecute() {
    // The number checked here is the one set as the action's Tag in the constructor; the two have
    // to stay equal.
    if (!CheckPower(m_dm, 3011001))
        return;
    if (!triggerMainAction("RE_DataDown"))
        ShowHint(m_msg, QStringLiteral("抄表机数据下载不可用!"));
}

void TRE_RecordPlanFrm::actUpExecute() {
    if (!CheckPower(m_dm, 3011002))
        return;
    if (!triggerMainAction("RE_DataUp"))
        ShowHint(m_msg, QStringLiteral("抄表机数据上传不可用!"));
}

TRE_NotCompletesDlgFrm::TRE_NotCompletesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_NotCompletesDlgFrm"));
    setWindowTitle(QStringLiteral("未完成清单"));
    const std::tuple<const char*, int> columns[] = {
        {"水表编号", 90}, {"用户编号", 90}, {"用户名称", 140}, {"用户地址", 180}, {"用户电话", 100},
        {"上期抄表日期", 90}, {"抄表日期", 90}, {"上期行度", 70}, {"本期行度", 70}, {"水表口径", 70},
        {"应收水量", 70}, {"应收金额", 80}};
    // Field name and heading are the same text, so renaming a heading here would also unbind its
    // column.
    for (const auto& [f, width] : columns)
        dxDBGrid1->addColumn(QString::fromUtf8(f), QString::fromUtf8(f), width);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { accept(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
}

// Expects the List fields to be set already, since it both titles the dialog and loads the rows
// from them.
void TRE_NotCompletesDlgFrm::FormShow() {
    static const char* const captions[] = {"未初始化清单", "未抄表清单", "未审核清单", "未签发清单", "未开票清单"};
    // The clamp protects only the caption lookup; the procedure below receives ListKind unchanged.
    setWindowTitle(QString::fromUtf8(captions[std::clamp(ListKind, 0, 4)]));
    if (yuTitle)
        yuTitle->setText(windowTitle());
    TDlgQueryFrm::FormShow();
    cdsDetail->close();
    try {
        // The argument order differs from the progress query: the period comes first, the level
        // last, and no company code is sent.
        cdsDetail->openFromPacket(m_dm.connection()
                                      .callProcedure(QStringLiteral("RE_NotCompletes"),
                                                     {ListYearMonth, ListUserCode, ListAreaBook, ListKind, ListBy,
                                                      ListAreaLevel})
                                      .data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

} // namespace aq
