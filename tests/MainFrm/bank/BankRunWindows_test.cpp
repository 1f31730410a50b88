// The bank runs' windows against the in-process server on both backends:
// the collection wizard (refusals in order, the default file name, the name
// checked before any hold, the file written from the held rows, the issued
// run rewritten without holds, the cancel), the return wizard (a text file
// read to its "合计" line, statistics, settlement) and the collection
// history. Every case ends with the money invariants.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/bank/BK_HistoryFrm.h"
#include "MainFrm/bank/BK_InDiskWizardFrm.h"
#include "MainFrm/bank/BK_OutDiskWizardFrm.h"
#include "MainFrm/bank/BK_ReportDlgs.h"
#include "MainFrm/bank/BankRunParts.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/GridExport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QToolButton>

using namespace aq;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QByteArray gbk(const QString& s) {
    QStringEncoder enc("GBK");
    return enc.encode(s);
}

class BankRunWindows : public test::CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QDate today = QDate::currentDate();
        db.openMonthOf(today);
        run("INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (2, 'B2', '建设银行')");
        run("INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (3, 'ab1', '农业银行')");
        // B1's collection file: customer (10), amount in hundredths (10, right, zeros).
        run("INSERT INTO BK_FormatOut (BankCode, CompCode, ColSeq, ColDesc, DataType, ColLength, Decimal, ColAlign, "
            "SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES ('B1', NULL, 1, '[用户编号]', '字符型', 10, 0, "
            "'左对齐', '无', 0, 'YYYYMMDD', '|')");
        run("INSERT INTO BK_FormatOut (BankCode, CompCode, ColSeq, ColDesc, DataType, ColLength, Decimal, ColAlign, "
            "SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES ('B1', NULL, 2, '[应扣金额]', '数值型', 10, 2, "
            "'右对齐', '0', 0, 'YYYYMMDD', '|')");
        // B1's return file: customer | amount due | amount taken | code.
        int seq = 1;
        for (const char* key : {"[用户编号]", "[应扣金额]", "[实扣金额]", "[返回码]"})
            db.query(u("INSERT INTO BK_FormatIn (BankCode, CompCode, ColSeq, ColDesc, DataType, ColLength, Decimal, "
                       "ColAlign, SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES ('B1', NULL, :s, :k, '字符型', "
                       "20, 2, '左对齐', '无', 1, 'YYYYMMDD', '|')"),
                     {{u("s"), seq++}, {u("k"), u(key)}});
        run("INSERT INTO BK_Flags (BanksCode, BankFlag, bkDesc, IsSucceed, CompCode) VALUES ('B1', '0000', '成功', 1, NULL)");
        run("INSERT INTO BK_Flags (BanksCode, BankFlag, bkDesc, IsSucceed, CompCode) VALUES ('B1', '3001', '余额不足', 0, NULL)");
        for (const auto& [cust, amount] : {std::pair{"K1", "30"}, std::pair{"K2", "20"}, std::pair{"K3", "12.5"}}) {
            test::addCustomer(db.testDb(), u(cust), u("00"));
            db.query(u("UPDATE CM_Files SET BankCode = 'B1', AccName = :c, Accounts = :a, AccKinds = 0 WHERE CustID = :c"),
                     {{u("c"), u(cust)}, {u("a"), u("6222") + u(cust)}});
            test::addWaterRow(db.testDb(), u(cust), u("00"), amount);
        }
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        if (!IsSkipped()) {
            EXPECT_MONEY_INVARIANTS(db.testDb());
        }
        CustFiles::TearDown();
    }
    static void chooseBank(QComboBox& box, const char* bank) {
        box.setCurrentIndex(box.findData(u(bank)));
    }
    QString path(const char* name) { return dir.path() + u'/' + u(name); }
    // A run of B1 held through the collection wizard.
    void holdRun() {
        TBK_OutDiskWizardFrm w(*dm, msg);
        show(&w);
        chooseBank(*w.cmbBank, "B1");
        w.actNextStepExecute();
        w.actNextStepExecute();
        w.dxButtonEdit1->setText(path("run.txt"));
        w.actNextStepExecute();
        ASSERT_EQ(w.step(), 3) << msg.texts().join(u'|').toStdString();
        msg.clear();
    }
    // The issued run of B1 written again without holds, as `name` in the
    // file type `type` (0 text, 1 workbook).
    void rewriteIssuedRun(TBK_OutDiskWizardFrm& w, const char* name, int type) {
        show(&w);
        chooseBank(*w.cmbBank, "B1");
        w.CheckBox1->setChecked(true);
        w.actNextStepExecute();
        w.actNextStepExecute();
        w.RzRadioGroup3->setItemIndex(type);
        w.dxButtonEdit1->setText(path(name));
        w.actNextStepExecute();
    }
    void writeFile(const char* name, const QByteArray& data) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QString state(const char* cust) {
        return scalar(u("SELECT Succeed FROM BK_History WHERE CustID = :c"), {{u("c"), u(cust)}}).toString();
    }

    QTemporaryDir dir;
};

