/*
 * Fills the operator list from a click on a group or from the code and name boxes, and hands over
 * the pick. The constructor sets statements, columns and boxes, and FormCreate then connects and
 * opens the group tree. Both ways of listing go through runSearch and openList, so each replaces
 * the rows of the one before. Confirming and double-clicking meet in BitBtn1Click: with MultiPick
 * 1 it copies the ticked rows into the Picked lists before accepting, otherwise it needs only a
 * current row and leaves those lists alone.
 */
#include "MainFrm/pickers/UsersQueryDlgFrm.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace aq {

using namespace pickers;

namespace {

// Read both for the grid's columns and for the display labels set after opening, so the captions
// agree.
const std::pair<const char*, const char16_t*> kUserColumns[] = {
    {"suUserCode", u"操作员代码"}, {"suUserName", u"操作员名称"}, {"suStates", u"禁用"},
    {"suDesc", u"说明"},           {"coCompanyName", u"公司名称"}, {"sgGroupType", u"角色"}};

} // namespace

TUsersQueryDlgFrm::TUsersQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TPickerDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("UsersQueryDlgFrm"));
    setWindowTitle(QStringLiteral("操作员查询"));

    cdsMaster->setStatement(groupStatement());
    dxDBTreeMaster->addColumn(QStringLiteral("sgGroupName"), QStringLiteral("操作组"), 160);
    dxDBTreeMaster->setTreeFields(QStringLiteral("sgGroupCode"), QStringLiteral("sgGroupParent"));

    // Every operator of every company when it opens.
    cdsDetail->setStatement(operatorStatement());
    for (const auto& [field, caption] : kUserColumns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf16(caption), 90);
    dxDBGrid1->setKeyField(QStringLiteral("suUserCode"));

    Label1->setText(QStringLiteral("操作员编号"));
    Label2->setText(QStringLiteral("操作员名称"));
    for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(dxEdit3),
                       static_cast<QWidget*>(Label4), static_cast<QWidget*>(dxEdit4)})
        w->hide();
    setSearchBoxes({{QStringLiteral("suUserCode"), QStringLiteral("请输入操作员编号!")},
                    {QStringLiteral("suUserName"), QStringLiteral("请输入操作员名称!")}});
    // The advanced search is not overridden here and would do nothing, so its action and button
    // both go.
    ActMore->setVisible(false);
    btnMore->hide();
}

void TUsersQueryDlgFrm::FormCreate() {
    TPickerDlgFrm::FormCreate();
    try {
        // A connection set beforehand is kept.
        if (!cdsMaster->connection())
            cdsMaster->setConnection(&m_dm.connection());
        cdsMaster->open();
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        // A lost connection is passed on to the caller; other failures end in a message and
        // FormCreate returns normally.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TUsersQueryDlgFrm::cdsDetailAfterOpen() {
    for (const auto& [field, caption] : kUserColumns)
        if (cdsDetail->fieldIndex(QString::fromLatin1(field)) >= 0)
            cdsDetail->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf16(caption));
}

void TUsersQueryDlgFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    const QString group = cdsMaster->fieldByName(QStringLiteral("sgGroupCode")).asString();
    runSearch(QStringLiteral(" 正在处理数据, 请稍等..."), [&] {
        openList(operatorStatement(), operatorsOfGroup(group), {OrderBy{QStringLiteral("suUserCode"), false}});
    });
}

void TUsersQueryDlgFrm::ActFastExecute() {
    // With both boxes empty only the company scope is left.
    const Condition where = operatorsQuick(scope(), dxEdit1->text(), dxEdit2->text());
    runSearch(QString(), [&] {
        openList(operatorStatement(), where, {OrderBy{QStringLiteral("suUserCode"), false}});
    });
}

void TUsersQueryDlgFrm::BitBtn1Click() {
    if (MultiPick == 1) {
        // Has to come before shownValues, which reads just the rows the filter leaves visible.
        if (!filterToTicked()) {
            ShowHint(m_msg, QStringLiteral("请选择操作员!"));
            return;
        }
        // Emptied first, since addPicked would otherwise keep the codes of an earlier
        // confirmation.
        PickedUserCodes.clear();
        PickedUserNames.clear();
        const QStringList codes = shownValues(QStringLiteral("suUserCode"));
        const QStringList names = shownValues(QStringLiteral("suUserName"));
        // An operator in two groups has two rows: it is picked once.
        for (int i = 0; i < codes.size(); ++i)
            if (addPicked(PickedUserCodes, codes[i]))
                PickedUserNames << names.value(i);
        accept();
        return;
    }
    if (!hasCurrentRow())
        return;
    accept();
}

void TUsersQueryDlgFrm::dxDBGrid1DblClick() {
    if (!hasCurrentRow())
        return;
    // Ticked first so that with MultiPick 1 the filter finds at least this row; rows ticked
    // earlier are picked along with it.
    tickCurrentRow();
    BitBtn1Click();
}

} // namespace aq
