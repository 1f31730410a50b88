/*
 * Provides the common window for counts: a list of groupings, a grid of result rows, and a pie and
 * a bar chart of the same rows. An heir fills the list with addKeys and passes its query to
 * runCount, which loads the packet into cdsDetail and has showCharts rebuild both charts from it.
 * Saving and printing work on whichever chart page is active. The busy flag keeps a second count
 * from starting inside a running one.
 */
#include "MainFrm/customers/CountChartFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPainter>
#include <QPieSeries>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

namespace aq {

TCountChartFrm::TCountChartFrm(TMainDM& dm, MessageSeam& messages, const Kind& kind, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_msg(messages) {
    // Closing destroys the window, so an opener must not use its pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    if (kind.pictureFirst) {
        ActSave = bar->addAction(QStringLiteral("图片"));
        ActPrint = bar->addAction(QStringLiteral("打印"));
    } else {
        ActPrint = bar->addAction(QStringLiteral("打印"));
        ActSave = bar->addAction(QStringLiteral("图片"));
    }
    actQuit = bar->addAction(QStringLiteral("返回"));
    connect(ActSave, &QAction::triggered, this, [this] { ActSaveExecute(); });
    connect(ActPrint, &QAction::triggered, this, [this] { ActPrintExecute(); });
    connect(actQuit, &QAction::triggered, this, [this] { close(); });
    outer->addWidget(bar);

    auto* split = new QSplitter(this);
    auto* side = new QWidget(split);
    auto* sideLayout = new QVBoxLayout(side);
    m_sideTop = new QWidget(side);
    // Stays hidden until sideForm is called, so windows without period or year boxes show no empty
    // strip.
    m_sideTop->setVisible(false);
    sideLayout->addWidget(m_sideTop);
    auto* kinds = new QGroupBox(QStringLiteral("统计类型"), side);
    auto* kindsLayout = new QVBoxLayout(kinds);
    Groupings = new QListWidget(kinds);
    kindsLayout->addWidget(Groupings);
    sideLayout->addWidget(kinds);
    auto* rowsBox = new QGroupBox(QStringLiteral("统计数据"), side);
    auto* rowsLayout = new QVBoxLayout(rowsBox);
    cdsDetail = new ClientDataSet(this);
    dxDBGrid1 = new DBGrid(rowsBox);
    dxDBGrid1->setDataSet(cdsDetail);
    dxDBGrid1->addColumn(QStringLiteral("sItem"), QStringLiteral("项目"), 140);
    dxDBGrid1->addColumn(QStringLiteral("iCount"), QString::fromUtf8(kind.countCaption), kind.countWidth);
    rowsLayout->addWidget(dxDBGrid1);
    sideLayout->addWidget(rowsBox, 1);

    PageControl1 = new QTabWidget(split);
    pieView = new QChartView(new QChart, PageControl1);
    barView = new QChartView(new QChart, PageControl1);
    for (QChartView* v : {pieView, barView})
        v->setRenderHint(QPainter::Antialiasing);
    // The slices carry their own name and percentage, so a legend would only repeat them.
    pieView->chart()->legend()->hide();
    PageControl1->addTab(pieView, QStringLiteral("饼状图"));
    PageControl1->addTab(barView, QStringLiteral("柱状图"));
    split->addWidget(side);
    split->addWidget(PageControl1);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);
}

// Creates the form on the first call and returns the same one later, so an heir can call it for
// each row it adds.
QFormLayout* TCountChartFrm::sideForm() {
    if (auto* form = qobject_cast<QFormLayout*>(m_sideTop->layout()))
        return form;
    m_sideTop->setVisible(true);
    return new QFormLayout(m_sideTop);
}

void TCountChartFrm::addKeys(const char* const (&keys)[10]) {
    const bool head = m_dm.vars().CompParentNo == 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 0 && !head)
            continue; // a branch counts its own company only
        auto* item = new QListWidgetItem(QString::fromUtf8(keys[i]), Groupings);
        // The item data keeps the position in the array, which differs from the list row in a
        // branch: there row 0 carries key 1. Heirs must read the data, not the row.
        item->setData(Qt::UserRole, i);
    }
}

// Uses the same head company test as addKeys, so the session that is offered grouping by company
// is also the one that counts all companies.
QString TCountChartFrm::countCompany() const {
    return m_dm.vars().CompParentNo == 0 ? QString() : m_dm.vars().CurCompCode;
}