TEST_F(BankRunWindows, CollectionRefusalsInOrderAndDefaultName) {
    TBK_OutDiskWizardFrm w(*dm, msg);
    show(&w);
    EXPECT_EQ(w.dxDateEdit1->date(), vars.LoginDate);
    EXPECT_FALSE(w.CheckBox3->isEnabled()); // TM_LFbank is off
    w.CheckBox2->setChecked(true);
    EXPECT_TRUE(w.CheckBox3->isEnabled());
    w.CheckBox2->setChecked(false);
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("请选择银行代码!")));
    chooseBank(*w.cmbBank, "B2");
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("未找到此银行作帐格式，请先定义此银行的作帐格式!")));
    run("INSERT INTO BK_FormatOut (BankCode, CompCode, ColSeq, ColDesc, DataType, ColLength, Decimal, ColAlign, "
        "SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES ('B2', NULL, 1, '[用户编号]', '字符型', 10, 0, "
        "'左对齐', '无', 0, 'YYYYMMDD', '|')");
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("未找到银行代扣数据，请检查!")));
    EXPECT_EQ(w.step(), 0);
    vars.LoginDate = QDate(2024, 4, 15);
    chooseBank(*w.cmbBank, "ab1");
    EXPECT_EQ(w.defaultFileName(), u("AB1DSSC240415.txt"));
}

