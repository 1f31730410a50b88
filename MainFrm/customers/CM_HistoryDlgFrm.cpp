/*
 * Shows the readings of one water meter over a span of years, as a banded grid or as a line and a
 * bar chart. Query calls the server once per year, joins the rows into cdsDetail and has
 * refreshCharts copy them into m_points and m_dates, from which both charts are rebuilt.
 * setChartPage then narrows the two horizontal axes to twelve readings without touching the data.
 * The grid and the charts are two pages of one stack, and ViewFlag must agree with the page on top
 * because printing and the toggle go by it. HistMeterNo, FirstYear and LastYear have to be set
 * before FormShow, which reads them.
 */
#include "MainFrm/customers/CM_HistoryDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/common/Common.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

namespace aq {

using custfiles::param;
using custfiles::paramText;

namespace {

// Both the range of the scroll bar and the slice taken in setChartPage are worked out from this
// number, so the two stay in step when it changes.
constexpr int kPointsPerPage = 12;

// Both members point at string literals, so nothing is owned or freed. Captions are decoded as
// UTF-8, column names as Latin-1.
struct Band {
    const char* caption;
    QList<const char*> columns;
};

// The bands of the grid (0 fixed at the left, 16 at the right); bands 5 to
// 14 are the ten additional charges.
QList<Band> bands() {
    // The position in this list is the band's index in the grid, and applyParams addresses bands 4
    // to 15 by number. A band inserted or moved here shifts those numbers and would hide or rename
    // the wrong one.
    QList<Band> b = {
        {"状态", {"YearMonth", "Charged", "Banked"}},
        {"用水数据",
         {"LastTon", "ThisTon", "RecordTon", "LastDate", "ThisDate", "AddTon", "DerateTon", "CountTon", "MinusLastTon",
          "MinusThisTon"}},
        {"用户资料", {"FullName", "Address", "Phone", "AreaBook", "WRName", "PRName"}},
        {"水费", {"WRPrice", "WRTotail", "WRLFTotail", "ForfeitTotail", "DerateTotail"}},
        {"污水费", {"PRPrice", "PRTotail", "PRLFTotail"}},
    };
    // The quantity fields change their stem from ARTon to ARQty at the fifth charge, so the names
    // are listed instead of being built from the number.
    static const char* const qty[] = {"ARTon1", "ARTon2", "ARTon3", "ARTon4", "ARQty5",
                                      "ARQty6", "ARQty7", "ARQty8", "ARQty9", "ARQty10"};
    static const char* const price[] = {"ARPrice1", "ARPrice2", "ARPrice3", "ARPrice4", "ARPrice5",
                                        "ARPrice6", "ARPrice7", "ARPrice8", "ARPrice9", "ARPrice10"};
    static const char* const amount[] = {"ARTotail1", "ARTotail2", "ARTotail3", "ARTotail4", "ARTotail5",
                                         "ARTotail6", "ARTotail7", "ARTotail8", "ARTotail9", "ARTotail10"};
    // Charge i + 1 lands in band 5 + i: i = 0 gives band 5 with ARTon1, ARPrice1 and ARTotail1,
    // which applyParams switches with aToll1.
    for (int i = 0; i < 10; ++i)
        b.append(Band{"附加费", {qty[i], price[i], amount[i]}});
    b.append(Band{"环卫费", {"WSCharged", "WSTotail", "WSDesc"}});
    b.append(Band{"合计", {"SumTotail"}});
    return b;
}

const QHash<QString, QString>& labels() {
    // Built once, on the first call. The fields of the ten additional charges are left out on
    // purpose of the fallback in labelOf, which captions them by kind.
    static const QHash<QString, QString> l = {
        {QStringLiteral("YearMonth"), QStringLiteral("所属年月")},  {QStringLiteral("Charged"), QStringLiteral("收费")},
        {QStringLiteral("Banked"), QStringLiteral("银行")},         {QStringLiteral("LastTon"), QStringLiteral("上期行度")},
        {QStringLiteral("ThisTon"), QStringLiteral("本期行度")},    {QStringLiteral("RecordTon"), QStringLiteral("实抄水量")},
        {QStringLiteral("LastDate"), QStringLiteral("上期日期")},   {QStringLiteral("ThisDate"), QStringLiteral("抄表日期")},
        {QStringLiteral("AddTon"), QStringLiteral("追补度数")},     {QStringLiteral("DerateTon"), QStringLiteral("减免水量")},
        {QStringLiteral("CountTon"), QStringLiteral("应收水量")},   {QStringLiteral("MinusLastTon"), QStringLiteral("逆向上期")},
        {QStringLiteral("MinusThisTon"), QStringLiteral("逆向本期")}, {QStringLiteral("FullName"), QStringLiteral("用户名称")},
        {QStringLiteral("Address"), QStringLiteral("用户地址")},    {QStringLiteral("Phone"), QStringLiteral("电话号码")},
        {QStringLiteral("AreaBook"), QStringLiteral("区册号")},     {QStringLiteral("WRName"), QStringLiteral("用水性质")},
        {QStringLiteral("PRName"), QStringLiteral("污水性质")},     {QStringLiteral("WRPrice"), QStringLiteral("水价")},
        {QStringLiteral("WRTotail"), QStringLiteral("水费")},       {QStringLiteral("WRLFTotail"), QStringLiteral("滞纳金")},
        {QStringLiteral("ForfeitTotail"), QStringLiteral("违约金")}, {QStringLiteral("DerateTotail"), QStringLiteral("减免金额")},
        {QStringLiteral("PRPrice"), QStringLiteral("污水价")},      {QStringLiteral("PRTotail"), QStringLiteral("污水费")},
        {QStringLiteral("PRLFTotail"), QStringLiteral("滞纳金")},   {QStringLiteral("WSCharged"), QStringLiteral("已收")},
        {QStringLiteral("WSTotail"), QStringLiteral("环卫费")},     {QStringLiteral("WSDesc"), QStringLiteral("说明")},
        {QStringLiteral("SumTotail"), QStringLiteral("合计金额")}};
    return l;
}

// The exact name is tried first, since WRPrice also contains "Price" but has a caption of its own.
// After that the kind decides: ARPrice3 becomes 单价, ARTotail3 becomes 金额, and whatever is left,
// such as ARTon3 or ARQty7, becomes 数量. A new column without an entry in labels() therefore gets
// one of these three.
QString labelOf(const QString& field) {
    const QString l = labels().value(field);
    if (!l.isEmpty())
        return l;
    if (field.contains(QStringLiteral("Price")))
        return QStringLiteral("单价");
    if (field.contains(QStringLiteral("Totail")))
        return QStringLiteral("金额");
    return QStringLiteral("数量");
}

} // namespace

// The grid, Panel1, ToolBar4 and cdsDetail are used here without being created, so the base
// constructor must have made them first.
TCM_HistoryDlgFrm::TCM_HistoryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_HistoryDlgFrm"));
    setWindowTitle(QStringLiteral("历史清单"));
    setProperty("Tag", 2010004);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    // The boxes of the current row above the grid, then the meter box, the
    // years and the buttons.
    auto* head = new QFrame(this);
    auto* grid = new QGridLayout(head);
    const QList<std::pair<const char*, const char*>> shown = {
        {"MeterNo", "水表编号"}, {"FullName", "用户名称"}, {"Address", "用户地址"}, {"CustID", "用户编号"},
        {"Phone", "电话号码"},   {"LastTon", "上期行度"},  {"ThisTon", "本期行度"}, {"AddTon", "追补度数"},
        {"WRName", "用水性质"},  {"CaliberCode", "水表口径"}};
    // Pairs each field name with its box. The handler at the end of the constructor keeps a copy,
    // so no member is needed.
    QList<std::pair<QString, QLineEdit*>> boxes;
    for (int i = 0; i < shown.size(); ++i) {
        auto* box = new QLineEdit(head);
        box->setReadOnly(true);
        box->setObjectName(QStringLiteral("show") + QString::fromLatin1(shown[i].first));
        // Five label and box pairs to a row, labels in the even columns and boxes in the odd ones:
        // i = 7 goes to row 1, columns 4 and 5. This gives ten columns, which the search row below
        // spans.
        grid->addWidget(new QLabel(QString::fromUtf8(shown[i].second), head), i / 5, (i % 5) * 2);
        grid->addWidget(box, i / 5, (i % 5) * 2 + 1);
        boxes.append({QString::fromLatin1(shown[i].first), box});
    }
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("水表编号"), head));
    edtMeterNo = new QLineEdit(head);
    edtMeterNo->setObjectName(QStringLiteral("edtMeterNo"));
    // QLineEdit has no signal for a double-click, so eventFilter catches it to open the meter
    // picker.
    edtMeterNo->installEventFilter(this);
    row->addWidget(edtMeterNo);
    row->addWidget(new QLabel(QStringLiteral("所属年份"), head));
    SpinEdit1 = new QSpinBox(head);
    SpinEdit2 = new QSpinBox(head);
    for (QSpinBox* s : {SpinEdit1, SpinEdit2}) {
        // The spin box clamps what FormShow sets: a FirstYear of 1999 becomes 2001. The range also
        // limits Query to 50 server calls.
        s->setRange(2001, 2050);
        row->addWidget(s);
    }
    row->addStretch();
    grid->addLayout(row, 2, 0, 1, 10);

    ActQuery = new QAction(QStringLiteral("查询"), this);
    ActView = new QAction(QStringLiteral("图表"), this);
    ActSave = new QAction(QStringLiteral("图片"), this);
    connect(ActQuery, &QAction::triggered, this, [this] { Query(); });
    connect(ActView, &QAction::triggered, this, [this] { ActViewExecute(); });
    connect(ActSave, &QAction::triggered, this, [this] { ActSaveExecute(); });
    ToolBar4->addActions({ActQuery, ActView, ActSave});

    // The grid's bands and columns.
    dxDBGrid1->setShowBands(true);
    const QList<Band> bandList = bands();
    // A band is added before its columns so that setColumnBand has a band to refer to. Using b as
    // the index relies on the grid starting without bands.
    for (int b = 0; b < bandList.size(); ++b) {
        dxDBGrid1->addBand(QString::fromUtf8(bandList[b].caption));
        for (const char* f : bandList[b].columns) {
            const QString field = QString::fromLatin1(f);
            const int c = dxDBGrid1->addColumn(field, labelOf(field), 80);
            dxDBGrid1->setColumnBand(c, b);
            if (field == QLatin1String("LastDate"))
                dxDBGrid1->setColumnVisible(c, false);
        }
    }
    dxDBGrid1->setShowFooter(true);
    dxDBGrid1->setColumnFooter(dxDBGrid1->columnByField(QStringLiteral("SumTotail")), SummaryKind::Sum);

    // The charts on a page over the grid.
    PageControl1 = new QTabWidget(this);
    lineView = new QChartView(new QChart, PageControl1);
    barView = new QChartView(new QChart, PageControl1);
    for (QChartView* v : {lineView, barView}) {
        v->setRenderHint(QPainter::Antialiasing);
        // The bar chart has one set per reading, so a legend would carry an entry for each of
        // them.
        v->chart()->legend()->hide();
        v->chart()->setAnimationOptions(QChart::SeriesAnimations);
        v->chart()->setTitle(QStringLiteral("历史清单"));
    }
    PageControl1->addTab(lineView, QStringLiteral("曲线图"));
    PageControl1->addTab(barView, QStringLiteral("柱状图"));
    // Twelve readings to a page; the bar under the charts turns the pages.
    auto* charts = new QWidget(this);
    auto* chartBox = new QVBoxLayout(charts);
    chartBox->setContentsMargins(0, 0, 0, 0);
    chartBox->addWidget(PageControl1, 1);
    sbChartPage = new QScrollBar(Qt::Horizontal, charts);
    sbChartPage->setObjectName(QStringLiteral("sbChartPage"));
    // The value of this bar is a page number, not a reading or a pixel offset, hence the step of
    // one.
    sbChartPage->setPageStep(1);
    chartBox->addWidget(sbChartPage);
    connect(sbChartPage, &QScrollBar::valueChanged, this, [this](int page) { setChartPage(page); });

    auto* body = Panel1->layout();
    pages = new QStackedWidget(Panel1);
    if (body) {
        // The grid leaves the panel's layout first because it becomes a page of the stack, which
        // then takes its place under the boxes.
        body->removeWidget(dxDBGrid1);
        body->addWidget(head);
        body->addWidget(pages);
    }
    // The order of these two calls fixes the page numbers that Query and ActViewExecute use: 0 for
    // the grid, 1 for the charts.
    pages->addWidget(dxDBGrid1);
    pages->addWidget(charts);

    // The boxes follow the cursor of the list. A closed or empty dataset, or one without the
    // field, blanks the box instead of leaving the previous row's text.
    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this, boxes] {
        for (const auto& [field, box] : boxes)
            box->setText(cdsDetail->isActive() && !cdsDetail->isEmpty() && cdsDetail->fieldIndex(field) >= 0
                             ? cdsDetail->fieldByName(field).asString().trimmed()
                             : QString());
    });
}

