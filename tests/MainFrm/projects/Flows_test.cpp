// The flows window: a flow's nodes with their names, participants picked and
// stored as codes and names together, a node without participants refused,
// and a disabled flow leaving the tree.

#include "MainFrm/pickers/UsersQueryDlgFrm.h"
#include "MainFrm/projects/PR_AuditTypeDlgFrm.h"
#include "MainFrm/projects/PR_ChargeTypeDlgFrm.h"
#include "MainFrm/projects/PR_FlowsDlgFrm.h"
#include "MainFrm/projects/PR_FlowsFrm.h"
#include "MainFrm/projects/PR_NodeDlgFrm.h"
#include "ProjectsFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace aq::test {
namespace {

// Drives the flow, node, charge type and approval type dialogs the way an operator would, then
// reads the outcome from their datasets or straight from the database. Each dialog gets its
// EditMode, and for an edit its KeyWhere, before it is shown; the test then changes controls and
// calls actPostExecute. EditMode M changes the row that KeyWhere finds, and A starts a new one.
// Dialogs opened by the code under test are answered by a handler registered on msg beforehand.
class Flows : public Projects {};

TEST_F(Flows, AFlowListsItsNodesWithStateAndFormNames) {
    defineNodes(QStringLiteral("admin"), false, false);
    TPR_FlowsFrm w(*dm, msg);
    // The window's Tag is the base of its actions' tags: 6005 * 1000 plus the action's own number
    // gives 6005001 for actNew and 6005005 for ActEditType.
    w.setProperty("Tag", 6005);
    showSettled(&w);
    EXPECT_EQ(w.cdsDetail->recordCount(), 0);
    ASSERT_EQ(w.cdsMaster->recordCount(), 1);
    // Showing the window loads only the flows. This call stands for a click in the tree and fills
    // cdsDetail with the selected flow's two nodes.
    w.dxDBTreeMasterClick();
    ASSERT_EQ(w.cdsDetail->recordCount(), 2);
    w.cdsDetail->first();
    EXPECT_EQ(w.cdsDetail->fieldByName(QStringLiteral("NodeName")).asString(), QStringLiteral("申报"));
    EXPECT_EQ(w.cdsDetail->fieldByName(QStringLiteral("NodeTypeName")).asString(),
              QStringLiteral("用户申报"));
    EXPECT_EQ(w.cdsDetail->fieldByName(QStringLiteral("ComeinStateName")).asString(),
              QStringLiteral("申报中"));
    EXPECT_EQ(w.cdsDetail->fieldByName(QStringLiteral("CompleteStateName")).asString(),
              QStringLiteral("已申报"));
    EXPECT_EQ(w.actNew->property("Tag").toInt(), 6005001);
    EXPECT_EQ(w.ActEditType->property("Tag").toInt(), 6005005);

    // A flow saved disabled leaves the tree.
    answerDialogs(msg, [](QDialog& d) {
        // A cast to a reference throws std::bad_cast if some other dialog opens, so a wrong dialog
        // cannot be answered by mistake.
        auto& f = dynamic_cast<TPR_FlowsDlgFrm&>(d);
        f.cbEnabled->setChecked(false);
        f.actPostExecute();
    });
    w.ActEditTypeExecute();
    EXPECT_EQ(w.cdsMaster->recordCount(), 0);
}

TEST_F(Flows, ParticipantsAreStoredAsCodesAndNamesTogetherAndRequired) {
    defineNodes(QStringLiteral("admin"), false, false);
    // Edits node 1 through the picker and checks both stored columns. An ASSERT in here leaves
    // only the lambda, so the test carries on with the next pick.
    const auto pickAndSave = [this](const QStringList& codes, const QStringList& names) {
        TPR_NodeDlgFrm d(*dm, msg);
        d.EditMode = QStringLiteral("M");
        d.KeyWhere = QStringLiteral("RecNo = 1");
        showSettled(&d);
        answerDialogs(msg, [&](QDialog& picker) {
            auto& p = dynamic_cast<TUsersQueryDlgFrm&>(picker);
            EXPECT_EQ(p.MultiPick, 1);
            p.PickedUserCodes = codes;
            p.PickedUserNames = names;
            p.done(QDialog::Accepted);
        });
        d.ActAddUsers->trigger();
        // Names and codes are joined in the same order, 李工;张三;刘工 beside li;zhang;liu, so position
        // is what pairs a code with its name.
        EXPECT_EQ(d.edtTaskUserLists->text(), names.join(u';'));
        // The handler refers to this call's codes and names, so it is dropped before they go out
        // of scope.
        msg.setDialogHandler({});
        d.actPostExecute();
        const auto row =
            db.query(QStringLiteral("SELECT TaskUserList, TaskUserLists FROM PR_Nodes WHERE RecNo = 1"));
        ASSERT_EQ(row.size(), 1);
        EXPECT_EQ(row[0][0].toString(), codes.join(u';'));
        EXPECT_EQ(row[0][1].toString(), names.join(u';'));
    };
    pickAndSave({QStringLiteral("li"), QStringLiteral("zhang"), QStringLiteral("liu")},
                {QStringLiteral("李工"), QStringLiteral("张三"), QStringLiteral("刘工")});
    // A shorter second pick shows that saving replaces the stored lists: admin alone is left, not
    // admin added to the earlier three.
    pickAndSave({QStringLiteral("admin")}, {QStringLiteral("管理员")});

    TPR_NodeDlgFrm d(*dm, msg);
    d.EditMode = QStringLiteral("A");
    showSettled(&d);
    d.CheckBox1->setChecked(false);
    d.edtNodeName->setText(QStringLiteral("新节点"));
    d.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("参与者列表不能为空，请重新输入。")));
    // The refused save adds no row, so only the two nodes from defineNodes are counted. The same
    // dialog stays usable for the save below.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Nodes")).toInt(), 2);

    // The flow is chosen in the dialog; the choices store their numbers.
    EXPECT_EQ(d.cbFlow->currentIndex(), -1);
    d.cbFlow->setCurrentIndex(0);
    // Items are looked up by the string they carry, while the column reads back as a number: "30"
    // is stored as 30.
    d.cbComeinState->setCurrentIndex(d.cbComeinState->findData(QStringLiteral("30")));
    d.cbNodeType->setCurrentIndex(d.cbNodeType->findData(QStringLiteral("3")));
    // The chosen index is itself the stored value, so index 1 reads back as CompleteTaskType 1.
    d.rgCompleteTaskType->setCurrentIndex(1);
    d.setParticipants({QStringLiteral("li")}, {QStringLiteral("李工")});
    d.actPostExecute();
    const auto row =
        db.query(QStringLiteral("SELECT FlowID, ComeinState, NodeType, CompleteTaskType, TaskUserList "
                                "FROM PR_Nodes WHERE NodeName = '新节点'"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toInt(), 1);
    EXPECT_EQ(row[0][1].toInt(), 30);
    EXPECT_EQ(row[0][2].toInt(), 3);
    EXPECT_EQ(row[0][3].toInt(), 1);
    EXPECT_EQ(row[0][4].toString(), QStringLiteral("li"));
}

} // namespace
} // namespace aq::test

