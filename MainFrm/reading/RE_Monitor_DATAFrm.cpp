/*
 * Shows the flow readings of the meter clicked in the tree, as grid rows and as three paged
 * charts. A click runs meterClick, which joins the subclass's condition with a company filter and
 * reopens cdsDetail; redraw then walks the rows and hands each chart its points, labelled by the
 * subclass. The base constructor leaves the chart slots null, so a subclass constructor must call
 * addCharts before a click or a page command can work. The two subclasses split the readings by
 * time: "00:00" rows go to the monthly list, the others to the day list, where changeable guards
 * editing and deleting.
 */
#include "MainFrm/reading/RE_Monitor_DATAFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/reading/RE_Monitor_DATADlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QValueAxis>

namespace aq {

// The view is borrowed: this class draws into it and never deletes it. perPage must be above zero,
// because pageCount divides by it.
PagedChart::PagedChart(QChartView* view, QString title, int perPage, bool bars)
    : m_view(view), m_title(std::move(title)), m_perPage(perPage), m_bars(bars) {
    m_view->chart()->setTitle(m_title);
    m_view->chart()->legend()->hide();
}

// New points always start at page 1, since the old page number may not exist in the new list.
void PagedChart::setPoints(QList<std::pair<QString, double>> points) {
    m_points = std::move(points);
    showPage(1);
}

// Rounds up: 25 points at 10 a page give (25 + 9) / 10 = 3. An empty list still counts as one
// page, which keeps the clamp in showPage valid.
int PagedChart::pageCount() const { return std::max<int>(1, (int(m_points.size()) + m_perPage - 1) / m_perPage); }

// Rebuilds the chart from scratch for one page. Numbers out of range are clamped, so callers may
// ask for page() - 1 on the first page. With 25 points at 10 a page, page 3 starts at index 20 and
// holds the last 5.
void PagedChart::showPage(int page) {
    m_page = std::clamp(page, 1, pageCount());
    m_shown = m_points.mid((m_page - 1) * m_perPage, m_perPage);
    QChart* c = m_view->chart();
    c->removeAllSeries();
    // axes() returns a list of its own, so taking axes off the chart does not disturb the loop.
    for (QAbstractAxis* a : c->axes())
        c->removeAxis(a);
    c->setTitle(QStringLiteral("%1 (%2/%3)").arg(m_title).arg(m_page).arg(pageCount()));
    QStringList names;
    double top = 0;
    for (const auto& [name, v] : m_shown) {
        names << name;
        top = std::max(top, v);
    }
    auto* x = new QBarCategoryAxis;
    x->append(names);
    auto* y = new QValueAxis;
    // Leaves a tenth of headroom: a highest value of 200 gives an axis up to 220. A page that is
    // empty or all zero gets 0 to 1, because the range would otherwise have no height.
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    QAbstractSeries* series = nullptr;
    if (m_bars) {
        auto* set = new QBarSet(m_title);
        for (const auto& p : m_shown)
            *set << p.second;
        auto* s = new QBarSeries;
        s->append(set);
        series = s;
    } else {
        auto* s = new QLineSeries;
        // The x value is the position within the page, not within the whole list, so point i falls
        // on category i of the axis.
        for (int i = 0; i < m_shown.size(); ++i)
            s->append(i, m_shown[i].second);
        series = s;
    }
    // The series must be in the chart before it can be attached; Qt refuses axes for a series that
    // belongs to no chart.
    c->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

TRE_FlowListFrm::TRE_FlowListFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TTreeQueryFrm(dm, messages, parent) {
    cdsDetail->setReadOnly(true);
    const std::tuple<const char*, const char*, int> columns[] = {
        {"MeterNo", "水表编号", 90},        {"ThisDate", "抄表日期", 90},     {"ThisTime", "抄表时间", 60},
        {"ThisTon", "正向累计流量", 90},    {"RecordTon", "正向日累计流量", 100}, {"MinusThisTon", "反向累计流量", 90},
        {"AddTon", "反向日累计流量", 100},  {"CountTon", "日流量合计", 80},   {"sTon", "瞬间流量", 70}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QStringLiteral("ThisDate")), QStringLiteral("yyyy-mm-dd"));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    PageControl1 = new QTabWidget(Panel1);
    PageControl1->setMinimumHeight(260);
    Panel1->layout()->addWidget(PageControl1);
    actFirstPage = new QAction(QStringLiteral("首页"), this);
    actPriorPage = new QAction(QStringLiteral("上一页"), this);
    actNextPage = new QAction(QStringLiteral("下一页"), this);
    actLastPage = new QAction(QStringLiteral("末页"), this);
    ToolBar4->addActions({actFirstPage, actPriorPage, actNextPage, actLastPage});
    connect(actFirstPage, &QAction::triggered, this, [this] { firstPage(); });
    connect(actPriorPage, &QAction::triggered, this, [this] { priorPage(); });
    connect(actNextPage, &QAction::triggered, this, [this] { nextPage(); });
    connect(actLastPage, &QAction::triggered, this, [this] { lastPage(); });
    GroupBox1->setVisible(false);
    RzGroup1->setCaption(QStringLiteral("流量计"));
    dxDBTreeMaster->addColumn(QStringLiteral("MeterNo"), QStringLiteral("水表编号"), 90);
    dxDBTreeMaster->addColumn(QStringLiteral("FixAddr"), QStringLiteral("安装地址"), 120);
    // A flat list: no company code is a meter number.
    dxDBTreeMaster->setTreeFields(QStringLiteral("MeterNo"), QStringLiteral("CompanyCode"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { meterClick(); });
}

// PagedChart is no QObject, so no parent frees it. Slots that were not filled are null, and
// deleting null does nothing.
TRE_FlowListFrm::~TRE_FlowListFrm() {
    for (PagedChart* c : charts)
        delete c;
}

// Loads the company's meters into the tree's dataset. The readings are not opened here; they wait
// for a click on a meter.
void TRE_FlowListFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    cdsMaster->close();
    cdsMaster->setStatement(QStringLiteral("V_Mon"));
    cdsMaster->setParams({{QStringLiteral("company"), m_dm.vars().CurCompCode.trimmed()}});
    try {
        cdsMaster->open();
    } catch (const ConnectionLost&) {
        // A lost connection goes on to the caller, while other errors end as a hint and leave the
        // window open without meters.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TRE_FlowListFrm::meterClick() {
    // An override cursor means some work is still running, so a click made meanwhile is dropped
    // rather than starting a second query.
    if (QApplication::overrideCursor() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    const QString meter = cdsMaster->fieldByName(QStringLiteral("MeterNo")).asString().trimmed();
    QList<Condition> parts{condition(meter)};
    // A branch's operator sees its company's readings only.
    if (m_dm.vars().CompParentNo != 0)
        parts << Condition::eq(QStringLiteral("CompCode"), m_dm.vars().CurCompCode.trimmed());
    cdsDetail->close();
    cdsDetail->setWhere(Condition::all(parts));
    cdsDetail->open();
    redraw();
}

// Expects cdsDetail to be open. The order of the fields is the order of the tabs: running total,
// quantity, momentary flow.
void TRE_FlowListFrm::redraw() {
    std::array<QList<std::pair<QString, double>>, 3> points;
    const char* const fields[] = {"ThisTon", "RecordTon", "sTon"};
    for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next()) {
        const QString l = label();
        for (int i = 0; i < 3; ++i)
            points[i].append({l, cdsDetail->fieldByName(QString::fromLatin1(fields[i])).asFloat()});
    }
    // The walk ends past the last row; going back to the first gives the grid and showDialog a
    // current row again.
    cdsDetail->first();
    for (int i = 0; i < 3; ++i)
        charts[i]->setPoints(points[i]);
}

// Relies on tab i holding chart i. The clamp also covers the index -1 that a tab widget without
// pages reports.
PagedChart* TRE_FlowListFrm::active() const { return charts[std::clamp(PageControl1->currentIndex(), 0, 2)]; }
void TRE_FlowListFrm::firstPage() { active()->showPage(1); }
// Stepping before the first page or past the last needs no check here, as showPage clamps the
// number.
void TRE_FlowListFrm::priorPage() { active()->showPage(active()->page() - 1); }
void TRE_FlowListFrm::nextPage() { active()->showPage(active()->page() + 1); }
void TRE_FlowListFrm::lastPage() { active()->showPage(active()->pageCount()); }

// Takes RecNo from the current row, so callers make sure first that the list is open and not
// empty. Returns the dialog's result code.
int TRE_FlowListFrm::showDialog(const QString& mode) {
    TRE_Monitor_DATADlgFrm dlg(m_dm, m_msg, this);
    dlg.EditMode = mode;
    dlg.RecNo = cdsDetail->fieldByName(QStringLiteral("RecNo")).asInteger();
    return runDialog ? runDialog(dlg) : m_msg.execDialog(dlg);
}

void TRE_FlowListFrm::dxDBGrid1DblClick() {
    if (cdsDetail->isActive() && !cdsDetail->isEmpty())
        showDialog(QStringLiteral("Q"));
}

namespace {

// Adds tab and chart with the same index, which active() depends on. The view takes over the
// QChart, and the tab widget owns the view.
void addCharts(TRE_FlowListFrm& w, std::array<PagedChart*, 3>& charts, const char* const titles[3], const int perPage[3],
               const bool bars[3]) {
    for (int i = 0; i < 3; ++i) {
        auto* view = new QChartView(new QChart, w.PageControl1);
        view->setRenderHint(QPainter::Antialiasing);
        w.PageControl1->addTab(view, QString::fromUtf8(titles[i]));
        charts[i] = new PagedChart(view, QString::fromUtf8(titles[i]), perPage[i], bars[i]);
    }
}

} // namespace

TRE_Monitor_DATAFrm::TRE_Monitor_DATAFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TRE_FlowListFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_Monitor_DATAFrm"));
    setWindowTitle(QStringLiteral("日流量汇总分析"));
    cdsDetail->setStatement(QStringLiteral("RE_Monitor_DATA"));
    cdsDetail->setWhere(Condition::none());
    edYear = new QSpinBox(this);
    edYear->setRange(2000, 2100);
    edMonth = new QSpinBox(this);
    edMonth->setRange(1, 12);
    // The period is year * 100 + month: 202403 gives 2024 and 3. Zero or less falls back to
    // today's date.
    const int period = m_dm.vars().CurrPeriod;
    edYear->setValue(period > 0 ? period / 100 : QDate::currentDate().year());
    edMonth->setValue(period > 0 ? period % 100 : QDate::currentDate().month());
    ToolBar4->addWidget(new QLabel(QStringLiteral(" 年 "), this));
    ToolBar4->addWidget(edYear);
    ToolBar4->addWidget(new QLabel(QStringLiteral(" 月 "), this));
    ToolBar4->addWidget(edMonth);
    static const char* const titles[] = {"累计流量走势", "日累计流量对比分析", "瞬间流量对比分析"};
    static const int perPage[] = {10, 10, 12};
    static const bool bars[] = {false, true, true};
    addCharts(*this, charts, titles, perPage, bars);
}

// Reads the boxes at the moment of the click; changing year or month does not reload the list by
// itself.
Condition TRE_Monitor_DATAFrm::condition(const QString& meter) const {
    // The month as a range of dates: the same on both backends.
    const QDate first(edYear->value(), edMonth->value(), 1);
    // The upper bound is the first day of the next month and is excluded, so month lengths and
    // year ends need no special case: December 2024 runs from 2024-12-01 to before 2025-01-01.
    return Condition::all({Condition::eq(QStringLiteral("MeterNo"), meter),
                           Condition::compare(QStringLiteral("ThisDate"), CondOp::Ge, first.startOfDay()),
                           Condition::compare(QStringLiteral("ThisDate"), CondOp::Lt, first.addMonths(1).startOfDay()),
                           Condition::eq(QStringLiteral("ThisTime"), QStringLiteral("00:00"))});
}

// The year is left out because the list covers a single month; 5 March reads "03-05".
QString TRE_Monitor_DATAFrm::label() const {
    return cdsDetail->fieldByName(QStringLiteral("ThisDate")).asDateTime().date().toString(QStringLiteral("MM-dd"));
}

TRE_Monitor_DATA2Frm::TRE_Monitor_DATA2Frm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TRE_FlowListFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_Monitor_DATA2Frm"));
    setWindowTitle(QStringLiteral("实时流量分析"));
    cdsDetail->setStatement(QStringLiteral("RE_Monitor_DATA.day"));
    cdsDetail->setWhere(Condition::none());
    deDate = new QDateEdit(this);
    deDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    deDate->setCalendarPopup(true);
    // Keeps the first ten characters, so "2024-03-05 08:00:00" becomes 2024-03-05. Text that is no
    // ISO date falls back to the local clock's day.
    const QDate server = QDate::fromString(m_dm.GetServerDate().left(10), Qt::ISODate);
    deDate->setDate(server.isValid() ? server : QDate::currentDate());
    ToolBar4->addWidget(new QLabel(QStringLiteral(" 日期 "), this));
    ToolBar4->addWidget(deDate);
    static const char* const titles[] = {"累计流量", "实时流量", "瞬间流量"};
    static const int perPage[] = {12, 12, 12};
    static const bool bars[] = {false, true, true};
    addCharts(*this, charts, titles, perPage, bars);
}

