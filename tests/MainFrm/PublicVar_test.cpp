/*
 * Checks helpers for text, digests, meter numbers, grid export, modal dialogs and report templates
 * by calling them and comparing their results. The plain TEST cases need no server, while the
 * TEST_F cases get a TMainDM whose connection is a fake that the test scripts through its
 * functions table and onOpen hook. The user's side is scripted too: answers, file names and dialog
 * handlers go into the message seam before the call, and what was shown is read from it
 * afterwards. The order therefore matters: queue first, call second, inspect last.
 */
#include "FakeConnection.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/DefaultTemplates.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/Report.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;

// An empty place before or between separators becomes one blank, but a separator at the end adds
// no entry: ";a;;b" gives four entries, "a;b;" gives two. An empty text gives an empty list, not
// one blank.
TEST(TextRoutines, SplitStrKeepsEmptyPlacesAsOneBlank)
{
    const struct {
        const char* text;
        const char* sep;
        QStringList out;
    } cases[] = {
        {";a;;b", ";", {QStringLiteral(" "), QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("b")}},
        {"a::b::", "::", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a;b;", ";", {QStringLiteral("a"), QStringLiteral("b")}},
        {"", ";", {}},
        {"abc", ";", {QStringLiteral("abc")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The list starts with a stale entry, so each case also proves that SplitStr replaces the
        // contents instead of appending. For the empty text the stale entry must go as well.
        QStringList list{QStringLiteral("old")};
        SplitStr(QString::fromUtf8(c.text), QString::fromUtf8(c.sep), list);
        EXPECT_EQ(list, c.out);
    }
    QStringList list;
    SplitStrByChar(QStringLiteral("x|y"), u'|', list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

// The length is counted in GBK bytes, where a Chinese character takes two, so "水费" already fills a
// width of 4 and comes back unpadded.
TEST(TextRoutines, FixLenStrCountsGbkBytes)
{
    // With true the fill text goes in front: "123" to width 5 gives "00123". With false, on the
    // next line, blanks go behind and the "0" passed as fill has no effect.
    EXPECT_EQ(FixLenStr(QStringLiteral("123"), 5, true, QStringLiteral("0")), QStringLiteral("00123"));
    EXPECT_EQ(FixLenStr(QStringLiteral("123"), 5, false, QStringLiteral("0")), QStringLiteral("123  "));
    // Text that is too long loses its end, so the first five digits stay.
    EXPECT_EQ(FixLenStr(QStringLiteral("1234567"), 5, false, QString()), QStringLiteral("12345"));
    EXPECT_EQ(FixLenStr(QStringLiteral("12345"), 5, true, QStringLiteral("0")), QStringLiteral("12345"));
    EXPECT_EQ(FixLenStr(QStringLiteral("水费"), 4, false, QString()), QStringLiteral("水费"));
    // Width 3 holds 水 with two bytes, and the one byte left cannot hold 费. That character is
    // dropped whole and a blank fills the place, which keeps the result exactly three bytes long.
    EXPECT_EQ(FixLenStr(QStringLiteral("水费"), 3, false, QString()), QStringLiteral("水 "))
        << "a character is never split";
}

TEST(TextRoutines, VersionDigestAndExportFormat)
{
    EXPECT_EQ(ClientVersionText(2, 1, 0, 15), QStringLiteral("02.01.00.15"));
    // This is the standard MD5 value for "abc". The next check looks only at the length for a
    // non-ASCII text: 16 digest bytes are 32 hex digits whatever the text's encoding.
    EXPECT_EQ(MD5DigestToHex(MD5String(QStringLiteral("abc"))), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(MD5DigestToHex(MD5String(QStringLiteral("水"))).size(), 32);
    // Only the last suffix counts, so "a.xls.txt" is text, and upper or lower case makes no
    // difference. An unknown suffix gives None and leaves the choice to the caller.
    EXPECT_EQ(exportFormatFor(QStringLiteral("/x/a.xls.txt")), GridExportFormat::Text);
    EXPECT_EQ(exportFormatFor(QStringLiteral("/x/a.XLS")), GridExportFormat::Excel);
    EXPECT_EQ(exportFormatFor(QStringLiteral("/x/a.html")), GridExportFormat::Html);
    EXPECT_EQ(exportFormatFor(QStringLiteral("/x/a.csv")), GridExportFormat::Text);
    EXPECT_EQ(exportFormatFor(QStringLiteral("/x/a.dat")), GridExportFormat::None);
}

namespace {

// Gives each test a TMainDM connected to a FakeConnection, with its own temporary folder as the
// application path. The googletest framework builds a new fixture object per test, so no file,
// message or scripted answer carries over.
class Helpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir::path() ends without a slash, so one is added here.
        vars.AppPath = dir.path() + u'/';
        vars.IsConnected = true;
        // The factory passes ownership of the connection to the data module and keeps only a plain
        // pointer in fake for scripting. If it ran again, fake would point to the newest
        // connection.
        dm = std::make_unique<TMainDM>(vars, msg, [this](const ConnectionTarget&) {
            auto c = std::make_unique<test::FakeConnection>();
            c->log = &calls;
            fake = c.get();
            return c;
        });
        // The factory must have run by the end of this call, because the tests dereference fake
        // without checking it.
        dm->ConnectBroker();
    }
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    QList<test::RecordedCall> calls;
    // Not owned: it is valid only while the data module keeps that connection.
    test::FakeConnection* fake = nullptr;
    // Declared last and therefore destroyed first, while the vars, msg and calls handed to it and
    // its connection still exist.
    std::unique_ptr<TMainDM> dm;
};

// Notes each requested format and path and reports success without writing a file, so tests with
// it check the decision and not the file's contents.
class FakeGrid : public GridExporter {
public:
    bool empty = false;
    QList<std::pair<GridExportFormat, QString>> exports;
    bool isEmpty() const override { return empty; }
    bool exportTo(GridExportFormat f, const QString& path) override
    {
        exports.append({f, path});
        return true;
    }
};

} // namespace

// The new number is the trimmed customer number followed by the last sequence plus one, padded to
// the given length: 8 with length 2 gives "09" behind "0101001".
TEST_F(Helpers, NewMeterNumbersFollowTheSequenceLength)
{
    const QString cust = QStringLiteral("0101001 ");
    EXPECT_EQ(GetNewMeterNo(*dm, 0, cust, 8, 2), QStringLiteral("010100109"));
    EXPECT_EQ(GetNewMeterNo(*dm, 0, cust, 98, 2), QStringLiteral("010100199"));
    EXPECT_TRUE(msg.shown().isEmpty());
    // 99 + 1 is 100, which needs three digits where only two are allowed. The result is then an
    // empty string together with one message, so a caller has to test for empty.
    EXPECT_EQ(GetNewMeterNo(*dm, 0, cust, 99, 2), QString());
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, QStringLiteral("水表数量已经到达系统定义的序号长度所允许的范围,请与管理员联系!"));
    // A sequence length of 0 appends nothing and raises no message, leaving just the trimmed
    // customer number.
    EXPECT_EQ(GetNewMeterNo(*dm, 0, cust, 5, 0), QStringLiteral("0101001"));
    // Format 3 leaves the numbering to this server function. The fake echoes its first argument,
    // so "C9-M" proves both that the server was asked and that the customer number came first.
    fake->functions.insert(QStringLiteral("CM_GetMeterNo"), [](const QVariantList& a) {
        return QVariant(a.value(0).toString() + QStringLiteral("-M"));
    });
    EXPECT_EQ(GetNewMeterNo(*dm, 3, QStringLiteral("C9"), 1, 2), QStringLiteral("C9-M"));
    // This overload takes the format from SY_Params. While that dataset is not open the number is
    // built locally, 1 + 1 giving "02"; once MeterIDFmt is loaded as 3, the same call goes to the
    // server function.
    EXPECT_EQ(GetNewMeterNo(*dm, QStringLiteral("C9"), 1, 2), QStringLiteral("C902")) << "parameters not loaded";
    dm->SY_Params->openFromPacket(test::column(QStringLiteral("MeterIDFmt"), FieldType::Integer, {3}));
    EXPECT_EQ(GetNewMeterNo(*dm, QStringLiteral("C9"), 1, 2), QStringLiteral("C9-M"));
}

TEST_F(Helpers, GridExportAsksForAFileAndWritesTheChosenFormat)
{
    // A null exporter is passed over in silence: no message and no save dialog.
    ExportGridDatas(*dm, static_cast<GridExporter*>(nullptr), QStringLiteral("x"));
    EXPECT_TRUE(msg.shown().isEmpty());
    FakeGrid grid;
    grid.empty = true;
    ExportGridDatas(*dm, &grid, QStringLiteral("x"));
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("数据为空，不能进行导出操作。")});
    grid.empty = false;
    // No file name is queued, so the scripted save dialog counts as cancelled and the exporter is
    // not called.
    ExportGridDatas(*dm, &grid, QStringLiteral("x")); // cancelled
    EXPECT_TRUE(grid.exports.isEmpty());
    msg.queueFileName(dir.filePath(QStringLiteral("out.txt")));
    ExportGridDatas(*dm, &grid, QStringLiteral("x"));
    ASSERT_EQ(grid.exports.size(), 1);
    EXPECT_EQ(grid.exports[0].first, GridExportFormat::Text);
    // The "Export Datas" folder is created under the application path even though the chosen file
    // lies outside it.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Export Datas"))).isDir());
    msg.queueFileName(dir.filePath(QStringLiteral("out")));
    ExportGridDatas(*dm, &grid, QStringLiteral("x"));
    ASSERT_EQ(grid.exports.size(), 2) << "a name without extension takes the default one";
    EXPECT_EQ(grid.exports[1].first, GridExportFormat::Excel);
    EXPECT_EQ(grid.exports[1].second, dir.filePath(QStringLiteral("out.xls")));
}

// The save dialog's file type decides a bare name's extension and, for a
// name of no known type, what is written; the file lands under the name.
TEST_F(Helpers, GridExportWritesTheTypeChosenInTheDialogUnderTheChosenName)
{
    DataPacket p;
    FieldDef code;
    code.name = QStringLiteral("Code");
    code.type = FieldType::String;
    code.size = 10;
    FieldDef paid;
    paid.name = QStringLiteral("Paid");
    paid.type = FieldType::Boolean;
    FieldDef hidden;
    hidden.name = QStringLiteral("RecNo");
    hidden.type = FieldType::Integer;
    p.fields = {code, paid, hidden};
    p.rows = {{QStringLiteral("A1"), true, 1}, {QStringLiteral("A2"), false, 2}};
    ClientDataSet ds;
    // Selected exists only on the client and is not in the packet. As a tick column it must stay
    // out of the files: the expected header begins with 编号, not 选择.
    ds.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    ds.openFromPacket(p);
    DBGrid grid;
    grid.addColumn(QStringLiteral("Selected"));
    grid.addColumn(QStringLiteral("Code"), QStringLiteral("编号"));
    grid.addColumn(QStringLiteral("Paid"), QStringLiteral("已缴"));
    // addColumn returns the new column's index, which is used at once to hide RecNo. The row
    // {"A1", true, 1} must therefore come out as "A1|是", without the 1.
    grid.setColumnVisible(grid.addColumn(QStringLiteral("RecNo")), false);
    grid.setDataSet(&ds);
    DBGridExporter exporter(grid);
    const QString folder = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    // Reads the first 64 bytes, more than the longest expected start needs. A file that cannot be
    // opened yields "(none)", so a missing file fails the comparison with a readable message.
    auto head = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray("(none)");
    };
    const struct {
        const char* typed;
        const char* type; ///< the filter entry chosen
        const char* written;
        // Compared byte by byte from the start, so the text export must be UTF-8 without a byte
        // order mark. "PK" is the signature of a ZIP archive.
        const char* starts;
    } cases[] = {
        {"a", "*.txt", "a.txt", "编号|已缴\nA1|是\nA2|否\n"},
        {"b", "*.htm", "b.htm", "<!DOCTYPE html>"},
        {"c", "*.xml", "c.xml", "<?xml"},
        {"d", "*.xls", "d.xls", "PK"},
        {"e.csv", "所有文件", "e.csv", "编号|已缴\n"},
        {"f.dat", "*.txt", "f.dat", "编号|已缴\n"},
        {"g.dat", "*.htm", "g.dat", "<!DOCTYPE html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        msg.clear();
        msg.queueSaveChoice(folder + u'/' + QString::fromUtf8(c.typed), QString::fromUtf8(c.type));
        ExportGridDatas(*dm, &exporter, QStringLiteral("x"));
        // The save dialog is counted in shown() but not in texts(), so an empty list here means
        // that neither a question nor an error came up.
        EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
        const QString path = folder + u'/' + QString::fromUtf8(c.written);
        EXPECT_TRUE(head(path).startsWith(QByteArray(c.starts))) << head(path).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/a.xls"))) << "no other file is written";

    // A bare name whose typed-out form names a file asks before replacing it.
    msg.clear();
    // "a" with the type *.htm becomes "a.htm", which is created below before the export runs. No
    // answer is queued, so the question about replacing it counts as refused.
    msg.queueSaveChoice(folder + QStringLiteral("/a"), QStringLiteral("*.htm"));
    {
        // The block closes the file, which puts "mine" on disk before the export looks for it.
        QFile f(folder + QStringLiteral("/a.htm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    ExportGridDatas(*dm, &exporter, QStringLiteral("x"));
    EXPECT_EQ(msg.shown().size(), 2); // the save dialog, the question
    EXPECT_EQ(head(folder + QStringLiteral("/a.htm")), QByteArray("mine")) << "refused: kept";
    msg.queueAnswer(MsgAnswer::Yes);
    msg.queueSaveChoice(folder + QStringLiteral("/a"), QStringLiteral("*.htm"));
    ExportGridDatas(*dm, &exporter, QStringLiteral("x"));
    EXPECT_TRUE(head(folder + QStringLiteral("/a.htm")).startsWith("<!DOCTYPE html>"));
}

// The list print of a grid never designed: the grid's captions in its
// order, no hidden or tick column, tick boxes as "是"/"否".
TEST(ListTemplate, PrintsTheGridsColumnsAndTickBoxesAsTheGridShowsThem)
{
    DataPacket p;
    FieldDef code;
    code.name = QStringLiteral("pParamName");
    code.type = FieldType::String;
    code.size = 20;
    FieldDef flag;
    flag.name = QStringLiteral("pParamSelect");
    flag.type = FieldType::Boolean;
    FieldDef recNo;
    recNo.name = QStringLiteral("RecNo");
    recNo.type = FieldType::Integer;
    p.fields = {recNo, code, flag};
    // The packet's order is RecNo, name, flag, while the grid below shows the flag before the
    // name. Only with differing orders can the test tell whose order the print follows.
    p.rows = {{1, QStringLiteral("Month"), true}, {2, QStringLiteral("Area"), false}};
    ClientDataSet ds;
    ds.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    ds.openFromPacket(p);
    DBGrid grid;
    grid.addColumn(QStringLiteral("Selected"));
    grid.setColumnVisible(grid.addColumn(QStringLiteral("RecNo")), false);
    grid.addColumn(QStringLiteral("pParamSelect"), QStringLiteral("选择值"));
    grid.addColumn(QStringLiteral("pParamName"), QStringLiteral("参数名称"));
    grid.setDataSet(&ds);

    report::Report r;
    r.document = ListTemplate(&ds, templateColumnsOf(grid));
    // The rows reach the report through this source name, so it has to match the one used in the
    // document made by ListTemplate.
    r.sources = {{QStringLiteral("RMDBDataSet1"), &ds}};
    const QStringList texts = r.prepare()->pageTexts(0);
    const QString all = texts.join(u'|');
    EXPECT_TRUE(texts.contains(QStringLiteral("选择值")) && texts.contains(QStringLiteral("参数名称"))) << all.toStdString();
    EXPECT_LT(texts.indexOf(QStringLiteral("选择值")), texts.indexOf(QStringLiteral("参数名称")));
    EXPECT_TRUE(texts.contains(QStringLiteral("是")) && texts.contains(QStringLiteral("否"))) << all.toStdString();
    // contains() on a string list compares whole entries, so the caption 选择值 does not count as 选择.
    // The list covers a raw field name, the hidden column, unformatted booleans and the tick
    // column's caption.
    for (const char* never : {"pParamName", "RecNo", "True", "False", "选择"})
        EXPECT_FALSE(texts.contains(QString::fromUtf8(never))) << never << ": " << all.toStdString();
}

TEST_F(Helpers, ModalHelpersHandTheDialogItsValuesAndFreeIt)
{
    // A QPointer turns null when its object is deleted, which is how the test sees that the helper
    // freed the dialog it was given.
    QPointer<QDialog> seen;
    // The handler runs in place of the modal loop, so the properties must have been set before the
    // dialog is shown.
    msg.setDialogHandler([&](QDialog& d) {
        seen = &d;
        EXPECT_EQ(d.property("EditMode").toString(), QStringLiteral("M"));
        EXPECT_EQ(d.property("KeyWhere").toString(), QStringLiteral("RecNo =1"));
        EXPECT_EQ(d.property("FirstFieldValue").toInt(), 0);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ShowEditDlg(msg, new QDialog, QStringLiteral("M"), QStringLiteral("RecNo =1"), 0), QDialog::Accepted);
    EXPECT_TRUE(seen.isNull()) << "the dialog is freed";
    msg.setDialogHandler([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_EQ(ShowDlg(msg, [] { return new QDialog; }), QDialog::Rejected);
    // When the maker returns null there is no dialog to show, and the result is Rejected.
    EXPECT_EQ(ShowDlg(msg, [] { return static_cast<QDialog*>(nullptr); }), QDialog::Rejected);

    // The controls are children of this form, which deletes them when it goes out of scope.
    // GetControlValue finds them by object name.
    QWidget form;
    auto* edit = new QLineEdit(QStringLiteral("  abc "), &form);
    edit->setObjectName(QStringLiteral("e1"));
    auto* radio = new QWidget(&form);
    radio->setObjectName(QStringLiteral("r1"));
    // A control with an itemIndex property is read as a yes/no choice: 0 gives 否 and 1 gives 是.
    // The text of a line edit comes back trimmed, and a date as yyyy-MM-dd.
    radio->setProperty("itemIndex", 0);
    auto* date = new QDateEdit(QDate(2024, 2, 29), &form);
    date->setObjectName(QStringLiteral("d1"));
    EXPECT_EQ(GetControlValue(&form, QStringLiteral("e1")), QStringLiteral("abc"));
    EXPECT_EQ(GetControlValue(&form, QStringLiteral("r1")), QStringLiteral("否"));
    radio->setProperty("itemIndex", 1);
    EXPECT_EQ(GetControlValue(&form, QStringLiteral("r1")), QStringLiteral("是"));
    EXPECT_EQ(GetControlValue(&form, QStringLiteral("d1")), QStringLiteral("2024-02-29"));
    // An unknown control name gives an empty string, so a caller cannot tell it from an empty
    // control.
    EXPECT_EQ(GetControlValue(&form, QStringLiteral("none")), QString());
}

TEST_F(Helpers, TemplatesAreCachedAfterTheFirstLoad)
{
    int reads = 0;
    // Only the template body query returns a row and raises the counter. Other statements get an
    // empty packet.
    fake->onOpen = [&](const QString& statement, const QVariantMap&, const RowQuery&) {
        DataPacket p;
        if (statement == QStringLiteral("SY_Reports.body")) {
            ++reads;
            p.fields = {{QStringLiteral("ID"), FieldType::Integer},
                        {QStringLiteral("Report"), FieldType::Blob},
                        {QStringLiteral("UpdateTime"), FieldType::DateTime}};
            p.rows = {{7, QByteArray("TEMPLATE"), QDateTime()}};
        }
        return p;
    };
    bool ok = false;
    EXPECT_EQ(LoadReport(*dm, false, QStringLiteral(" 发票 "), QStringLiteral("7"), &ok), QByteArray("TEMPLATE"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(LoadReport(*dm, false, QStringLiteral(" 发票 "), QStringLiteral("7"), &ok), QByteArray("TEMPLATE"));
    EXPECT_EQ(reads, 1) << "the second call reads the cache file";
    EXPECT_FALSE(NewReports(*dm, QStringLiteral("01"), QString(), QStringLiteral("t"), true, true, true, true));
    EXPECT_FALSE(DelReports(*dm, 0));
    EXPECT_FALSE(DelReports(*dm, 5)) << "the missing procedure fails";
    ASSERT_FALSE(msg.shown().isEmpty());
    // A failed delete must not pass unnoticed: the last thing shown is an error message.
    EXPECT_EQ(msg.shown().last().icon, MsgIcon::Error);
}


TEST_F(Helpers, TemplateLookupsFillThePrintDataSetAndFailOnce)
{
    vars.CurCompCode = QStringLiteral("01");
    QStringList queries;
    bool failing = false;
    // The hook captures failing and queries by reference, so the test can switch the server to
    // refusing halfway through.
    fake->onOpen = [&](const QString& statement, const QVariantMap& params, const RowQuery& query) {
        queries << statement;
        if (failing)
            throw ServerError(QStringLiteral("no SY_Reports"));
        DataPacket p;
        // The body echoes the requested ID, "T" plus 1 giving "T1", so the bytes show which
        // template was asked for.
        if (statement == QStringLiteral("SY_Reports.body")) {
            p.fields = {{QStringLiteral("ID"), FieldType::Integer}, {QStringLiteral("Report"), FieldType::Blob}};
            p.rows = {{params.value(QStringLiteral("id")), QByteArray("T") + params.value(QStringLiteral("id")).toByteArray()}};
            return p;
        }
        // Template lists get rows only when the condition is an OR that starts with the company's
        // own code. A differently built query returns the fields and no rows, and the count of 2
        // below fails.
        p.fields = {{QStringLiteral("ID"), FieldType::Integer},
                    {QStringLiteral("RepTitle"), FieldType::String, 50},
                    {QStringLiteral("CompCode"), FieldType::String, 50}};
        // "All": the company's own or the shared templates.
        if (query.where.op == CondOp::Or && query.where.children.value(0) == Condition::eq(QStringLiteral("CompCode"), QStringLiteral("01")))
            p.rows = {{1, QStringLiteral("票"), QStringLiteral("01")}, {2, QStringLiteral("票"), QString()}};
        return p;
    };
    const DataPacket all = FindReports(*dm, QStringLiteral("All"), QStringLiteral("TTM_PrintFrm"), false);
    EXPECT_EQ(all.rows.size(), 2) << "the company's and the shared templates";
    ASSERT_TRUE(dm->cdsPrintCom->isActive());
    EXPECT_EQ(dm->cdsPrintCom->recordCount(), 2);
    bool ok = false;
    // Without an ID, LoadReport takes the current row of cdsPrintCom, which FindReports has just
    // filled. So FindReports has to come first.
    EXPECT_EQ(LoadReport(*dm, true, &ok), QByteArray("T1")) << "the current row's template";
    EXPECT_TRUE(ok);

    failing = true;
    // Cleared so that the count below covers the failing call alone.
    queries.clear();
    EXPECT_TRUE(FindReports(*dm, QStringLiteral("All"), QStringLiteral("TTM_PrintFrm"), true).rows.isEmpty());
    EXPECT_EQ(queries.size(), 1) << "no shared fallback after a failed query";
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("no SY_Reports")});
    EXPECT_EQ(msg.shown().last().caption, QStringLiteral("系统提示"));
    // After a failure the print dataset is closed, so the two rows of the earlier search cannot be
    // taken for the new result.
    EXPECT_FALSE(dm->cdsPrintCom->isActive());
}