// With 重算滞纳金 the late fees are recomputed (by the late-fee run, one
// customer per call) before the server lists the run: a stale fee goes.
TEST_F(BankRunWindows, CollectionRecalculatesLateFeesFirst) {
    run("UPDATE RE_DATA SET WRLFTotail = 1, SumTotail = 31, ThisDate = '2026-01-05' WHERE CustID = 'K1'");
    run("UPDATE RE_DATA SET ThisDate = '2026-01-05' WHERE CustID <> 'K1'");
    TBK_OutDiskWizardFrm w(*dm, msg);
    show(&w);
    chooseBank(*w.cmbBank, "B1");
    w.CheckBox2->setChecked(true);
    w.CheckBox3->setChecked(true);
    w.actNextStepExecute();
    ASSERT_EQ(w.step(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE WRLFTotail <> 0"), 0); // no late-fee type: no fee
    const int amount = w.cdsList->fieldIndex(u("应扣金额"));
    EXPECT_EQ(TMainDM::toDecimal(w.cdsList->valueAt(0, amount)).toString(2), u("30.00"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), 0);
}

TEST_F(BankRunWindows, CollectionHoldsThenWritesTheHeldRowsAndCancels) {
    {
        TBK_OutDiskWizardFrm w(*dm, msg);
        show(&w);
        chooseBank(*w.cmbBank, "B1");
        w.actNextStepExecute();
        ASSERT_EQ(w.step(), 1) << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(w.cdsList->recordCount(), 3);
        w.actNextStepExecute();
        ASSERT_EQ(w.step(), 2);
        // A wrong name is refused before anything is held.
        w.dxButtonEdit1->setText(path("RUN.TXT"));
        w.actNextStepExecute();
        EXPECT_TRUE(msg.sawText(u("保存文件的扩展名与所选文件类型不相符!")));
        EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), 0);
        // A customer paid at the counter meanwhile is not held and not written.
        run("UPDATE RE_DATA SET SumTotail = 13, WRTotail = 13 WHERE CustID = 'K3'");
        msg.clear();
        w.dxButtonEdit1->setText(path("run.txt"));
        w.actNextStepExecute();
        ASSERT_EQ(w.step(), 3) << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(msg.texts().size(), 1); // K3's refusal, shown with the server's text
        EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE Succeed = '0'"), 2);
        QFile f(path("run.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("K1        |0000003000|\r\nK2        |0000002000|\r\n"));
        w.actNextStepExecute();
        EXPECT_EQ(w.result(), int(QDialog::Accepted));
    }
    {
        // The issued run is written again without any hold.
        TBK_OutDiskWizardFrm w(*dm, msg);
        rewriteIssuedRun(w, "run.xls", 1);
        EXPECT_EQ(w.cdsList->recordCount(), 2);
        EXPECT_EQ(w.step(), 3) << msg.texts().join(u'|').toStdString();
        EXPECT_TRUE(QFile::exists(path("run.xls")));
        EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), 2);
    }
    {
        // Cancel: Cancel keeps everything, OK releases the run.
        TBK_OutDiskWizardFrm w(*dm, msg);
        show(&w);
        chooseBank(*w.cmbBank, "B1");
        w.CheckBox1->setChecked(true);
        w.actNextStepExecute();
        w.actNextStepExecute();
        w.RzRadioGroup2->setItemIndex(1);
        EXPECT_FALSE(w.dxButtonEdit1->isEnabled());
        msg.queueAnswer(MsgAnswer::Cancel);
        w.actNextStepExecute();
        EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), 2);
        msg.queueAnswer(MsgAnswer::Ok);
        w.actNextStepExecute();
        EXPECT_TRUE(msg.sawText(u("\"") + vars.LoginDate.toString(u("yyyy-MM-dd")) + u("\"作帐任务已经取消,您可以重新作帐!")));
        EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), 0);
    }
}

// The workbook has the eight columns the bank expects, the last one
// "附言（可选）" left empty.
TEST_F(BankRunWindows, CollectionWorkbookHasTheRemarkColumn) {
    holdRun();
    TBK_OutDiskWizardFrm w(*dm, msg);
    rewriteIssuedRun(w, "run.xls", 1);
    ASSERT_EQ(w.step(), 3) << msg.texts().join(u'|').toStdString();
    const auto cells = bankrun::readWorkbook(path("run.xls"));
    QStringList captions;
    for (int c = 1; c <= cells.value(1).size(); ++c)
        captions << cells.value(1).value(c);
    EXPECT_EQ(captions, (QStringList{u("委托日期"), u("客户编号"), u("付款人开户行行号"), u("付款人账号"), u("付款人名称"),
                                     u("付款协议号"), u("金额"), u("附言（可选）")}));
    EXPECT_EQ(cells.value(2).value(2), u("K1"));
    EXPECT_TRUE(cells.value(2).value(8).isEmpty());
}