// Leaves out the "00:00" row of the day, which belongs to the monthly list.
Condition TRE_Monitor_DATA2Frm::condition(const QString& meter) const {
    const QDate day = deDate->date();
    return Condition::all({Condition::eq(QStringLiteral("MeterNo"), meter),
                           Condition::compare(QStringLiteral("ThisDate"), CondOp::Ge, day.startOfDay()),
                           Condition::compare(QStringLiteral("ThisDate"), CondOp::Lt, day.addDays(1).startOfDay()),
                           Condition::compare(QStringLiteral("ThisTime"), CondOp::Ne, QStringLiteral("00:00"))});
}

QString TRE_Monitor_DATA2Frm::label() const {
    return cdsDetail->fieldByName(QStringLiteral("ThisTime")).asString().trimmed();
}

// An empty or closed list returns false without a message. The first refusal that applies ends the
// checks, so one message appears at most; the two flags come from the row itself, and the data
// module is asked last.
bool TRE_Monitor_DATA2Frm::changeable(bool deleting) {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return false;
    if (cdsDetail->fieldByName(QStringLiteral("Audited")).asInteger() != 0) {
        ShowHint(m_msg, deleting ? QStringLiteral("已经审核不能删除!") : QStringLiteral("已经审核不能再修改!"));
        return false;
    }
    if (cdsDetail->fieldByName(QStringLiteral("Checked")).asInteger() != 0) {
        ShowHint(m_msg, deleting ? QStringLiteral("已经入帐不能删除!") : QStringLiteral("已经入帐不能再修改!"));
        return false;
    }
    const QString meter = cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed();
    const QString date = cdsDetail->fieldByName(QStringLiteral("ThisDate")).asDateTime().date().toString(Qt::ISODate);
    if (!m_dm.IsLastDates(meter, date)) {
        ShowHint(m_msg, deleting ? QStringLiteral("不是最后一笔数据，不能删除!") : QStringLiteral("不是最后一笔数据，不能修改!"));
        return false;
    }
    return true;
}

void TRE_Monitor_DATA2Frm::actEditExecute() {
    if (!changeable(false))
        return;
    // After a stored change the meter's rows are fetched again, which also redraws the charts; a
    // cancelled dialog leaves the list as it is.
    if (showDialog(QStringLiteral("M")) == QDialog::Accepted)
        meterClick();
}

void TRE_Monitor_DATA2Frm::actDelExecute() {
    if (!changeable(true))
        return;
    // Asked after the checks, so the operator never confirms a deletion that changeable would
    // refuse.
    if (m_msg.ask(windowTitle(), QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    try {
        m_dm.connection().callProcedure(QStringLiteral("RE_MonitorDataDelete"),
                                        {cdsDetail->fieldByName(QStringLiteral("RecNo")).asInteger()});
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        // When the server refuses, its text is shown and the list is not reloaded, so the row
        // stays in view.
        ShowHint(m_msg, exceptionText(e));
        return;
    }
    meterClick();
}

} // namespace aq
