// The data module without a database: message translation, the part names,
// the customer display on a pseudo-terminal and the wrappers' failure styles
// and argument binding against a scripted connection.

#include "FakeConnection.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QStringEncoder>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace aq;
using aq::test::FakeConnection;
using aq::test::RecordedCall;

namespace {

// Fixture for a TMainDM that talks to a FakeConnection. A test scripts a reply on fake, calls a
// wrapper on dm and then checks the recorded call through last() and the boxes through msg.
class DataModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        vars.CurUserCode = QStringLiteral("op1");
        vars.LoginDate = QDate(2024, 3, 1);
        vars.IsConnected = true;
        // The data module takes ownership of the connection it gets here. The fixture keeps just
        // the raw pointer, so fake is valid only while the module holds that connection.
        dm = std::make_unique<TMainDM>(vars, msg, [this](const ConnectionTarget&) {
            auto c = std::make_unique<FakeConnection>();
            // The log belongs to the fixture, so its records can still be read whatever happens to
            // the connection.
            c->log = &calls;
            fake = c.get();
            return c;
        });
        // fake is null until the factory has run. Tests dereference it without a check, so the
        // connection must exist by the end of SetUp.
        dm->ConnectBroker();
    }
    // Needs at least one recorded call, because QList::last() has no answer for an empty list. Use
    // the reference at once: the next recorded call may move the list's storage.
    const RecordedCall& last() const { return calls.last(); }

    // The declaration order matters. Members are destroyed in reverse, so dm goes first, while the
    // variables, the message seam and the call log it was given still exist.
    CommonVar vars;
    ScriptedMessageSeam msg;
    QList<RecordedCall> calls;
    FakeConnection* fake = nullptr;
    std::unique_ptr<TMainDM> dm;
};

} // namespace