// The history lists the bank's name beside its code, from the bank list.
TEST_F(BankRunWindows, HistoryShowsTheBankName) {
    holdRun();
    TBK_HistoryFrm w(*dm, msg);
    show(&w);
    chooseBank(*w.cmbBank, "B1");
    w.query();
    ASSERT_EQ(w.cdsDetail->recordCount(), 3) << msg.texts().join(u'|').toStdString();
    const int column = w.dxDBGrid1->columnByField(u("BankNames"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(w.dxDBGrid1->columnCaption(column), u("银行名称"));
    EXPECT_EQ(w.cdsDetail->valueAt(0, w.cdsDetail->fieldIndex(u("BankNames"))).toString(), u("工商银行"));
}

TEST_F(BankRunWindows, ReturnReadsToTheTotalLineAndSettles) {
    holdRun();
    writeFile("back.txt", QByteArray("K1|30.00|30.00|0000\r\n\r\nK2|20.00|0|3001\r\nK7|5.00|5.00|0000\r\n") +
                              gbk(u("合计|50.00|30.00|\r\n")) +
                              QByteArray("K3|12.50|12.50|0000\r\n"));
    run("INSERT INTO BK_FormatIn (BankCode, CompCode, ColSeq, ColDesc, DataType, ColLength, Decimal, ColAlign, "
        "SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES ('B2', NULL, 1, '[用户编号]', '字符型', 10, 0, "
        "'左对齐', '无', 0, 'YYYYMMDD', '|')");
    TBK_InDiskWizardFrm w(*dm, msg);
    show(&w);
    // Page refusals in order.
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("请选择银行代码!")));
    chooseBank(*w.cmbBank, "ab1");
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("未找到此银行返回文件格式，请先定义此银行的返回文件格式!")));
    chooseBank(*w.cmbBank, "B2");
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("未找到此银行返回代码说明，请先定义此银行的返回代码说明!")));
    chooseBank(*w.cmbBank, "B1");
    w.dxDateEdit1->setDate(vars.LoginDate.addDays(-3));
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("未找到银行代扣数据，请检查!")));
    EXPECT_EQ(w.page(), 0);
    w.dxDateEdit1->setDate(vars.LoginDate);
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w.dxEdit1->text(), u("合计"));

    // A first line beyond the file: refused, nothing stored, no settlement in this pass.
    w.edtFile->setText(path("back.txt"));
    w.dxSpinEdit1->setValue(10);
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("起始行数不能大于文件总行数！")));
    ASSERT_EQ(w.page(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE InDate IS NOT NULL"), 0);
    w.actNextStepExecute();
    w.actNextStepExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE Succeed <> '0'"), 0);
    w.actPriorStepExecute();
    w.actPriorStepExecute();
    ASSERT_EQ(w.page(), 1);

    // The test button stores nothing and compares.
    w.dxSpinEdit1->setValue(1);
    w.actTestExecute();
    EXPECT_TRUE(w.Memo1->toPlainText().contains(u("应扣金额:[20.00] 与实扣金额:[0]不符,扣款不成功!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE InDate IS NOT NULL"), 0);
    // Import: K1 paid, K2 refused, K7 not in the run (shown, the next line
    // follows), the total line ends the file (K3 not read).
    msg.clear();
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 2);
    EXPECT_EQ(msg.texts().size(), 1);
    EXPECT_TRUE(msg.texts().value(0).contains(u("K7"))) << msg.texts().join(u'|').toStdString();
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 3);
    const auto s = w.statistics();
    EXPECT_EQ(s[0].count, 2);
    EXPECT_EQ(s[0].sum.toString(2), u("30.00"));
    EXPECT_EQ(s[1].count, 1);
    EXPECT_EQ(s[2].count, 1);
    EXPECT_EQ(s[2].sum.toString(2), u("20.00"));
    EXPECT_EQ(s[3].count, 1);
    EXPECT_EQ(s[3].sum.toString(2), u("12.50"));
    EXPECT_EQ(s[4].count, 3);
    EXPECT_EQ(s[4].sum.toString(2), u("62.50"));
    // Failing the unanswered row is confirmed first; Cancel settles nothing.
    msg.queueAnswer(MsgAnswer::Cancel);
    w.actNextStepExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE Succeed <> '0'"), 0);
    msg.queueAnswer(MsgAnswer::Ok);
    w.actNextStepExecute();
    EXPECT_EQ(state("K1") + state("K2") + state("K3"), u("122"));
    EXPECT_EQ(w.actNextStep->text(), u("完成"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'K1' AND Charged = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), 0) << msg.texts().join(u'|').toStdString();
}

