/*
 * Offers a list of groupings and, on a click, has the server count the customers by the one
 * chosen; the inherited runCount receives the title and the data.
 */
#include "MainFrm/customers/CM_CountFrm.h"

#include "MainFrm/MainDM.h"

#include <QListWidget>

namespace aq {

namespace {

// The position is the number sent to CM_CustCount, so the order is fixed: 按水表口径 stands at 2 and
// sends 2.
const char* const kGroupings[] = {"按公司统计", "按抄表区册", "按水表口径", "按用水性质", "按缴费类型",
                                  "按用户小区", "按票据类型", "按水表厂商", "按水表状态", "按抄表员"};

} // namespace

TCM_CountFrm::TCM_CountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCountChartFrm(dm, messages, {true, "用户数", 70}, parent) {
    setObjectName(QStringLiteral("CM_CountFrm"));
    setWindowTitle(QStringLiteral("用户统计"));
    addKeys(kGroupings);
    connect(Groupings, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Count(item->data(Qt::UserRole).toInt()); });
}

void TCM_CountFrm::Count(int grouping) {
    runCount(QString::fromUtf8(kGroupings[std::clamp(grouping, 0, 9)]), [&] {
        return m_dm.connection().callProcedure(QStringLiteral("CM_CustCount"), {countCompany(), grouping}).data;
    });
}

} // namespace aq