namespace aq::test {
namespace {

TEST_F(Flows, ChargeTypesKeepTheirCodeAndApprovalTypesStartEnabled) {
    // This is the first row in the table, which is why KeyWhere can name it as RecNo = 1.
    run("INSERT INTO PR_ChargeType (TypeCode, TypeName, DeTotail, TypeDesc) VALUES ('C1', '材料费', 120.5, "
        "'')");
    TPR_ChargeTypeDlgFrm c(*dm, msg);
    c.EditMode = QStringLiteral("M");
    c.KeyWhere = QStringLiteral("RecNo = 1");
    showSettled(&c);
    EXPECT_FALSE(c.edtTypeCode->isEnabled());
    // 120.5 has an exact binary form, so the doubles can be compared without a tolerance.
    EXPECT_EQ(c.edtDeTotail->text().toDouble(), 120.5);
    c.edtDeTotail->setText(QStringLiteral("99.25"));
    c.actPostExecute();
    // The filter needs both the old code and the new amount, so the name is found only if the save
    // changed DeTotail and kept TypeCode.
    EXPECT_EQ(scalar(QStringLiteral(
                         "SELECT TypeName FROM PR_ChargeType WHERE TypeCode = 'C1' AND DeTotail = 99.25"))
                  .toString(),
              QStringLiteral("材料费"));

    TPR_AuditTypeDlgFrm a(*dm, msg);
    a.EditMode = QStringLiteral("A");
    showSettled(&a);
    EXPECT_TRUE(a.cbEnabled->isChecked());
    a.CheckBox1->setChecked(false);
    a.edtAuditType->setText(QStringLiteral("特殊审批"));
    a.actPostExecute();
    // cbEnabled was never touched by the test, so the stored 1 comes from the dialog's starting
    // value.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Enabled FROM PR_AuditType WHERE AuditType = '特殊审批'")).toInt(),
              1);
}

} // namespace
} // namespace aq::test