// The settlement goes in pages: a holder the server refuses partway (its row
// claimed, then the due found changed) is rolled back whole and logged, and
// the holders after it are settled and billed in the same pass.
TEST_F(BankRunWindows, SettlementPageGoesOnPastARefusedHolder) {
    holdRun();
    writeFile("back.txt", QByteArray("K1|30.00|30.00|0000\r\nK2|20.00|20.00|0000\r\nK3|12.50|12.50|0000\r\n"));
    TBK_InDiskWizardFrm w(*dm, msg);
    show(&w);
    chooseBank(*w.cmbBank, "B1");
    w.actNextStepExecute();
    w.edtFile->setText(path("back.txt"));
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 2) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE InDate IS NOT NULL"), 3);
    // K2's held row no longer owes what was held: its posting refuses after claiming it.
    run("UPDATE RE_DATA SET SumTotail = 21, WRTotail = 21 WHERE CustID = 'K2'");
    w.actNextStepExecute();
    w.chkMakeBills->setChecked(true);
    msg.clear();
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 4);
    ASSERT_EQ(msg.texts().size(), 1);
    EXPECT_TRUE(msg.texts().value(0).contains(u("21.00"))) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(state("K1") + state("K2") + state("K3"), u("101"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'K2' AND Charged = 0 AND Banked = 1 "
                    "AND ChargeID IS NULL"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE CustID = 'K2'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_MoneyLog WHERE CustID = 'K2' AND Action = 'collect'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slType = 1 AND slFunCode = 5211 AND slDesc LIKE '%K2%'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slType = 1 AND slFunCode = 5211"), 1);
    // The bills of the two debits.
    w.chkPrintNow->setChecked(false);
    w.spnPause->setValue(0);
    w.actNextStepExecute();
    EXPECT_EQ(w.actNextStep->text(), u("完成"));
    for (const char* cust : {"K1", "K3"})
        EXPECT_GE(scalar(u("SELECT COUNT(*) FROM TM_BillDetail b JOIN BK_History h ON h.ChargeID = b.ChargeID "
                           "WHERE h.CustID = :c"),
                         {{u("c"), u(cust)}})
                      .toInt(),
                  1)
            << cust;
    // Mended, K2 settles once, as it would have.
    run("UPDATE RE_DATA SET SumTotail = 20, WRTotail = 20 WHERE CustID = 'K2'");
    const qint64 k2 = scalar(u("SELECT RecNo FROM BK_History WHERE CustID = 'K2'")).toLongLong();
    EXPECT_TRUE(dm->BankRemitData(k2, vars.LoginDate.toString(Qt::ISODate), Decimal(), u("1"), u("0000"), QString(), 1, 0));
    EXPECT_EQ(state("K2"), u("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE CustID = 'K2'"), 1);
}

// 读入起始行 follows the return layout: the first line of the file the
// layout reads as an answer for a customer of the run, unless the operator
// set it; a file shorter than the old default of 10 lines is read, and the
// line found is remembered for the bank.
struct FirstLineCase {
    const char* name;
    const char* lines; ///< the file, lines separated by CR LF
    int firstLine;
    int answered;
    bool byButton;
};
void PrintTo(const FirstLineCase& c, std::ostream* os) { *os << c.name; }

class ReturnFirstLine : public BankRunWindows, public ::testing::WithParamInterface<FirstLineCase> {};

TEST_P(ReturnFirstLine, ComesFromTheLayout) {
    const FirstLineCase& c = GetParam();
    holdRun();
    writeFile("back.txt", gbk(u(c.lines)));
    TBK_InDiskWizardFrm w(*dm, msg);
    show(&w);
    chooseBank(*w.cmbBank, "B1");
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 1) << msg.texts().join(u'|').toStdString();
    if (c.byButton) {
        // Chosen with the file button: the box shows the line at once.
        msg.queueFileName(path("back.txt"));
        w.btnFile->click();
        EXPECT_EQ(w.dxSpinEdit1->value(), c.firstLine);
    } else {
        w.edtFile->setText(path("back.txt"));
    }
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 2);
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w.dxSpinEdit1->value(), c.firstLine);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE InDate IS NOT NULL"), c.answered);
    // Remembered for the bank: the next pass shows it.
    TBK_InDiskWizardFrm again(*dm, msg);
    show(&again);
    chooseBank(*again.cmbBank, "B1");
    again.actNextStepExecute();
    EXPECT_EQ(again.dxSpinEdit1->value(), c.firstLine);
}

