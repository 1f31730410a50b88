/*
 * Edits one sewage-charge kind in the inherited code dialog. The constructor binds the fields,
 * FormShow fills the choice lists and formats the price, newRecord sets the starting values, and
 * actPostExecute checks price and ratio before the inherited post. DefaultCompany is the state
 * they share: the list window sets it right after construction, and both newRecord and the company
 * box draw the code from it.
 */
#include "MainFrm/tariffs/TCH_PRKindsDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/tariffs/TariffParts.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QLineEdit>

namespace aq {

TCH_PRKindsDlgFrm::TCH_PRKindsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_PRKindsDlgFrm"));
    setWindowTitle(QStringLiteral("污水处理费类型"));
    setProperty("Tag", 4002);
    setStatement(QStringLiteral("Tariffs.PRKinds"));
    DefaultCompany = dm.vars().CurCompCode.trimmed();
    addEdit(QStringLiteral("PRCode"), QStringLiteral("类型代码"));
    cbCompany = addCodes(QStringLiteral("CompCode"), QStringLiteral("所属公司"));
    addEdit(QStringLiteral("PRName"), QStringLiteral("类型名称"));
    edPrice = addEdit(QStringLiteral("PRPrice1"), QStringLiteral("类型单价"));
    edRatio = addEdit(QStringLiteral("PRRatio1"), QStringLiteral("比率(%)"));
    cbLateFee = addCodes(QStringLiteral("PRLFCode1"), QStringLiteral("滞纳金"));
    addEdit(QStringLiteral("PRDesc"), QStringLiteral("备注"));
    setFooter(QStringLiteral("    定义污水处理费类型的单价,比率..."));
    // A new kind's code follows the company chosen for it; an existing one keeps its code.
    connect(cbCompany, &QComboBox::activated, this, [this] {
        // The activated signal comes from a user's choice, not from code setting the index, so
        // showing a record does not draw a new code.
        if (!isNew())
            return;
        DefaultCompany = cbCompany->currentData().toString().trimmed();
        codeEdit->setText(GetPRCode(m_dm, DefaultCompany));
    });
}

void TCH_PRKindsDlgFrm::FormShow() {
    // Both lists are filled before the base FormShow so that their entries already exist when it
    // runs; the price is formatted after it.
    tariffs::fillCompanies(m_dm, cbCompany);
    tariffs::fillLateFeeTypes(m_dm, cbLateFee);
    custfiles::TCodeDlg::FormShow();
    if (FDataSet->isActive())
        FDataSet->setFieldRequired(QStringLiteral("PRName"), true);
    tariffs::showDecimals(edPrice, tariffs::param(m_dm, QStringLiteral("pPriceScale")));
}

void TCH_PRKindsDlgFrm::newRecord() {
    // Company and code are set for a copy too, so it takes a newly drawn code instead of its
    // source's.
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(DefaultCompany);
    FDataSet->fieldByName(QStringLiteral("PRCode")).setValue(GetPRCode(m_dm, DefaultCompany));
    // A copy keeps the copied values; only a new row starts from the defaults.
    if (mode() != EditModeKind::Add)
        return;
    FDataSet->fieldByName(QStringLiteral("PRPrice1")).setValue(QVariant::fromValue(Decimal()));
    FDataSet->fieldByName(QStringLiteral("PRRatio1")).setValue(QVariant::fromValue(Decimal(90)));
}

void TCH_PRKindsDlgFrm::actPostExecute() {
    if (mode() != EditModeKind::View) {
        // When decimalOf gives no value the check is skipped. A price of 0 passes; only a negative
        // one stops the post.
        const auto price = tariffs::decimalOf(edPrice);
        if (price && *price < Decimal()) {
            ShowHint(m_msg, QStringLiteral("单价不能为负数!"));
            edPrice->setFocus();
            return;
        }
        // A sewage share outside (0, 100] would charge nothing or more than the water.
        const auto ratio = tariffs::decimalOf(edRatio);
        // Ratios of 0 and 100.5 are refused, while 0.5 and 100 pass.
        if (ratio && (*ratio <= Decimal() || *ratio > Decimal(100))) {
            ShowHint(m_msg, QStringLiteral("比率必须大于0且不能大于100!"));
            edRatio->setFocus();
            return;
        }
    }
    custfiles::TCodeDlg::actPostExecute();
}

} // namespace aq
