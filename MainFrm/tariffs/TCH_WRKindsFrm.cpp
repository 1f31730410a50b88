/*
 * Lists the water-use kinds through the shared kinds window. The constructor creates all four
 * extra-charge columns, and FormShow then adapts them to the system parameters: caption,
 * visibility and decimals. LoadEditDlg creates the dialog and fixes its company before the base
 * class takes over.
 */
#include "MainFrm/tariffs/TCH_WRKindsFrm.h"

#include "MainFrm/MainDM.h"
#include "MainFrm/tariffs/TCH_WRKindsDlgFrm.h"
#include "platform/grid/DBGrid.h"

namespace aq {

TCH_WRKindsFrm::TCH_WRKindsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : tariffs::TKindsFrm({4001, "Tariffs.WRKinds", "WRCode", "WRName", "WRDesc", ""}, dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WRKindsFrm"));
    setWindowTitle(QStringLiteral("用水性质"));
    dxDBGrid1->addColumn(QStringLiteral("WRCode"), QStringLiteral("代码"), 60);
    dxDBGrid1->addColumn(QStringLiteral("WRName"), QStringLiteral("名称"), 140);
    dxDBGrid1->addColumn(QStringLiteral("WRPrice"), QStringLiteral("基本水价"), 80);
    dxDBGrid1->addColumn(QStringLiteral("WRLFCode"), QStringLiteral("滞纳金"), 60);
    for (int i = 1; i <= 4; ++i)
        dxDBGrid1->addColumn(QStringLiteral("ARPrice%1").arg(i), QStringLiteral("附加费%1").arg(i), 70);
    dxDBGrid1->addColumn(QStringLiteral("WRDesc"), QStringLiteral("说明"), 160);
    dxDBGrid1->addColumn(QStringLiteral("CompCode"), QStringLiteral("所属公司"), 70);
}

void TCH_WRKindsFrm::FormShow() {
    // Turns a number of decimals into a display format, with at most four places: 0 or less gives
    // "0", 2 gives "0.00" and 6 gives "0.0000".
    auto decimals = [](int places) {
        return places <= 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(std::min(places, 4), u'0');
    };
    dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QStringLiteral("WRPrice")),
                                      decimals(tariffs::param(m_dm, QStringLiteral("wPriceScale"))));
    // Only the extra charge items in use, under their own names and decimals.
    for (int i = 1; i <= 4; ++i) {
        const int col = dxDBGrid1->columnByField(QStringLiteral("ARPrice%1").arg(i));
        // A blank name keeps the numbered caption from the constructor.
        const QString name = tariffs::paramText(m_dm, QStringLiteral("aName%1").arg(i)).trimmed();
        if (!name.isEmpty())
            dxDBGrid1->setColumnCaption(col, name);
        // The column is hidden instead of removed, so it is still there to be shown if the
        // parameter is no longer 0 at a later FormShow.
        dxDBGrid1->setColumnVisible(col, tariffs::param(m_dm, QStringLiteral("aToll%1").arg(i)) != 0);
        dxDBGrid1->setColumnDisplayFormat(
            col, decimals(tariffs::param(m_dm, QStringLiteral("aPriceScale%1").arg(i))));
    }
    // Called last, so captions, visibility and formats are already in place when the inherited
    // code runs.
    tariffs::TKindsFrm::FormShow();
}

void TCH_WRKindsFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    auto* dlg = new TCH_WRKindsDlgFrm(m_dm, m_msg, this);
    // A kind being changed keeps its own company; a new one takes the node's.
    dlg->DefaultCompany = currentCompany();
    // Mode "A" skips this and keeps the current company. Other modes need an open, non-empty list
    // to read the row from; the dialog then offers components from that row's company.
    if (mode != QLatin1String("A") && cdsDetail->isActive() && !cdsDetail->isEmpty())
        dlg->DefaultCompany = cdsDetail->fieldByName(QStringLiteral("CompCode")).asString().trimmed();
    EditDlg = dlg;
    tariffs::TKindsFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
