// The meter orders' windows end to end against the in-process server on both
// backends: a change order raised in its editor and audited from its list;
// the closing editor's button raising one removal order per meter in place
// (and nothing on a second press), saved with the closing order in one apply
// and the closing audit refused while they are open; the batch change wizard
// raising one order per ticked meter, reporting a refused meter and going on,
// and adding nothing on a second run; the dunning wizard writing and printing
// a notice for a customer in arrears.

#include "CustFilesFixture.h"
#include "MainFrm/customers/MeterOrderDlgFrms.h"
#include "MainFrm/customers/MeterOrderFrms.h"
#include "MainFrm/customers/MeterOrderWizards.h"
#include "platform/grid/DBGrid.h"
#include "platform/report/ReportPrinter.h"
#include "tests/platform/report/ReportTestUtil.h"
#include "tests/support/MoneyFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

using namespace aq;
using test::CustFiles;

namespace {

// Drives the meter order editors, lists and wizards through their own handlers, and checks the
// result in the message texts, the widgets and the database. The fixture seeds two customers with
// three meters, and the tests' expected counts and readings follow from those rows. Rows are
// picked by writing the Selected column of a form's dataset, after which the form's action or
// NextStep works on the ticked ones. A test types a key with setText and then calls the matching
// KeyPress method, since the lookup hangs on that call. Messages are gathered in msg, which has to
// be cleared where an earlier text could satisfy a later check.
class MeterOrderWindows : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        // A skip or fatal failure raised in the base SetUp ends only that function, so it is asked
        // for here; otherwise the seeding below would run on a fixture that was never set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two meters for the first customer and one for the second: closing 03001001 therefore
        // raises 2 removal orders, and the batch wizard lists 3 meters for the book.
        addCustomer("03001001", {"0300100101", "0300100102"});
        addCustomer("03001002", {"0300100201"});
        // The book's reader and a field worker, for the wizards' lists.
        run("UPDATE CM_Books SET EmpCode = 'admin' WHERE AreaCode = '03'");
        // The code 'gc' ties this group to the membership row below, which brings 'admin' in as
        // its member. The wizard tests later look 'admin' up in cbWorker.
        run("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
            "VALUES ('gc', '工程', '1', '工程', '')");
        run("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
            "VALUES ('admin', 'gc', '管理员', '工程')");
        writeCache();
    }

    // Seeds an open customer (Enabled = 0) in book 03-001 and its meters, all installed on
    // 2020-01-01 and still in place. The tests lean on these values: ReadQty 120 comes back as the
    // first reading in the editors, DN15 is the caliber the batch wizard filters by, and P1 is the
    // product number an editor copies. Customers share the name 甲, so names can't tell them apart.
    void addCustomer(const char* cust, std::initializer_list<const char*> meters) {
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, CompCode, Advance, "
                                "Enabled, DelFlag, AreaBook) VALUES (:c, '甲', '甲', '东街1号', '111', '00', 0, 0, 0, "
                                "'03-001')"),
                 {{QStringLiteral("c"), QString::fromLatin1(cust)}});
        for (const char* m : meters)
            db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, ProductNo, Supplier, FixDate, "
                                    "FixAddr, Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, ReadQty, MinusQty, ReMove, "
                                    "IsDefault) VALUES (:m, :c, 'DN15', 'P1', 'S1', :d, '东街1号', '1', 'W1', 100, 'P1', "
                                    "100, 3, 120, 0, 0, 0)"),
                     {{QStringLiteral("m"), QString::fromLatin1(m)},
                      {QStringLiteral("c"), QString::fromLatin1(cust)},
                      {QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
    }

    // Finds a widget by object name and type, at any depth below w. The result is null when either
    // does not match, and the callers use it unchecked, so name and T must be those of the
    // editor's widget.
    template <class T> static T* child(QWidget* w, const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
    // Ticks through the column index, row by row. An empty dataset passes without a sound, which
    // is why tests assert recordCount beside it.
    static void tickAll(ClientDataSet& ds) {
        const int sel = ds.fieldIndex(QStringLiteral("Selected"));
        for (int r = 0; r < ds.recordCount(); ++r)
            ds.setValueAt(r, sel, true);
    }
    // Ticks the rows whose field equals value and leaves other ticks as they were. The stored text
    // is trimmed first, so a blank-padded code still matches. No match ticks nothing and reports
    // nothing; the test notices it when the next NextStep does not move on. The value is read as
    // Latin-1, so it has to be a plain code, not a Chinese name.
    static void tick(ClientDataSet& ds, const char* field, const char* value) {
        const int sel = ds.fieldIndex(QStringLiteral("Selected"));
        const int col = ds.fieldIndex(QString::fromLatin1(field));
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.valueAt(r, col).toString().trimmed() == QString::fromLatin1(value))
                ds.setValueAt(r, sel, true);
    }
    static void clickRoot(TCM_OrderListFrm& list) {
        ASSERT_TRUE(list.cdsMaster->locate(QStringLiteral("id"), {1}));
        list.dxDBTreeMasterClick();
    }
    // The list as it opens (the company's unaudited orders), all ticked.
    static void listAll(TCM_OrderListFrm& list) {
        // The refresh comes before the ticks, so that they land on the rows just fetched.
        list.cdsDetail->refresh();
        tickAll(*list.cdsDetail);
    }
};

