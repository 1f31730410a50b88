// The sanitation windows end to end against the in-process server on both
// backends: the standards grid (a book's meters, red rows, Ctrl+S writing the
// two amounts only, no edits without 4018003, the question before unsaved
// edits are dropped), the export wizard writing the stored golden file from a
// fixture book, the import dialog's test and run, and the management window
// with its month runs (initialise, batch audit over the month's readings,
// clear) and its own audit codes. Money invariants hold after every test.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/charges/TCH_WSDeratesFrm.h"
#include "MainFrm/charges/TCH_WSExportDlgFrm.h"
#include "MainFrm/charges/TCH_WSQueryDlgFrm.h"
#include "MainFrm/charges/TCH_WSFilesMngFrm.h"
#include "MainFrm/charges/TCH_WSImportDlgFrm.h"
#include "MainFrm/charges/TCH_WSNoTotailDlgFrm.h"
#include "MainFrm/charges/TCH_WSRunDlgFrm.h"
#include "MainFrm/charges/TCH_WSTotailFrm.h"
#include "MainFrm/charges/WSStandardFile.h"
#include "platform/common/Gbk.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace aq;
using test::CustFiles;

namespace {

// Literals are decoded explicitly as UTF-8, so captions, messages and names compare as QString
// whatever the local 8-bit encoding is.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Each test gets its own fixture object, and the base supplies the database, data module, message
// recorder and session variables. Tests drive the window handlers directly and then check three
// things: the dataset, the recorded messages and the tables. Answers to message boxes have to be
// queued before the handler that asks.
class SanitationWindows : public CustFiles {
protected:
    // The base goes first because the inserts need its database. A skip or fatal failure raised
    // inside the base only returns from the base, so it is tested again here before any SQL runs.
    void SetUp() override {
        CustFiles::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The waiver test's 16.16 and 9.16 are totals with two decimals, so changing this scale
        // means working them out again.
        run("UPDATE SY_Params SET sTotalScale = 2");
        run("INSERT INTO CM_SubArea (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('S1', '幸福小区', '', '00')");
        // Book 03-001 of company 00: the golden file's three meters, and one
        // without a standard.
        addMeter("0300001", "0100000101", "张三", "幸福路1号", "W1", "0.85", "0");
        // Second meter of the customer just inserted. The false keeps the customer row from being
        // inserted twice, so the book ends up with three customers and four meters.
        addMeter("0300001", "0100000102", "张三", "幸福路1号", "W1", "0", "5", false);
        // This one meter carries several cases: no water kind, so a filter on W1 leaves it out;
        // both amounts set, so it is the row drawn red; and a TAB and a line break in the address,
        // so the export refuses it until a test corrects it.
        addMeter("0300002", "0100000201", "李四", "幸福路\t2号\n3单元", "", "0.333", "12");
        // Both amounts are zero: the export preview still lists this meter, but initialising the
        // month gives it no charge row.
        addMeter("0300003", "0100000301", "王五", "幸福路3号", "W1", "0", "0");
    }
    void TearDown() override {
        if (!IsSkipped())
            EXPECT_MONEY_INVARIANTS(db.testDb());
    }
    // Inserts a meter and, unless newCustomer is false, its customer, always in book 03-001 of
    // company 00. Every meter is the default one and has two standards: p1 goes to WSPrice1, the
    // price per ton, and p2 to WSPrice2, the amount per month.
    void addMeter(const char* cust, const char* meter, const char* name, const char* address, const char* kind,
                  const char* p1, const char* p2, bool newCustomer = true) {
        // The customer number is 01 plus the last six characters of cust: 0300001 gives 300001 and
        // so 01300001. Searches and log checks below use that longer form.
        const QString c = u("01") + QString::fromLatin1(cust).right(6);
        if (newCustomer)
            db.query(u("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, AreaBook, SubArea, CompCode, "
                       "Advance, Enabled, DelFlag) VALUES (:c, :n, :n, :a, '123', '03-001', 'S1', '00', 0, 0, 0)"),
                     {{u("c"), c}, {u("n"), u(name)}, {u("a"), u(address)}});
        db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, "
                   "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, IsDefault, CurrState, ProductNo, Sources, "
                   "LevelCode, MeterName, WSPrice1, WSPrice2) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', :k, 100, "
                   "'P1', 100, 3, 0, 0, 1, '1', '', '', '', '', :p1, :p2)"),
                 {{u("m"), QString::fromLatin1(meter)},
                  {u("c"), c},
                  {u("d"), QDateTime(QDate(2020, 1, 1), QTime())},
                  {u("k"), u(kind)},
                  {u("p1"), test::money(p1)},
                  {u("p2"), test::money(p2)}});
    }
    // Reads one amount from the database, not from a window's dataset. Going through Exact drops
    // the column's padding zeros, so tests compare with short forms such as 0.85. The column name
    // is pasted in because an identifier cannot be bound, and the meter must exist because the
    // parse result is dereferenced directly.
    QString price(const char* meter, const char* column = "WSPrice1") {
        const QVariant v = scalar(QStringLiteral("SELECT %1 FROM CM_Meters WHERE MeterNo = :m").arg(QLatin1String(column)),
                                  {{u("m"), QString::fromLatin1(meter)}});
        return Exact::parse(v.toString())->toString();
    }
    // Moves the tree dataset's cursor to the node and leaves it there, since the click handler
    // called next works on the current record. When nothing matches, the cursor is left at the end
    // and the result is false. Codes are trimmed because they may come back padded with blanks.
    bool selectNode(ClientDataSet* tree, const QString& code) {
        for (tree->first(); !tree->eof(); tree->next())
            if (tree->fieldByName(u("AreaBookCode")).asString().trimmed() == code)
                return true;
        return false;
    }
    // The condition is pasted into the statement, so pass literals only; 1 = 1 counts the whole
    // table.
    int rowsOf(const char* where) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM CH_WSTotail WHERE ") + QLatin1String(where)).toInt();
    }
    int period() const { return 202603; }
};

} // namespace