void TCM_HistoryDlgFrm::FormShow() {
    // Each year falls back on its own to the login year, or to today's when there is no login
    // date. FirstYear 2019 with LastYear 0 and a login in 2024 gives 2019 to 2024.
    const int year = dm().vars().LoginDate.isValid() ? dm().vars().LoginDate.year() : QDate::currentDate().year();
    SpinEdit1->setValue(FirstYear > 0 ? FirstYear : year);
    SpinEdit2->setValue(LastYear > 0 ? LastYear : year);
    // Without a meter number nothing is fetched, and the window waits for the user to enter one
    // and query.
    if (!HistMeterNo.trimmed().isEmpty()) {
        edtMeterNo->setText(HistMeterNo.trimmed());
        Query();
    }
    TDlgQueryFrm::FormShow();
    applyParams();
}

void TCM_HistoryDlgFrm::applyParams() {
    // Band 4 with sewage, bands 5-14 with their additional charge (captioned
    // with its name), band 15 with sanitation.
    auto setBand = [this](int index, bool visible, const QString& caption = QString()) {
        // The band is copied, changed and written back, so its other properties survive. A blank
        // name parameter leaves the caption given in bands().
        GridBand b = dxDBGrid1->band(index);
        b.visible = visible;
        if (!caption.isEmpty())
            b.caption = caption;
        dxDBGrid1->setBand(index, b);
    };
    setBand(4, param(dm(), "pToll") != 0);
    // Charge n sits in band 4 + n: n = 3 reads aToll3 and aName3 and sets band 7. The byte arrays
    // behind constData() live until the end of the statement, so the pointers must not be kept
    // beyond it.
    for (int n = 1; n <= 10; ++n)
        setBand(4 + n, param(dm(), QStringLiteral("aToll%1").arg(n).toLatin1().constData()) != 0,
                paramText(dm(), QStringLiteral("aName%1").arg(n).toLatin1().constData()).trimmed());
    setBand(15, param(dm(), "WSToll") != 0);
    // Prices and amounts with the decimals of the system parameters.
    const std::pair<const char*, const char*> scales[] = {
        {"WRPrice", "wPriceScale"},     {"WRTotail", "wTotalScale"},    {"PRPrice", "pPriceScale"},
        {"PRTotail", "pTotalScale"},    {"ARPrice1", "aPriceScale1"},   {"ARPrice2", "aPriceScale2"},
        {"ARPrice3", "aPriceScale3"},   {"ARPrice4", "aPriceScale4"},   {"ARTotail1", "aTotalScale1"},
        {"ARTotail2", "aTotalScale2"},  {"ARTotail3", "aTotalScale3"},  {"ARTotail4", "aTotalScale4"}};
    // Each column is fetched by field name and not by position, so moving columns in bands() does
    // no harm here, and a field without a column is skipped.
    for (const auto& [field, scale] : scales) {
        const int c = dxDBGrid1->columnByField(QString::fromLatin1(field));
        if (c < 0)
            continue;
        GridColumn col = dxDBGrid1->column(c);
        col.displayFormat = SetFloatFormat(param(dm(), scale));
        dxDBGrid1->setColumn(c, col);
    }
}