const FirstLineCase kFirstLines[] = {
    {"FourLines", "K1|30.00|30.00|0000\r\nK2|20.00|20.00|0000\r\nK3|12.50|12.50|0000\r\n合计|62.50|62.50|\r\n", 1, 3, false},
    {"WithAHeading", "用户编号|应扣金额|实扣金额|返回码\r\nK1|30.00|30.00|0000\r\nK2|20.00|20.00|0000\r\n", 2, 2, true},
    {"TitleAndHeading", "银行代扣回盘\r\n\r\n用户编号|应扣金额|实扣金额|返回码\r\nK3|12.50|12.50|0000\r\n", 4, 1, false},
};
INSTANTIATE_TEST_SUITE_P(Files, ReturnFirstLine, ::testing::ValuesIn(kFirstLines),
                         [](const auto& param) { return std::string(param.param.name); });

// A workbook answer is stored as the text one; the bill page bills the debits.
TEST_F(BankRunWindows, ReturnWorkbookAndBills) {
    holdRun();
    DataPacket p;
    for (const char* f : {"Cust", "Due", "Taken", "Code"})
        p.fields << FieldDef{u(f), FieldType::String, 20, false, false, false};
    p.rows << Row{u("K1"), u("30.00"), u("30.00"), u("0000")} << Row{u("K2"), u("20.00"), u("0"), u("3001")}
           << Row{u("K3"), u("12.50"), u("12.50"), u("0000")};
    ClientDataSet ds;
    ds.openFromPacket(p);
    DBGrid grid;
    for (const char* f : {"Cust", "Due", "Taken", "Code"})
        grid.addColumn(u(f), u(f), 80);
    grid.setDataSet(&ds);
    QString why;
    ASSERT_TRUE(gridexport::exportGrid(grid, gridexport::Format::Excel, path("back.xls"), &why)) << why.toStdString();

    TBK_InDiskWizardFrm w(*dm, msg);
    show(&w);
    chooseBank(*w.cmbBank, "B1");
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 1);
    w.edtFile->setText(path("back.xls"));
    w.dxSpinEdit1->setValue(2); // below the captions
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 2) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE InDate IS NOT NULL"), 3) << msg.texts().join(u'|').toStdString();
    w.actNextStepExecute();
    w.chkMakeBills->setChecked(true);
    w.actNextStepExecute();
    ASSERT_EQ(w.page(), 4) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(state("K1") + state("K2") + state("K3"), u("121"));
    w.chkPrintNow->setChecked(false);
    w.spnPause->setValue(0);
    w.actNextStepExecute();
    EXPECT_EQ(w.actNextStep->text(), u("完成"));
    EXPECT_GE(count("SELECT COUNT(*) FROM TM_BillDetail b JOIN BK_History h ON h.ChargeID = b.ChargeID "
                    "WHERE h.CustID = 'K1'"),
              1)
        << msg.texts().join(u'|').toStdString();
}