TEST_F(SanitationWindows, StandardsGridEditsTheTwoAmountsOfABook) {
    auto* w = show(new TCH_WSFilesMngFrm(*dm, msg));
    ASSERT_TRUE(w->CanEdit);
    w->ActReListExecute(); // the tree's 刷新 (mode 3)
    ASSERT_TRUE(selectNode(w->cdsMaster, u("03-001")));
    w->dxDBTreeMasterClick();
    ASSERT_EQ(w->cdsDetail->recordCount(), 4);
    // Red where both amounts are set, not elsewhere.
    for (int r = 0; r < 4; ++r) {
        // The draw handler is called with a hand-made style for each dataset row, so the colour
        // rule is tested without painting. Only meter 0100000201, with 0.333 and 12, may turn red.
        GridCellStyle s;
        s.datasetRow = r;
        w->dxDBGrid1CustomDrawCell(s);
        const QString meter = w->cdsDetail->valueAt(r, w->cdsDetail->fieldIndex(u("MeterNo"))).toString().trimmed();
        EXPECT_EQ(s.background == QColor(255, 0, 0), meter == u("0100000201")) << meter.toStdString();
    }
    // Ctrl+S writes the edited amount.
    ASSERT_TRUE(w->cdsDetail->locate(u("MeterNo"), {u("0100000301")}));
    // edit() and post() change the client dataset only. The table is written when actSave
    // triggers, which is why the unsaved 9 further down never reaches CM_Meters.
    w->cdsDetail->edit();
    w->cdsDetail->fieldByName(u("WSPrice2")).setValue(QVariant::fromValue(Decimal::fromString(u("7.5"))));
    w->cdsDetail->post();
    w->actSave->trigger();
    EXPECT_TRUE(msg.sawText(u("数据更新成功!")));
    EXPECT_EQ(price("0100000301", "WSPrice2"), u("7.5"));
    // An unsaved edit is asked about before the list changes; "No" drops it.
    ASSERT_TRUE(w->cdsDetail->locate(u("MeterNo"), {u("0100000301")}));
    w->cdsDetail->edit();
    w->cdsDetail->fieldByName(u("WSPrice2")).setValue(QVariant::fromValue(Decimal::fromString(u("9"))));
    w->cdsDetail->post();
    msg.clear();
    // Queued ahead of the click because the question is asked inside the click handler, before the
    // list is reloaded.
    msg.queueAnswer(MsgAnswer::No);
    ASSERT_TRUE(selectNode(w->cdsMaster, u("03-001")));
    w->dxDBTreeMasterClick();
    EXPECT_TRUE(msg.sawText(u("数据集已经修改，是否保存？")));
    // Still the 7.5 saved earlier: the 9 was posted to the dataset and then dropped by the answer.
    EXPECT_EQ(price("0100000301", "WSPrice2"), u("7.5"));
    // A company node lists nothing.
    ASSERT_TRUE(selectNode(w->cdsMaster, u("00")));
    w->dxDBTreeMasterClick();
    // The handler may close the detail dataset or leave it open and empty; both count as listing
    // nothing.
    EXPECT_EQ(w->cdsDetail->isActive() ? w->cdsDetail->recordCount() : 0, 0);
    // The quick search: the default meters of the customer.
    w->dxEdit1->setText(u("01300002"));
    w->searchEnter(0);
    EXPECT_EQ(w->cdsDetail->recordCount(), 1);
    w->close();

    // Without 4018003 the amounts are not editable.
    grantAllBut({4018003});
    auto* r = show(new TCH_WSFilesMngFrm(*dm, msg));
    EXPECT_FALSE(r->CanEdit);
    EXPECT_FALSE(r->actSave->isVisible());
    ASSERT_TRUE(selectNode(r->cdsMaster, u("03-001")));
    r->dxDBTreeMasterClick();
    EXPECT_FALSE(r->dxDBGrid1->isEditable());
    r->close();
}