void TCountChartFrm::runCount(const QString& title, const std::function<DataPacket()>& call) {
    for (QChartView* v : {pieView, barView}) {
        v->chart()->setTitle(title);
        v->setToolTip(title);
    }
    if (m_busy)
        return; // a count still runs: only the titles change
    m_busy = true;
    // Clears the flag when the scope is left, even if the call throws; otherwise no further count
    // could start in this window. Being declared before the wait panel, it is destroyed after it.
    struct Done {
        bool& busy;
        ~Done() { busy = false; }
    } done{m_busy};
    PleaseWait wait(this, QStringLiteral(" 正在统计用户数据, 请稍等..."));
    // The old rows are dropped before the query runs, so the grid does not show them under the new
    // title.
    cdsDetail->close();
    cdsDetail->openFromPacket(call());
    showCharts(title);
}

// The pie (slices labelled with name and percentage) and the bars of the
// rows (sItem, iCount).
void TCountChartFrm::showCharts(const QString& title) {
    ClientDataSet& rows = *cdsDetail;
    QChart* pie = pieView->chart();
    QChart* bars = barView->chart();
    pie->removeAllSeries();
    auto* slices = new QPieSeries;
    bars->removeAllSeries();
    // Removing the series leaves the axes in the chart, so without this loop each count would add
    // another pair.
    for (QAbstractAxis* a : bars->axes())
        bars->removeAxis(a);
    auto* set = new QBarSet(title);
    QStringList names;
    double top = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString name = rows.fieldByName(QStringLiteral("sItem")).asString().trimmed();
        const double n = rows.fieldByName(QStringLiteral("iCount")).asFloat();
        slices->append(name, n);
        *set << n;
        names << name;
        top = std::max(top, n);
    }
    // Percentages depend on the total, so labels are set only after the last row is in. Counts of
    // 30 for A and 10 for B give "A 75.0%" and "B 25.0%".
    for (QPieSlice* s : slices->slices()) {
        s->setLabel(QStringLiteral("%1 %2%").arg(s->label()).arg(s->percentage() * 100, 0, 'f', 1));
        s->setLabelVisible(true);
    }
    pie->addSeries(slices);
    auto* series = new QBarSeries;
    series->append(set);
    bars->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(names);
    auto* y = new QValueAxis;
    // With no rows, or only zeros, top stays 0 and the axis would have no height; 1 is used
    // instead.
    y->setRange(0, top > 0 ? top : 1);
    bars->addAxis(x, Qt::AlignBottom);
    bars->addAxis(y, Qt::AlignLeft);
    // An axis must belong to the chart before a series can attach to it, hence the order of
    // addSeries, addAxis and attachAxis.
    series->attachAxis(x);
    series->attachAxis(y);
    bars->legend()->hide();
    // The loop left the cursor past the last row; the grid shares this data set, so it goes back
    // to the start.
    rows.first();
}

bool TCountChartFrm::saveChart(const QString& fileName, const QString& filter) {
    QChartView* view = PageControl1->currentIndex() == 1 ? barView : pieView;
    // The chosen filter decides the format, not the extension typed: a name ending in .png saved
    // under the *.bmp filter holds BMP data.
    const char* format = filter.contains(QStringLiteral("*.bmp")) ? "BMP" : "PNG";
    // The picture is a grab of the view, so its pixel size follows the window's current size.
    return view->grab().save(fileName, format);
}

void TCountChartFrm::ActSaveExecute() {
    QString filter;
    const QString name = m_msg.getSaveFileName(QStringLiteral("保存到图片"), QString(), QString(),
                                               QStringLiteral("位图文件 (*.bmp);;PNG 图片 (*.png)"), &filter);
    if (name.isEmpty())
        return;
    if (!saveChart(name, filter))
        ShowHint(m_msg, QStringLiteral("保存图片失败！"));
}

void TCountChartFrm::ActPrintExecute() {
    QPrinter printer;
    // Set before the dialog opens, so landscape is the preset the user can still change.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (m_msg.execDialog(dialog) != QDialog::Accepted)
        return;
    // The painter starts the print job, so it is created only after the dialog was accepted.
    QPainter painter(&printer);
    (PageControl1->currentIndex() == 1 ? barView : pieView)->render(&painter);
}

} // namespace aq
