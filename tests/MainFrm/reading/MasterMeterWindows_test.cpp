// The master-meter windows against the in-process server on both backends:
// a master picked and saved, sub meters linked (one that has a master
// reported) and removed, a master deleted and a refused delete shown; the
// data window's lists, totals, refusals, calculation and note question; a
// row issued by another connection after the window read it; the batch
// dialog over the ticked books only. Money invariants hold after each.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "MainFrm/reading/RE_AutoCheckDlgFrm.h"
#include "MainFrm/reading/RE_MasterCalcDlgFrm.h"
#include "MainFrm/reading/RE_MasterDataFrm.h"
#include "MainFrm/reading/RE_MasterMngFrm.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace aq;
using test::CustFiles;

namespace {

// Decodes a UTF-8 literal, so the Chinese captions, messages and SQL below compare equal whatever
// the platform's local encoding is.
QString u(const char* s) { return QString::fromUtf8(s); }
// Year times 100 plus month, here March 2026. SetUp starts this period, row() stores into it and
// the windows are expected to open on it.
constexpr int kPeriod = 202603;

// Each test lays its data with direct SQL, drives a window or dialog through its actions and reads
// the result back from the database. Data has to be in place before a window reads its lists; some
// tests rely on a later change not being seen until a refresh. Answers and dialog handlers are set
// before the action that needs them.
class MasterWindows : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        // A skip in the base SetUp leaves only that function, so this one must stop by itself
        // before it touches the database.
        if (IsSkipped())
            return;
        // Readings are stored into a started period only.
        db.query(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                   "VALUES ('00', 2026, :ym, 1, 0, '')"),
                 {{u("ym"), kPeriod}});
    }
    void TearDown() override {
        if (!db.skipped)
            EXPECT_MONEY_INVARIANTS(db.testDb());
    }
    // The address is the caller's, because the sub-meter picker is searched with a piece of it;
    // the name is built from the number. The book decides which batch run takes the customer's
    // master.
    void customer(const char* id, const char* address, const char* book = "03-001") {
        db.query(u("INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, Address, Phone, CompCode, DelFlag, "
                   "Enabled) VALUES (:c, :b, 1, :n, :a, '0571-1', '00', 0, 0)"),
                 {{u("c"), u(id)}, {u("b"), u(book)}, {u("n"), u("用户") + u(id)}, {u("a"), u(address)}});
    }
    // parent is the customer number of the master, not a meter number; "0" means no master. S1-1
    // under M1 is therefore stored with ParentNo 'M1'.
    void meter(const char* meter, const char* cust, const char* parent = "0") {
        db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, ParentNo, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                   "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                   "LevelCode, MeterName) VALUES (:m, :c, :p, 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, "
                   "0, '00', '', '', '', :m)"),
                 {{u("m"), u(meter)}, {u("c"), u(cust)}, {u("p"), u(parent)},
                  {u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
    }
    // The meter runs from 0 to use: ThisTon, RecordTon and CountTon all get it and DerateTon
    // starts at 0, so a later DerateTon comes from a calculation. recorded = 0 makes a row not yet
    // read; Audited is 0, not issued.
    int row(const char* meter, const char* cust, int use, int recorded = 1) {
        db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, MeterName, Multiple, MaxTon, AvgTon, "
                   "LastTon, ThisTon, RecordTon, AddTon, DerateTon, ForfeitTon, CountTon, REState, RE_Desc, WRCode, "
                   "WRRatio, WRPrice, Recorded, Audited, Charged, Banked, LastDate, ThisDate) VALUES (:ym, :m, :c, "
                   "'00', :m, 1, 99999, 0, 0, :t, :t, 0, 0, 0, :t, '00', '', 'W1', 100, 2.5, :r, 0, 0, 0, :ld, :td)"),
                 {{u("ym"), kPeriod},
                  {u("ld"), QDateTime(QDate(2026, 2, 10), QTime())},
                  {u("td"), QDateTime(QDate(2026, 3, 10), QTime(8, 15))}, {u("m"), u(meter)}, {u("c"), u(cust)}, {u("t"), use}, {u("r"), recorded}});
        return scalar(u("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }
    // calcType 0 derates the master by what its sub meters used; calcType 1 shares the difference
    // between master and sub meters out over the sub rows, with apportionType choosing how.
    void master(const char* cust, int calcType, int apportionType) {
        db.query(u("INSERT INTO CM_MasterMeter (CustID, FullName, Address, CompanyCode, CalcType, ApportionType, "
                   "PartA, PartB) VALUES (:c, :c, :c, '00', :t, :a, 0, 0)"),
                 {{u("c"), u(cust)}, {u("t"), calcType}, {u("a"), apportionType}});
    }
    // Master M1 (own meter M1-1, 100 t) with sub meters S1-1 (30 t) and S2-1 (50 t).
    void estate(int calcType = 1, int apportionType = 1) {
        // The figures serve both calculation types: the sub meters use 30 + 50 = 80 t, which type
        // 0 takes off the master, and 100 - 80 = 20 t of loss is left for type 1 to share out.
        customer("M1", "幸福小区总表");
        customer("S1", "幸福小区1幢");
        customer("S2", "幸福小区2幢");
        meter("M1-1", "M1");
        meter("S1-1", "S1", "M1");
        meter("S2-1", "S2", "M1");
        master("M1", calcType, apportionType);
        mRow = row("M1-1", "M1", 100);
        s1 = row("S1-1", "S1", 30);
        s2 = row("S2-1", "S2", 50);
    }
    // Goes through Exact and not double, so a stored decimal is compared as exact text. It returns
    // a string: adding two results joins them, it does not sum them.
    QString derate(int recNo) {
        return Exact::parse(scalar(u("SELECT DerateTon FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}})
                                .toString()
                                .trimmed())
            ->toString();
    }
    // Ticks a row as a user would, through the Selected field; setReadOnly(false) comes first so
    // that the edit is accepted. A failed locate leaves this function only, and the caller runs on
    // with nothing ticked.
    static void tick(ClientDataSet& ds, const char* field, const QString& value) {
        ds.setReadOnly(false);
        ASSERT_TRUE(ds.locate(QString::fromLatin1(field), {value})) << value.toStdString();
        ds.edit();
        ds.fieldByName(u("Selected")).setValue(true);
        ds.post();
    }
    int mRow = 0, s1 = 0, s2 = 0;
};

} // namespace

TEST_F(MasterWindows, MastersAndSubMetersAreLinkedAndRemoved) {
    customer("M1", "幸福小区总表");
    customer("S1", "东区1幢");
    customer("S2", "东区2幢");
    customer("M9", "别处总表");
    meter("M1-1", "M1");
    meter("S1-1", "S1");
    // M9 gets no CM_MasterMeter entry: a ParentNo other than "0" is enough for the meter to count
    // as taken.
    meter("S2-1", "S2", "M9");
    auto* w = show(new TRE_MasterMngFrm(*dm, msg));
    EXPECT_FALSE(w->actEdit->isEnabled()) << "no master yet";
    // New master: the customer picker fills the data box.
    onDialogs([](QDialog& d) {
        auto* p = qobject_cast<TCustQueryDlgFrm*>(&d);
        ASSERT_NE(p, nullptr);
        p->dxEdit1->setText(u("M1"));
        p->ActFast->trigger();
        ASSERT_TRUE(p->cdsDetail->locate(u("CustID"), {u("M1")}));
        p->accept();
    });
    w->actNew->trigger();
    EXPECT_EQ(w->edtCustID->text(), u("M1"));
    EXPECT_EQ(w->edtAddress->text(), u("幸福小区总表"));
    EXPECT_EQ(w->cbCalcType->currentIndex(), 0);
    EXPECT_EQ(w->cbApportionType->currentIndex(), 1);
    EXPECT_FALSE(w->cbApportionType->isEnabled()) << "分摊方式 waits for the second calculation type";
    w->cbCalcType->setCurrentIndex(1);
    EXPECT_TRUE(w->cbApportionType->isEnabled());
    // Both boxes now differ from their defaults of 0 and 1, so the stored pair tells a real save
    // from the defaults: 1 * 10 + 0 = 10, against 1 for untouched boxes.
    w->cbApportionType->setCurrentIndex(0);
    EXPECT_TRUE(w->actSave->isEnabled());
    w->actSave->trigger();
    EXPECT_FALSE(w->editing());
    EXPECT_EQ(scalar(u("SELECT CalcType * 10 + ApportionType FROM CM_MasterMeter WHERE CustID = 'M1' AND "
                       "CompanyCode = '00'"))
                  .toInt(),
              10);
    // Sub meters: S2-1 already belongs to M9 and is named, not linked.
    onDialogs([](QDialog& d) {
        auto* p = qobject_cast<TMeterQueryDlg1Frm*>(&d);
        ASSERT_NE(p, nullptr);
        p->dxEdit3->setText(u("东区"));
        p->ActFast->trigger();
        tick(*p->cdsDetail, "MeterNo", u("S1-1"));
        tick(*p->cdsDetail, "MeterNo", u("S2-1"));
        p->accept();
    });
    w->actAddSub->trigger();
    EXPECT_EQ(scalar(u("SELECT ParentNo FROM CM_Meters WHERE MeterNo = 'S1-1'")).toString().trimmed(), u("M1"));
    EXPECT_EQ(scalar(u("SELECT ParentNo FROM CM_Meters WHERE MeterNo = 'S2-1'")).toString().trimmed(), u("M9"));
    EXPECT_TRUE(msg.texts().last().contains(u("S2-1")));
    EXPECT_EQ(w->cdsDetail->recordCount(), 1);
    EXPECT_EQ(w->cdsOwn->recordCount(), 1) << "所属水表: the master's own meter";
    // Remove: nothing ticked, then the ticked sub meter after the question.
    w->actDelSub->trigger();
    EXPECT_EQ(msg.texts().last(), u("  数据为空，请选择要删除的记录!  "));
    tick(*w->cdsDetail, "MeterNo", u("S1-1"));
    msg.queueAnswer(MsgAnswer::Ok);
    w->actDelSub->trigger();
    EXPECT_EQ(scalar(u("SELECT ParentNo FROM CM_Meters WHERE MeterNo = 'S1-1'")).toString().trimmed(), u("0"));
    EXPECT_EQ(w->cdsDetail->recordCount(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE '%删除分表：分表水表号：S1-1%'"), 1);
    // Delete: a master removed meanwhile shows the server's refusal and
    // keeps the lists; then the real delete.
    db.query(u("UPDATE CM_MasterMeter SET CustID = 'M1X' WHERE CustID = 'M1'"));
    // The entry was renamed and not deleted, so it can be put back for the second attempt; the
    // window still lists M1.
    msg.queueAnswer(MsgAnswer::Ok);
    w->actDel->trigger();
    EXPECT_TRUE(msg.texts().last().contains(u("总表用户[M1]不存在"))) << msg.texts().last().toStdString();
    EXPECT_EQ(w->cdsMaster->recordCount(), 1);
    db.query(u("UPDATE CM_MasterMeter SET CustID = 'M1' WHERE CustID = 'M1X'"));
    msg.queueAnswer(MsgAnswer::Ok);
    w->actDel->trigger();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_MasterMeter"), 0);
    EXPECT_EQ(w->cdsMaster->recordCount(), 0);
    delete w;
}

TEST_F(MasterWindows, TheDataWindowCalculatesAMaster) {
    estate(1, 1);
    setParams(u("wQtyScale = 1, wTotalScale = 2"));
    db.query(u("UPDATE RE_DATA SET Recorded = 0 WHERE RecNo = :r"), {{u("r"), s2}});
    auto* w = show(new TRE_MasterDataFrm(*dm, msg));
    EXPECT_EQ(w->yearMonth(), kPeriod);
    ASSERT_TRUE(w->cdsMaster->locate(u("CustID"), {u("M1")}));
    w->dxDBTreeMasterClick();
    EXPECT_EQ(w->cdsDetail->recordCount(), 1);
    EXPECT_EQ(w->cdsSub->recordCount(), 2);
    EXPECT_EQ(w->lblMasterUse->text(), u("用户实抄总水量：100"));
    EXPECT_EQ(w->lblSubUse->text(), u("分表实抄总水量：80"));
    // An unread sub row stops the loss apportionment; nothing is written.
    w->actCalc->trigger();
    EXPECT_EQ(msg.texts().last(), u("分表未抄完或者已经签发，请先抄完所有水表，并退回已经签发的记录，再计算总分水量！"));
    EXPECT_EQ(derate(mRow), u("0"));
    db.query(u("UPDATE RE_DATA SET Recorded = 1 WHERE RecNo = :r"), {{u("r"), s2}});
    // The window still holds S2-1 as unread; without this refresh its own check would stop the
    // calculation again.
    w->actRefreshExecute();
    w->actCalc->trigger();
    // The master's whole 100 t is derated, leaving it 0 to pay, and the loss of 20 t goes to the
    // sub rows by use: 20 * 30 / 80 = 7.5 and 20 * 50 / 80 = 12.5. A negative DerateTon adds to
    // the charge, so they owe 37.5 + 62.5 = 100 t.
    EXPECT_EQ(derate(mRow), u("100"));
    EXPECT_EQ(derate(s1), u("-7.5"));
    EXPECT_EQ(derate(s2), u("-12.5"));
    EXPECT_EQ(w->lblSubCount->text(), u("分摊后应收总水量：100"));
    EXPECT_EQ(w->lblMasterCount->text(), u("计算后应收总水量：0"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE '总分表水量计量：记录号%,总表用户编号：M1'"), 1);
    // The memo and the sum follow the current sub row, so S2-1 is made current first: 50 + 12.5 =
    // 62.5 t at 2.50 gives 156.25.
    ASSERT_TRUE(w->cdsSub->locate(u("RecNo"), {s2}));
    EXPECT_EQ(w->memoSub->toPlainText(), u("各分表按用水比例分摊分摊水损,其中S2-1分摊水损12.5吨;"));
    // The sum shown follows I3.
    EXPECT_EQ(TMainDM::toDecimal(w->cdsSub->fieldByName(u("ShowSumTotail")).value()).toString(), u("156.25"));
    delete w;
}

TEST_F(MasterWindows, ANoteWaitsForTheQuestion) {
    estate(0, 1);
    customer("M2", "第二总表");
    // M2 has a master entry but no meter and no reading, so an empty detail list later proves that
    // the window really moved to it.
    master("M2", 0, 1);
    auto* w = show(new TRE_MasterDataFrm(*dm, msg));
    ASSERT_TRUE(w->cdsMaster->locate(u("CustID"), {u("M1")}));
    w->dxDBTreeMasterClick();
    w->memoMaster->setPlainText(u("总表已核对"));
    EXPECT_TRUE(w->hasPendingNotes());
    EXPECT_TRUE(w->actSave->isEnabled());
    // Cancel stays on the master with the note; Yes saves it through the
    // reading procedure.
    ASSERT_TRUE(w->cdsMaster->locate(u("CustID"), {u("M2")}));
    msg.queueAnswer(MsgAnswer::Cancel);
    // The cursor is already on M2 here, yet Cancel must leave M1's single row loaded and the note
    // pending.
    w->dxDBTreeMasterClick();
    EXPECT_EQ(msg.texts().last(), u("数据集已经修改，是否保存？"));
    EXPECT_EQ(w->cdsDetail->recordCount(), 1);
    EXPECT_TRUE(w->hasPendingNotes());
    msg.queueAnswer(MsgAnswer::Yes);
    w->dxDBTreeMasterClick();
    EXPECT_FALSE(w->hasPendingNotes());
    EXPECT_EQ(w->cdsDetail->recordCount(), 0) << "M2 has no rows";
    EXPECT_EQ(scalar(u("SELECT RE_Desc FROM RE_DATA WHERE RecNo = :r"), {{u("r"), mRow}}).toString(), u("总表已核对"));
    // Saving only a note must not touch the reading's date, nor cut off its time of 08:15.
    EXPECT_EQ(scalar(u("SELECT ThisDate FROM RE_DATA WHERE RecNo = :r"), {{u("r"), mRow}}).toDateTime(),
              QDateTime(QDate(2026, 3, 10), QTime(8, 15)));
    // No drops a note.
    ASSERT_TRUE(w->cdsMaster->locate(u("CustID"), {u("M1")}));
    w->dxDBTreeMasterClick();
    w->memoMaster->setPlainText(u("丢弃"));
    ASSERT_TRUE(w->cdsMaster->locate(u("CustID"), {u("M2")}));
    msg.queueAnswer(MsgAnswer::No);
    w->dxDBTreeMasterClick();
    // The note saved by the earlier Yes is still there, so the dropped text did not reach the
    // database.
    EXPECT_EQ(scalar(u("SELECT RE_Desc FROM RE_DATA WHERE RecNo = :r"), {{u("r"), mRow}}).toString(), u("总表已核对"));
    delete w;
}

TEST_F(MasterWindows, ARowIssuedAfterTheWindowReadItIsRefusedWhole) {
    estate(1, 0);
    auto* w = show(new TRE_MasterDataFrm(*dm, msg));
    ASSERT_TRUE(w->cdsMaster->locate(u("CustID"), {u("M1")}));
    // The lists are read here, with S2-1 still not issued. No refresh follows, which is what lets
    // the outdated state reach the server.
    w->dxDBTreeMasterClick();
    // Another operator issues a sub row after the window's lists were read:
    // the window's own check passes, the server refuses and writes nothing.
    db.query(u("UPDATE RE_DATA SET Audited = 1 WHERE RecNo = :r"), {{u("r"), s2}});
    w->actCalc->trigger();
    EXPECT_EQ(msg.texts().last(), u("分表未抄完或者已经签发，请先抄完所有水表，并退回已经签发的记录，再计算总分水量！"));
    // Three strings joined, not a sum: "000" means each of the three rows still has 0, so no part
    // of the calculation was kept.
    EXPECT_EQ(derate(mRow) + derate(s1) + derate(s2), u("000"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE '总分表水量计量%'"), 0);
    delete w;
}

TEST_F(MasterWindows, TheBatchDialogCalculatesTheTickedBooksOnly) {
    run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '中区二册', '', '')");
    // The cache is written after the new book is stored, and the dialog built after both, so that
    // 03-002 can be among the books offered.
    writeCache();
    estate(0, 0);
    customer("M2", "第二总表", "03-002");
    customer("T1", "第二小区1幢", "03-002");
    meter("M2-1", "M2");
    meter("T1-1", "T1", "M2");
    master("M2", 1, 0);
    const int m2 = row("M2-1", "M2", 60);
    const int t1 = row("T1-1", "T1", 40);
    TRE_MasterCalcDlgFrm d(*dm, msg);
    d.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.yearMonth(), kPeriod);
    d.BitBtn1Click();
    EXPECT_EQ(msg.texts().last(), u(" 请选择区册!  "));
    tick(*d.cdsBooks, "AreaBook", u("03-001"));
    d.BitBtn1Click();
    EXPECT_EQ(msg.texts().last(), u("计算总分表水量完成！"));
    // Type 0: the sub meters' 30 + 50 t come off the master's 100.
    EXPECT_EQ(derate(mRow), u("80"));
    EXPECT_EQ(derate(m2) + derate(t1), u("00")) << "the other book's master is unchanged";
    // A master the server refuses is named; the run goes on.
    db.query(u("UPDATE RE_DATA SET Recorded = 0 WHERE RecNo = :r"), {{u("r"), t1}});
    TRE_MasterCalcDlgFrm again(*dm, msg);
    again.show();
    QCoreApplication::processEvents();
    tick(*again.cdsBooks, "AreaBook", u("03-001"));
    tick(*again.cdsBooks, "AreaBook", u("03-002"));
    again.BitBtn1Click();
    ASSERT_EQ(again.refused().size(), 1);
    EXPECT_TRUE(again.refused().first().startsWith(u("[M2]分表未抄完"))) << again.refused().first().toStdString();
    EXPECT_EQ(derate(m2), u("0"));
    // M1 has now been calculated twice and still has 80, not 160: a repeated run replaces
    // DerateTon and does not add to it.
    EXPECT_EQ(derate(mRow), u("80"));
}

TEST_F(MasterWindows, TheBookBatchApportionsEveryMasterAndNamesTheOnesItCouldNot) {
    run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '中区二册', '', '')");
    run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '003', '中区三册', '', '')");
    writeCache();
    // Book 03-001: M1 refused (a sub meter unread); 03-002: M2 apportioned;
    // 03-003: M3 with no sub-meter reading, nothing to apportion.
    estate(1, 1);
    db.query(u("UPDATE RE_DATA SET Recorded = 0 WHERE RecNo = :r"), {{u("r"), s1}});
    customer("M2", "第二总表", "03-002");
    customer("T1", "第二小区1幢", "03-002");
    meter("M2-1", "M2");
    meter("T1-1", "T1", "M2");
    master("M2", 0, 0);
    const int m2 = row("M2-1", "M2", 60);
    row("T1-1", "T1", 40);
    customer("M3", "第三总表", "03-003");
    customer("U1", "第三小区1幢", "03-003");
    meter("M3-1", "M3");
    meter("U1-1", "U1", "M3");
    master("M3", 1, 0);
    // Only M3's own meter has a row; U1-1 is linked but has none in this period, which leaves type
    // 1 nothing to share the loss over.
    row("M3-1", "M3", 10);
    vars.CurrPeriod = kPeriod;
    TRE_AutoCheckDlgFrm d(*dm, msg);
    d.setBatchMode(6);
    EXPECT_EQ(d.windowTitle(), u("总分表水量计算"));
    show(&d);
    d.tickAll(true);
    // Drops whatever was shown so far, so the search below sees only the notices of confirm().
    msg.clear();
    d.confirm();
    EXPECT_TRUE(d.finished());
    EXPECT_EQ(derate(m2), u("40")) << "the master after a refused one is apportioned";
    EXPECT_EQ(derate(mRow), u("0"));
    // Logged: M2 only.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 3015")).toInt(), 1);
    EXPECT_TRUE(scalar(u("SELECT slDesc FROM SY_Logs WHERE slFunCode = 3015")).toString().endsWith(u("M2")));
    // One notice names the masters not apportioned.
    bool named = false;
    // Both numbers must stand in the same text and M2 must not; two separate notices, or one
    // listing all three masters, do not count.
    for (const QString& t : msg.texts())
        named = named || (t.contains(u("[M1]")) && t.contains(u("[M3]")) && !t.contains(u("[M2]")));
    EXPECT_TRUE(named) << msg.texts().join(u'|').toStdString();
}