// Walks the wizard through its pages: 0 is the range, 1 the preview, 2 the file path and 3 the
// end. A refused next() shows a message and leaves the page where it was. The written file then
// feeds the import dialog, so the second half depends on the first having succeeded.
TEST_F(SanitationWindows, ExportWritesTheGoldenFileAndImportReadsItBack) {
    TCH_WSExportDlgFrm wizard(*dm, msg);
    test::showSettled(&wizard);
    wizard.next();
    EXPECT_TRUE(msg.sawText(u("   请选择导出范围!  ")));
    wizard.tick(u("03-001"), true);
    // A water kind ticked without one chosen; then one kind only.
    wizard.cbKind->setChecked(true);
    wizard.next();
    EXPECT_TRUE(msg.sawText(u("   请选择用水性质!  ")));
    // The kind is selected by its code, stored as item data, so the test does not depend on the
    // caption or the order of the list.
    wizard.cmbKind->setCurrentIndex(wizard.cmbKind->findData(u("W1")));
    wizard.next();
    ASSERT_EQ(wizard.step(), 1);
    EXPECT_EQ(wizard.Preview.size(), 3); // 李四's meter has no kind
    wizard.prior();
    wizard.cbKind->setChecked(false);
    wizard.next();
    ASSERT_EQ(wizard.step(), 1);
    // The meter without a standard is exported too (no test on the standard).
    ASSERT_EQ(wizard.Preview.size(), 4);
    // The file is written from Preview. Dropping the last row, the meter without a standard,
    // leaves the three meters the golden file holds.
    wizard.Preview.removeLast();
    wizard.next();
    ASSERT_EQ(wizard.step(), 2);
    wizard.next();
    EXPECT_TRUE(msg.sawText(u("请选择导出文件保存路径!")));
    const QString path = dir.path() + u("/环卫费标准.TXT");
    wizard.edFile->setText(path);
    // 李四's address (stored before names were kept on one line) holds a TAB
    // and a line break: refused, naming the customer and column, nothing
    // written; corrected, the range is chosen again.
    msg.clear();
    // The path is valid now, so the refusal comes from the address alone. The wizard stays on page
    // 2 and the file must not exist afterwards, not even empty.
    wizard.next();
    EXPECT_EQ(wizard.step(), 2);
    EXPECT_TRUE(msg.sawText(u("用户编号[01300002]的用户地址含有制表符,不能写入环卫费标准文件")))
        << msg.texts().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(path));
    // Correcting the table does not change the rows already in Preview. Two steps back to the
    // range page and one forward read them again, which also brings back the fourth row, so it has
    // to be removed a second time.
    db.query(u("UPDATE CM_Files SET Address = :a WHERE CustID = '01300002'"), {{u("a"), u("幸福路 2号 3单元")}});
    wizard.prior();
    wizard.prior();
    wizard.next();
    ASSERT_EQ(wizard.step(), 1);
    ASSERT_EQ(wizard.Preview.size(), 4);
    wizard.Preview.removeLast();
    wizard.next();
    ASSERT_EQ(wizard.step(), 2);
    wizard.edFile->setText(path);
    wizard.next();
    EXPECT_EQ(wizard.step(), 3) << msg.texts().join(u'\n').toStdString();
    QFile out(path), golden(QStringLiteral(AQ_WS_GOLDEN));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // The fixture's customers are 0130000x; the golden file's meters carry the
    // same numbers as the fixture's.
    EXPECT_EQ(out.readAll(), golden.readAll());
    // A write that fails is shown and the page stays.
    msg.clear();
    // writeFile is called directly with a folder that does not exist, so opening the file fails.
    // It must return false and also tell the user.
    EXPECT_FALSE(wizard.writeFile(dir.path() + u("/no/such/folder/x.TXT")));
    EXPECT_FALSE(msg.shown().isEmpty());

    // Import it back with other standards in the database.
    run("UPDATE CM_Meters SET WSPrice1 = 0, WSPrice2 = 0");
    TCH_WSImportDlgFrm imp(*dm, msg);
    test::showSettled(&imp);
    imp.edFile->setText(path);
    // The test pass reads the file and counts errors. The real run follows with BitBtn1Click,
    // which refuses to start while errors are counted.
    imp.testClick();
    EXPECT_EQ(imp.ErrorCount, 0);
    EXPECT_TRUE(imp.memo().contains(u("导入环卫标准文件完成！")));
    msg.queueAnswer(MsgAnswer::Yes);
    imp.BitBtn1Click();
    EXPECT_EQ(imp.BitBtn1->text(), u("完成"));
    EXPECT_EQ(price("0100000101"), u("0.85"));
    EXPECT_EQ(price("0100000102", "WSPrice2"), u("5"));
    EXPECT_EQ(price("0100000201"), u("0.333"));
    // cbPeriod is left as the dialog opens it, and the run also makes a charge row for each of the
    // three imported meters. The next test unticks it and expects none.
    EXPECT_EQ(rowsOf("MeterNo IN ('0100000101', '0100000102', '0100000201')"), 3);
    EXPECT_TRUE(imp.memo().contains(u("导入3行,失败0行。")));
}

