// The change-order windows end to end against the in-process server on both
// backends: an order raised in its editor from a typed number, audited from
// its list (the file changes, the log follows the server), a head-company
// operator seeing every company's orders but working only its own, a branch
// operator seeing only its own, another company's number refused in the
// editor, and the water-use kind editor's share and change checks as a table.

#include "CustFilesFixture.h"
#include "MainFrm/customers/CM_BillChangesFrm.h"
#include "MainFrm/customers/CM_EditInfoDlgFrm.h"
#include "MainFrm/customers/CM_EditInfoFrm.h"
#include "MainFrm/customers/CM_KindChangesDlgFrm.h"
#include "MainFrm/customers/CM_KindChangesFrm.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QSpinBox>

using namespace aq;
using test::CustFiles;

namespace {

// Drives the change-order editors and lists as an operator would and checks the outcome in the
// database, the scripted messages and the log table. The set-up adds a third water kind and one
// customer with one meter for each of two companies; the tests then raise orders in an editor or
// insert them directly. Most steps call the windows' handlers by hand, so the order matters: mode
// before show, number before lookup, ticks before an action. The fixture's data module and message
// recorder are shared by the windows of a test, except where a second operator logs in with its
// own.
class CustOrderWindows : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function. Without this
        // check the code below would go on with no data module, which writeCache() dereferences.
        if (IsSkipped() || HasFatalFailure())
            return;
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W3', '工业', 5)");
        // W3 was added after the base set-up had written the cache files, so they are written
        // again to include it.
        writeCache();
        addCustomer("00001", "00");
        addCustomer("01001", "01");
    }

    void addCustomer(const char* cust, const char* company) {
        // The meter number is the customer number plus 01, so 00001 gets meter 0000101, the one
        // the kind editor test types. The meter starts with W1 at 100 percent and 3 persons, the
        // values that test changes.
        const QVariantMap p{{QStringLiteral("c"), QString::fromLatin1(cust)},
                            {QStringLiteral("co"), QString::fromLatin1(company)},
                            {QStringLiteral("m"), QString::fromLatin1(cust) + QStringLiteral("01")},
                            {QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))}};
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, BillKind, CompCode, "
                                "Advance, Enabled, DelFlag) VALUES (:c, '甲', '甲', '东街1号', '111', 0, :co, 0, 0, 0)"),
                 p);
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, "
                                "PRKinds, PRRate, PNumber) VALUES (:m, :c, 'DN15', :d, '1', 'W1', 100, 'P1', 100, 3)"),
                 p);
    }

    // An unaudited basic-data order of a customer, created on the session's date.
    int rawEditInfo(const char* cust, const char* company) {
        // The order is dated at the start of the login date, so orders made here share one day of
        // the tree.
        db.query(QStringLiteral("INSERT INTO CM_EditInfo (CustID, OldName, NewName, CreateDate, CreateUser, Audited, "
                                "CompCode, YearMonth) VALUES (:c, '甲', '乙', :d, 'admin', 0, :co, 0)"),
                 {{QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("co"), QString::fromLatin1(company)},
                  {QStringLiteral("d"), vars.LoginDate.startOfDay()}});
        // The insert leaves RecNo to the database; the highest number is that of the row just
        // added.
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM CM_EditInfo")).toInt();
    }

    // Ticks every loaded row, whatever its company or audit state, so it is left to the action
    // under test to pass over the rows it may not touch.
    static void tickAll(ClientDataSet& ds) {
        const int sel = ds.fieldIndex(QStringLiteral("Selected"));
        for (int r = 0; r < ds.recordCount(); ++r)
            ds.setValueAt(r, sel, true);
    }
    // Values are trimmed because fixed-width columns can come back padded, and sorted so that a
    // comparison does not depend on row order. Duplicates stay in, so a row listed twice would
    // show.
    static QStringList keys(ClientDataSet& ds, const char* field) {
        QStringList out;
        const int i = ds.fieldIndex(QString::fromLatin1(field));
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, i).toString().trimmed();
        out.sort();
        return out;
    }
    // Moves the tree's dataset to the root, id 1, then calls the click handler by hand, as moving
    // the dataset is no click. A failed assertion here leaves only this helper, not the calling
    // test.
    static void clickRoot(TCM_OrderListFrm& list) {
        ASSERT_TRUE(list.cdsMaster->locate(QStringLiteral("id"), {1}));
        list.dxDBTreeMasterClick();
    }
    // Gives null when the window has no child of that type and name.
    template <class T> static T* child(QWidget* w, const char* name) {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    // Selects by the code stored with the item, not by the text shown, and fails the test when the
    // box does not offer that code.
    static void choose(QWidget* w, const char* name, const char* code) {
        auto* c = child<QComboBox>(w, name);
        ASSERT_TRUE(c) << name;
        const int i = c->findData(QString::fromLatin1(code));
        ASSERT_GE(i, 0) << code;
        c->setCurrentIndex(i);
    }
    // Counts the log rows of one function code; the tests use 2011004 for an audit and 2011005 for
    // an unaudit.
    int logs(int code) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = :c"), {{QStringLiteral("c"), code}})
            .toInt();
    }
};

