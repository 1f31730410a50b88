#include "MainFrm/tariffs/TCH_WRLevelsFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/tariffs/TCH_WRLevelsDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"
#include "platform/grid/GridModel.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QStyledItemDelegate>
#include <QToolBar>

namespace aq {

namespace {

// A tier's quantity or price with the decimals its level keeps (QtyScale /
// PriceScale of the row), which one column format cannot do.
class ScaleDelegate : public QStyledItemDelegate {
public:
    ScaleDelegate(ClientDataSet* ds, QString valueField, QString scaleField, QObject* parent)
        : QStyledItemDelegate(parent), m_ds(ds), m_value(std::move(valueField)),
          m_scale(std::move(scaleField)) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant row = index.data(GridModel::DatasetRowRole);
        if (!row.isValid() || !m_ds->isActive())
            return;
        const int r = row.toInt();
        const int v = m_ds->fieldIndex(m_value), s = m_ds->fieldIndex(m_scale);
        if (r < 0 || r >= m_ds->recordCount() || v < 0 || s < 0)
            return;
        const QVariant value = m_ds->valueAt(r, v);
        if (value.isNull())
            return;
        const QVariant scale = m_ds->valueAt(r, s);
        const int places = scale.isNull() ? 2 : std::clamp(scale.toInt(), 0, 4);
        option->text = TMainDM::toDecimal(value).toString(places);
    }

private:
    ClientDataSet* m_ds;
    QString m_value, m_scale;
};

} // namespace

TCH_WRLevelsFrm::TCH_WRLevelsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WRLevelsFrm"));
    setWindowTitle(QStringLiteral("阶梯水价"));
    cdsDetail->setStatement(QStringLiteral("Tariffs.WRLevels"));
    const int props = dxDBGrid1->addBand(QStringLiteral("属性"));
    auto column = [&](const char* field, const QString& caption, int width, int band) {
        const int c = dxDBGrid1->addColumn(QString::fromLatin1(field), caption, width);
        dxDBGrid1->setColumnBand(c, band);
        return c;
    };
    column("LevelsCode", QStringLiteral("阶梯代码"), 70, props);
    column("LevelName", QStringLiteral("阶梯名称"), 120, props);
    column("BaseType", QStringLiteral("基数类型"), 70, props);
    column("BaseNumber", QStringLiteral("人口基数"), 60, props);
    column("BaseRatio", QStringLiteral("吨/人递增"), 60, props);
    column("LeveType", QStringLiteral("计价类型"), 60, props);
    const QString names[] = {QStringLiteral("阶梯一"), QStringLiteral("阶梯二"), QStringLiteral("阶梯三"),
                             QStringLiteral("阶梯四")};
    for (int i = 0; i < 4; ++i) {
        const int band = dxDBGrid1->addBand(names[i]);
        const QString qty = QStringLiteral("Qty%1").arg(i + 1), price = QStringLiteral("Price%1").arg(i + 1);
        const int q = column(qty.toLatin1().constData(), QStringLiteral("基数"), 60, band);
        const int p = column(price.toLatin1().constData(), QStringLiteral("单价"), 60, band);
        dxDBGrid1->view()->setItemDelegateForColumn(
            q, new ScaleDelegate(cdsDetail, qty, QStringLiteral("QtyScale"), this));
        dxDBGrid1->view()->setItemDelegateForColumn(
            p, new ScaleDelegate(cdsDetail, price, QStringLiteral("PriceScale"), this));
    }
    column("LevelsDedc", QStringLiteral("说明"), 140, dxDBGrid1->addBand(QStringLiteral("备注")));
    column("CompCode", QStringLiteral("所属公司"), 60, props);
    dxDBGrid1->setShowBands(true);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(4004);
    ToolBar4->addActions({actNew, actEdit, actDel});
    RzGroup1->setCaption(QStringLiteral("所属公司"));
    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("名称"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    GroupBox1->setVisible(false);
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
}

void TCH_WRLevelsFrm::FormCreate() {
    const bool companies = m_dm.vars().DBVerType == 9;
    Panel4->setVisible(companies);
    cdsDetail->setWhere(companies ? Condition::none() : Condition());
    TTreeQueryFrm::FormCreate();
}

void TCH_WRLevelsFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    GroupBox1->setVisible(false);
    if (!Panel4->isVisible())
        return;
    try {
        custfiles::openAreaTree(m_dm, *cdsMaster, 0);
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

QString TCH_WRLevelsFrm::currentCompany() const {
    if (Panel4->isVisible() && cdsMaster->isActive() && !cdsMaster->isEmpty())
        return cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    return m_dm.vars().CurCompCode.trimmed();
}

void TCH_WRLevelsFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    cdsDetail->setWhere(Condition::eq(QStringLiteral("CompCode"), currentCompany()));
    cdsDetail->open();
}

void TCH_WRLevelsFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    auto* dlg = new TCH_WRLevelsDlgFrm(m_dm, m_msg, this);
    dlg->DefaultCompany = currentCompany();
    EditDlg = dlg;
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