TEST_F(SanitationWindows, ImportTestCountsErrorsAndTheRunIsRefusedUntilATestPasses) {
    const QString path = dir.path() + u("/bad.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gbkEncode(u("水表编号\t用户名称\t每吨单价\r\n\r\nRVQT0100000101\t张三\t1\r\n")));
    f.close();
    TCH_WSImportDlgFrm imp(*dm, msg);
    test::showSettled(&imp);
    imp.edFile->setText(path);
    imp.testClick();
    EXPECT_EQ(imp.ErrorCount, 1);
    EXPECT_TRUE(msg.sawText(u("文件格式不正确，请检查“分隔符”是否选择正确?")));
    msg.queueAnswer(MsgAnswer::Yes);
    imp.BitBtn1Click();
    EXPECT_TRUE(msg.sawText(u("有错误产生，请先测试文件格式是否正确！")));
    // A line the server refuses is a memo line and the run goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening with WriteOnly truncates, so the same path now holds only this text. Meter
    // 0199999999 is well formed but not in the database: the test pass counts no error for it, and
    // only the run finds out.
    f.write(gbkEncode(u("水表编号\t用户名称\t每吨单价\t每月金额\r\n\r\nRVQT0199999999\t某\t1\t0\r\n"
                        "RVQT0100000301\t王五\t0\t3\r\n")));
    f.close();
    imp.testClick();
    EXPECT_EQ(imp.ErrorCount, 0);
    imp.cbPeriod->setChecked(false);
    imp.BitBtn1Click();
    EXPECT_EQ(price("0100000301", "WSPrice2"), u("3"));
    // The run starts a fresh memo, as the lines of the test pass are gone. The refused meter comes
    // first, and the good line after it has still been written.
    EXPECT_EQ(imp.memo().size(), 2);
    EXPECT_TRUE(imp.memo().first().startsWith(u("数据错误,水表编号:[0199999999]")));
    EXPECT_EQ(rowsOf("1 = 1"), 0);

    // Cancel during a run asks, and the run stops before the next line.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gbkEncode(u("水表编号\t用户名称\t每吨单价\t每月金额\r\n\r\nRVQT0100000101\t张三\t2\t0\r\n"
                        "RVQT0100000201\t李四\t3\t0\r\n")));
    f.close();
    TCH_WSImportDlgFrm stop(*dm, msg);
    test::showSettled(&stop);
    stop.edFile->setText(path);
    stop.cbPeriod->setChecked(false);
    stop.onLine = [&](int line) {
        if (line == 4) {
            msg.queueAnswer(MsgAnswer::Ok);
            stop.BitBtn2Click();
        }
    };
    stop.BitBtn1Click();
    EXPECT_TRUE(msg.sawText(u("确定要取消本次操作吗?")));
    EXPECT_EQ(price("0100000101"), u("2"));
    EXPECT_EQ(price("0100000201"), u("0.333"));
    EXPECT_NE(stop.BitBtn1->text(), u("完成"));
}

// The cancel comes from inside the run, through the onItem hook, so every click in the hook is
// nested in the outer BitBtn1Click. The point is that the confirm button must not start a second
// run before the first has unwound.
TEST_F(SanitationWindows, CancelledMonthRunKeepsConfirmDisabledUntilItHasStopped) {
    vars.CurrPeriod = 202603;
    TCH_WSTotailDlgFrm run(*dm, msg);
    test::showSettled(&run);
    run.tick(u("03-001"), true);
    int items = 0;
    bool confirmAfterCancel = true;
    // The hook is called before the item is processed: cancelling at item 0 leaves Done at 0 and
    // no charge row.
    run.onItem = [&](int, int item) {
        ++items;
        if (item == 0) {
            msg.queueAnswer(MsgAnswer::Ok);
            run.BitBtn2Click();
            // The state is captured here because the button is enabled again by the time the outer
            // call returns.
            confirmAfterCancel = run.BitBtn1->isEnabled();
            run.BitBtn1Click(); // a click while the run goes on does nothing
        }
    };
    run.BitBtn1Click();
    EXPECT_TRUE(msg.sawText(u("确定要取消本次操作吗?")));
    EXPECT_FALSE(confirmAfterCancel);
    // A second run started by the nested click would have called the hook again and raised this
    // count.
    EXPECT_EQ(items, 1);
    EXPECT_EQ(run.Done, 0);
    EXPECT_EQ(rowsOf("1 = 1"), 0);
    EXPECT_TRUE(run.BitBtn1->isEnabled());
    // A cancelled month run still ends with this caption, unlike a cancelled import, so the
    // caption alone does not show that all items were done.
    EXPECT_EQ(run.BitBtn1->text(), u("完成"));
}