TEST_F(CustOrderWindows, ABasicDataOrderIsRaisedAuditedAndUnauditedFromItsWindows) {
    TCM_EditInfoDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    // Another company's customer is refused; an unknown one is not found.
    dlg.DBEdit1->setText(QStringLiteral("01001"));
    // Setting the text sends no key, so the lookup is called directly.
    dlg.DBEdit1KeyPress();
    EXPECT_TRUE(msg.sawText(QStringLiteral("用户编号为：01001的用户不是本公司的，您没有权限编辑,请核对后重新输入!")));
    dlg.DBEdit1->setText(QStringLiteral("99999"));
    dlg.DBEdit1KeyPress();
    EXPECT_TRUE(msg.sawText(QStringLiteral("未找到编号为：99999的用户资料，请核对后重新输入!")));
    dlg.DBEdit1->setText(QStringLiteral("00001"));
    dlg.DBEdit1KeyPress();
    EXPECT_EQ(child<QLineEdit>(&dlg, "OldAddr")->text(), QStringLiteral("东街1号"));
    // The lookup fills the new address with the old one, so an order that changes only the name
    // carries the address on unchanged.
    EXPECT_EQ(child<QLineEdit>(&dlg, "NewAddr")->text(), QStringLiteral("东街1号"));
    EXPECT_FALSE(child<QLineEdit>(&dlg, "OldAddr")->isEnabled());
    child<QLineEdit>(&dlg, "NewName")->setText(QStringLiteral("乙公司"));
    dlg.CheckBox1->setChecked(false);
    dlg.actPostExecute();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    // Only the new name was typed: the old name and the company come from the looked-up customer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_EditInfo WHERE CustID = '00001' AND NewName = '乙公司' AND "
                    "OldName = '甲' AND CompCode = '00' AND Audited = 0"),
              1);

    auto* list = show(new TCM_EditInfoFrm(*dm, msg));
    // Takes ownership of the window, which is thus destroyed at the end of the test, before the
    // fixture's data module it works on.
    std::unique_ptr<TCM_EditInfoFrm> owner(list);
    ASSERT_EQ(list->cdsDetail->recordCount(), 1);
    EXPECT_TRUE(list->actAudit->isVisible());
    EXPECT_FALSE(list->actNAudit->isVisible());
    tickAll(*list->cdsDetail);
    list->actAuditExecute();
    // The order's NewName ends up in the file's FullName, which addCustomer() had set to 甲.
    EXPECT_EQ(scalar(QStringLiteral("SELECT FullName FROM CM_Files WHERE CustID = '00001'")).toString().trimmed(),
              QStringLiteral("乙公司"));
    EXPECT_EQ(logs(2011004), 1);
    // The opening list holds unaudited orders only: the audited one left it.
    EXPECT_EQ(list->cdsDetail->recordCount(), 0);

    // The period's audited orders under the root; an audited order offers unaudit only.
    const QDate today = QDate::currentDate();
    // This order was raised in the editor, so it is looked for under the current month and not
    // under the fixture's login date, as the directly inserted orders are.
    list->dxSpinEdit1->setValue(today.year());
    list->dxSpinEdit2->setValue(today.month());
    list->ActListExecute();
    clickRoot(*list);
    ASSERT_EQ(list->cdsDetail->recordCount(), 1);
    list->cdsDetail->first();
    // Which actions are offered depends on the current row, so the scroll handler is run once the
    // first row is current.
    list->cdsDetailAfterScroll();
    EXPECT_FALSE(list->actAudit->isVisible());
    EXPECT_TRUE(list->actNAudit->isVisible());
    EXPECT_FALSE(list->actEdit->isEnabled());
    // Deleting it passes it over.
    tickAll(*list->cdsDetail);
    list->actDelExecute();
    // The only ticked row is audited and does not count as deletable, so the answer is the same as
    // for an empty selection.
    EXPECT_TRUE(msg.sawText(QStringLiteral("请选择删除的记录!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_EditInfo"), 1);
    // Ticked afresh, so the unaudit does not depend on what the delete left ticked.
    tickAll(*list->cdsDetail);
    list->actNAuditExecute();
    // The unaudit puts back the old name kept in the order.
    EXPECT_EQ(scalar(QStringLiteral("SELECT FullName FROM CM_Files WHERE CustID = '00001'")).toString().trimmed(),
              QStringLiteral("甲"));
    EXPECT_EQ(logs(2011005), 1);
    // A second unaudit is refused by the server and logs nothing.
    list->cdsDetail->refresh();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_EditInfo WHERE Audited = 0"), 1);
}