// Replaces the list with the readings of the meter for each year from the first box to the second,
// both included: 2019 to 2021 makes three calls. If the first year is the later one, no call is
// made, the dataset stays closed and the charts are emptied.
void TCM_HistoryDlgFrm::Query() {
    cdsDetail->close();
    m_calls = 0;
    const QString meter = edtMeterNo->text().trimmed();
    if (meter.isEmpty()) {
        ShowHint(messages(), QStringLiteral("  请选择输入水表编号！"));
        edtMeterNo->setFocus();
        // The dataset was closed above, so this clears the curves of the meter shown before.
        refreshCharts();
        return;
    }
    DataPacket all;
    for (int year = SpinEdit1->value(); year <= SpinEdit2->value(); ++year) {
        ++m_calls;
        DataPacket p = dm().connection().callProcedure(QStringLiteral("RE_DatasHistory"), {meter, year}).data;
        // The field list is taken from the first packet that has one and rows are appended as they
        // come, so each year must deliver the same columns in the same order.
        if (all.fields.isEmpty())
            all.fields = p.fields;
        all.rows.append(p.rows);
    }
    if (!all.fields.isEmpty()) {
        cdsDetail->openFromPacket(all);
        cdsDetail->first();
    }
    refreshCharts();
    // A new query returns to the grid. Page and flag are set together, otherwise the next toggle
    // would show the page already on top and printing would pick the wrong view.
    pages->setCurrentIndex(0);
    ViewFlag = false;
}

