/*
 * Edits one tiered price level. The constructor builds the controls and binds them to record
 * fields, FormShow fills the company list and shows the record, newRecord seeds an added or copied
 * row, and actPostExecute checks the tiers before the base class takes over. Tiers one to three go
 * through addEdit, while the fourth is put into its boxes by hand so that it can be seen and
 * tested. DefaultCompany has to be set before a new row is made, because both the company and the
 * level code come from it.
 */
#include "MainFrm/tariffs/TCH_WRLevelsDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/tariffs/TariffParts.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

namespace aq {

TCH_WRLevelsDlgFrm::TCH_WRLevelsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WRLevelsDlgFrm"));
    setWindowTitle(QStringLiteral("阶梯水价"));
    setProperty("Tag", 4004);
    setStatement(QStringLiteral("Tariffs.WRLevels"));
    // A starting value only: TCH_WRLevelsFrm::LoadEditDlg replaces it with the company chosen in
    // its tree.
    DefaultCompany = dm.vars().CurCompCode.trimmed();
    addEdit(QStringLiteral("LevelsCode"), QStringLiteral("阶梯代码"), 50);
    addEdit(QStringLiteral("LevelName"), QStringLiteral("阶梯名称"), 50);
    cbCompany = addCodes(QStringLiteral("CompCode"), QStringLiteral("所属公司"));
    cbBaseType = new QComboBox(content);
    cbBaseType->setObjectName(QStringLiteral("BaseType"));
    // The order of the items matters: their captions number the rules 0 to 2 by position, and
    // baseTypeShown takes index 1 as the per-household rule.
    cbBaseType->addItems({QStringLiteral("0:按指定水量为基数"), QStringLiteral("1:按每户人口基数递增"),
                          QStringLiteral("2:按人口数X水量基数")});
    cbBaseType->setToolTip(
        QStringLiteral("0:按指定水量为基数\n1:按每户人口数<=N,按水量基数,人口数>N时,按X吨递增基数\n"
                       "2:按人口数X水量基数"));
    form->addRow(QStringLiteral("基数类型"), cbBaseType);
    bindField(cbBaseType, QStringLiteral("BaseType"), QStringLiteral("基数类型"));
    edBaseNumber = addEdit(QStringLiteral("BaseNumber"), QStringLiteral("人口基数"));
    edBaseRatio = addEdit(QStringLiteral("BaseRatio"), QStringLiteral("超出人口部分按(吨/人递增)"));
    cbLeveType = new QComboBox(content);
    cbLeveType->setObjectName(QStringLiteral("LeveType"));
    cbLeveType->addItems({QStringLiteral("按基本单价倍数计价"), QStringLiteral("按指定单价计价")});
    cbLeveType->setToolTip(QStringLiteral("0:按基本单价倍数计价\n1:按指定单价计价"));
    form->addRow(QStringLiteral("计价类型"), cbLeveType);
    bindField(cbLeveType, QStringLiteral("LeveType"), QStringLiteral("计价类型"));
    const QString qtyLabels[] = {QStringLiteral("水量基数(>)"), QStringLiteral("基数二"),
                                 QStringLiteral("基数三"), QStringLiteral("基数四")};
    const QString priceLabels[] = {QStringLiteral("单价/倍数"), QStringLiteral("阶梯单价二"),
                                   QStringLiteral("阶梯单价三"), QStringLiteral("阶梯单价四")};
    // Arrays count from 0 and field names from 1, so edQty[0] is Qty1 and edQty[3] is Qty4.
    for (int i = 0; i < 4; ++i) {
        const QString qty = QStringLiteral("Qty%1").arg(i + 1), price = QStringLiteral("Price%1").arg(i + 1);
        if (i < 3) {
            edQty[i] = addEdit(qty, qtyLabels[i]);
            edPrice[i] = addEdit(price, priceLabels[i]);
        } else {
            // The fourth tier has no slot to bill it: shown, never written.
            edQty[i] = new QLineEdit(content);
            edQty[i]->setObjectName(qty);
            edPrice[i] = new QLineEdit(content);
            edPrice[i]->setObjectName(price);
            form->addRow(qtyLabels[i], edQty[i]);
            form->addRow(priceLabels[i], edPrice[i]);
        }
    }
    // Tier three, tier four and the two type combos are locked against typing, yet code can still
    // fill them, so stored values remain visible.
    for (int i = 2; i < 4; ++i) {
        edQty[i]->setEnabled(false);
        edPrice[i]->setEnabled(false);
    }
    cbLeveType->setEnabled(false);
    cbBaseType->setEnabled(false);
    seQtyScale = new QSpinBox(content);
    seQtyScale->setObjectName(QStringLiteral("QtyScale"));
    seQtyScale->setRange(0, 4);
    form->addRow(QStringLiteral("水量小数位"), seQtyScale);
    bindField(seQtyScale, QStringLiteral("QtyScale"), QStringLiteral("水量小数位"));
    sePriceScale = new QSpinBox(content);
    sePriceScale->setObjectName(QStringLiteral("PriceScale"));
    sePriceScale->setRange(0, 4);
    form->addRow(QStringLiteral("单价小数位"), sePriceScale);
    bindField(sePriceScale, QStringLiteral("PriceScale"), QStringLiteral("单价小数位"));
    addEdit(QStringLiteral("LevelsDedc"), QStringLiteral("说    明"), 50);
    setFooter(QStringLiteral("    定义阶梯水价的基数,单价..."));
    // The signal also fires when code changes the index, so it matters although the combo is
    // disabled for the user.
    connect(cbBaseType, &QComboBox::currentIndexChanged, this, [this] { baseTypeShown(); });
}

