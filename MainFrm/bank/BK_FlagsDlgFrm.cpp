/*
 * Edits one bank answer code: its flag, description, bank and whether it means success. The
 * constructor binds the inputs to dataset fields through the base dialog, FormShow loads the bank
 * choices and newRecord sets the starting values.
 */
#include "MainFrm/bank/BK_FlagsDlgFrm.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/bank/BankWindowParts.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

namespace aq {

TBK_FlagsDlgFrm::TBK_FlagsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("BK_FlagsDlgFrm"));
    setWindowTitle(QStringLiteral("银行标识"));
    setProperty("Tag", 5206);
    cdsBanks = new ClientDataSet(this);
    addEdit(QStringLiteral("BankFlag"), QStringLiteral("返回标识"), 50);
    addEdit(QStringLiteral("bkDesc"), QStringLiteral("说明："), 100);
    cmbBank = addCodes(QStringLiteral("BanksCode"), QStringLiteral("银行代码"));
    // Made and bound by hand, unlike the inputs above that come from addEdit and addCodes.
    auto* ok = new QCheckBox(QStringLiteral("成功标志"), content);
    ok->setObjectName(QStringLiteral("IsSucceed"));
    form->addRow(QString(), ok);
    bindField(ok, QStringLiteral("IsSucceed"), QStringLiteral("成功标志"));
    setFooter(QStringLiteral("    定义银行返回代码..."));
}

// The banks are loaded before the base class shows the record.
void TBK_FlagsDlgFrm::FormShow() {
    bankwin::loadBankChoices(m_dm, m_msg, *cdsBanks, cmbBank);
    custfiles::TCodeDlg::FormShow();
}

void TBK_FlagsDlgFrm::newRecord() {
    // Without loaded banks the field is left alone, as there is no first bank to propose.
    if (cdsBanks->isActive() && !cdsBanks->isEmpty())
        FDataSet->fieldByName(QStringLiteral("BanksCode")).setValue(bankwin::firstBank(*cdsBanks));
    FDataSet->fieldByName(QStringLiteral("IsSucceed")).setValue(false);
}

} // namespace aq