QList<QPointF> TCM_HistoryDlgFrm::chartPoints() const { return m_points; }

// Rebuilds both charts from the rows of cdsDetail and goes to the first page. With a closed
// dataset it leaves them empty, which Query relies on.
void TCM_HistoryDlgFrm::refreshCharts() {
    m_points.clear();
    QStringList dates;
    if (cdsDetail->isActive()) {
        // The walk below moves the cursor of the list the user sees, so the row is remembered and
        // restored afterwards. A number of 0 or less means there was no row to return to.
        const int keep = cdsDetail->recNo();
        for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next()) {
            const QDateTime at = cdsDetail->fieldByName(QStringLiteral("ThisDate")).asDateTime();
            // x is in milliseconds since the epoch, the unit QDateTimeAxis works in; y is
            // CountTon.
            m_points.append(QPointF(double(at.toMSecsSinceEpoch()),
                                    cdsDetail->fieldByName(QStringLiteral("CountTon")).asFloat()));
            dates << at.date().toString(QStringLiteral("yyyy-MM-dd"));
        }
        if (keep > 0)
            cdsDetail->setRecNo(keep);
    }
    // Line: red, width 2, over a date axis, the first twelve points in view.
    QChart* line = lineView->chart();
    line->removeAllSeries();
    for (QAbstractAxis* a : line->axes())
        line->removeAxis(a);
    auto* series = new QLineSeries;
    series->setPen(QPen(Qt::red, 2));
    series->append(m_points);
    line->addSeries(series);
    auto* x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("yyyy-MM-dd"));
    auto* y = new QValueAxis;
    line->addAxis(x, Qt::AlignBottom);
    line->addAxis(y, Qt::AlignLeft);
    // A series can be attached to an axis once both belong to the chart, so addSeries and addAxis
    // have to come first.
    series->attachAxis(x);
    series->attachAxis(y);
    // The highest reading sets the height of both charts, with a tenth of headroom: 120 gives an
    // axis up to 132. Without a reading above zero the axis runs to 1, so that its range is not
    // empty.
    double top = 0;
    for (const QPointF& p : m_points)
        top = std::max(top, p.y());
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    // Bars: one colour per bar (one set per point, stacked on its own category).
    QChart* bars = barView->chart();
    bars->removeAllSeries();
    for (QAbstractAxis* a : bars->axes())
        bars->removeAxis(a);
    auto* stacked = new QStackedBarSeries;
    // Colour belongs to a set, so each reading gets its own, with zeros in the other places:
    // readings 5, 8 and 6 give (5,0,0), (0,8,0) and (0,0,6). Stacking lets the zeros take no room.
    // The values grow with the square of the readings, 60 of them making 3600.
    for (int i = 0; i < m_points.size(); ++i) {
        auto* set = new QBarSet(dates[i]);
        for (int j = 0; j < m_points.size(); ++j)
            *set << (i == j ? m_points[i].y() : 0.0);
        // Steps of 37 degrees keep neighbouring bars apart in hue. As 37 and 360 share no factor,
        // a hue comes back after 360 bars.
        set->setColor(QColor::fromHsv((i * 37) % 360, 160, 220));
        stacked->append(set);
    }
    bars->addSeries(stacked);
    auto* cats = new QBarCategoryAxis;
    cats->append(dates.mid(0, std::max<qsizetype>(dates.size(), 0)));
    auto* by = new QValueAxis;
    by->setRange(0, top > 0 ? top * 1.1 : 1);
    bars->addAxis(cats, Qt::AlignBottom);
    bars->addAxis(by, Qt::AlignLeft);
    stacked->attachAxis(cats);
    stacked->attachAxis(by);
    // Must be stored before setChartPage is called below, which takes the ends of the bar axis
    // from it.
    m_dates = dates;
    // Changing range or value could fire valueChanged and run setChartPage halfway through. With
    // signals blocked, the one call at the end does the work.
    sbChartPage->blockSignals(true);
    // The page count is rounded up and the bar ends at the last page number: 25 readings make 3
    // pages and a maximum of 2, while 12 or none give 0.
    sbChartPage->setRange(0, std::max(0, int((m_points.size() + kPointsPerPage - 1) / kPointsPerPage) - 1));
    sbChartPage->setValue(0);
    sbChartPage->blockSignals(false);
    sbChartPage->setVisible(m_points.size() > kPointsPerPage);
    setChartPage(0);
}