TEST_F(SanitationWindows, MonthRunsAndTheManagementWindowsOwnAuditCodes) {
    // Meter 101 has an abnormal reading of the month; 201 none.
    db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, CountTon, Recorded, Novel, "
               "Audited, Charged, Banked, SumTotail) VALUES (202603, '0100000101', '01300001', '00', '03-001', 10, 1, "
               "2, 0, 0, 0, 0)"));
    // Set before the window is created, which takes its opening year and month from it.
    vars.CurrPeriod = 202603;
    auto* w = show(new TCH_WSTotailFrm(*dm, msg));
    EXPECT_EQ(w->yearMonth(), 202603);
    EXPECT_EQ(w->dxSpinEdit1->maximum(), 2099);
    // Stands in for showing the run dialogs modally, which would block the test. It first confirms
    // with nothing ticked to get the message, then ticks the book and runs. The reference cast
    // throws if a dialog of another kind is passed.
    w->runDialog = [&](QDialog& d) {
        auto& run = dynamic_cast<TCH_WSRunDlgFrm&>(d);
        run.BitBtn1Click();
        EXPECT_FALSE(msg.texts().isEmpty());
        run.tick(u("03-001"), true);
        // Only the clear dialog asks for confirmation, so only it gets a queued answer.
        if (dynamic_cast<TCH_WSClearDlgFrm*>(&run))
            msg.queueAnswer(MsgAnswer::Ok);
        run.BitBtn1Click();
        EXPECT_EQ(run.BitBtn1->text(), u("完成"));
        return int(QDialog::Accepted);
    };
    w->openRun(0);
    EXPECT_TRUE(msg.sawText(u(" 请选择重算垃圾费的范围!  ")));
    // Four meters, three rows: 0100000301 has no standard and is passed over.
    EXPECT_EQ(rowsOf("YearMonth = 202603"), 3);
    // Batch audit passes over 101 (its reading is abnormal).
    w->openRun(1);
    // Three rows less the one with the abnormal reading. Meters 0100000102 and 0100000201 have no
    // reading at all and are audited all the same.
    EXPECT_EQ(rowsOf("Audited = 1"), 2);
    EXPECT_EQ(rowsOf("Audited = 1 AND MeterNo = '0100000101'"), 0);

    // The book view lists the book; unaudit of the ticked rows under 4019006.
    w->rbBook->setChecked(true);
    w->ActReListExecute();
    ASSERT_TRUE(selectNode(w->cdsMaster, u("03-001")));
    w->dxDBTreeMasterClick();
    ASSERT_EQ(w->cdsDetail->recordCount(), 3);
    w->ActSelectAllExecute();
    // The right is withdrawn while the window stays open, so it is checked when the action runs.
    // Both audited rows must stay as they are.
    grantAllBut({4019006});
    msg.clear();
    w->actNAuditExecute();
    EXPECT_EQ(rowsOf("Audited = 1"), 2);
    grantAllBut({});
    w->ActSelectAllExecute();
    w->actNAuditExecute();
    EXPECT_EQ(rowsOf("Audited = 1"), 0);
    // One log line per row that was really unaudited: all three rows were ticked, but 0100000101
    // had never been audited.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE '%[环卫费管理] 用户编号:%'")).toInt(), 2);
    // Clear takes the unaudited rows after the question.
    w->openRun(3);
    EXPECT_EQ(rowsOf("1 = 1"), 0);
    w->close();
}

