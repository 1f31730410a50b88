/*
 * Lays out the before and after fields of a basic-data change order on the shared order dialog.
 * Each addPair call ties one caption to an old and a new field, and the type pair uses combo boxes
 * in place of the default input. The rest comes from the descriptor that the order list uses too.
 */
#include "MainFrm/customers/CM_EditInfoDlgFrm.h"

#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_EditInfoFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

namespace aq {

TCM_EditInfoDlgFrm::TCM_EditInfoDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderDlgFrm(dm, messages, TCM_EditInfoFrm::descriptor(), parent) {
    OldGroup->setTitle(QStringLiteral("变更前用户档案"));
    NewGroup->setTitle(QStringLiteral("变更后用户档案"));
    addPair(QStringLiteral("用户名称"), QStringLiteral("OldName"), QStringLiteral("NewName"));
    addPair(QStringLiteral("用户地址"), QStringLiteral("OldAddr"), QStringLiteral("NewAddr"));
    addPair(QStringLiteral("固定电话"), QStringLiteral("OldPhone"), QStringLiteral("NewPhone"));
    addPair(QStringLiteral("移动电话"), QStringLiteral("OldMobile"), QStringLiteral("NewMobile"));
    addPair(QStringLiteral("邮政编码"), QStringLiteral("OldZip"), QStringLiteral("NewZip"));
    // Customer types shown by name, stored by code.
    ClientDataSet types;
    // A failure to load the types is swallowed, so it does not keep the dialog from being built.
    types.setConnection(&dm.connection());
    types.setStatement(QStringLiteral("CM.customerTypes"));
    try {
        types.open();
    } catch (const std::exception&) {
    }
    // The lambda refers to the local types dataset, so it may only be called while this
    // constructor runs.
    auto makeType = [&types](QWidget* parent) -> QWidget* {
        auto* c = new QComboBox(parent);
        c->setProperty(FieldBindings::kStoresItemData, true);
        custfiles::fillCodes(c, types, QStringLiteral("TypeCode"), QStringLiteral("TypeName"));
        return c;
    };
    NewTypeBox = static_cast<QComboBox*>(
        addPair(QStringLiteral("用户类型"), QStringLiteral("OldType"), QStringLiteral("NewType"), makeType));
    // addPair hands back one control only, so the box on the old side is looked up by its field
    // name.
    OldTypeBox = findChild<QComboBox*>(QStringLiteral("OldType"));
    addOther(QStringLiteral("手续费"), QStringLiteral("EditRate"));
    addOther(QStringLiteral("备　　注"), QStringLiteral("EditDesc"));
    addOther(QStringLiteral("创建日期"), QStringLiteral("CreateDate"))->setEnabled(false);
    addOther(QStringLiteral("创建人员"), QStringLiteral("CreateUser"))->setEnabled(false);
}

} // namespace aq
