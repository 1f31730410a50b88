#include "MainFrm/customers/CM_CountFrm.h"

#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/CommonVar.h"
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
#include <QGroupBox>
#include <QHBoxLayout>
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

namespace {

const char* const kGroupings[] = {"按公司统计", "按抄表区册", "按水表口径", "按用水性质", "按缴费类型",
                                  "按用户小区", "按票据类型", "按水表厂商", "按水表状态", "按抄表员"};

} // namespace

TCM_CountFrm::TCM_CountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("CM_CountFrm"));
    setWindowTitle(QStringLiteral("用户统计"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* outer = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    ActSave = bar->addAction(QStringLiteral("图片"));
    ActPrint = bar->addAction(QStringLiteral("打印"));
    actQuit = bar->addAction(QStringLiteral("返回"));
    connect(ActSave, &QAction::triggered, this, [this] { ActSaveExecute(); });
    connect(ActPrint, &QAction::triggered, this, [this] { ActPrintExecute(); });
    connect(actQuit, &QAction::triggered, this, [this] { close(); });
    outer->addWidget(bar);

    auto* split = new QSplitter(this);
    auto* side = new QWidget(split);
    auto* sideLayout = new QVBoxLayout(side);
    auto* kinds = new QGroupBox(QStringLiteral("统计类型"), side);
    auto* kindsLayout = new QVBoxLayout(kinds);
    Groupings = new QListWidget(kinds);
    const bool head = m_dm.vars().CompParentNo == 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 0 && !head)
            continue; // a branch counts its own company only
        auto* item = new QListWidgetItem(QString::fromUtf8(kGroupings[i]), Groupings);
        item->setData(Qt::UserRole, i);
    }
    connect(Groupings, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Count(item->data(Qt::UserRole).toInt()); });
    kindsLayout->addWidget(Groupings);
    sideLayout->addWidget(kinds);
    auto* data = new QGroupBox(QStringLiteral("统计数据"), side);
    auto* dataLayout = new QVBoxLayout(data);
    cdsDetail = new ClientDataSet(this);
    dxDBGrid1 = new DBGrid(data);
    dxDBGrid1->setDataSet(cdsDetail);
    dxDBGrid1->addColumn(QStringLiteral("sItem"), QStringLiteral("项目"), 140);
    dxDBGrid1->addColumn(QStringLiteral("iCount"), QStringLiteral("用户数"), 70);
    dataLayout->addWidget(dxDBGrid1);
    sideLayout->addWidget(data, 1);

    PageControl1 = new QTabWidget(split);
    pieView = new QChartView(new QChart, PageControl1);
    barView = new QChartView(new QChart, PageControl1);
    for (QChartView* v : {pieView, barView})
        v->setRenderHint(QPainter::Antialiasing);
    pieView->chart()->legend()->hide();
    PageControl1->addTab(pieView, QStringLiteral("饼状图"));
    PageControl1->addTab(barView, QStringLiteral("柱状图"));
    split->addWidget(side);
    split->addWidget(PageControl1);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);
}

void TCM_CountFrm::Count(int grouping) {
    const QString title = QString::fromUtf8(kGroupings[std::clamp(grouping, 0, 9)]);
    for (QChartView* v : {pieView, barView}) {
        v->chart()->setTitle(title);
        v->setToolTip(title);
    }
    if (m_busy)
        return; // a count still runs: only the titles change
    m_busy = true;
    struct Done {
        bool& busy;
        ~Done() { busy = false; }
    } done{m_busy};
    PleaseWait wait(this, QStringLiteral(" 正在统计用户数据, 请稍等..."));
    cdsDetail->close();
    const QString company = m_dm.vars().CompParentNo == 0 ? QString() : m_dm.vars().CurCompCode;
    cdsDetail->openFromPacket(
        m_dm.connection().callProcedure(QStringLiteral("CM_CustCount"), {company, grouping}).data);
    showCharts(title);
}

// The pie and bar charts of a list of counts (sItem, iCount).
void showCountCharts(ClientDataSet& rows, QChart* pie, QChart* bars, const QString& title) {
    pie->removeAllSeries();
    auto* slices = new QPieSeries;
    bars->removeAllSeries();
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
    y->setRange(0, top > 0 ? top : 1);
    bars->addAxis(x, Qt::AlignBottom);
    bars->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    bars->legend()->hide();
    rows.first();
}

void TCM_CountFrm::showCharts(const QString& title) {
    showCountCharts(*cdsDetail, pieView->chart(), barView->chart(), title);
}

void TCM_CountFrm::ActSaveExecute() {
    QString filter;
    const QString name = m_msg.getSaveFileName(QStringLiteral("保存到图片"), QString(), QString(),
                                               QStringLiteral("位图文件 (*.bmp);;PNG 图片 (*.png)"), &filter);
    if (name.isEmpty())
        return;
    QChartView* view = PageControl1->currentIndex() == 1 ? barView : pieView;
    if (!view->grab().save(name))
        ShowHint(m_msg, QStringLiteral("保存图片失败！"));
}

void TCM_CountFrm::ActPrintExecute() {
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (m_msg.execDialog(dialog) != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    (PageControl1->currentIndex() == 1 ? barView : pieView)->render(&painter);
}

} // namespace aq