int TCM_HistoryDlgFrm::chartPage() const { return m_chartPage; }

void TCM_HistoryDlgFrm::setChartPage(int page) {
    m_chartPage = 0;
    // Leaves before the clamp below, whose upper limit would be -1 without points, and std::clamp
    // requires the lower limit not to exceed the upper.
    if (m_points.isEmpty())
        return;
    const int pageCount = int((m_points.size() + kPointsPerPage - 1) / kPointsPerPage);
    m_chartPage = std::clamp(page, 0, pageCount - 1);
    // Indexes of the first and last reading on the page, both included. With 30 readings there are
    // 3 pages; page 5 is clamped to 2, which covers 24 to 29.
    const int first = m_chartPage * kPointsPerPage;
    const int last = std::min<int>(int(m_points.size()), first + kPointsPerPage) - 1;
    const auto lineAxes = lineView->chart()->axes(Qt::Horizontal);
    if (auto* x = lineAxes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis*>(lineAxes.first())) {
        // A page of one reading still spans a day, so the point is drawn.
        const qint64 from = qint64(m_points[first].x());
        const qint64 to = std::max(qint64(m_points[last].x()), from + 86400000);
        // The axis runs from the page's first reading to its last, so it fits rows that come in
        // date order.
        x->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    }
    const auto barAxes = barView->chart()->axes(Qt::Horizontal);
    // A category axis is ranged by label, so m_dates must hold the same texts that refreshCharts
    // put into it.
    if (auto* cats = barAxes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(barAxes.first()))
        cats->setRange(m_dates[first], m_dates[last]);
    // Brings the bar along when the page was set from code. The write calls this method again
    // through valueChanged, and that inner call finds both equal and stops.
    if (sbChartPage->value() != m_chartPage)
        sbChartPage->setValue(m_chartPage);
}

