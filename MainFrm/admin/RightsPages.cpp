/*
 * Builds the membership page and the rights page and passes the operator's actions to the
 * Memberships or RightsTree given to them. The grids and the tree are bound to the data sets of
 * those objects, so a join, a leave or a reload changes the data and the display follows. The
 * rights page needs its module tabs filled before a reload, since the chosen tab decides which
 * tree is read. The logic objects are held by reference and must outlive the pages.
 */
#include "MainFrm/admin/RightsPages.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/admin/Memberships.h"
#include "MainFrm/admin/RightsTree.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace aq {

namespace {

// Shared by both pages, so failures carry the same prefix as those the editors show.
void showFailure(MessageSeam& msg, const std::exception& e) {
    ShowHintError(msg, QStringLiteral("错误原因：") + exceptionText(e));
}

} // namespace

// The layout is built from left to right: candidates, buttons, members. Field names and captions
// come from the caller, which lets one page serve an operator's groups and a group's operators
// alike.
MembersPage::MembersPage(Memberships& logic, MessageSeam& messages, const Captions& captions, QWidget* parent)
    : QWidget(parent), m_logic(logic), m_msg(messages) {
    auto* row = new QHBoxLayout(this);
    // Makes one titled box with a grid in it and appends it to the row; both boxes get stretch 1
    // and share the width equally.
    const auto list = [this, row](const QString& caption, const char* name) {
        auto* box = new QGroupBox(caption, this);
        auto* layout = new QVBoxLayout(box);
        auto* grid = new DBGrid(box);
        grid->setObjectName(QString::fromLatin1(name));
        layout->addWidget(grid);
        row->addWidget(box, 1);
        return grid;
    };
    dxDBGrid1 = list(captions.candidates, "dxDBGrid1");
    dxDBGrid1->setDataSet(logic.candidates());
    dxDBGrid1->addColumn(captions.candidateCode.field, captions.candidateCode.caption, 90);
    dxDBGrid1->addColumn(captions.candidateName.field, captions.candidateName.caption, 130);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    btnJoin = new QPushButton(QStringLiteral("加入"), this);
    btnJoin->setObjectName(QStringLiteral("btnJoin"));
    btnLeave = new QPushButton(QStringLiteral("退出"), this);
    btnLeave->setObjectName(QStringLiteral("btnLeave"));
    buttons->addWidget(btnJoin);
    buttons->addWidget(btnLeave);
    buttons->addStretch(1);
    // Only the candidates' box is in the row by now, at index 0, so the buttons take index 1 and
    // the members' box added next comes after them.
    row->insertLayout(1, buttons);
    dxDBGrid2 = list(captions.members, "dxDBGrid2");
    dxDBGrid2->setDataSet(logic.members());
    dxDBGrid2->addColumn(captions.memberCode.field, captions.memberCode.caption, 90);
    dxDBGrid2->addColumn(captions.memberName.field, captions.memberName.caption, 130);
    connect(btnJoin, &QPushButton::clicked, this, &MembersPage::joinClick);
    connect(btnLeave, &QPushButton::clicked, this, &MembersPage::leaveClick);
    // A double click does the same as the button beside the list: on a candidate it joins, on a
    // member it leaves.
    connect(dxDBGrid1, &DBGrid::rowDoubleClicked, this, [this] { joinClick(); });
    connect(dxDBGrid2, &DBGrid::rowDoubleClicked, this, [this] { leaveClick(); });
}

// The result of join is not needed: false means there was nothing to move. ConnectionLost is
// caught ahead of the general handler so that it goes up and is not shown as an ordinary error.
void MembersPage::joinClick() {
    try {
        m_logic.join();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        showFailure(m_msg, e);
    }
}

void MembersPage::leaveClick() {
    try {
        m_logic.leave();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        showFailure(m_msg, e);
    }
}