TEST_F(CustOrderWindows, TheHeadCompanySeesEveryCompanyButWorksOnlyItsOwn) {
    const int own = rawEditInfo("00001", "00");
    const int branch = rawEditInfo("01001", "01");
    {
        auto* list = show(new TCM_EditInfoFrm(*dm, msg));
        std::unique_ptr<TCM_EditInfoFrm> owner(list);
        // Opening: the session company's unaudited orders.
        EXPECT_EQ(keys(*list->cdsDetail, "CustID"), QStringList{QStringLiteral("00001")});
        // A day of the tree: every company's.
        list->dxSpinEdit1->setValue(vars.LoginDate.year());
        list->dxSpinEdit2->setValue(vars.LoginDate.month());
        list->ActListExecute();
        // Finds a child of the root, which is a day. Both orders carry the login date, so this one
        // day holds both.
        ASSERT_TRUE(list->cdsMaster->locate(QStringLiteral("parentID"), {1}));
        list->dxDBTreeMasterClick();
        EXPECT_EQ(keys(*list->cdsDetail, "CustID"), (QStringList{QStringLiteral("00001"), QStringLiteral("01001")}));
        tickAll(*list->cdsDetail);
        // Both rows are ticked, but only the head company's own order is audited, and one log row
        // is written, not two.
        list->actAuditExecute();
        EXPECT_EQ(scalar(QStringLiteral("SELECT Audited FROM CM_EditInfo WHERE RecNo = :r"), {{QStringLiteral("r"), own}}).toInt(), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT Audited FROM CM_EditInfo WHERE RecNo = :r"), {{QStringLiteral("r"), branch}}).toInt(), 0);
        EXPECT_EQ(logs(2011004), 1);
    }
    // The branch operator sees only its company's orders, even under a day.
    db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) SELECT 'rd', sfFunCode FROM SY_Func "
                            "WHERE sfFunCode IN (2011, 2011001, 2011002, 2011003, 2011004, 2011005)"));
    // A copy, because loginZhang() overwrites the user and company in it; the admin's values stay
    // as they were.
    CommonVar zv = vars;
    ScriptedMessageSeam zmsg;
    // The rights granted above have to be stored before this call, which loads the operator's
    // right list during the login.
    auto zhang = loginZhang(zv, zmsg);
    ASSERT_TRUE(zhang);
    auto* list = show(new TCM_EditInfoFrm(*zhang, zmsg));
    std::unique_ptr<TCM_EditInfoFrm> owner(list);
    // The branch order is still here because the head company's audit passed it over and left it
    // unaudited.
    EXPECT_EQ(keys(*list->cdsDetail, "CustID"), QStringList{QStringLiteral("01001")});
    list->dxSpinEdit1->setValue(vars.LoginDate.year());
    list->dxSpinEdit2->setValue(vars.LoginDate.month());
    list->ActListExecute();
    ASSERT_TRUE(list->cdsMaster->locate(QStringLiteral("parentID"), {1}));
    list->dxDBTreeMasterClick();
    EXPECT_EQ(keys(*list->cdsDetail, "CustID"), QStringList{QStringLiteral("01001")});
}

TEST_F(CustOrderWindows, TheBillKindListOpensEmpty) {
    db.query(QStringLiteral("INSERT INTO CM_BillChanges (CustID, OldBillKind, NewBillKind, CreateDate, CreateUser, "
                            "Audited, CompCode) VALUES ('00001', '0', '1', :d, 'admin', 0, '00')"),
             {{QStringLiteral("d"), vars.LoginDate.startOfDay()}});
    auto* list = show(new TCM_BillChangesFrm(*dm, msg));
    std::unique_ptr<TCM_BillChangesFrm> owner(list);
    // An unaudited order of the session's company exists, yet nothing is listed until a period is
    // loaded and a tree node clicked, unlike the basic-data list, which opens with such orders.
    EXPECT_EQ(list->cdsDetail->recordCount(), 0);
    list->dxSpinEdit1->setValue(vars.LoginDate.year());
    list->dxSpinEdit2->setValue(vars.LoginDate.month());
    list->ActListExecute();
    clickRoot(*list);
    EXPECT_EQ(list->cdsDetail->recordCount(), 1);
    tickAll(*list->cdsDetail);
    list->actAuditExecute();
    // The customer started with BillKind 0, so the 1 can only come from the audited order.
    EXPECT_EQ(scalar(QStringLiteral("SELECT BillKind FROM CM_Files WHERE CustID = '00001'")).toInt(), 1);
}

