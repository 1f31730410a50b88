/*
 * Rebuilds the base dialog's panel into two tabs: the grid the base made moves to the first page,
 * and a second grid over its own dataset fills the other. Opening the master then opens the second
 * lines too, on the first lines' connection and with their read-only state. The last two overrides
 * tell the base which lines the line actions and the print templates work on.
 */
#include "MainFrm/Common/MDTabComFromFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

namespace aq {

TMDTabComFromFrm::TMDTabComFromFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TMDComFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("MDTabComFromFrm"));
    cdsDetail2 = new ClientDataSet(this);
    cdsDetail2->setObjectName(QStringLiteral("cdsDetail2"));
    // The second lines' refusals read like the first ones'.
    cdsDetail2->setReconcileHandler([this](const ClientDataSet::ReconcileInfo& info, Row&) {
        ShowHintError(m_msg, MasterDetailLogic::refusalText(info.message));
        return ClientDataSet::ReconcileAction::Skip;
    });

    RzPageControl1 = new QTabWidget(Panel1);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    TabSheet1 = new QWidget(RzPageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* first = new QVBoxLayout(TabSheet1);
    first->setContentsMargins(0, 0, 0, 0);
    // The base constructor must already have put dxDBGrid1 in Panel1's layout; it leaves that
    // layout before it gets its new parent.
    Panel1->layout()->removeWidget(dxDBGrid1);
    dxDBGrid1->setParent(TabSheet1);
    first->addWidget(dxDBGrid1);
    TabSheet2 = new QWidget(RzPageControl1);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* second = new QVBoxLayout(TabSheet2);
    second->setContentsMargins(0, 0, 0, 0);
    dxDBGrid2 = new DBGrid(TabSheet2);
    dxDBGrid2->setObjectName(QStringLiteral("dxDBGrid2"));
    dxDBGrid2->setDataSet(cdsDetail2);
    dxDBGrid2->setEditable(true);
    connect(dxDBGrid2, &DBGrid::contextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(dxDBGrid2->mapToGlobal(pos)); });
    connect(dxDBGrid2, &DBGrid::errorOccurred, this,
            [this](const QString& text) { ShowHintError(m_msg, QStringLiteral("错误原因：") + text); });
    second->addWidget(dxDBGrid2);
    RzPageControl1->addTab(TabSheet1, QStringLiteral("TabSheet1"));
    RzPageControl1->addTab(TabSheet2, QStringLiteral("TabSheet2"));
    // The cast is unchecked: it relies on the base giving Panel1 a QVBoxLayout.
    static_cast<QVBoxLayout*>(Panel1->layout())->addWidget(RzPageControl1, 1);
}

void TMDTabComFromFrm::FDataSetAfterOpen() {
    TMDComFrm::FDataSetAfterOpen();
    // A connection set beforehand is kept. The base call comes first, so cdsDetail is ready to be
    // copied from.
    if (!cdsDetail2->connection())
        cdsDetail2->setConnection(cdsDetail->connection());
    // Without a statement the second lines simply stay closed.
    if (!cdsDetail2->isActive() && !cdsDetail2->statement().isEmpty() && cdsDetail2->connection())
        cdsDetail2->open();
    cdsDetail2->setReadOnly(cdsDetail->isReadOnly());
}

ClientDataSet* TMDTabComFromFrm::currentDetail() {
    // Any page but TabSheet2 falls back to the first lines.
    return RzPageControl1->currentWidget() == TabSheet2 ? cdsDetail2 : cdsDetail;
}

PrintSources TMDTabComFromFrm::printSources() const {
    PrintSources s = TMDComFrm::printSources();
    s.dataSet3 = cdsDetail2;
    return s;
}

} // namespace aq