TEST(TranslateDbMessage, KnownMessagesBecomeTheirTexts)
{
    // The second row holds both a date error and "Key violation" and expects the date text, so the
    // date rule has to win over the key rule. The lower-case "key violation" comes back as it went
    // in: matching is case-sensitive, and text without a rule is passed through.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"'x' is not a valid timestamp", "无效的时间标记，请重新输入！"},
        {"'32.13' is not a valid date and Key violation", "日期输入错误，请重新输入！"},
        {"Key violation.", "已有相同的记录，不能保存！"},
        {"违反了 PRIMARY KEY 约束，不能插入重复键", "已有相同的记录，不能保存！"},
        {"Field value required", "字段不能为空，请重新输入！"},
        {"Invalid input value.  Use escape key to abandon changes", "数据输入错误，请按Esc键后重输！"},
        {"I/O error 21", "驱动器未准备好，无法访问！"},
        {"Cannot modify a read-only dataset", "只读数据集，不能修改！"},
        {"'abc' is not a valid floating point value", "数据输入错误，请重输！"},
        {"Cannot perform this operation on an empty dataset", "已经没有数据，不能删除！"},
        {"15 is not a valid value for field 'Qty'. The allowed range is 1 to 10",
         " 'Qty'输入无效，输入范围是 1 至 10."},
        {"key violation", "key violation"},
        {"something else", "something else"},
    };
    for (const auto& c : cases) {
        // Names the input of the failing row, since the expectation below is the same source line
        // for the whole table.
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TMainDM::TranslateDbMessage(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    // The same text was translated in the table with the default bounds, so the two extra
    // arguments alone make the difference here.
    const QString range = QStringLiteral("15 is not a valid value for field 'Qty'. The allowed range is 1 to 10");
    EXPECT_EQ(TMainDM::TranslateDbMessage(range, 1, 9), range) << "rows 1 to 9 leave the range text alone";
}

TEST(PartNames, TiesGoToTheLaterPartAndZerosAreSkipped)
{
    // 5 is reached by the first and the second part; the later one wins, hence N2.
    EXPECT_EQ(TMainDM::MaxPartName(5, 5, 3), QStringLiteral("N2"));
    // The comparison is signed: -1 is greater than -2, and of the two parts holding -1 the third
    // is named.
    EXPECT_EQ(TMainDM::MaxPartName(-1, -2, -1), QStringLiteral("N3"));
    // The zeros do not take part, so -2.5 is the only candidate left.
    EXPECT_EQ(TMainDM::MinPartName(0, 0, Decimal::fromString(u"-2.5")), QStringLiteral("N3"));
    EXPECT_EQ(TMainDM::MinPartName(3, -3, 4), QStringLiteral("N2"));
    // With nothing but zeros there is no candidate at all, and the result is an empty name.
    EXPECT_EQ(TMainDM::MinPartName(0, 0, 0), QString());
}

TEST_F(DataModule, RightsCheckPassesZeroAndRefusesBeforeRightsAreLoaded)
{
    // Codes of zero and below need no right, so they pass even though no rights have been loaded
    // yet.
    EXPECT_TRUE(dm->CheckFuncCode(0));
    EXPECT_TRUE(dm->CheckFuncCode(-5));
    EXPECT_TRUE(msg.shown().isEmpty());
    // Until loadRights has run, a positive code is refused, and CheckFuncCode itself shows the
    // box.
    EXPECT_FALSE(dm->CheckFuncCode(1004));
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(msg.shown()[0].text, QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
    // Rights arrive as a one-column packet with one code per row. 1004 was refused a moment ago
    // and passes now.
    dm->loadRights(test::column(QStringLiteral("sfFunCode"), FieldType::Integer, {1004, 10}));
    EXPECT_TRUE(dm->CheckFuncCode(1004));
    // 1005 is not among the loaded codes. The count of one below still stems from the refusal of
    // 1004.
    EXPECT_FALSE(HavePower(*dm, 1005));
    EXPECT_EQ(msg.shown().size(), 1) << "HavePower is silent";
    // The loaded codes are also kept as rows of SY_Func: two codes, two records.
    EXPECT_TRUE(dm->SY_Func->isActive());
    EXPECT_EQ(dm->SY_Func->recordCount(), 2);
}

TEST_F(DataModule, SharedListsCarryTheirLabels)
{
    // The packet describes fields without any row and without a label, so the labels checked below
    // are added on the data set's side.
    DataPacket p;
    p.fields = {{QStringLiteral("id"), FieldType::Integer},
                {QStringLiteral("parentid"), FieldType::Integer},
                {QStringLiteral("TypeName"), FieldType::String, 100}};
    dm->RP_Type->openFromPacket(p);
    EXPECT_EQ(dm->RP_Type->fieldInfo(dm->RP_Type->fieldIndex(QStringLiteral("id"))).label(), QStringLiteral("编号"));
    EXPECT_EQ(dm->RP_Type->fieldInfo(dm->RP_Type->fieldIndex(QStringLiteral("TypeName"))).label(),
              QStringLiteral("名称"));
    // CH_WRLevels is not opened in this test, so its fields and labels must already be there once
    // the module is built.
    const auto label = [&](const char* f) {
        return dm->CH_WRLevels->fieldInfo(dm->CH_WRLevels->fieldIndex(QString::fromLatin1(f))).label();
    };
    EXPECT_EQ(label("Qty4"), QStringLiteral("阶梯四"));
    EXPECT_EQ(label("Price1"), QStringLiteral("单价一"));
    EXPECT_EQ(dm->SaveDialog1.qtFilter(), QStringLiteral("(*.xml) XML文件 (*.xml)"));
}

TEST_F(DataModule, FailureStylesOfWrappers)
{
    // Style A: a failing procedure shows its message in a plain box; false.
    EXPECT_FALSE(dm->DatasCheck(7));
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, QString());
    // The box shows the server's text, which here carries the name of the procedure that failed.
    EXPECT_TRUE(msg.shown()[0].text.contains(QStringLiteral("RE_DatasCheck")));
    // Wrappers that return a value answer a failure with a neutral one: 0 for a count, an empty
    // string for a number kept as text.
    EXPECT_EQ(dm->GetCustCount(QStringLiteral("A1")), 0);
    EXPECT_EQ(dm->GetLastChargeID(QStringLiteral("x")), QString());
    // Style B: the same captioned "系统提示".
    msg.clear();
    EXPECT_FALSE(DelCustFile(*dm, QStringLiteral("C1")));
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, QStringLiteral("系统提示"));
    // Style C: the caller gets the error.
    msg.clear();
    // This one neither shows a box nor returns a default, so a caller has to be ready for
    // ServerError.
    EXPECT_THROW(GetCustID(*dm, QStringLiteral("B1")), ServerError);
    EXPECT_TRUE(msg.shown().isEmpty());
    // A lost connection is never swallowed by a wrapper.
    fake->procedures.insert(QStringLiteral("RE_DatasCheck"),
                            [](const QVariantList&) -> CallResult { throw ConnectionLost(QStringLiteral("gone")); });
    // The same wrapper turned a server error into false above; ConnectionLost has to pass through
    // it.
    EXPECT_THROW(dm->DatasCheck(7), ConnectionLost);
}

