/*
 * Lays out the dialog for one bill-kind change order on the shared order dialog, using the
 * descriptor of the list window. The customer's details are added as information fields, the old
 * and new kind as a pair of boxes, and afterKeyLoaded brings both kinds into the form those boxes
 * store.
 */
#include "MainFrm/customers/CM_BillChangesDlgFrm.h"

#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/customers/CM_BillChangesFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>

namespace aq {

TCM_BillChangesDlgFrm::TCM_BillChangesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderDlgFrm(dm, messages, TCM_BillChangesFrm::descriptor(), parent) {
    addInfo(QStringLiteral("用户名称"), QStringLiteral("CustName"));
    addInfo(QStringLiteral("用户电话"), QStringLiteral("CustPhone"));
    addInfo(QStringLiteral("用户地址"), QStringLiteral("CustAddr"));
    OldGroup->setTitle(QStringLiteral("原类型"));
    NewGroup->setTitle(QStringLiteral("新类型"));
    addPair(QStringLiteral("票据类型"), QStringLiteral("OldBillKind"), QStringLiteral("NewBillKind"), [](QWidget* p) {
        auto* c = new QComboBox(p);
        // The field holds the item data "0" or "1", not the caption shown.
        c->setProperty(FieldBindings::kStoresItemData, true);
        c->addItem(QStringLiteral("普通发票"), QStringLiteral("0"));
        c->addItem(QStringLiteral("收款收据"), QStringLiteral("1"));
        return static_cast<QWidget*>(c);
    });
    addOther(QStringLiteral("备　　注"), QStringLiteral("mcDesc"));
    addOther(QStringLiteral("创建日期"), QStringLiteral("CreateDate"))->setEnabled(false);
}

void TCM_BillChangesDlgFrm::afterKeyLoaded() {
    // The customer's integer kind is kept as its text "0" or "1".
    for (const char* f : {"OldBillKind", "NewBillKind"}) {
        // An integer 1 becomes "1", matching the second item's data; a null value converts to 0
        // and so becomes "0".
        Field field = FDataSet->fieldByName(QString::fromLatin1(f));
        field.setValue(QString::number(field.value().toInt()));
    }
}

} // namespace aq
