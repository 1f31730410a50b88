// The master-detail dialogs against the in-process server: a group document
// whose lines are its rights, saved with them in one transaction; the same
// document with its members on a second tab; and a group list that opens it.

#include "BaseWindowsFixture.h"

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

using namespace aq;
using namespace aq::test;

namespace {

// Drives the sample group dialogs as an operator would, through edit boxes, actions and the OK
// button BitBtn1, and then compares the dialog's state with what the server tables hold. Opening,
// filling the master and reading back rights or groups are shared helpers, so each test states
// only its own steps.
class MasterDetail : public BaseWindows {
protected:
    // Mode "A" starts a new document, "M" modifies one and "Q" only shows it; the key is an SQL
    // condition such as sgGroupCode = 'rd'. Both are set before show(), since the dialog opens
    // according to them. The caller owns the dialog, so result() and SaveCount can still be read
    // after it has closed.
    template <class D = TSampleGroupDlg> std::unique_ptr<D> open(const QString& mode, const QString& key = {}) {
        auto d = std::make_unique<D>(*dm, msg);
        d->EditMode = mode;
        d->KeyWhere = key;
        show(d.get());
        return d;
    }
    // Types into the edit boxes rather than the dataset, so the values take the same way as an
    // operator's input. Only the code differs between documents.
    template <class D> void fillMaster(D& d, const QString& code) {
        d.edit("sgGroupCode")->setText(code);
        d.edit("sgGroupName")->setText(QStringLiteral("收费组"));
        d.edit("sgGroupParent")->setText(QStringLiteral("1"));
        d.edit("sgGroupType")->setText(QStringLiteral("收费"));
    }
    // Asks the server, not the dialog's dataset, so lines not yet saved do not appear. The codes
    // sort as numbers: "20" comes before "1005", which text order would reverse.
    QStringList grants(const QString& group) {
        return column(QStringLiteral("SELECT sgfFunCode FROM SY_GroupFunc WHERE sgfGroupCode = :g ORDER BY sgfFunCode"),
                      {{QStringLiteral("g"), group}});
    }
    int groups(const QString& code) {
        return db.query(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = :g"),
                        {{QStringLiteral("g"), code}})
            .first()
            .first()
            .toInt();
    }
};

TEST_F(MasterDetail, ANewDocumentIsSavedWithItsLinesInOneApply) {
    auto d = open(QStringLiteral("A"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("新增--操作组"));
    EXPECT_EQ(d->LabTitle->text(), QStringLiteral("操作组"));
    EXPECT_TRUE(d->CheckBox1->isVisible());
    fillMaster(*d, QStringLiteral("G1"));
    d->addLine(2001);
    d->addLine(2002);
    EXPECT_EQ(d->cdsDetail->recordCount(), 2);
    // With the box checked, OK saves and stays open on a new document. Unchecked, OK closes the
    // dialog with Accepted, which is checked below.
    d->CheckBox1->setChecked(false);
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    // SaveCount stands at 1 before any save, so one successful save makes it 2.
    EXPECT_EQ(d->SaveCount, 2);
    EXPECT_EQ(groups(QStringLiteral("G1")), 1);
    EXPECT_EQ(grants(QStringLiteral("G1")), (QStringList{QStringLiteral("2001"), QStringLiteral("2002")}));
}

TEST_F(MasterDetail, ARefusedSaveLeavesNeitherMasterNorLinesAndKeepsTheDialogOpen) {
    auto d = open(QStringLiteral("A"));
    fillMaster(*d, QStringLiteral("G2"));
    d->addLine(2001);
    d->addLine(2001); // the same right twice: the server refuses the second line
    d->CheckBox1->setChecked(false);
    d->BitBtn1->click();
    ASSERT_FALSE(msg.shown().isEmpty());
    // Only the fixed beginning is compared, because the reason that follows it comes from the
    // refusal itself.
    EXPECT_TRUE(msg.shown().first().text.startsWith(QStringLiteral("错误原因：")));
    EXPECT_EQ(msg.shown().first().icon, MsgIcon::Error);
    EXPECT_EQ(groups(QStringLiteral("G2")), 0) << "the master is not kept without its lines";
    EXPECT_TRUE(grants(QStringLiteral("G2")).isEmpty());
    EXPECT_TRUE(d->isVisible());
    // Still the starting value: a refused save is not counted.
    EXPECT_EQ(d->SaveCount, 1);
    EXPECT_TRUE(d->logic().masterEditing()) << "the operator goes on where he was";
    EXPECT_EQ(d->cdsDetail->recordCount(), 2);

    // The operator mends the line; the next OK saves everything.
    msg.clear();
    // The cursor goes to the second of the two equal lines. Changing it from 2001 to 2002 removes
    // the clash, and post() puts the change into the local dataset only.
    d->cdsDetail->last();
    d->actEdit->trigger();
    d->cdsDetail->fieldByName(QStringLiteral("sgfFunCode")).setValue(2002);
    d->cdsDetail->post();
    // The second OK must send the master and both lines again, since the server kept nothing of
    // the first attempt. Had the dialog taken the master as saved, group G2 would be missing
    // below.
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(groups(QStringLiteral("G2")), 1);
    EXPECT_EQ(grants(QStringLiteral("G2")), (QStringList{QStringLiteral("2001"), QStringLiteral("2002")}));
}

TEST_F(MasterDetail, SaveAndAddStaysOpenOnANewDocument) {
    auto d = open(QStringLiteral("A"));
    ASSERT_TRUE(d->CheckBox1->isChecked());
    fillMaster(*d, QStringLiteral("G3"));
    d->addLine(3001);
    d->BitBtn1->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->SaveCount, 2);
    EXPECT_TRUE(d->edit("sgGroupCode")->text().isEmpty()) << "a new, empty document";
    // Lines left over from G3 would be saved again under G4, so the detail must be empty as well
    // as the edit boxes.
    EXPECT_EQ(d->cdsDetail->recordCount(), 0);
    fillMaster(*d, QStringLiteral("G4"));
    d->addLine(3002);
    d->BitBtn1->click();
    // Two saves on top of the starting 1.
    EXPECT_EQ(d->SaveCount, 3);
    EXPECT_EQ(grants(QStringLiteral("G3")), QStringList{QStringLiteral("3001")});
    EXPECT_EQ(grants(QStringLiteral("G4")), QStringList{QStringLiteral("3002")});
}

TEST_F(MasterDetail, ModifyingChangesTheLinesOfTheOpenedDocumentOnly) {
    auto d = open(QStringLiteral("M"), QStringLiteral("sgGroupCode = 'rd'"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("修改--操作组"));
    EXPECT_FALSE(d->CheckBox1->isVisible());
    EXPECT_EQ(d->edit("sgGroupName")->text(), QStringLiteral("抄表组"));
    ASSERT_EQ(d->cdsDetail->recordCount(), 4);
    // Delete the first line after the question, add another.
    d->cdsDetail->first();
    // The answer has to be queued before the trigger, because the question is asked and answered
    // while the action runs. Cancel keeps all 4 lines; Ok leaves 3, and the added 2005 brings them
    // back to 4.
    msg.queueAnswer(MsgAnswer::Cancel);
    d->actDel->trigger();
    EXPECT_EQ(d->cdsDetail->recordCount(), 4);
    msg.queueAnswer(MsgAnswer::Ok);
    d->actDel->trigger();
    EXPECT_EQ(msg.texts(), (QStringList{QStringLiteral(" 确定要删除此记录吗？ "), QStringLiteral(" 确定要删除此记录吗？ ")}));
    d->addLine(2005);
    d->BitBtn1->click();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(grants(QStringLiteral("rd")),
              (QStringList{QStringLiteral("20"), QStringLiteral("1005"), QStringLiteral("1010"), QStringLiteral("2005")}));
    // The rights of another group must survive the save.
    EXPECT_FALSE(grants(QStringLiteral("admin")).isEmpty());
}

TEST_F(MasterDetail, ViewingChangesNothingAndHidesWhatTheOperatorMayNotUse) {
    grant({1004, 1012});
    // Built by hand instead of through open(), because the Tags must be in place before show() for
    // the dialog to hide actions by them.
    auto d = std::make_unique<TSampleGroupDlg>(*dm, msg);
    d->actPost->setProperty("Tag", 1012);
    // Only 1004 and 1012 are granted. Holding 1004 does not cover 1004004, so this action
    // disappears while the one tagged 1012 stays.
    d->actAduit->setProperty("Tag", 1004004);
    d->EditMode = QStringLiteral("Q");
    d->KeyWhere = QStringLiteral("sgGroupCode = 'rd'");
    show(d.get());
    EXPECT_FALSE(d->CheckBox1->isVisible());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("操作组"));
    EXPECT_TRUE(d->edit("sgGroupName")->isReadOnly());
    EXPECT_TRUE(d->actPost->isVisible());
    EXPECT_FALSE(d->actAduit->isVisible()) << "an ungranted Tag hides the action";
    const int lines = d->cdsDetail->recordCount();
    d->actNew->trigger();
    d->actDel->trigger();
    EXPECT_EQ(d->cdsDetail->recordCount(), lines) << "lines change only while the document is edited";
    // The delete action does not even ask its question here, although a line is there to delete.
    EXPECT_TRUE(msg.texts().isEmpty());
    // Called directly, past the hidden action, it must still check the right by itself, return
    // false and tell the operator.
    EXPECT_FALSE(d->actAduitExecute());
    EXPECT_EQ(msg.texts(), QStringList{kNoRight});
    // A key that finds nothing closes the dialog.
    auto none = open(QStringLiteral("M"), QStringLiteral("sgGroupCode = 'nobody'"));
    // Lets a close that was queued while opening take place before the state is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(none->result(), int(QDialog::Rejected));
}

TEST_F(MasterDetail, RequiredValuesAreAskedForBeforeAnythingIsSent) {
    auto d = open(QStringLiteral("A"));
    d->CheckBox1->setChecked(false);
    d->edit("sgGroupName")->setText(QStringLiteral("无代码"));
    d->BitBtn1->click();
    // Parent and type are blank too, yet exactly one message appears, the one for the code.
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("组代码不能为空，请重新输入。")});
    EXPECT_TRUE(d->isVisible());
    // A line without its function code.
    fillMaster(*d, QStringLiteral("G5"));
    msg.clear();
    d->actNew->trigger();
    // Setting and then clearing the code leaves a line that was touched but holds no value. It is
    // not posted here, so OK has to deal with a line still being edited.
    d->cdsDetail->fieldByName(QStringLiteral("sgfFunCode")).setValue(2001);
    d->cdsDetail->fieldByName(QStringLiteral("sgfFunCode")).clear();
    d->BitBtn1->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("功能代码不能为空，请重新输入。")});
    // The master was complete this time; the faulty line alone keeps it from being sent.
    EXPECT_EQ(groups(QStringLiteral("G5")), 0);
}