// Follows one order through its whole life: typed in the editor, saved with Audited = 0, then
// audited from the list, which is the point where the meter file itself changes.
TEST_F(MeterOrderWindows, AChangeOrderIsRaisedInItsEditorAndAuditedFromItsList) {
    TCM_MeChangeDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    dlg.DBEdit1->setText(QStringLiteral("0300100101"));
    dlg.DBEdit1KeyPress();
    // Fatal, because everything below needs the meter to have been found. The collected messages
    // are printed, as a refusal to take the number would be explained there.
    ASSERT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("03001001"))
        << msg.texts().join(u'|').toStdString();
    // The old values are copied into the new ones; the readings start at the meter's.
    EXPECT_EQ(child<QLineEdit>(&dlg, "NewProductNo")->text(), QStringLiteral("P1"));
    // 120 is the ReadQty seeded by addCustomer.
    EXPECT_EQ(child<QSpinBox>(&dlg, "aThisTon")->value(), 120);
    EXPECT_EQ(child<QSpinBox>(&dlg, "IniTon")->value(), 0);
    EXPECT_FALSE(child<QSpinBox>(&dlg, "IniTon2")->isEnabled()); // DBVerType below 3
    auto* caliber = child<QComboBox>(&dlg, "NewCaliber");
    // findData searches the code kept with the item, not the caption. Were DN50 not among the
    // calibers, it would give -1, the box would be left empty, and the count on NewCaliber =
    // 'DN50' below would be 0.
    caliber->setCurrentIndex(caliber->findData(QStringLiteral("DN50")));
    child<QLineEdit>(&dlg, "NewProductNo")->setText(QStringLiteral("P-NEW"));
    // The audit takes only 定期校表, 水表扩容 or 故障检修 as a reason, so the text has to be one of these for
    // the second half of the test.
    child<QComboBox>(&dlg, "ChangeReason")->setCurrentText(QStringLiteral("水表扩容"));
    child<QSpinBox>(&dlg, "IniTon")->setValue(3);
    dlg.CheckBox1->setChecked(false);
    dlg.actPostExecute();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    // One row, still open: saving an order does not touch the meter, which keeps DN15 until the
    // audit.
    ASSERT_EQ(count("SELECT COUNT(*) FROM CM_MeChange WHERE MeterNo = '0300100101' AND NewCaliber = 'DN50' AND "
                    "ChangeReason = '水表扩容' AND Audited = 0"),
              1);
    // The worker's box holds the operator.
    db.query(QStringLiteral("UPDATE CM_MeChange SET ChangeUser = 'admin'"));

    auto* list = show(new TCM_MeChangeFrm(*dm, msg));
    // Owns the list from here on, so that it is deleted at the end of the test, also when an
    // ASSERT returns early.
    std::unique_ptr<TCM_MeChangeFrm> owner(list);
    listAll(*list);
    ASSERT_EQ(list->cdsDetail->recordCount(), 1);
    list->actAuditExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_MeChange WHERE Audited = 1"), 1) << msg.texts().join(u'|').toStdString();
    // The audit carries the new side of the order into the meter file: DN15 becomes DN50 here, and
    // P1 becomes P-NEW below.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CaliberCode FROM CM_Meters WHERE MeterNo = '0300100101'")).toString().trimmed(),
              QStringLiteral("DN50"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ProductNo FROM CM_Meters WHERE MeterNo = '0300100101'")).toString().trimmed(),
              QStringLiteral("P-NEW"));
    // Exactly one log line for one audited order; more would mean that the run logged the same
    // order twice.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 2017004"), 1);
    // The batch change action asks for the right to raise orders.
    EXPECT_EQ(list->ActBatChange->property("Tag").toInt(), 2017001);
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

