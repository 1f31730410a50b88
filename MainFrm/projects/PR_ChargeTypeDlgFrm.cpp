/*
 * Builds the dialog for one charge type from four text boxes, each bound to a field of the record.
 * The code can be typed only while adding; in other modes FormShow locks its box.
 */
#include "MainFrm/projects/PR_ChargeTypeDlgFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QFormLayout>
#include <QLineEdit>

namespace aq {

TPR_ChargeTypeDlgFrm::TPR_ChargeTypeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_ChargeTypeDlgFrm"));
    setWindowTitle(QStringLiteral("其它费用类型"));
    setProperty("Tag", 6007);
    setStatement(QStringLiteral("PR.chargeTypes"));
    auto* form = new QFormLayout(content);
    // Takes the member pointer by reference, so one call creates the box, stores it in the member,
    // adds its row and binds it. The label serves both as the row caption and as the name passed
    // to bindField.
    const auto edit = [this, form](QLineEdit*& e, const char* name, const QString& label, const char* field) {
        e = new QLineEdit(content);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(label, e);
        bindField(e, QString::fromLatin1(field), label);
    };
    edit(edtTypeCode, "edtTypeCode", QStringLiteral("类型代码"), "TypeCode");
    edit(edtTypeName, "edtTypeName", QStringLiteral("类型名称"), "TypeName");
    edit(edtTypeDesc, "edtTypeDesc", QStringLiteral("说    明"), "TypeDesc");
    edit(edtDeTotail, "edtDeTotail", QStringLiteral("费用金额"), "DeTotail");
}

void TPR_ChargeTypeDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    if (mode() == EditModeKind::Add)
        edtTypeCode->setFocus();
    else
        edtTypeCode->setEnabled(false);
}

// After a save in add mode the cursor returns to the code, ready for the next type.
void TPR_ChargeTypeDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    if (mode() == EditModeKind::Add && isVisible())
        edtTypeCode->setFocus();
}

} // namespace aq