void TCM_HistoryDlgFrm::ActViewExecute() {
    ViewFlag = !ViewFlag;
    pages->setCurrentIndex(ViewFlag ? 1 : 0);
}

QChart* TCM_HistoryDlgFrm::activeChart() const {
    return PageControl1->currentIndex() == 1 ? barView->chart() : lineView->chart();
}

void TCM_HistoryDlgFrm::actPrintExecute() {
    if (!ViewFlag) {
        TDlgQueryFrm::actPrintExecute();
        return;
    }
    QPrinter printer;
    // Set before the dialog opens, so that the user starts from landscape and can still change it.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (messages().execDialog(dialog) != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    QChartView* view = PageControl1->currentIndex() == 1 ? barView : lineView;
    // Scales the visible part of the chart to the paper and keeps its proportions, so the print
    // holds the readings of the current chart page, not the whole span.
    view->render(&painter);
}

void TCM_HistoryDlgFrm::ActSaveExecute() {
    QString filter;
    const QString name = messages().getSaveFileName(QStringLiteral("保存到图片"), QString(), QString(),
                                                    QStringLiteral("位图文件 (*.bmp);;PNG 图片 (*.png)"), &filter);
    if (name.isEmpty())
        return;
    // The chosen tab decides which chart is saved; ViewFlag is not consulted, so this also applies
    // while the grid is on top.
    QChartView* view = PageControl1->currentIndex() == 1 ? barView : lineView;
    // QPixmap::save derives the image format from the ending of the file name. An unknown ending
    // or a failed write returns false and leads to the hint.
    if (!view->grab().save(name))
        ShowHint(messages(), QStringLiteral("保存图片失败！"));
}