TEST_F(DataModule, ArgumentsAreBoundInOrderAndTextsReachTheServerUnchanged)
{
    // An empty CallResult is enough for a wrapper that only needs the procedure to finish without
    // an error.
    fake->procedures.insert(QStringLiteral("spCM_MeReMove"), [](const QVariantList&) { return CallResult{}; });
    // BankHaveData reads its answer from the returned data, so it needs a row; the 2 in it makes
    // the wrapper return true.
    fake->procedures.insert(QStringLiteral("BK_HaveData"), [](const QVariantList&) {
        CallResult r;
        r.data = test::column(QStringLiteral("n"), FieldType::Integer, {2});
        return r;
    });
    fake->procedures.insert(QStringLiteral("RE_DatasUpdate"), [](const QVariantList&) { return CallResult{}; });
    fake->procedures.insert(QStringLiteral("TM_SetUnPay"), [](const QVariantList&) { return CallResult{}; });
    fake->procedures.insert(QStringLiteral("TM_RedBillDeduct"), [](const QVariantList&) { return CallResult{}; });

    EXPECT_TRUE(dm->AuditMeReMove(12, 1));
    // The caller passed just 12 and 1. The wrapper puts the operator code and the login date, in
    // ISO form, between them.
    EXPECT_EQ(last().args, (QVariantList{qint64(12), QStringLiteral("op1"), QStringLiteral("2024-03-01"), 1}));

    // A text with a quote and SQL in it has to arrive character for character, as a value and not
    // as part of a statement.
    const QString quoted = QStringLiteral("O'Brien'; drop table CM_Files; --");
    // Each call's values in the order and form the server takes them; money
    // travels exact, never cut to a whole number.
    const Decimal cents = Decimal::fromString(u"12.34");
    // Decimal is not a built-in QVariant type, so the expected amount is wrapped with fromValue to
    // compare with the sent one.
    const QVariant money = QVariant::fromValue(cents);
    // Each row pairs a wrapper call with the values the server must see, and the two orders can
    // differ: BankHaveData is called with a, b, c, 4 but sends a, c, b, 4.
    const struct {
        const char* name;
        std::function<void()> call;
        QVariantList args;
    } cases[] = {
        {"CM_MoveFiles", [&] { EXPECT_TRUE(MoveFiles(*dm, quoted, QStringLiteral("007"), 1)); },
         {quoted, QStringLiteral("007"), 1}},
        {"BK_HaveData",
         [&] { EXPECT_TRUE(dm->BankHaveData(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), 4)); },
         {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b"), 4}},
        {"CH_GetLateFees", [&] { dm->GetLateFees(QStringLiteral("LF"), QStringLiteral("d1"), QStringLiteral("d2"), cents); },
         {QStringLiteral("LF"), QStringLiteral("d1"), QStringLiteral("d2"), money}},
        {"BK_RemitDATA",
         [&] {
             // The operator code is added by the wrapper as the third value, between the date and
             // the amount, so the sent list has one entry more than the call.
             EXPECT_TRUE(dm->BankRemitData(5, QStringLiteral("2024-03-02"), cents, QStringLiteral("s"),
                                           QStringLiteral("c"), QStringLiteral("d"), 1, 0));
         },
         {qint64(5), QStringLiteral("2024-03-02"), QStringLiteral("op1"), money, QStringLiteral("s"), QStringLiteral("c"),
          QStringLiteral("d"), 1, 0}},
        {"TM_SetVATTotail", [&] { EXPECT_TRUE(dm->SetVATTotail(8, cents)); }, {qint64(8), money}},
        {"TM_SetPayType", [&] { EXPECT_TRUE(dm->SetPayType(QStringLiteral("c1"), 2, cents)); },
         {QStringLiteral("c1"), 2, money}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // BK_HaveData keeps the reply with a row scripted above; an empty result put in its place
        // would take away the answer its wrapper reads.
        if (!fake->procedures.contains(name))
            fake->procedures.insert(name, [](const QVariantList&) { return CallResult{}; });
        // The name is scripted as a function too, so a row works whether its wrapper calls a
        // procedure or a function.
        fake->functions.insert(name, [](const QVariantList&) { return QVariant(); });
        c.call();
        // Comparing the name as well as the values catches a wrapper that sends the right list to
        // the wrong place.
        EXPECT_EQ(last().name, name);
        EXPECT_EQ(last().args, c.args);
    }
    EXPECT_TRUE(msg.shown().isEmpty());

    // Only the fields checked below are set; the others keep their defaults.
    ReadingValues v;
    v.RecNo = 3;
    v.RE_Desc = QStringLiteral("it's");
    v.NovelMsg = QStringLiteral("'");
    EXPECT_TRUE(dm->DatasUpdate(v));
    // DatasUpdate does change its texts, unlike the wrappers above: each straight quote becomes ‘,
    // so "it's" arrives as "it‘s". value() yields an invalid QVariant past the end, so a list that
    // is too short fails the check instead of crashing.
    EXPECT_EQ(last().args.value(12).toString(), QStringLiteral("it‘s"));
    EXPECT_EQ(last().args.value(14).toString(), QStringLiteral("‘"));
    EXPECT_EQ(last().args.value(15).toString(), QStringLiteral("op1"));

    // The last argument picks the procedure: "1" leads to TM_RedBillDeduct, "0" to TM_SetUnPay.
    dm->SetUnPay(QStringLiteral("c1"), QStringLiteral("t"), QStringLiteral("1"));
    EXPECT_EQ(last().name, QStringLiteral("TM_RedBillDeduct"));
    dm->SetUnPay(QStringLiteral("c1"), QStringLiteral("t"), QStringLiteral("0"));
    EXPECT_EQ(last().name, QStringLiteral("TM_SetUnPay"));

    // This wrapper runs a named statement, not a procedure, so its text is looked up by parameter
    // name in params and not by position in args.
    dm->SetCardNo(quoted);
    EXPECT_EQ(last().kind, QStringLiteral("execute"));
    EXPECT_EQ(last().name, QStringLiteral("CM_Files.setCard"));
    EXPECT_EQ(last().params.value(QStringLiteral("cust")).toString(), quoted);
}

TEST_F(DataModule, AnUpdateThatTouchedNoRowIsNoSuccess)
{
    qint64 rows = 0;
    // rows is captured by reference, so the assignment further down changes the answer without
    // installing a new handler.
    fake->onExecute = [&](const QString&, const QVariantMap&) { return rows; };
    // No row was changed, which is not a server error: the wrapper returns false and leaves the
    // message to its caller.
    EXPECT_FALSE(dm->LinkSubMeter(QStringLiteral("M0"), QStringLiteral("M1"), 1)) << "the meter already has a master";
    EXPECT_TRUE(msg.shown().isEmpty());
    rows = 1;
    EXPECT_TRUE(dm->LinkSubMeter(QStringLiteral("M0"), QStringLiteral("M1"), 1));
    EXPECT_EQ(last().name, QStringLiteral("CM_Meters.linkSub"));
}

TEST_F(DataModule, NumberArgumentsMustBeNumbersOrNothingIsSent)
{
    QVariantList values;
    // Builds the 28 values RefundCharge expects: text at positions 0 to 6, 23 to 25 and 27, and
    // the number "1.5" at 7 to 22 and 26.
    for (int i = 0; i < 28; ++i)
        values << (i < 7 || (i >= 23 && i < 26) || i == 27 ? QVariant(QStringLiteral("t")) : QVariant(QStringLiteral("1.5")));
    // Position 10 is one of the number positions, and "12 yuan" starts with digits but is not a
    // number as a whole.
    values[10] = QStringLiteral("12 yuan");
    // The test compares counts, not an empty log, so calls made during SetUp do not matter.
    const int before = int(calls.size());
    EXPECT_EQ(dm->RefundCharge(values), QString());
    EXPECT_EQ(calls.size(), before) << "nothing was sent";
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.shown()[0].text.contains(QStringLiteral("12 yuan")));

    // The reply is the number of arguments received, which lets the return value show how many
    // were sent.
    fake->procedures.insert(QStringLiteral("spTM_ReFound"), [](const QVariantList& args) {
        CallResult r;
        r.data = test::column(QStringLiteral("r"), FieldType::String, {QString::number(args.size())});
        return r;
    });
    values[10] = QStringLiteral("12");
    vars.CurWRInvCode = QStringLiteral("W");
    // The 28 values of the caller plus two that the wrapper appends make 30.
    EXPECT_EQ(dm->RefundCharge(values), QStringLiteral("30"));
    // The text "12" was converted on the way and travels as a Decimal.
    EXPECT_EQ(last().args.value(10).value<Decimal>(), Decimal(12));
    // Index 28 is the first appended value, taken from vars.CurWRInvCode.
    EXPECT_EQ(last().args.value(28).toString(), QStringLiteral("W"));
}

TEST_F(DataModule, LookupsReadTheirRows)
{
    // One handler serves the lookups and tells them apart by the start of the statement name.
    fake->onOpen = [](const QString& statement, const QVariantMap&, const RowQuery&) {
        if (statement.startsWith(QStringLiteral("TM_BillDetail"))) {
            DataPacket p;
            p.fields = {{QStringLiteral("Printed"), FieldType::Boolean}, {QStringLiteral("Canceled"), FieldType::Boolean}};
            p.rows = {{true, true}};
            return p;
        }
        if (statement.startsWith(QStringLiteral("RE_Data")))
            return test::column(QStringLiteral("RecNo"), FieldType::Integer, {12, 15});
        // Any other statement gets a packet without fields or rows, the empty case for
        // GetUnpaidWSRecNos below.
        return DataPacket{};
    };
    // Both flags of the scripted row are set, which gives state 3.
    EXPECT_EQ(dm->GetBillNoState(0, QStringLiteral("00012")), 3);
    // One entry per row, joined by semicolons without one at the end: 12 and 15 become "12;15".
    EXPECT_EQ(dm->GetUnpaidReadingRecNos(QStringLiteral("C1")), QStringLiteral("12;15"));
    EXPECT_EQ(dm->GetUnpaidWSRecNos(QStringLiteral("C1")), QString());
    fake->functions.insert(QStringLiteral("CM_GetBookPage"), [](const QVariantList&) { return QVariant(); });
    // A null answer from the server function is turned into page 1.
    EXPECT_EQ(GetBookPage(*dm, QStringLiteral("B1")), 1);
}

TEST_F(DataModule, OperationLogReplacesQuotesAndNeedsAConnection)
{
    fake->methods.insert(QStringLiteral("AddSysLogs"), [](const QVariantList&) { return QVariant(true); });
    // The quotes around A are replaced before sending. The two empty values are the workstation's
    // address and name, which this fixture leaves unset.
    EXPECT_TRUE(AddLog(*dm, QStringLiteral("2010"), QStringLiteral("改 'A'")));
    EXPECT_EQ(last().args,
              (QVariantList{0, QStringLiteral("op1"), QStringLiteral("2010"), QString(), QString(), QStringLiteral("改 ‘A‘")}));
    const int before = int(calls.size());
    // Without a connection AddLog gives up before it calls the server, which the unchanged call
    // count proves.
    vars.IsConnected = false;
    EXPECT_FALSE(AddLog(*dm, QStringLiteral("2010"), QStringLiteral("x")));
    EXPECT_EQ(calls.size(), before);
    vars.IsConnected = true;
    // Inserting under the same name replaces the earlier reply. A log entry that fails is reported
    // by false, so logging cannot interrupt the work it describes.
    fake->methods.insert(QStringLiteral("AddSysLogs"),
                         [](const QVariantList&) -> QVariant { throw ServerError(QStringLiteral("down")); });
    EXPECT_FALSE(CallAddSysLogs(dm.get(), 1, QStringLiteral("op1"), QStringLiteral("0"), {}, {}, QStringLiteral("x")));
    fake->methods.insert(QStringLiteral("CheckOnlines"), [](const QVariantList&) -> QVariant { throw ConnectionLost(QStringLiteral("x")); });
    // CheckOnline turns even a lost connection into false, where DatasCheck lets it through.
    EXPECT_FALSE(CheckOnline(*dm, QStringLiteral("op1")));
}

TEST_F(DataModule, ReconcileErrorOfTheScratchDataSetIsLoggedWithoutABox)
{
    fake->methods.insert(QStringLiteral("AddSysLogs"), [](const QVariantList&) { return QVariant(true); });
    dm->cdsFuncReconcileError(QStringLiteral("no quote here"));
    // The first value is 1 here, while the entries written by AddLog carry 0.
    EXPECT_EQ(last().args.value(0).toInt(), 1);
    EXPECT_EQ(last().args.value(5).toString(), QStringLiteral("错误信息:[no quote here]"));
    dm->cdsFuncReconcileError(QStringLiteral("bad 'x'"));
    // Straight quotes become double quotes in this text, not the ‘ that AddLog puts in.
    EXPECT_EQ(last().args.value(5).toString(), QStringLiteral("错误信息:[bad \"x\"]"));
    EXPECT_TRUE(msg.shown().isEmpty());
}

// ---------------------------------------------------------------- customer display

namespace {

// A pseudo-terminal pair standing in for the serial port: the code under test opens the slave by
// its path and the test reads the bytes at the master. The struct closes the descriptor it owns,
// so it must not be copied.
struct Pty {
    int master = -1;
    QString slave;
    Pty()
    {
        int s = -1;
        char name[128] = {};
        // If no terminal can be had, master stays -1 and slave empty; the test asserts on master
        // before it goes on.
        if (openpty(&master, &s, name, nullptr, nullptr) == 0) {
            slave = QString::fromLatin1(name);
            termios t{};
            tcgetattr(s, &t);
            // Raw mode stops the terminal from processing the data, so control bytes such as 0d
            // are not translated on their way to the master.
            cfmakeraw(&t);
            tcsetattr(s, TCSANOW, &t);
            ::close(s);
        }
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    // Collects at least want bytes, because one read may return only part of what was sent.
    // Surplus bytes already waiting are returned too, so a comparison notices them.
    QByteArray read(int want)
    {
        QByteArray out;
        while (out.size() < want) {
            pollfd p{master, POLLIN, 0};
            // Waits at most five seconds for the next bytes. On a timeout or an error the short
            // result is returned and the comparison fails, instead of the test hanging.
            if (poll(&p, 1, 5000) <= 0)
                break;
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, int(n));
        }
        return out;
    }
};

} // namespace

TEST(CustomerDisplay, SettingsCodesMapToTheFraming)
{
    // 4800 is not among the accepted rates and falls back to 9600, whereas 115200 is kept.
    EXPECT_EQ(CustomerDisplay::baudRate(4800), 9600);
    EXPECT_EQ(CustomerDisplay::baudRate(115200), 115200);
    EXPECT_EQ(CustomerDisplay::parity(1), QSerialPort::OddParity);
    // An unknown code gets the same parity as code 1.
    EXPECT_EQ(CustomerDisplay::parity(7), QSerialPort::OddParity);
    EXPECT_EQ(CustomerDisplay::parity(3), QSerialPort::MarkParity);
    EXPECT_EQ(CustomerDisplay::dataBits(2), QSerialPort::Data7);
    EXPECT_EQ(CustomerDisplay::stopBits(9), QSerialPort::TwoStop);
    EXPECT_EQ(CustomerDisplay::flowControl(1), QSerialPort::SoftwareControl);
    EXPECT_EQ(CustomerDisplay::flowControl(0), QSerialPort::HardwareControl);
    // COM ports count from one and the device files from zero, so COM1 is ttyS0. Something that
    // already is a path is left alone.
    EXPECT_EQ(CustomerDisplay::devicePath(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(CustomerDisplay::devicePath(QStringLiteral("/dev/pts/3")), QStringLiteral("/dev/pts/3"));
}

TEST(CustomerDisplay, SendsTheCommandBytesWithGbkTextOnAPseudoTerminal)
{
    Pty pty;
    ASSERT_GE(pty.master, 0);
    CommonVar vars;
    vars.ScrPort = pty.slave;
    vars.ScrBaudRate = 9600;
    vars.ScrDataBits = 8;
    vars.ScrStopBits = 0;
    vars.ScrParity = 0;
    vars.ScrFlowControl = 2;
    ScriptedMessageSeam msg;
    // There is no connection factory: the display works without a server.
    TMainDM dm(vars, msg, nullptr);
    dm.OpenScreen();
    // When the port does not open, the failure prints the first message shown. first() needs a
    // non-empty list, hence the check.
    ASSERT_TRUE(vars.ScrOpened) << (msg.texts().isEmpty() ? std::string() : msg.texts().first().toStdString());

    // A name longer than 18 GBK bytes is cut on a character boundary.
    const QString name = QStringLiteral("张三李四王五赵六钱七孙八");
    dm.ShowScreen(name, QStringLiteral(" 12.50 "));
    QByteArray expected = QByteArray::fromHex("1b401b121f020c");
    // Each of the twelve characters takes two bytes in GBK, 24 in all; the first 18 bytes are nine
    // whole characters.
    expected += QByteArray(QStringEncoder("GBK").encode(name)).left(18);
    expected += QByteArray::fromHex("0d1f24010220a3a4");
    // The blanks around the amount are trimmed before it is sent.
    expected += "12.50";
    expected += '\r';
    // Comparing the hex forms makes a mismatch in control bytes readable.
    EXPECT_EQ(pty.read(int(expected.size())).toHex(), expected.toHex());

    // A blank amount sends only the first six bytes of the sequence above, with neither name nor
    // price.
    dm.ShowScreen(name, QStringLiteral("  "));
    EXPECT_EQ(pty.read(6).toHex(), QByteArray("1b401b121f02"));

    // Closing resets both the flag in the shared variables and the port itself.
    dm.CloseScreen();
    EXPECT_FALSE(vars.ScrOpened);
    EXPECT_FALSE(dm.ComPort.isOpen());
}

TEST(CustomerDisplay, APortThatCannotOpenShowsThePlatformMessage)
{
    CommonVar vars;
    vars.ScrPort = QStringLiteral("/dev/aquabill-no-such-port");
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, nullptr);
    dm.OpenScreen();
    EXPECT_FALSE(vars.ScrOpened);
    // The failure is reported in a single box without a caption, and ScrOpened stays false.
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, QString());
    // showBytes needs no open port. With an empty amount the name is left out as well.
    EXPECT_EQ(CustomerDisplay::showBytes(QStringLiteral("x"), QString()), QByteArray::fromHex("1b401b121f02"));
}