TEST_F(MasterDetail, TheSecondTabKeepsItsOwnLinesAndTravelsInTheSameApply) {
    auto d = open<TSampleGroupTabDlg>(QStringLiteral("M"), QStringLiteral("sgGroupCode = 'rd'"));
    ASSERT_EQ(d->cdsDetail->recordCount(), 4);
    ASSERT_EQ(values(*d->cdsDetail2, "sugUserCode"), QStringList{QStringLiteral("zhang")});
    // The line actions work on the tab in front, so the same actDel now deletes from cdsDetail2.
    d->RzPageControl1->setCurrentWidget(d->TabSheet2);
    msg.queueAnswer(MsgAnswer::Ok);
    d->actDel->trigger();
    EXPECT_EQ(d->cdsDetail2->recordCount(), 0);
    EXPECT_EQ(d->cdsDetail->recordCount(), 4) << "the first tab's lines stay";
    d->BitBtn1->click();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_TRUE(column(QStringLiteral("SELECT sugUserCode FROM SY_UserGroups WHERE sugGroupCode = 'rd'")).isEmpty());
    // Removing the member must leave the group's four rights on the server as they were.
    EXPECT_EQ(grants(QStringLiteral("rd")).size(), 4);
}

TEST_F(MasterDetail, PrintingNeedsLinesAndTheDropDownsListTheirCompanies) {
    // Templates of the dialog: one shared, one of the session company.
    ASSERT_TRUE(NewReports(*dm, QString(), QStringLiteral("SY_GroupDlgFrm"), QStringLiteral("共用单据"), true, false,
                           false, false));
    ASSERT_TRUE(NewReports(*dm, QStringLiteral("00"), QStringLiteral("SY_GroupDlgFrm"), QStringLiteral("本公司单据"),
                           false, false, false, false));
    const auto items = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    auto d = open(QStringLiteral("M"), QStringLiteral("sgGroupCode = 'rd'"));
    EXPECT_EQ(items(d->pmPrint), (QStringList{QStringLiteral("共用单据"), QStringLiteral("-"), QStringLiteral("打印设置")}))
        << "the one-grid dialog lists the shared templates";
    auto tab = open<TSampleGroupTabDlg>(QStringLiteral("M"), QStringLiteral("sgGroupCode = 'rd'"));
    // One entry more than the 3 of the one-grid dialog: the template of company "00".
    EXPECT_EQ(items(tab->pmPrint).size(), 4) << "the two-tab dialog lists the company's too";

    d->actPrint->trigger();
    EXPECT_EQ(printer->jobs(), 1) << "the shared default, never designed: the shipped record print";
    auto fresh = open(QStringLiteral("A"));
    msg.clear();
    fresh->actPrint->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("数据为空，不能打印！")});
    // The new document has no lines, so the count stays at the 1 job of the previous print.
    EXPECT_EQ(printer->jobs(), 1);
}