// The tree is bound to the logic's data set here but stays empty until reload. The button row is
// left open at its right end for the editor that uses the page.
RightsPage::RightsPage(RightsTree& logic, MessageSeam& messages, QWidget* parent)
    : QWidget(parent), m_logic(logic), m_msg(messages) {
    auto* layout = new QVBoxLayout(this);
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setExpanding(false);
    TabControl1->setUsesScrollButtons(true);
    layout->addWidget(TabControl1);
    dxDBTreeList1 = new DBTreeList(this);
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    dxDBTreeList1->setDataSet(logic.tree());
    // FunCode identifies a node and TopFunCode names its parent; the hierarchy is drawn from these
    // two.
    dxDBTreeList1->setTreeFields(QStringLiteral("FunCode"), QStringLiteral("TopFunCode"));
    dxDBTreeList1->addColumn(QStringLiteral("FunName"), QStringLiteral("功能名称"), 220);
    dxDBTreeList1->addColumn(QStringLiteral("HasFun"), QStringLiteral("权限"), 50);
    dxDBTreeList1->addColumn(QStringLiteral("FunCode"), QStringLiteral("功能代码"), 80);
    dxDBTreeList1->addColumn(QStringLiteral("Desc"), QStringLiteral("说明"), 160);
    // Editing is on for the whole tree, yet just the HasFun column takes input, because loadTree
    // makes the other fields read-only.
    dxDBTreeList1->setEditable(true);
    layout->addWidget(dxDBTreeList1, 1);
    buttonRow = new QWidget(this);
    buttonRow->setObjectName(QStringLiteral("buttonRow"));
    auto* row = new QHBoxLayout(buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    cbExpand = new QCheckBox(QStringLiteral("展开树"), buttonRow);
    cbExpand->setObjectName(QStringLiteral("cbExpand"));
    cbExpand->setChecked(true);
    row->addWidget(cbExpand);
    row->addStretch(1);
    layout->addWidget(buttonRow);
    connect(cbExpand, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            dxDBTreeList1->fullExpand();
        else
            dxDBTreeList1->fullCollapse();
    });
    // Choosing another module loads its tree at once. While the tabs are being filled this must
    // stay quiet, since a QTabBar selects its first tab by itself and would start a load too
    // early.
    connect(TabControl1, &QTabBar::currentChanged, this, [this] {
        if (!m_filling)
            reload();
    });
}

// Runs its query only while there are no tabs, so coming back to the page keeps the chosen module.
// If the query failed no tab was added, and the next visit tries again.
void RightsPage::loadModules() {
    if (TabControl1->count() > 0)
        return;
    m_filling = true;
    try {
        for (const RightsTree::Module& m : RightsTree::loadModules(m_logic.dm())) {
            const int tab = TabControl1->addTab(m.name);
            // The module code travels with its tab; moduleCode reads it back, so the tab's
            // position has no meaning of its own.
            TabControl1->setTabData(tab, m.code);
        }
    } catch (const ConnectionLost&) {
        // Each way out must clear the flag, or later tab changes would no longer reload the tree.
        m_filling = false;
        throw;
    } catch (const std::exception& e) {
        showFailure(m_msg, e);
    }
    if (TabControl1->count() > 0)
        TabControl1->setCurrentIndex(0);
    m_filling = false;
}

int RightsPage::moduleCode() const {
    const int tab = TabControl1->currentIndex();
    return tab < 0 ? RightsTree::kFirstModule : TabControl1->tabData(tab).toInt();
}

// The tab's text goes along because loadTree uses it as the name of the heading row. With no tab
// chosen the first module is loaded under an empty name. A fresh tree is expanded only if the box
// asks for it.
void RightsPage::reload() {
    const int tab = TabControl1->currentIndex();
    try {
        m_logic.loadTree(moduleCode(), tab < 0 ? QString() : TabControl1->tabText(tab));
        if (cbExpand->isChecked())
            dxDBTreeList1->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        showFailure(m_msg, e);
    }
}

} // namespace aq
