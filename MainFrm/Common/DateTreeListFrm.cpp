#include "MainFrm/Common/DateTreeListFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/appserver/ServerError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

namespace aq {

TDateTreeListFrm::TDateTreeListFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    ActList = new QAction(QStringLiteral("刷新列表"), this);
    ActList->setObjectName(QStringLiteral("ActList"));
    connect(ActList, &QAction::triggered, this, [this] { ActListExecute(); });

    RzGroup1->setCaption(QStringLiteral("日期"));
    auto* spins = new QWidget(RzGroup1->content());
    spins->setObjectName(QStringLiteral("Panel5"));
    auto* row = new QHBoxLayout(spins);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QLabel(QStringLiteral("所属年月"), spins));
    dxSpinEdit1 = new QSpinBox(spins);
    dxSpinEdit1->setObjectName(QStringLiteral("dxSpinEdit1"));
    dxSpinEdit1->setRange(1900, 9999);
    dxSpinEdit2 = new QSpinBox(spins);
    dxSpinEdit2->setObjectName(QStringLiteral("dxSpinEdit2"));
    dxSpinEdit2->setRange(1, 12);
    SpeedButton2 = new QToolButton(spins);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setDefaultAction(ActList);
    row->addWidget(dxSpinEdit1, 1);
    row->addWidget(dxSpinEdit2, 1);
    row->addWidget(SpeedButton2);
    static_cast<QBoxLayout*>(RzGroup1->content()->layout())->insertWidget(0, spins);
    dxDBTreeMaster->addColumn(QStringLiteral("_date"), QStringLiteral("日期"), 140);
    dxDBTreeMaster->setTreeFields(QStringLiteral("id"), QStringLiteral("parentID"));
    dxDBTreeMaster->view()->setContextMenuPolicy(Qt::ActionsContextMenu);
    dxDBTreeMaster->view()->addAction(ActList);
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    resize(1000, 600);
}

void TDateTreeListFrm::presetPeriod() {
    const CommonVar& v = m_dm.vars();
    dxSpinEdit1->setValue(v.CurrPeriod > 0 ? v.CurrPeriod / 100 : v.LoginDate.year());
    dxSpinEdit2->setValue(v.CurrPeriod > 0 ? v.CurrPeriod % 100 : v.LoginDate.month());
}

void TDateTreeListFrm::loadDateTree(const QString& table, bool withCompany) {
    parts::Hourglass hourglass;
    QVariantList args{table, dxSpinEdit1->value(), dxSpinEdit2->value()};
    if (withCompany)
        args << m_dm.vars().CurCompCode.trimmed();
    try {
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("SY_GetComDateTree"), args);
        cdsMaster->close();
        cdsMaster->openFromPacket(r.data);
        cdsMaster->setReadOnly(true);
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
}

Condition TDateTreeListFrm::companyCondition() const {
    if (m_dm.vars().CompParentNo == 0)
        return Condition::all({});
    return Condition::eq(QStringLiteral("CompCode"), m_dm.vars().CurCompCode.trimmed());
}

QDate TDateTreeListFrm::boxMonth() const { return QDate(dxSpinEdit1->value(), dxSpinEdit2->value(), 1); }

std::pair<QDate, QDate> TDateTreeListFrm::nodeRange() const {
    if (cdsMaster->fieldByName(QStringLiteral("id")).value().toInt() == 1)
        return {boxMonth(), boxMonth().addMonths(1)};
    const QDate day =
        QDate::fromString(cdsMaster->fieldByName(QStringLiteral("_date")).asString().left(10), Qt::ISODate);
    if (!day.isValid())
        return {};
    return {day, day.addDays(1)};
}

void TDateTreeListFrm::reopen(const Condition& where) {
    parts::Hourglass hourglass;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    cdsDetail->disableControls();
    try {
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        cdsDetail->setFilter(QString());
        cdsDetail->setWhere(where);
        cdsDetail->open();
    } catch (const ConnectionLost&) {
        cdsDetail->enableControls();
        throw;
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
    cdsDetail->enableControls();
    cdsDetailAfterScroll();
}

} // namespace aq