void TCH_WRLevelsDlgFrm::FormShow() {
    // Filled first, because a stored company code can be selected only once its item exists.
    tariffs::fillCompanies(m_dm, cbCompany);
    custfiles::TCodeDlg::FormShow();
    // The fourth tier has no binding to fill it. Without an open record both boxes stay empty,
    // which decimalOf reads as 0.
    if (FDataSet->isActive()) {
        edQty[3]->setText(TMainDM::toText(FDataSet->fieldByName(QStringLiteral("Qty4")).value()));
        edPrice[3]->setText(TMainDM::toText(FDataSet->fieldByName(QStringLiteral("Price4")).value()));
    }
    // The company of an existing level stays; a new one's is the list's.
    cbCompany->setEnabled(mode() == EditModeKind::Add || mode() == EditModeKind::Copy);
    // Called directly because the signal stays silent when the index does not change, as with rule
    // 0 in a combo that already stands on its first item.
    baseTypeShown();
}

void TCH_WRLevelsDlgFrm::baseTypeShown() {
    const bool perHousehold = cbBaseType->currentIndex() == 1;
    edBaseNumber->setEnabled(perHousehold);
    edBaseRatio->setEnabled(perHousehold);
}

// Company and level code are set ahead of the mode check, so a copy gets them too and does not
// keep those of its source row.
void TCH_WRLevelsDlgFrm::newRecord() {
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(DefaultCompany);
    FDataSet->fieldByName(QStringLiteral("LevelsCode")).setValue(GetLevelsCode(m_dm, DefaultCompany));
    // A copy keeps the copied values; only a new row starts from the defaults.
    if (mode() != EditModeKind::Add)
        return;
    for (int i = 1; i <= 3; ++i) {
        FDataSet->fieldByName(QStringLiteral("Qty%1").arg(i)).setValue(QVariant::fromValue(Decimal()));
        FDataSet->fieldByName(QStringLiteral("Price%1").arg(i)).setValue(QVariant::fromValue(Decimal()));
    }
    // Both type combos are locked, so these two zeros settle that an added level uses price
    // multiples and fixed thresholds.
    FDataSet->fieldByName(QStringLiteral("LeveType")).setValue(0);
    FDataSet->fieldByName(QStringLiteral("BaseType")).setValue(0);
    // The places quantities and prices are kept with: a new level rounds
    // nothing (a 0 here would bill 1.5 x 2.80 as 4).
    FDataSet->fieldByName(QStringLiteral("QtyScale")).setValue(2);
    FDataSet->fieldByName(QStringLiteral("PriceScale")).setValue(4);
}

// A failed check returns without calling the base class, so the entry is not passed on. View mode
// skips the checks, which lets a stored row with a fourth tier be opened and closed.
void TCH_WRLevelsDlgFrm::actPostExecute() {
    if (mode() != EditModeKind::View) {
        const auto q4 = tariffs::decimalOf(edQty[3]), p4 = tariffs::decimalOf(edPrice[3]);
        if ((q4 && *q4 > Decimal()) || (p4 && *p4 > Decimal())) {
            ShowHint(m_msg, QStringLiteral("阶梯水价最多三级,第四级基数和单价必须为0!"));
            return;
        }
        // Goes tier by tier, quantity before price, and stops at the first negative: with Qty2 at
        // 5 and Price2 at -1 the message appears and the focus goes to Price2.
        for (int i = 0; i < 3; ++i)
            for (QLineEdit* e : {edQty[i], edPrice[i]}) {
                const auto v = tariffs::decimalOf(e);
                if (v && *v < Decimal()) {
                    ShowHint(m_msg, QStringLiteral("阶梯基数和单价不能为负数!"));
                    e->setFocus();
                    return;
                }
            }
    }
    custfiles::TCodeDlg::actPostExecute();
}

} // namespace aq