// Walks the closing order from an empty editor to a refused audit and a refused delete. The
// removal orders tie the steps together: the button raises them, the post saves them with the
// closing order, and they then hold back both actions of the list.
TEST_F(MeterOrderWindows, TheClosingEditorRaisesOneRemovalPerMeterAndTheAuditWaitsForThem) {
    TCM_MeCancelDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    // Pressed before a customer is typed: with no closing record there is nothing to raise
    // removals for, so the button only reports it.
    dlg.Button1Click();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请先输入销户记录,再生成拆表任务!!")));
    dlg.DBEdit1->setText(QStringLiteral("03001001"));
    dlg.DBEdit1KeyPress();
    dlg.Button1Click();
    dlg.Button1Click(); // nothing more on a second press
    // One order each for 0300100101 and 0300100102. If the second press did not look at what is
    // already there, this would be 4.
    ASSERT_EQ(dlg.CM_MeReMove->recordCount(), 2) << msg.texts().join(u'|').toStdString();
    dlg.CheckBox1->setChecked(false);
    dlg.actPostExecute();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_MeCancel WHERE CustID = '03001001' AND Audited = 0"), 1);
    // CancelCust is what binds a removal to its closing order. Last and current reading both start
    // at the meter's 120, so the order stands for a final use of 0 until someone enters another
    // reading.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_MeReMove WHERE CancelCust = '03001001' AND RemoveReason = '销户拆表' "
                    "AND aLastTon = 120 AND aThisTon = 120 AND Audited = 0"),
              2);

    auto* list = show(new TCM_MeCancelFrm(*dm, msg));
    std::unique_ptr<TCM_MeCancelFrm> owner(list);
    listAll(*list);
    ASSERT_EQ(list->cdsDetail->recordCount(), 1);
    list->actAuditExecute();
    // The 2 counts meters still in place. Having removal orders raised for them is not enough;
    // those orders must be audited before the closing can be.
    EXPECT_TRUE(msg.sawText(QStringLiteral("该用户还有 2 个水表未拆,不能审核销户记录!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_MeCancel WHERE Audited = 1"), 0);
    // Its removal orders are deleted in its editor first.
    msg.clear();
    tickAll(*list->cdsDetail);
    // The answers are queued before the action starts, because the boxes come up while it is
    // running; they are taken in this order.
    msg.queueAnswer(MsgAnswer::Yes);
    msg.queueAnswer(MsgAnswer::Ok);
    list->actDelExecute();
    // The closing order is still there although the first box was answered with Yes: its two
    // removal orders hold it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_MeCancel"), 1);

    // An already closed customer is refused when typed.
    db.query(QStringLiteral("UPDATE CM_Files SET Enabled = 1 WHERE CustID = '03001002'"));
    // Enabled = 1 marks a closed account and 0 an open one, the reverse of what the column name
    // suggests.
    TCM_MeCancelDlgFrm again(*dm, msg);
    again.EditMode = QStringLiteral("A");
    show(&again);
    again.DBEdit1->setText(QStringLiteral("03001002"));
    again.DBEdit1KeyPress();
    EXPECT_TRUE(msg.sawText(QStringLiteral("用户编号为：03001002的用户资料已销户，请核对后重新输入!")));
}