// The simulated answer needs its own right; bill numbers are checked in order.
TEST_F(BankRunWindows, SimulationRightAndBillNumbers) {
    holdRun();
    TBK_InDiskWizardFrm w(*dm, msg);
    show(&w);
    chooseBank(*w.cmbBank, "B1");
    w.actNextStepExecute();
    w.edtFile->setText(path("none.txt"));
    w.actNextStepExecute(); // the list is loaded; the file is missing
    ASSERT_EQ(w.page(), 2);
    grantAllBut({5211001});
    msg.clear();
    w.actSimulate->trigger();
    EXPECT_TRUE(msg.sawText(u("当前操作员没有此权限,请与管理员联系!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE InDate IS NOT NULL"), 0);
    // Granted (the server's session too): asked, then every unsettled row answered.
    run("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('admin', 5211001)");
    grantAllBut({});
    msg.queueAnswer(MsgAnswer::Ok);
    w.actSimulate->trigger();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE InDate IS NOT NULL"), 3) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w.statistics()[1].count, 3);

    setParams(u("TM_InvMng = 1"));
    vars.InvBillType = 0;
    vars.WRInvBegin = 1000;
    vars.WRInvEnd = 1999;
    vars.WRInvCurr = 1000;
    vars.ZZInvBegin = 500;
    vars.ZZInvEnd = 599;
    vars.ZZInvCurr = 500;
    w.ShowInvoiceNumbers();
    w.edtWR->setValue(2500);
    msg.clear();
    EXPECT_FALSE(w.CheckCurrentInvoiceNo());
    EXPECT_TRUE(msg.sawText(u("当前水费发票号码不正确,请输入有效的号码!")));
    w.edtWR->setValue(1500);
    w.edtZZ->setValue(400);
    EXPECT_FALSE(w.CheckCurrentInvoiceNo());
    EXPECT_TRUE(msg.sawText(u("当前增值税号码不正确,请输入起止号码中间的号码!")));
    EXPECT_EQ(vars.WRInvCurr, 1500); // the water box passed and keeps its number
    EXPECT_EQ(vars.WRInvLeft, 500);
}

TEST_F(BankRunWindows, ReportDialogs) {
    holdRun();
    {
        TBK_NoSuccedDetailDlgFrm w(*dm, msg);
        show(&w);
        w.query();
        EXPECT_TRUE(msg.sawText(u("请选择银行名称！")));
        chooseBank(*w.cmbBank, "B1");
        w.cmbKind->setCurrentIndex(2);
        EXPECT_EQ(w.arguments(), (QVariantList{u("00"), vars.LoginDate.addDays(-30).toString(Qt::ISODate),
                                               vars.LoginDate.toString(Qt::ISODate), u("B1"), 2}));
    }
    {
        TBK_SucceedDetailsDlgFrm w(*dm, msg);
        show(&w);
        chooseBank(*w.cmbBank, "B1");
        msg.clear();
        w.actPrintExecute();
        EXPECT_TRUE(msg.sawText(u("请选择要打印的记录！")));
    }
    {
        TBK_OutDetailDlgFrm w(*dm, msg);
        show(&w);
        chooseBank(*w.cmbBank, "B1");
        w.query();
        EXPECT_EQ(w.cdsDetail->recordCount(), 3);
        EXPECT_EQ(w.arguments().size(), 6);
    }
    {
        TBK_SuccedPrintDlgFrm w(*dm, msg);
        show(&w);
        chooseBank(*w.cmbBank, "B1");
        w.edtFrom->setText(u("0000000000000001"));
        w.edtTo->setFocus();
        QCoreApplication::processEvents();
        QEvent focus(QEvent::FocusIn);
        QCoreApplication::sendEvent(w.edtTo, &focus);
        EXPECT_EQ(w.edtTo->text(), u("0000000000000001"));
        EXPECT_EQ(w.arguments().size(), 7);
        msg.clear();
        w.actPrintExecute();
        EXPECT_TRUE(msg.sawText(u("请查询历史记录，并选择要打印的记录！")));
    }
}

TEST_F(BankRunWindows, HistoryTurnsToFailureAndClears) {
    holdRun();
    TBK_HistoryFrm w(*dm, msg);
    show(&w);
    w.query();
    EXPECT_TRUE(msg.sawText(u("请选择银行名称！")));
    chooseBank(*w.cmbBank, "B1");
    w.query();
    ASSERT_EQ(w.cdsDetail->recordCount(), 3) << msg.texts().join(u'|').toStdString();
    const int tick = w.cdsDetail->fieldIndex(u("Selected"));
    for (int r = 0; r < 2; ++r)
        w.cdsDetail->setValueAt(r, tick, true);
    // Nothing answered: no bill to print.
    w.ActPrintBillExecute();
    EXPECT_TRUE(msg.sawText(u("请查询历史记录，并选择要打印的记录！")));
    msg.queueAnswer(MsgAnswer::Ok);
    w.ActReturnExecute();
    EXPECT_TRUE(msg.sawText(u(" 已将：2笔“未导入”记录转为“失败”状态，并解锁水费记录！")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE Succeed = '2'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), 1);
    // With the cursor on a failed row the command refuses.
    msg.clear();
    w.ActReturnExecute();
    EXPECT_TRUE(msg.sawText(u("只有未导入记录才能转为失败，并解锁水费记录！")));
    // Clearing asks first; nothing ticked deletes nothing and says nothing.
    w.ActClearAllExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), 3);
    for (int r = 0; r < 3; ++r)
        w.cdsDetail->setValueAt(r, tick, true);
    msg.queueAnswer(MsgAnswer::Cancel);
    w.ActClearAllExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), 3);
    msg.queueAnswer(MsgAnswer::Ok);
    w.ActClearAllExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), 1); // the open row stays
}

} // namespace
