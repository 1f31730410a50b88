/*
 * Lists tiered price levels in a banded grid and opens the dialog that edits them. cdsMaster feeds
 * the company tree and cdsDetail the grid. FormCreate decides from DBVerType whether the tree is
 * used, and a click in it reopens the grid's data for one company. currentCompany supplies the
 * company both for that click and for a new level, so the list and the dialog agree.
 */
#include "MainFrm/tariffs/TCH_WRLevelsFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/tariffs/TCH_WRLevelsDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QToolBar>

namespace aq {

TCH_WRLevelsFrm::TCH_WRLevelsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WRLevelsFrm"));
    setWindowTitle(QStringLiteral("阶梯水价"));
    cdsDetail->setStatement(QStringLiteral("Tariffs.WRLevels"));
    const int props = dxDBGrid1->addBand(QStringLiteral("属性"));
    // Adds a column to a band that must already exist, and returns its index because
    // setColumnChoices needs it.
    auto column = [&](const char* field, const QString& caption, int width, int band) {
        const int c = dxDBGrid1->addColumn(QString::fromLatin1(field), caption, width);
        dxDBGrid1->setColumnBand(c, band);
        return c;
    };
    column("LevelsCode", QStringLiteral("阶梯代码"), 70, props);
    column("LevelName", QStringLiteral("阶梯名称"), 120, props);
    const int baseType = column("BaseType", QStringLiteral("基数类型"), 70, props);
    column("BaseNumber", QStringLiteral("人口基数"), 60, props);
    column("BaseRatio", QStringLiteral("吨/人递增"), 60, props);
    const int leveType = column("LeveType", QStringLiteral("计价类型"), 60, props);
    // Keys are the stored values as text, with the same numbering as the dialog's combos: a row
    // with BaseType 1 shows 按用户.
    dxDBGrid1->setColumnChoices(baseType, {{QStringLiteral("0"), QStringLiteral("指定基数")},
                                           {QStringLiteral("1"), QStringLiteral("按用户")},
                                           {QStringLiteral("2"), QStringLiteral("按人口数")}});
    dxDBGrid1->setColumnChoices(leveType,
                                {{QStringLiteral("0"), QStringLiteral("倍数")}, {QStringLiteral("1"), QStringLiteral("单价")}});
    const QString names[] = {QStringLiteral("阶梯一"), QStringLiteral("阶梯二"), QStringLiteral("阶梯三"),
                             QStringLiteral("阶梯四")};
    for (int i = 0; i < 4; ++i) {
        const int band = dxDBGrid1->addBand(names[i]);
        const QString qty = QStringLiteral("Qty%1").arg(i + 1), price = QStringLiteral("Price%1").arg(i + 1);
        // Thresholds and prices as typed: the level's places round what it
        // bills, not what the list shows.
        column(qty.toLatin1().constData(), QStringLiteral("基数"), 60, band);
        // The temporary byte array lives until the call ends, and the helper turns the pointer
        // into a QString at once. Keeping the pointer any longer would leave it dangling.
        column(price.toLatin1().constData(), QStringLiteral("单价"), 60, band);
    }
    column("LevelsDedc", QStringLiteral("说明"), 140, dxDBGrid1->addBand(QStringLiteral("备注")));
    column("CompCode", QStringLiteral("所属公司"), 60, props);
    dxDBGrid1->setShowBands(true);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // The same number as the Tag of TCH_WRLevelsDlgFrm; the two should change together.
    setActionTags(4004);
    ToolBar4->addActions({actNew, actEdit, actDel});
    RzGroup1->setCaption(QStringLiteral("所属公司"));
    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("名称"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    GroupBox1->setVisible(false);
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
}

void TCH_WRLevelsFrm::FormCreate() {
    const bool companies = m_dm.vars().DBVerType == 9;
    Panel4->setVisible(companies);
    // Set before the base class runs, so that a list it opens already has its condition. none()
    // keeps the grid empty until a company is clicked, while a default Condition restricts
    // nothing.
    cdsDetail->setWhere(companies ? Condition::none() : Condition());
    TTreeQueryFrm::FormCreate();
}

void TCH_WRLevelsFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    // Hidden again after the base class has run, whatever that did to the box.
    GroupBox1->setVisible(false);
    if (!Panel4->isVisible())
        return;
    try {
        custfiles::openAreaTree(m_dm, *cdsMaster, 0);
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        // A lost connection goes on to the caller. Other errors end in a message, and the window
        // stays open without a full tree.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

QString TCH_WRLevelsFrm::currentCompany() const {
    // The tree counts only while it is shown and has rows; otherwise the session's company is
    // used.
    if (Panel4->isVisible() && cdsMaster->isActive() && !cdsMaster->isEmpty())
        return cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    return m_dm.vars().CurCompCode.trimmed();
}

void TCH_WRLevelsFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    cdsDetail->close();
    // A filter left from the previous company could hide rows of the new one, so it is dropped
    // before the list is reopened.
    cdsDetail->setFiltered(false);
    cdsDetail->setWhere(Condition::eq(QStringLiteral("CompCode"), currentCompany()));
    cdsDetail->open();
}

void TCH_WRLevelsFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    auto* dlg = new TCH_WRLevelsDlgFrm(m_dm, m_msg, this);
    // Has to precede the base call, which works on EditDlg: newRecord takes the company and the
    // level code from this value.
    dlg->DefaultCompany = currentCompany();
    EditDlg = dlg;
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