// Takes the wizard through its pages, trying each one first without the choice it needs. A refused
// NextStep shows its message and stays on the page, so the step number tells how far the walk has
// come: 0 for range and caliber, 1 for the meters, 2 for the worker, 3 when the orders have been
// raised. The second pass uses a new wizard on the data left by the first.
TEST_F(MeterOrderWindows, TheBatchChangeWizardRaisesOneOrderPerTickedMeterOnce) {
    // One meter already has an open change order: the server refuses it.
    db.query(QStringLiteral("INSERT INTO CM_MeChange (MeterNo, CustID, CompCode, NewCaliber, CreateDate, CreateUser, "
                            "Audited, YearMonth) VALUES ('0300100201', '03001002', '00', 'DN15', :d, 'admin', 0, 0)"),
             {{QStringLiteral("d"), vars.LoginDate.startOfDay()}});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Without this the messages of the first run would satisfy the checks of the second.
        msg.clear();
        TCM_BatChangeDlgFrm w(*dm, msg);
        // Has to be set before the wizard is shown, which is when cbReason takes it over. Index 1
        // ends up as 水表扩容 in the orders counted at the end.
        w.ReasonIndex = 1;
        show(&w);
        EXPECT_EQ(w.cbReason->currentIndex(), 1);
        w.NextStep();
        EXPECT_TRUE(msg.sawText(QStringLiteral("   请选择区册范围!  ")));
        ASSERT_TRUE(w.V_RE_Range->isActive());
        tick(*w.V_RE_Range, "AreaBook", "03-001");
        w.NextStep();
        // The page checks the range before the caliber and reports one lack at a time, so with the
        // book ticked the same button now asks for the caliber.
        EXPECT_TRUE(msg.sawText(QStringLiteral("请选择目前水表规格!")));
        tick(*w.CM_Caliber, "CaliberCode", "DN15");
        w.NextStep();
        ASSERT_EQ(w.step(), 1) << msg.texts().join(u'|').toStdString();
        // All three DN15 meters of the book are listed, 0300100201 with its open order too. The
        // wizard does not filter it out; the refusal comes when the order is to be raised.
        ASSERT_EQ(w.cdsDetail->recordCount(), 3);
        w.NextStep();
        // Arriving on the meter page ticks nothing by itself.
        EXPECT_TRUE(msg.sawText(QStringLiteral("   未选择任何总表信息!  ")));
        w.SelectAll(true);
        w.NextStep();
        ASSERT_EQ(w.step(), 2);
        w.NextStep();
        EXPECT_TRUE(msg.sawText(QStringLiteral("   请选择换表员工!  ")));
        w.cbWorker->setCurrentIndex(w.cbWorker->findData(QStringLiteral("admin")));
        // findData gives -1 when the worker is not in the list. The bound also rules out the first
        // entry, so admin has to be a real find further down.
        ASSERT_GE(w.cbWorker->currentIndex(), 1);
        w.NextStep();
        // The last page is reached in both runs, even in the second, where no meter gets a new
        // order.
        EXPECT_EQ(w.step(), 3);
        // The refused meter is reported and the walk went on.
        EXPECT_TRUE(msg.sawText(QStringLiteral("水表[0300100201]已有未审核的换表或拆表记录,不能重复生成!")))
            << msg.texts().join(u'|').toStdString();
        // 1 seeded order plus 2 raised in the first run. In the second run all three meters have
        // an open order, so the count stays at 3.
        EXPECT_EQ(count("SELECT COUNT(*) FROM CM_MeChange"), 3);
        // The seeded order has neither reason nor worker, so only the wizard's own two match.
        EXPECT_EQ(count("SELECT COUNT(*) FROM CM_MeChange WHERE ChangeReason = '水表扩容' AND ChangeUser = 'admin'"), 2);
    }
}