TEST_F(MasterDetail, TheListOpensTheDocumentAndLogsOnlyItsSaves) {
    std::unique_ptr<TSampleGroupsFrm> w(new TSampleGroupsFrm(*dm, msg));
    w->setProperty("Tag", 1004);
    show(w.get());
    const QString addLog = QStringLiteral("增加[操作组管理] ");
    // The handler must be in place before the trigger, because it is what closes the dialog that
    // the action opens.
    onDialogs([](QDialog& dlg) { dlg.reject(); });
    w->actNew->trigger();
    EXPECT_EQ(dialogs(), QStringList{QStringLiteral("SY_GroupDlgFrm")});
    EXPECT_TRUE(logs(1004001).isEmpty());
    // The cast relies on the action opening a TSampleGroupDlg; the dialog name checked above
    // supports that.
    onDialogs([this](QDialog& dlg) {
        auto& d = static_cast<TSampleGroupDlg&>(dlg);
        fillMaster(d, QStringLiteral("G6"));
        d.addLine(2001);
        // Left checked, OK would save but keep the dialog open for another document, and the
        // handler would end without closing it.
        d.CheckBox1->setChecked(false);
        d.BitBtn1->click();
    });
    w->actNew->trigger();
    // Exactly one entry after two dialogs: the rejected one left none. The list must also show G6
    // without being opened again.
    EXPECT_EQ(logs(1004001), QStringList{addLog});
    EXPECT_TRUE(values(*w->cdsDetail, "sgGroupCode").contains(QStringLiteral("G6")));
    EXPECT_EQ(vars.EditSavedCount, -1);
}

} // namespace