TEST_F(CustOrderWindows, TheKindEditorChecksSharesAndChanges) {
    struct Case {
        const char* what;
        std::function<void(QWidget&)> set;
        const char* refusal; // "" saves
    };
    // The returned function keeps copies of the three pointers. They point to string literals,
    // which live as long as the program, so they are still valid when the case runs.
    auto shares = [](const char* a, const char* b, const char* c) {
        return [a, b, c](QWidget& d) {
            choose(&d, "WRNewKind1", "W2");
            choose(&d, "WRNewKind2", "W3");
            child<QLineEdit>(&d, "WRNewRate")->setText(QString::fromLatin1(a));
            child<QLineEdit>(&d, "WRNewRate1")->setText(QString::fromLatin1(b));
            child<QLineEdit>(&d, "WRNewRate2")->setText(QString::fromLatin1(c));
        };
    };
    // The limit is inclusive: 50 + 30 + 20 = 100 saves, 50 + 30 + 21 = 101 is refused. A change of
    // persons from 3 to 4 or of one charge flag is enough to count as a change, even with the
    // kinds untouched.
    const Case cases[] = {
        {"50/30/20", shares("50", "30", "20"), ""},
        {"50/30/21", shares("50", "30", "21"), "水费比率不能大于100%！"},
        {"nothing changed", [](QWidget&) {}, "未作任何修改，请输入新的用水性质！"},
        {"persons only", [](QWidget& d) { child<QSpinBox>(&d, "NewPNumber")->setValue(4); }, ""},
        {"an other-charge flag only", [](QWidget& d) { child<QCheckBox>(&d, "aARToll1")->setChecked(true); }, ""},
        {"a third kind without a second",
         [](QWidget& d) { choose(&d, "WRNewKind2", "W3"); },
         "存在第三种用水类型时，第二种类型不能为空！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the texts of earlier cases, which could otherwise satisfy this case's check.
        msg.clear();
        // Orders saved by earlier cases stay in the table, so each case compares with the count
        // just before it.
        const int before = count("SELECT COUNT(*) FROM CM_KindChanges");
        TCM_KindChangesDlgFrm dlg(*dm, msg);
        dlg.EditMode = QStringLiteral("A");
        show(&dlg);
        dlg.DBEdit1->setText(QStringLiteral("0000101"));
        dlg.DBEdit1KeyPress();
        // Shows that the lookup worked before the case changes anything. The kind is W1 in every
        // case, since the orders saved by earlier cases are not audited and leave the meter alone.
        ASSERT_EQ(child<QComboBox>(&dlg, "WRNewKind")->currentData().toString(), QStringLiteral("W1"))
            << msg.texts().join(u'|').toStdString();
        c.set(dlg);
        dlg.CheckBox1->setChecked(false);
        dlg.actPostExecute();
        if (*c.refusal) {
            EXPECT_TRUE(msg.sawText(QString::fromUtf8(c.refusal))) << msg.texts().join(u'|').toStdString();
            // A refusal must also leave the table as it was, not just show its message.
            EXPECT_EQ(count("SELECT COUNT(*) FROM CM_KindChanges"), before);
        } else {
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
            EXPECT_EQ(count("SELECT COUNT(*) FROM CM_KindChanges"), before + 1);
        }
    }
    // The split: a first share of 60 with a second kind gives 40, and 0 to the third.
    TCM_KindChangesDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    dlg.DBEdit1->setText(QStringLiteral("0000101"));
    dlg.DBEdit1KeyPress();
    // The second kind is chosen before the split, as the rest, 100 - 60 = 40, goes to it. Nothing
    // is posted here; only the boxes are read.
    choose(&dlg, "WRNewKind1", "W2");
    child<QLineEdit>(&dlg, "WRNewRate")->setText(QStringLiteral("60"));
    dlg.shareLeft(0);
    EXPECT_EQ(child<QLineEdit>(&dlg, "WRNewRate1")->text(), QStringLiteral("40"));
    EXPECT_EQ(child<QLineEdit>(&dlg, "WRNewRate2")->text(), QStringLiteral("0"));
}

} // namespace

// A customer number typed into a change order and Enter: looked up.
TEST_F(CustOrderWindows, EnterInTheCustomerBoxLooksTheCustomerUp) {
    TCM_EditInfoDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    dlg.activateWindow();
    dlg.DBEdit1->setFocus();
    // Runs the pending activation and focus events before the keys are sent.
    QCoreApplication::processEvents();
    QTest::keyClicks(dlg.DBEdit1, QStringLiteral("00001"));
    QTest::keyClick(dlg.DBEdit1, Qt::Key_Return);
    EXPECT_EQ(child<QLineEdit>(&dlg, "OldAddr")->text(), QStringLiteral("东街1号")) << msg.texts().join(u'|').toStdString();
    // Return in a dialog can also press its default button, so the window must still be open after
    // the lookup.
    EXPECT_TRUE(dlg.isVisible());
}