// Two unpaid months of one meter, 50 and 27.35, go through the wizard: one line on the meter page,
// two notices on the last page, then a print into a PDF whose text is read back.
TEST_F(MeterOrderWindows, TheDunningWizardWritesAndPrintsTheNoticesOfACustomerInArrears) {
    db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, FullName, Address, "
                            "Audited, Charged, Banked, LastTon, ThisTon, CountTon, WRTotail, SumTotail) VALUES (202601, "
                            "'0300100101', '03001001', '00', '03-001', '甲', '东街1号', 1, 0, 0, 100, 120, 20, 50, 50)"));
    db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, FullName, Address, "
                            "Audited, Charged, Banked, LastTon, ThisTon, CountTon, WRTotail, SumTotail) VALUES (202602, "
                            "'0300100101', '03001001', '00', '03-001', '甲', '东街1号', 1, 0, 0, 120, 140, 20, 27.35, "
                            "27.35)"));
    const QString printed = dir.filePath(QStringLiteral("notices.pdf"));
    // Replaces the module's printer before the wizard prints, so the pages land in a file the test
    // can open.
    dm->reportPrinter = std::make_shared<report::QtReportPrinter>(printed);
    TCM_DealTotailDlgFrm w(*dm, msg);
    show(&w);
    // The report is filed under the wizard's object name, so the wizard must exist before this
    // call, and the report before the print step.
    ASSERT_TRUE(NewReports(*dm, QString(), w.objectName(), QStringLiteral("催缴单"), true, false, false, false));
    tick(*w.V_RE_Range, "AreaBook", "03-001");
    w.NextStep();
    ASSERT_EQ(w.step(), 1) << msg.texts().join(u'|').toStdString();
    // One row per meter, not per month: both unpaid periods belong to 0300100101. They come apart
    // again in cdsDetail2, which holds a notice for each.
    ASSERT_EQ(w.cdsDetail->recordCount(), 1);
    w.SelectAll(true);
    w.NextStep();
    w.cbWorker->setCurrentIndex(w.cbWorker->findData(QStringLiteral("admin")));
    w.NextStep();
    ASSERT_EQ(w.step(), 3) << msg.texts().join(u'|').toStdString();
    ASSERT_EQ(w.cdsDetail2->recordCount(), 2);
    // The notice carries the names its template prints: the worker who issued it.
    EXPECT_EQ(w.cdsDetail2->fieldByName(QStringLiteral("WorkerName")).asString().trimmed(),
              w.V_Worker->isActive() && w.V_Worker->locate(QStringLiteral("suUserCode"), {QStringLiteral("admin")})
                  ? w.V_Worker->fieldByName(QStringLiteral("suUserName")).asString().trimmed()
                  : QString());
    // Guards the comparison above: if the worker were not found, the expected name would be an
    // empty string, and an empty WorkerName would pass.
    EXPECT_FALSE(w.cdsDetail2->fieldByName(QStringLiteral("WorkerName")).asString().trimmed().isEmpty());
    // On the last page NextStep prints. Nothing is ticked yet, so it asks for notices instead.
    w.NextStep();
    EXPECT_TRUE(msg.sawText(QStringLiteral("   请选择要打印的欠费催缴单信息!  ")));
    // SelectAll works on the page in view: on the meter page it ticked meters, here it ticks the
    // notices.
    w.SelectAll(true);
    w.NextStep();
    // value(0) gives an empty page when the file has none, so a failed print shows up as missing
    // texts and not as a crash.
    const QString page = report::test::pdfPageTexts(printed).value(0).join(u'\n');
    // The meter number and both amounts are expected on the first page, so neither of the two
    // notices may be lost.
    for (const char* text : {"0300100101", "50", "27.35"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(page.contains(QString::fromLatin1(text))) << page.toStdString();
    }
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

// Covers the removal, re-installation and transfer editors one after the other on the same data,
// then the audit of the transfer saved on the way. The blocks depend on their order: the transfer
// saved in the third is the order the list audits at the end.
TEST_F(MeterOrderWindows, TheEditorsCheckTheirKeysAsTheKindAsks) {
    // Removal: a meter installed in the business month is refused when typed.
    db.query(QStringLiteral("UPDATE CM_Meters SET FixDate = :d WHERE MeterNo = '0300100102'"),
             {{QStringLiteral("d"), QDateTime(QDate(2026, 3, 5), QTime(0, 0))}});
    {
        TCM_MeReMoveDlgFrm dlg(*dm, msg);
        dlg.EditMode = QStringLiteral("A");
        show(&dlg);
        // Filled in before a meter is typed, as the default of a new removal order.
        EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("RemoveReason")).asString(), QStringLiteral("欠费拆表"));
        dlg.DBEdit1->setText(QStringLiteral("0300100102"));
        dlg.DBEdit1KeyPress();
        EXPECT_TRUE(msg.sawText(QStringLiteral("此水表于2026-03-05才换表或安装,不能拆表，请核对后重新输入!")));
        // The refused meter leaves no trace in the record, so the next number starts from an empty
        // order.
        EXPECT_TRUE(dlg.FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed().isEmpty());
        dlg.DBEdit1->setText(QStringLiteral("0300100101"));
        dlg.DBEdit1KeyPress();
        EXPECT_EQ(child<QSpinBox>(&dlg, "aLastTon")->value(), 120);
        msg.clear();
        // January 20 is after the installation of January 1, 2020, yet it is refused: the rule
        // goes by the month, not by the day.
        child<QDateEdit>(&dlg, "RemoveDate")->setDate(QDate(2020, 1, 20));
        EXPECT_TRUE(msg.sawText(QStringLiteral("此水表于2020-01-01才换表或安装,不能在此日期拆表，请核对后重新输入!")));
        // The editor warns but does not put the old date back.
        EXPECT_EQ(child<QDateEdit>(&dlg, "RemoveDate")->date(), QDate(2020, 1, 20));
    }
    // Re-installation: only removed meters are found.
    {
        TCM_MeReSetupDlgFrm dlg(*dm, msg);
        dlg.EditMode = QStringLiteral("A");
        show(&dlg);
        dlg.DBEdit1->setText(QStringLiteral("0300100101"));
        dlg.DBEdit1KeyPress();
        EXPECT_TRUE(msg.sawText(QStringLiteral("未找到编号为：0300100101的用户资料或水表未拆，请核对后重新输入!")));
        // Marks the meter as removed behind the editor's back. The 4 makes IniTon2 differ from the
        // seeded 0, so the check below shows that the value was really copied.
        db.query(QStringLiteral("UPDATE CM_Meters SET ReMove = 1, MinusQty = 4 WHERE MeterNo = '0300100201'"));
        dlg.DBEdit1->setText(QStringLiteral("0300100201"));
        dlg.DBEdit1KeyPress();
        // A re-installed meter goes on from its stored readings: IniTon from ReadQty, IniTon2 from
        // MinusQty.
        EXPECT_EQ(child<QSpinBox>(&dlg, "IniTon")->value(), 120);
        EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("IniTon2")).value().toInt(), 4);
        // With the box unticked the old meter goes back in, so its product number is shown and
        // locked. IsNewClick is called by hand after the change of the box.
        dlg.IsNewBox->setChecked(false);
        dlg.IsNewClick();
        EXPECT_FALSE(child<QLineEdit>(&dlg, "NewProductNo")->isEnabled());
        EXPECT_EQ(child<QLineEdit>(&dlg, "NewProductNo")->text(), QStringLiteral("P1"));
    }
    // Transfer: the receiver of another company is refused; none is required.
    db.query(QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, CompCode, Advance, Enabled, DelFlag) "
                            "VALUES ('01001001', '乙', '乙', '01', 0, 0, 0)"));
    {
        TCM_TransfersDlgFrm dlg(*dm, msg);
        dlg.EditMode = QStringLiteral("A");
        show(&dlg);
        dlg.DBEdit1->setText(QStringLiteral("0300100101"));
        dlg.DBEdit1KeyPress();
        dlg.dxDBEdit9->setText(QStringLiteral("01001001"));
        dlg.dxDBEdit9KeyPress();
        EXPECT_TRUE(msg.sawText(QStringLiteral("编号为：01001001的用户不是本公司的，您没有权限编辑,请核对后重新输入!")));
        msg.clear();
        // An empty receiver stops the post with a message naming the field. The editor stays
        // usable, and the same order is posted further down once the number is filled in.
        dlg.dxDBEdit9->clear();
        dlg.CheckBox1->setChecked(false);
        dlg.actPostExecute();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("新用户编号"))) << msg.texts().join(u'|').toStdString();
        dlg.dxDBEdit9->setText(QStringLiteral("03001002"));
        dlg.dxDBEdit9KeyPress();
        EXPECT_EQ(child<QLineEdit>(&dlg, "NewFullName")->text(), QStringLiteral("甲"));
        dlg.actPostExecute();
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    }
    // The transfer list stops its audit run at a meter in arrears, unlogged.
    db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                            "WRTotail, SumTotail) VALUES (202601, '0300100101', '03001001', '00', 1, 0, 0, 10, 10)"));
    // The unpaid row was added after the order had been saved, so it is left to the audit to find
    // it.
    auto* list = show(new TCM_TransfersFrm(*dm, msg));
    std::unique_ptr<TCM_TransfersFrm> owner(list);
    listAll(*list);
    ASSERT_EQ(list->cdsDetail->recordCount(), 1);
    list->actAuditExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("此水表存在：1期欠费，不能过户，请检查!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Transfers WHERE Audited = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 2018004"), 0);
    // Paid (the row gone here), the transfer is audited and logged with its own text.
    db.query(QStringLiteral("DELETE FROM RE_DATA"));
    // Refused, the order is still unaudited and so listed again; it is ticked anew for the second
    // run.
    list->cdsDetail->refresh();
    tickAll(*list->cdsDetail);
    list->actAuditExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Transfers WHERE Audited = 1"), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 2018004")).toString(),
              QStringLiteral("审核水表过户,表号：[0300100101]由用户:[03001001]甲过户给:[甲]"));
    // The audit has moved the meter to the receiver's number.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CustID FROM CM_Meters WHERE MeterNo = '0300100101'")).toString().trimmed(),
              QStringLiteral("03001002"));
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

} // namespace

