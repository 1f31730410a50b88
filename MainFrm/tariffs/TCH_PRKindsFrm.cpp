/*
 * Lists the sewage-charge kinds, with the shared kinds window doing the work from the tag,
 * statement and field names passed to it. The constructor adds the columns, and LoadEditDlg
 * creates the dialog and tells it which company it works for.
 */
#include "MainFrm/tariffs/TCH_PRKindsFrm.h"

#include "MainFrm/MainDM.h"
#include "MainFrm/tariffs/TCH_PRKindsDlgFrm.h"
#include "platform/grid/DBGrid.h"

namespace aq {

TCH_PRKindsFrm::TCH_PRKindsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : tariffs::TKindsFrm({4002, "Tariffs.PRKinds", "PRCode", "PRName", "PRDesc", "PR"}, dm, messages,
                         parent) {
    setObjectName(QStringLiteral("CH_PRKindsFrm"));
    setWindowTitle(QStringLiteral("污水处理费类型"));
    dxDBGrid1->addColumn(QStringLiteral("PRCode"), QStringLiteral("代码"), 60);
    dxDBGrid1->addColumn(QStringLiteral("PRName"), QStringLiteral("名称"), 140);
    dxDBGrid1->addColumn(QStringLiteral("PRPrice1"), QStringLiteral("单价"), 80);
    dxDBGrid1->addColumn(QStringLiteral("PRRatio1"), QStringLiteral("比率"), 60);
    dxDBGrid1->addColumn(QStringLiteral("PRLFCode1"), QStringLiteral("滞纳金"), 60);
    dxDBGrid1->addColumn(QStringLiteral("PRDesc"), QStringLiteral("备注"), 160);
    dxDBGrid1->addColumn(QStringLiteral("CompCode"), QStringLiteral("所属公司"), 70);
}

void TCH_PRKindsFrm::FormShow() {
    tariffs::TKindsFrm::FormShow();
}

void TCH_PRKindsFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    auto* dlg = new TCH_PRKindsDlgFrm(m_dm, m_msg, this);
    // The current company is the starting point. For any mode other than "A" the selected row's
    // company replaces it, provided the list is open and not empty. This must be settled before
    // the base call, because the dialog draws new codes for DefaultCompany.
    dlg->DefaultCompany = currentCompany();
    if (mode != QLatin1String("A") && cdsDetail->isActive() && !cdsDetail->isEmpty())
        dlg->DefaultCompany = cdsDetail->fieldByName(QStringLiteral("CompCode")).asString().trimmed();
    EditDlg = dlg;
    tariffs::TKindsFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
