/*
 * Describes the edit dialog for one bank and gives a new bank its starting values. The constructor
 * names the statement and binds one control to each edited field through the inherited TCodeDlg
 * helpers. newRecord then writes to the same fields of FDataSet, apart from RecNo, which has no
 * control and is set there alone.
 */
#include "MainFrm/bank/BK_BankDlgFrm.h"

#include "MainFrm/MainDM.h"
#include "platform/common/Decimal.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace aq {

TBK_BankDlgFrm::TBK_BankDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("BK_BankDlgFrm"));
    setWindowTitle(QStringLiteral("银行资料"));
    setProperty("Tag", 5201);
    setStatement(QStringLiteral("BK_Banks"));
    addEdit(QStringLiteral("BankCode"), QStringLiteral("银行代码"), 20);
    addEdit(QStringLiteral("BankName"), QStringLiteral("银行名称"), 100);
    addEdit(QStringLiteral("BankAdress"), QStringLiteral("银行地址"), 100)->setToolTip(QStringLiteral("特殊说明，备注。"));
    addEdit(QStringLiteral("BankContact"), QStringLiteral("联系人"), 50);
    addEdit(QStringLiteral("BankTel"), QStringLiteral("联系电话"), 50);
    addEdit(QStringLiteral("BankDesc"), QStringLiteral("说    明"), 1000);
    // Shown so that the fee per debit can be set (the collection run sends it).
    for (const auto& [field, label] : {std::pair{"IsDeduct", "代扣银行"}, std::pair{"IsConsign", "托收银行"}}) {
        // The field name serves as object name and binding at once; the label goes through
        // fromUtf8 because the pairs hold plain char text.
        auto* box = new QCheckBox(QString::fromUtf8(label), content);
        box->setObjectName(QString::fromLatin1(field));
        form->addRow(QString(), box);
        bindField(box, QString::fromLatin1(field), QString::fromUtf8(label));
    }
    addEdit(QStringLiteral("OtherTotal"), QStringLiteral("手续费"));
    setFooter(QStringLiteral("定义银行基本资料、支持业务种类..."));
}

// With no row returned the first bank gets number 1; if the query answers 8, the new bank is 8.
// The number is only read here, not reserved.
void TBK_BankDlgFrm::newRecord() {
    // The next record number: two clerks adding at once meet the key.
    ClientDataSet next;
    next.setConnection(&m_dm.connection());
    next.setStatement(QStringLiteral("BK_Banks.nextRecNo"));
    next.open();
    FDataSet->fieldByName(QStringLiteral("RecNo")).setValue(next.isEmpty() ? 1 : next.valueAt(0, 0).toInt());
    FDataSet->fieldByName(QStringLiteral("IsDeduct")).setValue(true);
    FDataSet->fieldByName(QStringLiteral("IsConsign")).setValue(false);
    // Wrapped as a Decimal so that the fee starts as an exact decimal value and not as an int or
    // double.
    FDataSet->fieldByName(QStringLiteral("OtherTotal")).setValue(QVariant::fromValue(Decimal(0)));
}

} // namespace aq