TEST_F(SanitationWindows, WaiverDialogTakesRowsRecomputesAndTheListAuditsThem) {
    // A reading of 12.5 tons gives meter 0100000201 an amount by volume besides its monthly one,
    // so the waiver has both parts to recompute.
    db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, CountTon, Recorded, Novel, "
               "Audited, Charged, Banked, SumTotail) VALUES (202603, '0100000201', '01300002', '00', '03-001', 12.5, 1, "
               "1, 0, 0, 0, 0)"));
    for (const char* m : {"0100000101", "0100000201"})
        dm->connection().callProcedure(u("CH_IniWSDatas"), {QString::fromLatin1(m), 202603, u("admin")});
    const int ws = scalar(u("SELECT RecNo FROM CH_WSTotail WHERE MeterNo = '0100000201'")).toInt();
    // The final 1 audits the row, and a 0 takes an audit back, as the waiver procedure is called
    // near the end. Both charge rows are audited before the dialog looks for them.
    for (const QVariant& r : QVariantList{ws, scalar(u("SELECT RecNo FROM CH_WSTotail WHERE MeterNo = '0100000101'"))})
        dm->connection().callProcedure(u("spCH_WSTotail"), {r, u("admin"), u("2026-03-02"), 1});
    const QString before = scalar(u("SELECT WSTotail FROM CH_WSTotail WHERE RecNo = :r"), {{u("r"), ws}}).toString();
    // 12.5 tons at 0.333 is 4.1625, kept as 4.16; with the monthly 12 that makes 16.16.
    EXPECT_EQ(Exact::parse(before)->toString(), u("16.16"));

    TCH_WSDeratesDlgFrm dlg(*dm, msg);
    dlg.EditMode = u("A");
    show(&dlg);
    EXPECT_TRUE(dlg.edATon1->isEnabled());
    // No customer number yet, so the click must stop at the message. The picker hook is not even
    // set at this point.
    dlg.PickClick();
    EXPECT_TRUE(msg.sawText(u("请先输入用户编号!")));
    dlg.edCustID->setText(u("01300002"));
    // Replaces the modal picker. The month has two charge rows but the list holds one, because it
    // is limited to the customer typed in the dialog. RecNoList hands the ticked record numbers
    // back to the dialog.
    dlg.runPicker = [&](TCH_WSQueryDlgFrm& q) {
        EXPECT_EQ(q.cdsDetail->recordCount(), 1);
        q.tickAll(true);
        msg.queueAnswer(MsgAnswer::Ok);
        q.BitBtn1Click();
        EXPECT_EQ(q.RecNoList, QString::number(ws));
        return q.result();
    };
    dlg.PickClick();
    dlg.PickClick(); // the same row again updates it
    ASSERT_EQ(dlg.FDataSet->recordCount(), 1);
    EXPECT_EQ(dlg.FDataSet->fieldByName(u("WSRecNo")).value().toInt(), ws);
    EXPECT_EQ(dlg.edAPrice1->text(), u("0.333"));
    // The monthly price from 12 to 5: 4.16 + 5 = 9.16.
    dlg.edAPrice2->setText(u("5"));
    // Setting text from code does not count as the user finishing an edit, so the recalculation is
    // called by hand with the box that changed.
    EXPECT_TRUE(dlg.recalc(dlg.edAPrice2));
    EXPECT_EQ(dlg.FDataSet->fieldByName(u("aWSTotail")).asString(), u("9.16"));
    // A negative total is refused and the box returns to its value.
    dlg.edAPrice2->setText(u("-20"));
    EXPECT_FALSE(dlg.recalc(dlg.edAPrice2));
    EXPECT_TRUE(msg.sawText(u("合计金额不能小于0!")));
    EXPECT_EQ(dlg.edAPrice2->text(), u("5"));
    dlg.CheckBox1->setChecked(false);
    dlg.actPostExecute();
    ASSERT_EQ(count("SELECT COUNT(*) FROM CH_WSDerates"), 1) << msg.texts().join(u'|').toStdString();

    // The list audits it through spCH_WSDerates and logs after success.
    auto* list = show(new TCH_WSDeratesFrm(*dm, msg));
    ASSERT_EQ(list->cdsDetail->recordCount(), 1);
    list->cdsDetail->setValueAt(0, list->cdsDetail->fieldIndex(u("Selected")), true);
    list->actAuditExecute();
    // Auditing the waiver document carries its new total over to the month's charge row.
    EXPECT_EQ(Exact::parse(scalar(u("SELECT WSTotail FROM CH_WSTotail WHERE RecNo = :r"), {{u("r"), ws}}).toString())->toString(),
              u("9.16"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE '审核[环卫费减免] 用户编号:01300002'"), 1);
    // Unaudit restores the row.
    const int doc = scalar(u("SELECT RecNo FROM CH_WSDerates")).toInt();
    // Called on the procedure directly, not through the list, to show that taking the audit back
    // puts the original total in place again.
    dm->connection().callProcedure(u("spCH_WSDerates"), {doc, u("admin"), u("2026-03-02"), 0});
    EXPECT_EQ(Exact::parse(scalar(u("SELECT WSTotail FROM CH_WSTotail WHERE RecNo = :r"), {{u("r"), ws}}).toString())->toString(),
              u("16.16"));
    list->close();

    // Without 4021006 and 4021007 only the monthly price can be waived.
    grantAllBut({4021006, 4021007});
    TCH_WSDeratesDlgFrm limited(*dm, msg);
    limited.EditMode = u("A");
    show(&limited);
    EXPECT_FALSE(limited.edATon1->isEnabled());
    EXPECT_FALSE(limited.edAPrice1->isEnabled());
    EXPECT_TRUE(limited.edAPrice2->isEnabled());
}

TEST_F(SanitationWindows, HeldBackListHoldsAndRestoresRows) {
    dm->connection().callProcedure(u("CH_IniWSDatas"), {u("0100000201"), 202603, u("admin")});
    const int ws = scalar(u("SELECT RecNo FROM CH_WSTotail")).toInt();
    // Audited here with a fixed date, so the row starts out receivable and the date checked at the
    // end must have been written by the restore.
    dm->connection().callProcedure(u("spCH_WSTotail"), {ws, u("admin"), u("2026-03-02"), 1});
    vars.CurrPeriod = 202603;
    TCH_WSNoTotailDlgFrm list(*dm, msg);
    show(&list);
    EXPECT_EQ(list.cdsDetail->recordCount(), 0);
    // 增加: the picked receivable row is held back and logged.
    list.runPicker = [&](TCH_WSQueryDlgFrm& q) {
        q.edCustID->setText(u("01300002"));
        q.query();
        q.tickAll(true);
        msg.queueAnswer(MsgAnswer::Ok);
        q.BitBtn1Click();
        return q.result();
    };
    list.ActAddExecute();
    EXPECT_TRUE(msg.sawText(u("暂不缴环卫费增加操作完成。")));
    // Holding a row back is stored as Audited = 0, and restoring it sets 1 again. The list must
    // follow both changes without being reopened.
    EXPECT_EQ(rowsOf("Audited = 0"), 1);
    EXPECT_EQ(list.cdsDetail->recordCount(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE '增加暂不收清单 记录号:%'"), 1);
    // 恢复: receivable again, stamped with the business date.
    list.cdsDetail->setValueAt(0, list.cdsDetail->fieldIndex(u("Selected")), true);
    list.ActRestoreExecute();
    EXPECT_EQ(rowsOf("Audited = 1"), 1);
    // The session's business date (the database's date at login).
    EXPECT_EQ(scalar(u("SELECT AuditDate FROM CH_WSTotail")).toDate(), QDate::currentDate());
    EXPECT_EQ(list.cdsDetail->recordCount(), 0);
}

TEST_F(SanitationWindows, TheHeadCompanyListsAndEditsABranchBook) {
    db.query(u("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, AreaBook, SubArea, CompCode, Advance, "
               "Enabled, DelFlag) VALUES ('01000001', '东区用户', '东区用户', '东街1号', '1', '01-01', '', '01', 0, 0, 0)"));
    // The number is a fixture meter's number with an X added. The list, the save and the check
    // must use all eleven characters, or the edit could land on meter 0100000101 of the other
    // company.
    db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, WRRate, "
               "PRKinds, PRRate, PNumber, ReMove, IsBig, IsDefault, CurrState, ProductNo, Sources, LevelCode, MeterName, "
               "WSPrice1, WSPrice2) VALUES ('0100000101X', '01000001', 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 100, "
               "3, 0, 0, 1, '1', '', '', '', '', 0, 5)"),
             {{u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
    auto* w = show(new TCH_WSFilesMngFrm(*dm, msg));
    ASSERT_TRUE(selectNode(w->cdsMaster, u("01-01")));
    w->dxDBTreeMasterClick();
    ASSERT_EQ(w->cdsDetail->recordCount(), 1);
    EXPECT_EQ(w->cdsDetail->fieldByName(u("MeterNo")).asString().trimmed(), u("0100000101X"));
    // The footer under the meter number counts rows, so it shows 1 for this book.
    EXPECT_EQ(w->dxDBGrid1->footerText(w->dxDBGrid1->columnByField(u("MeterNo"))), u("1"));
    // No locate is needed, as the book has a single row and the cursor is already on it.
    w->cdsDetail->edit();
    w->cdsDetail->fieldByName(u("WSPrice2")).setValue(QVariant::fromValue(Decimal::fromString(u("6"))));
    w->cdsDetail->post();
    w->actSave->trigger();
    EXPECT_TRUE(msg.sawText(u("数据更新成功!")));
    EXPECT_EQ(price("0100000101X", "WSPrice2"), u("6"));
    w->close();
}

TEST_F(SanitationWindows, ThePreviewShowsWhatTheFileWritesAndTheFileFollowsItsColumns) {
    TCH_WSExportDlgFrm wizard(*dm, msg);
    test::showSettled(&wizard);
    // The range grid's menu ticks all and inverts.
    QStringList menu;
    for (QAction* a : wizard.dxDBGrid1->actions())
        menu << a->text();
    // The order is checked first because the next two lines trigger the actions by index.
    ASSERT_EQ(menu, (QStringList{u("全选"), u("反选")}));
    wizard.dxDBGrid1->actions().at(0)->trigger();
    // Ticking all and then inverting leaves nothing ticked, so the range is exactly the one book
    // ticked next.
    wizard.dxDBGrid1->actions().at(1)->trigger();
    wizard.tick(u("03-001"), true);
    wizard.next();
    ASSERT_EQ(wizard.step(), 1);
    QStringList shown;
    for (int c : wizard.dxDBGrid2->visibleColumns())
        shown << wizard.dxDBGrid2->column(c).caption;
    EXPECT_EQ(shown, (QStringList{u("水表编号"), u("用户名称"), u("用户地址"), u("用水性质"), u("用水单价"), u("每吨单价"),
                                  u("每月金额")}));
    // The customer number has no grid column, not even a hidden one, so a user cannot bring it
    // into the file through the layout.
    EXPECT_EQ(wizard.dxDBGrid2->columnByField(u("CustID")), -1);
    // The telephone shown is written at its place (李四's address, stored
    // with a TAB before addresses were kept on one line, is corrected first:
    // the file refuses it).
    db.query(u("UPDATE CM_Files SET Address = :a WHERE CustID = '01300002'"), {{u("a"), u("幸福路 2号 3单元")}});
    // Preview was filled before the update above, so its copy of the address has to be corrected
    // too, or writeFile would refuse it.
    for (QVariantMap& row : wizard.Preview)
        if (row.value(u("Address")).toString().contains(u'\t'))
            row.insert(u("Address"), u("幸福路 2号 3单元"));
    // Showing the column is enough to export it: the file takes the visible columns in grid order,
    // which puts the telephone between address and water kind.
    wizard.dxDBGrid2->setColumnVisible(wizard.dxDBGrid2->columnByField(u("Phone")), true);
    const QString path = dir.path() + u("/phones.TXT");
    ASSERT_TRUE(wizard.writeFile(path));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // value(0) yields an empty string for a file without lines, so the comparison fails cleanly
    // instead of reading out of range.
    const QString titles = wsfile::fileLines(out.readAll()).value(0);
    EXPECT_EQ(titles, u("水表编号\t用户名称\t用户地址\t用户电话\t用水性质\t用水单价\t每吨单价\t每月金额"));
}

TEST_F(SanitationWindows, TheImportTestShowsEachLineAndStopsWhenAsked) {
    const QString path = dir.path() + u("/lines.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gbkEncode(u("水表编号\t用户名称\t每吨单价\t每月金额\r\n\r\nRVQT0100000101\t张三\t2\t0\r\n"
                        "RVQT0100000201\t李四\t3\t0\r\nRVQT0100000301\t王五\t0\t3\r\n")));
    f.close();
    TCH_WSImportDlgFrm imp(*dm, msg);
    test::showSettled(&imp);
    imp.edFile->setText(path);
    QStringList statuses;
    imp.onLine = [&](int line) {
        statuses << imp.lblStatus->text();
        if (line == 4) {
            msg.queueAnswer(MsgAnswer::Ok);
            imp.BitBtn2Click();
        }
    };
    imp.testClick();
    EXPECT_TRUE(msg.sawText(u("确定要取消本次操作吗?")));
    EXPECT_TRUE(statuses.contains(u("行号:[3],读入表号:[0100000101],单价:[2],金额:[0]正常"))) << statuses.join(u'|').toStdString();
    EXPECT_FALSE(imp.memo().contains(u("导入环卫标准文件完成！")));
    // The flag has to be cleared after a cancel too, and the second pass shows that the earlier
    // cancel is not remembered.
    EXPECT_FALSE(imp.Running);
    // Nothing stops the next test: it runs to the end.
    imp.onLine = {};
    imp.testClick();
    EXPECT_TRUE(imp.memo().contains(u("导入环卫标准文件完成！")));
}

TEST_F(SanitationWindows, TheMonthlyRowsListInBandsAndTheHeldBackListSaysWhatToDo) {
    auto* w = show(new TCH_WSTotailFrm(*dm, msg));
    QStringList bands;
    // Captions are gathered from left to right, so the check covers the order of the bands as well
    // as their names.
    for (int b = 0; b < w->dxDBGrid1->bandCount(); ++b)
        bands << w->dxDBGrid1->band(b).caption;
    EXPECT_EQ(bands, (QStringList{u("状态"), u("用户资料"), u("按水量"), u("按月"), u("应收金额")}));
    EXPECT_EQ(w->dxDBGrid1->column(w->dxDBGrid1->columnByField(u("CustID"))).footerKind, SummaryKind::Count);
    w->close();
    // The dialog is never shown: the hint must already be set once it is constructed.
    TCH_WSNoTotailDlgFrm held(*dm, msg);
    EXPECT_EQ(held.Label11->text(), u("查询暂不收环卫费清单，请选择查询条件，点查询按钮......"));
}
