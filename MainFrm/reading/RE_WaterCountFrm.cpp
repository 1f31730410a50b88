#include "MainFrm/reading/RE_WaterCountFrm.h"

#include "MainFrm/customers/CM_CountFrm.h"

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
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPainter>
#include <QPieSeries>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

namespace aq {

namespace {

const char* const kKeys[] = {"按公司统计", "按抄表区册", "按水表口径", "按用水性质", "按用户小区",
                             "按票据类型", "按水表状态", "按抄表员",   "按用户水量TOP10", "按水表水量TOP10"};

} // namespace

TRE_WaterChartFrm::TRE_WaterChartFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_msg(messages) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    ActPrint = bar->addAction(QStringLiteral("打印"));
    ActSave = bar->addAction(QStringLiteral("图片"));
    actQuit = bar->addAction(QStringLiteral("返回"));
    connect(ActSave, &QAction::triggered, this, [this] { ActSaveExecute(); });
    connect(ActPrint, &QAction::triggered, this, [this] { ActPrintExecute(); });
    connect(actQuit, &QAction::triggered, this, [this] { close(); });
    outer->addWidget(bar);

    auto* split = new QSplitter(this);
    auto* side = new QWidget(split);
    auto* sideLayout = new QVBoxLayout(side);
    sideTop = new QWidget(side);
    sideLayout->addWidget(sideTop);
    auto* kinds = new QGroupBox(QStringLiteral("统计类型"), side);
    auto* kindsLayout = new QVBoxLayout(kinds);
    Groupings = new QListWidget(kinds);
    kindsLayout->addWidget(Groupings);
    sideLayout->addWidget(kinds);
    auto* data = new QGroupBox(QStringLiteral("统计数据"), side);
    auto* dataLayout = new QVBoxLayout(data);
    cdsDetail = new ClientDataSet(this);
    dxDBGrid1 = new DBGrid(data);
    dxDBGrid1->setDataSet(cdsDetail);
    dxDBGrid1->addColumn(QStringLiteral("sItem"), QStringLiteral("项目"), 140);
    dxDBGrid1->addColumn(QStringLiteral("iCount"), QStringLiteral("数量"), 90);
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

void TRE_WaterChartFrm::runCount(const QString& title, const std::function<DataPacket()>& call) {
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
    cdsDetail->openFromPacket(call());
    showCharts(title);
}

void TRE_WaterChartFrm::showCharts(const QString& title) {
    showCountCharts(*cdsDetail, pieView->chart(), barView->chart(), title);
}

bool TRE_WaterChartFrm::saveChart(const QString& fileName, const QString& filter) {
    QChartView* view = PageControl1->currentIndex() == 1 ? barView : pieView;
    const char* format = filter.contains(QStringLiteral("*.bmp")) ? "BMP" : "PNG";
    return view->grab().save(fileName, format);
}

void TRE_WaterChartFrm::ActSaveExecute() {
    QString filter;
    const QString name = m_msg.getSaveFileName(QStringLiteral("保存到图片"), QString(), QString(),
                                               QStringLiteral("位图文件 (*.bmp);;PNG 图片 (*.png)"), &filter);
    if (name.isEmpty())
        return;
    if (!saveChart(name, filter))
        ShowHint(m_msg, QStringLiteral("保存图片失败！"));
}

void TRE_WaterChartFrm::ActPrintExecute() {
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (m_msg.execDialog(dialog) != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    (PageControl1->currentIndex() == 1 ? barView : pieView)->render(&painter);
}

TRE_WaterCountFrm::TRE_WaterCountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TRE_WaterChartFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_WaterCountFrm"));
    setWindowTitle(QStringLiteral("供水统计分析"));
    auto* form = new QFormLayout(sideTop);
    edYear = new QSpinBox(sideTop);
    edYear->setRange(2000, 2100);
    edMonth = new QSpinBox(sideTop);
    edMonth->setRange(1, 12);
    const int period = m_dm.vars().CurrPeriod;
    edYear->setValue(period > 0 ? period / 100 : QDate::currentDate().year());
    edMonth->setValue(period > 0 ? period % 100 : QDate::currentDate().month());
    form->addRow(QStringLiteral("年"), edYear);
    form->addRow(QStringLiteral("月"), edMonth);
    const bool head = m_dm.vars().CompParentNo == 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 0 && !head)
            continue; // a branch counts its own company only
        auto* item = new QListWidgetItem(QString::fromUtf8(kKeys[i]), Groupings);
        item->setData(Qt::UserRole, i);
    }
    connect(Groupings, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Count(item->data(Qt::UserRole).toInt()); });
}

void TRE_WaterCountFrm::Count(int key) {
    const int k = std::clamp(key, 0, 9);
    const QString company = m_dm.vars().CompParentNo == 0 ? QString() : m_dm.vars().CurCompCode;
    const int period = edYear->value() * 100 + edMonth->value();
    runCount(QString::fromUtf8(kKeys[k]), [&] {
        return m_dm.connection().callProcedure(QStringLiteral("RE_WaterCount"), {company, period, k}).data;
    });
}

TRE_WaterYearCountFrm::TRE_WaterYearCountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TRE_WaterChartFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_WaterYearCountFrm"));
    setWindowTitle(QStringLiteral("供水年度统计分析"));
    auto* form = new QFormLayout(sideTop);
    edYear = new QSpinBox(sideTop);
    edYear->setRange(2000, 2100);
    const QDate server = QDate::fromString(m_dm.GetServerDate().left(10), Qt::ISODate);
    edYear->setValue(server.isValid() ? server.year() : QDate::currentDate().year());
    form->addRow(QStringLiteral("供水年份"), edYear);
    // The session company's yearly items.
    const DataPacket items =
        m_dm.select(QStringLiteral("RPT_WaterItem"), {{QStringLiteral("company"), m_dm.vars().CurCompCode}});
    int id = -1, name = -1;
    for (int i = 0; i < items.fields.size(); ++i) {
        if (items.fields[i].name.compare(u"ItemID", Qt::CaseInsensitive) == 0)
            id = i;
        if (items.fields[i].name.compare(u"ItemName", Qt::CaseInsensitive) == 0)
            name = i;
    }
    for (const Row& r : items.rows) {
        auto* item = new QListWidgetItem(r.value(name).toString().trimmed(), Groupings);
        item->setData(Qt::UserRole, r.value(id).toString().trimmed());
    }
    connect(Groupings, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Count(item->data(Qt::UserRole).toString(), item->text()); });
}

void TRE_WaterYearCountFrm::Count(const QString& itemID, const QString& itemName) {
    const int year = edYear->value();
    runCount(itemName, [&] {
        return m_dm.connection().callProcedure(QStringLiteral("RE_WaterYearCount"), {itemID, year}).data;
    });
}

} // namespace aq