// Tests the number box that the order lists share, in its two modes: locating moves the cursor
// among the rows at hand, finding replaces them by a new fetch.
TEST_F(MeterOrderWindows, TheOrderListsSearchTheirNumberBoxLocateAndPickByDoubleClick) {
    // Two change orders of this month for the two customers.
    for (const char* row : {"'0300100101', '03001001', '陈一'", "'0300100201', '03001002', '王二'"})
        db.query(QStringLiteral("INSERT INTO CM_MeChange (MeterNo, CustID, CustName, CompCode, CreateDate, CreateUser, "
                                "Audited, YearMonth) VALUES (%1, '00', :d, 'admin', 0, 0)")
                     .arg(QString::fromUtf8(row)),
                 {{QStringLiteral("d"), vars.LoginDate.startOfDay()}});
    // Removal, re-installation and change search box 1 by customer number; the
    // transfer by meter number, which its empty box names.
    struct Case {
        TCM_OrderListFrm* list;
        const char* label;
    };
    TCM_MeReMoveFrm removal(*dm, msg);
    TCM_MeReSetupFrm setup(*dm, msg);
    TCM_MeChangeFrm change(*dm, msg);
    TCM_TransfersFrm transfer(*dm, msg);
    const Case cases[] = {{&removal, "用户编号"}, {&setup, "用户编号"}, {&change, "用户编号"}, {&transfer, "水表编号"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list->objectName().toStdString());
        // The lists are objects on the stack here. With delete-on-close set, closing one would
        // delete it a first time and leaving the scope a second time.
        c.list->setAttribute(Qt::WA_DeleteOnClose, false);
        show(c.list);
        EXPECT_EQ(c.list->Label1->text(), QString::fromUtf8(c.label));
        EXPECT_TRUE(c.list->RzRadioGroup1->isVisible());
    }
    // The signal is emitted by hand to reach the handler without a key event. The box is still
    // empty, so the list asks for a number.
    emit transfer.dxEdit1->returnPressed();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请输入要查找的水表编号!")));
    // Locate moves among the listed orders (the list opens on the two) as
    // the number is typed, fetching nothing.
    ASSERT_EQ(change.cdsDetail->recordCount(), 2);
    change.rbLocate->setChecked(true);
    // Back to the first row before each attempt, so that the position checked afterwards is the
    // work of the locate.
    change.cdsDetail->first();
    change.dxEdit1->setText(QStringLiteral("03001002"));
    // setText does not emit textEdited, which Qt keeps for the user's own typing, so the signal is
    // sent separately.
    emit change.dxEdit1->textEdited(QStringLiteral("03001002"));
    EXPECT_EQ(change.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("03001002"));
    change.cdsDetail->first();
    emit change.dxEdit1->returnPressed();
    EXPECT_EQ(change.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("03001002"));
    EXPECT_EQ(change.cdsDetail->recordCount(), 2) << "locating fetches nothing";
    // Find by customer number.
    change.rbFind->setChecked(true);
    // The box still holds 03001002. In find mode the same key fetches that customer's orders,
    // which cuts the list from 2 rows to 1.
    emit change.dxEdit1->returnPressed();
    ASSERT_EQ(change.cdsDetail->recordCount(), 1);
    EXPECT_EQ(change.cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed(), QStringLiteral("0300100201"));
    // A double click on the number box picks a customer (a meter on the transfer list).
    QString picker;
    // Installed before the double clicks, because the picker runs inside them: it notes the
    // dialog's class and rejects it, so that the call can return.
    onDialogs([&](QDialog& d) {
        picker = QString::fromLatin1(d.metaObject()->className());
        d.reject();
    });
    change.dxEdit1DblClick();
    EXPECT_EQ(picker, QStringLiteral("aq::TCustQueryDlgFrm"));
    transfer.dxEdit1DblClick();
    EXPECT_EQ(picker, QStringLiteral("aq::TMeterQueryDlg1Frm"));
}