// Cancelling, or accepting an empty list, leaves the meter number and the present readings as they
// are. A chosen meter is queried at once with the years in the boxes.
void TCM_HistoryDlgFrm::pickMeter() {
    TMeterQueryDlg1Frm picker(dm(), messages(), this);
    if (messages().execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive() ||
        picker.cdsDetail->isEmpty())
        return;
    edtMeterNo->setText(picker.cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed());
    Query();
}

bool TCM_HistoryDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtMeterNo && event->type() == QEvent::MouseButtonDblClick) {
        pickMeter();
        // Returning true keeps the double-click from the edit box, which would otherwise select a
        // word. Other events go on to the base class.
        return true;
    }
    return TDlgQueryFrm::eventFilter(watched, event);
}

// Runs the window modally for one meter. A year of 0 stands for the login year, and a blank meter
// opens the window without a query. The dialog lives on the stack, so its data and charts are gone
// on return.
void showMeterHistory(TMainDM& dm, MessageSeam& messages, QWidget* parent, const QString& meter, int firstYear,
                      int lastYear) {
    TCM_HistoryDlgFrm dialog(dm, messages, parent);
    dialog.HistMeterNo = meter.trimmed();
    dialog.FirstYear = firstYear;
    dialog.LastYear = lastYear;
    messages.execDialog(dialog);
}

} // namespace aq
