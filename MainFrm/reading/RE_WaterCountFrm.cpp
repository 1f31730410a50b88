/*
 * Asks the server for water supply figures, either a month's quantities by one of ten keys or one
 * item's values over a year. Both constructors add their date boxes to the base's side form and
 * connect a click in its Groupings list to Count. Count reads the boxes at that moment, so a
 * changed year or month takes effect with the next count, and passes a title and the server call
 * to runCount.
 */
#include "MainFrm/reading/RE_WaterCountFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/DataPacket.h"

#include <QDate>
#include <QFormLayout>
#include <QListWidget>
#include <QSpinBox>

namespace aq {

namespace {

// The position here is both the title's index and the key number sent to RE_WaterCount, so the
// order must stay in step with that procedure.
const char* const kKeys[] = {"按公司统计", "按抄表区册", "按水表口径", "按用水性质", "按用户小区",
                             "按票据类型", "按水表状态", "按抄表员",   "按用户水量TOP10", "按水表水量TOP10"};

// Both windows: 打印 before 图片, the value column "数量".
const TCountChartFrm::Kind kSupply{false, "数量", 90};

} // namespace

TRE_WaterCountFrm::TRE_WaterCountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCountChartFrm(dm, messages, kSupply, parent) {
    setObjectName(QStringLiteral("RE_WaterCountFrm"));
    setWindowTitle(QStringLiteral("供水统计分析"));
    QFormLayout* form = sideForm();
    edYear = new QSpinBox(form->parentWidget());
    edYear->setRange(2000, 2100);
    edMonth = new QSpinBox(form->parentWidget());
    edMonth->setRange(1, 12);
    const int period = m_dm.vars().CurrPeriod;
    // A period is year * 100 + month, so 202403 splits into 2024 and 3. Without a current period
    // the PC's date is used.
    edYear->setValue(period > 0 ? period / 100 : QDate::currentDate().year());
    edMonth->setValue(period > 0 ? period % 100 : QDate::currentDate().month());
    form->addRow(QStringLiteral("年"), edYear);
    form->addRow(QStringLiteral("月"), edMonth);
    addKeys(kKeys);
    connect(Groupings, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Count(item->data(Qt::UserRole).toInt()); });
}

void TRE_WaterCountFrm::Count(int key) {
    // The clamp keeps the index inside kKeys: 12 counts as key 9, -1 as key 0.
    const int k = std::clamp(key, 0, 9);
    const QString company = countCompany();
    const int period = edYear->value() * 100 + edMonth->value();
    runCount(QString::fromUtf8(kKeys[k]), [&] {
        return m_dm.connection().callProcedure(QStringLiteral("RE_WaterCount"), {company, period, k}).data;
    });
}

TRE_WaterYearCountFrm::TRE_WaterYearCountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCountChartFrm(dm, messages, kSupply, parent) {
    setObjectName(QStringLiteral("RE_WaterYearCountFrm"));
    setWindowTitle(QStringLiteral("供水年度统计分析"));
    QFormLayout* form = sideForm();
    edYear = new QSpinBox(form->parentWidget());
    edYear->setRange(2000, 2100);
    // The first ten characters are the date part, as in 2024-03-05. Text that gives no valid date
    // falls back to the PC's year.
    const QDate server = QDate::fromString(m_dm.GetServerDate().left(10), Qt::ISODate);
    edYear->setValue(server.isValid() ? server.year() : QDate::currentDate().year());
    form->addRow(QStringLiteral("供水年份"), edYear);
    // The session company's yearly items.
    const DataPacket items =
        m_dm.select(QStringLiteral("RPT_WaterItem"), {{QStringLiteral("company"), m_dm.vars().CurCompCode}});
    // The columns are found by name, ignoring case, so their order in the statement does not
    // matter.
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