// Audits a removal order put straight into the table and reads its log line, which has to end with
// the customer's number.
TEST_F(MeterOrderWindows, MeterOrderAuditLogsAndProgressNameTheCustomer) {
    db.query(QStringLiteral("INSERT INTO CM_MeReMove (MeterNo, CustID, CustName, CompCode, CreateDate, CreateUser, "
                            "Audited, YearMonth, RemoveDate, RemoveUser) VALUES ('0300100201', '03001002', '王二', '00', "
                            ":d, 'admin', 0, 0, :d, 'admin')"),
             {{QStringLiteral("d"), vars.LoginDate.startOfDay()}});
    TCM_MeReMoveFrm list(*dm, msg);
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    show(&list);
    listAll(list);
    list.actAuditExecute();
    const QString log = scalar(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 2015004")).toString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("用户编号:03001002"))) << log.toStdString() << msg.texts().join(u'|').toStdString();
}

// Switches the transfer editor between an existing receiver, whose account data are shown but
// locked, and a new one, whose data are open for typing.
TEST_F(MeterOrderWindows, TheTransferEditorShowsTheAccountTypeAndTheTransferType) {
    db.query(QStringLiteral("UPDATE CM_Files SET AccKinds = 1, Accounts = '6222' WHERE CustID = '03001002'"));
    TCM_TransfersDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    EXPECT_EQ(dlg.RzDBRadioGroup1->currentText(), QStringLiteral("现有用户"));
    // Disabled, the box can't be changed by the user; setCurrentIndex below still works, as Qt
    // blocks only input.
    EXPECT_FALSE(dlg.RzDBRadioGroup1->isEnabled());
    EXPECT_TRUE(dlg.dxDBEdit9->isEnabled());
    dlg.dxDBEdit9->setText(QStringLiteral("03001002"));
    dlg.dxDBEdit9KeyPress();
    EXPECT_EQ(dlg.cbAccKinds->currentText(), QStringLiteral("对私(个人)"));
    EXPECT_FALSE(dlg.cbAccKinds->isEnabled());
    // A new customer's data are typed, its number is not asked for.
    dlg.RzDBRadioGroup1->setCurrentIndex(1);
    EXPECT_FALSE(dlg.dxDBEdit9->isEnabled());
    EXPECT_TRUE(dlg.cbAccKinds->isEnabled());
    // The number typed before is cleared with the switch, so the order can't keep pointing to the
    // earlier receiver.
    EXPECT_TRUE(dlg.dxDBEdit9->text().isEmpty());
}

TEST_F(MeterOrderWindows, TheDunningNoticesCarryTheirNamesAndTickAllOrInvert) {
    TCM_DealTotailDlgFrm w(*dm, msg);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    // The fields must be there in a wizard that was neither shown nor walked.
    for (const char* f : {"RecorderName", "WorkerName", "WRKind"})
        EXPECT_GE(w.cdsDetail2->fieldIndex(QString::fromLatin1(f)), 0) << f;
    QStringList menu;
    for (QAction* a : w.NoticeGrid->actions())
        menu << a->text();
    // Compared as a whole, so another entry or a different order fails the test as well.
    EXPECT_EQ(menu, (QStringList{QStringLiteral("全选"), QStringLiteral("全否")}));
}
