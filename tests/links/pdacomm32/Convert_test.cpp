// txtdbf and dbftxt through the shared library's C exports, and the
// library's visible names.

#include "links/pdacomm32/pdacomm32.h"
#include "tests/links/pdacomm32/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using pdctest::Bytes;
using pdctest::lastError;
using pdctest::readBytes;

// Gives each test a temporary folder of its own. Tests write their inputs with writeFile, pass
// path() names to the C exports, and check the results through readText for texts or records for
// tables.
class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper leaves only that helper. The macro makes it leave
        // SetUp as well, and GoogleTest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(pdctest::makeTestFolder("pdacomm32-convert", &dir));
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string &name) const { return (dir / name).string(); }

    void writeFile(const std::string &name, const std::string &content) const
    {
        // Binary mode keeps \r\n and GBK bytes as given. The stream is a temporary and closes at
        // the end of the statement, so the content is written out before the next call opens the
        // file.
        std::ofstream(path(name), std::ios::binary) << content;
    }
    static std::string readText(const std::string &p)
    {
        // Built from a byte range and not from a C string, so zero bytes in whole-record output
        // stay in the comparison.
        Bytes b = readBytes(p);
        return std::string(b.begin(), b.end());
    }
    // The record bytes of a table written by txtdbf.
    static std::vector<std::string> records(const Bytes &dbf)
    {
        // Header numbers are stored low byte first. Only the low two of the four count bytes are
        // read, enough for the few records used here.
        const size_t count = dbf[4] | dbf[5] << 8;
        const size_t header = dbf[8] | dbf[9] << 8;
        const size_t length = dbf[10] | dbf[11] << 8;
        std::vector<std::string> out;
        // Each string keeps the deletion flag at index 0, so the first field starts at index 1.
        // The table must hold every record its header counts.
        for (size_t i = 0; i < count; ++i)
            out.emplace_back(dbf.begin() + long(header + i * length), dbf.begin() + long(header + (i + 1) * length));
        return out;
    }

    fs::path dir;
};

} // namespace

TEST_F(ConvertTest, FieldListWithoutRecordsGivesExactHeader)
{
    // Blanks before the colon, lower-case names and types and a last line without a newline are
    // accepted. "not a field" and the unknown type Q are skipped without an error, so five of the
    // seven lines become fields.
    writeFile("t.txt", "NAME: C, 10\nAGE : n, 3, 5\nbirth: D, 99\nFLAG:t,7,1\nnot a field\nX: Q, 3\nAMOUNT : N, 8, 2");
    // The target is given as t.out but the table is read back from t.dbf: txtdbf puts its own
    // extension on the name.
    ASSERT_EQ(txtdbf(path("t").c_str(), path("t.out").c_str(), 0, 0, 0), 0);
    EXPECT_EQ(lastError(), "提示：现在没有错误发生！");
    const Bytes d = readBytes(path("t.dbf"));
    ASSERT_EQ(d.size(), 32u * 5 + 33 + 1);
    // Bytes 1 to 3 are the dBASE update date, compared as constants, so the output must not follow
    // the clock. The header length is 32 + 5 * 32 + 1 = 193 and the record length 1 + 10 + 3 + 8 +
    // 1 + 8 = 31, the first 1 being the deletion flag.
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 12), (Bytes{3, 91, 8, 16, 0, 0, 0, 0, 193, 0, 31, 0}));
    struct Want {
        const char *name;
        char type;
        int offset, length, decimals;
    };
    // Each offset is the one before plus that field's length, starting at 1 after the deletion
    // flag. D gets length 8 and T length 1 whatever the line asks for, and AGE ends up with 0
    // decimals instead of 5.
    const Want want[] = {{"NAME", 'C', 1, 10, 0}, {"AGE", 'N', 11, 3, 0}, {"BIRTH", 'D', 14, 8, 0},
                         {"FLAG", 'T', 22, 1, 0}, {"AMOUNT", 'N', 23, 8, 2}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(want[i].name);
        const uint8_t *f = d.data() + 32 + 32 * i;
        EXPECT_STREQ(reinterpret_cast<const char *>(f), want[i].name);
        EXPECT_EQ(f[11], want[i].type);
        EXPECT_EQ(f[12] | f[13] << 8, want[i].offset);
        EXPECT_EQ(f[16], want[i].length);
        EXPECT_EQ(f[17], want[i].decimals);
    }
    EXPECT_EQ(d[32 * 6], 0x0D);
    EXPECT_EQ(d.back(), 0x1A);
}

TEST_F(ConvertTest, RecordValuesAreCutPaddedAndAligned)
{
    struct Case {
        const char *name;
        std::string line;
        int quote, separator;
        std::string record;
    };
    // A quote or separator of 0 selects the double quote or the comma, and a quote of 0xFF turns
    // quoting off. Text that is too long is cut, but a number that is too wide becomes asterisks,
    // because a number with digits cut off would still look valid.
    const Case cases[] = {
        {"quoted name and number", "\"Smith\",12", 0, 0, " Smith        12"},
        {"six digits in five", "\"A\",123456", 0, 0, " A         *****"},
        {"unquoted text is blank", "Smith,12", 0, 0, "              12"},
        {"cut to the field", "\"Abcdefghijklm\",  7  ", 0, 0, " Abcdefghij    7"},
        {"no separator: rest empty", "\"Smith\"", 0, 0, " Smith          "},
        {"empty line", "", 0, 0, "                "},
        {"no closing quote", "\"Smith,12", 0, 0, "              12"},
        {"own quote and separator", "'Li;Wei';3", '\'', ';', " Li;Wei        3"},
        {"no quotes", "Li Wei|42", 0xFF, '|', " Li Wei       42"},
        {"blank as quote", "Li 42", ' ', ' ', " Li           42"},
        {"blank as quote, line end closes", "Li", ' ', ',', " Li             "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first blank line ends the field list. In the "empty line" case a second one follows,
        // and that one must still count as a record.
        writeFile("r.txt", "NAME: C, 10\nAGE: N, 5\n\n" + c.line + "\n");
        ASSERT_EQ(txtdbf(path("r.txt").c_str(), path("r.dbf").c_str(), c.quote, c.separator, 0), 0);
        const auto recs = records(readBytes(path("r.dbf")));
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0], c.record);
    }
}

TEST_F(ConvertTest, RoundTripKeepsChineseQuotesAndTrim)
{
    // Spelled just as dbftxt writes it, with two blanks after each name, decimals only for AMOUNT
    // and \r\n line ends, so the round trip can be compared as a whole.
    const std::string text = "NAME  : C, 12\r\n"
                             "CITY  : C, 8\r\n"
                             "AMOUNT  : N, 9, 2\r\n"
                             "\r\n"
                             "\"张三丰\";\"北京\";123.45\r\n"
                             "\"AB\";\"\";-7\r\n"
                             "\"王,五\";\"上海市\";0.5\r\n";
    writeFile("in.txt", text);
    ASSERT_EQ(txtdbf(path("in.txt").c_str(), path("in.dbf").c_str(), 0, ';', 0), 0);
    const auto recs = records(readBytes(path("in.dbf")));
    ASSERT_EQ(recs.size(), 3u);
    // Character fields hold GBK: 张三丰 is six bytes, padded to twelve.
    EXPECT_EQ(recs[0].substr(1, 12), std::string("\xD5\xC5\xC8\xFD\xB7\xE1      "));
    // AMOUNT starts at 1 + 12 + 8 = 21 and is right-aligned in its nine bytes.
    EXPECT_EQ(recs[0].substr(21), std::string("   123.45"));

    // The last two arguments are trim and whole-record mode. Trim removes the padding txtdbf
    // added, so the empty CITY comes back as an empty pair of quotes.
    ASSERT_EQ(dbftxt(path("in.dbf").c_str(), path("out.txt").c_str(), 0, ';', 1, 0), 0);
    EXPECT_EQ(readText(path("out.txt")), text);

    // Trim off: every field is written whole.
    ASSERT_EQ(dbftxt(path("in.dbf").c_str(), path("whole.txt").c_str(), 0, ';', 0, 0), 0);
    const std::string whole = readText(path("whole.txt"));
    // -7 is not rewritten as -7.00 although the field has two decimals: the digits are stored as
    // they were given.
    EXPECT_NE(whole.find("\"AB          \";\"        \";       -7\r\n"), std::string::npos);
}

TEST_F(ConvertTest, WholeRecordModeCopiesTheLine)
{
    writeFile("w.txt", "LINE: C, 12\n\nab\tc 测试\nxyz\n");
    ASSERT_EQ(txtdbf(path("w.txt").c_str(), path("w.dbf").c_str(), 0, 0, 1), 0);
    const auto recs = records(readBytes(path("w.dbf")));
    ASSERT_EQ(recs.size(), 2u);
    // The explicit length is needed because of the zero bytes. Flag, "abc " and four GBK bytes
    // make 9, and three written zeros plus the literal's own terminator bring it to 1 + 12 = 13.
    // The tab of the input line is dropped.
    EXPECT_EQ(recs[0], std::string(" abc \xB2\xE2\xCA\xD4\0\0\0", 13));
    // Back out, each record is written raw: its bytes as stored (GBK), the
    // zero bytes after the text included, without the deletion flag.
    ASSERT_EQ(dbftxt(path("w.dbf").c_str(), path("w2.txt").c_str(), 0, 0, 1, 1), 0);
    EXPECT_EQ(readText(path("w2.txt")), std::string("LINE  : C, 12\r\n\r\n"
                                                    "abc \xB2\xE2\xCA\xD4\0\0\0\0\r\n"
                                                    "xyz\0\0\0\0\0\0\0\0\0\r\n",
                                                    17 + 14 + 14));
    // ... and that text makes the same table again.
    ASSERT_EQ(txtdbf(path("w2.txt").c_str(), path("w3.dbf").c_str(), 0, 0, 1), 0);
    // This input holds GBK and trailing zeros where w.txt held UTF-8, so txtdbf has to accept both
    // encodings and arrive at the same records.
    EXPECT_EQ(records(readBytes(path("w3.dbf"))), recs);
}

TEST_F(ConvertTest, ACharacterCutAtAFieldEndPassesThrough)
{
    // A received table: NAME ends in the first byte of 数 (水表 + 0xCA).
    writeFile("c.txt", "NAME: C, 5\nCITY: C, 4\n\n\"ABCDE\",\"XY\"\n");
    ASSERT_EQ(txtdbf(path("c.txt").c_str(), path("c.dbf").c_str(), 0, 0, 0), 0);
    Bytes table = readBytes(path("c.dbf"));
    const size_t header = table[8] | table[9] << 8;
    // 0xCA is followed by 0xB1, the first byte of 北. Converted in one run, the two would pair up
    // across the field boundary and garble CITY.
    const std::string record = " \xCB\xAE\xB1\xED\xCA\xB1\xB1\xBE\xA9";  // 水表<CA> 北京
    // Overwrites the only record in place. Both versions are 1 + 5 + 4 = 10 bytes long, so the
    // header and the end mark stay right.
    std::copy(record.begin(), record.end(), table.begin() + long(header));
    std::ofstream(path("c.dbf"), std::ios::binary).write(reinterpret_cast<char *>(table.data()), long(table.size()));

    struct Case {
        const char *name;
        int quote, separator, trim;
        std::string line;
        bool readsBack;
    };
    // '|' could be the second byte of a GBK character: each value is
    // converted on its own. Read back, "\xCA|" is a GBK character (the
    // whole text reads as GBK), so only the quoted form comes back.
    const Case cases[] = {
        {"quoted", 0, 0, 1, "\"水表\xCA\",\"北京\"", true},
        {"no quotes, bar", 0xFF, '|', 0, "水表\xCA|北京", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(dbftxt(path("c.dbf").c_str(), path("c.out").c_str(), c.quote, c.separator, c.trim, 0), 0)
            << lastError();
        EXPECT_EQ(readText(path("c.out")), "NAME  : C, 5\r\nCITY  : C, 4\r\n\r\n" + c.line + "\r\n");
        if (!c.readsBack)
            continue;
        // txtdbf takes the byte back as it stands.
        ASSERT_EQ(txtdbf(path("c.out").c_str(), path("back.dbf").c_str(), c.quote, c.separator, 0), 0)
            << lastError();
        EXPECT_EQ(records(readBytes(path("back.dbf"))), std::vector<std::string>{record});
    }
}

TEST_F(ConvertTest, ShapelibSaysNothingOnTheHostsStandardError)
{
    ::unsetenv("AQ_LINK_TRACE");
    writeFile("cut.txt", "A: C, 4\n\n\"abcd\"\n\"efgh\"\n");
    ASSERT_EQ(txtdbf(path("cut.txt").c_str(), path("cut.dbf").c_str(), 0, 0, 0), 0);
    Bytes cut = readBytes(path("cut.dbf"));
    // Drops the end mark and the second record: 65 header bytes, two records of 5 and the mark
    // make 76, of which 70 remain, while the header still counts two records.
    cut.resize(cut.size() - 6);
    std::ofstream(path("cut.dbf"), std::ios::binary).write(reinterpret_cast<char *>(cut.data()), long(cut.size()));
    // Begins like a real table, but the header length then reads as 0x7F7F = 32639 in a file of
    // only 64 bytes.
    writeFile("bad.dbf", std::string("\x03\x5B\x08\x10") + std::string(60, '\x7F'));
    for (const char *table : {"cut.dbf", "bad.dbf"}) {
        SCOPED_TRACE(table);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(dbftxt(path(table).c_str(), path("x.txt").c_str(), 0, 0, 1, 0), 41);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(ConvertTest, BadInputIsRefusedAndNothingIsReplaced)
{
    writeFile("keep.dbf", "old table");
    writeFile("keep.txt", "old text");
    writeFile("nofields.txt", "just words\nmore words\n");
    writeFile("badbytes.txt", std::string("A: C, 4\n\n\"\xFF\xFF\"\n"));
    writeFile("longline.txt", "A: C, 4\n\n" + std::string(5000, 'x') + "\n");
    std::string many;
    // Each line is valid by itself; it is the number of fields, 137, that gets the text refused.
    for (int i = 0; i < 137; ++i)
        many += "F" + std::to_string(i) + ": C, 1\n";
    writeFile("manyfields.txt", many);
    writeFile("garbage.dbf", std::string(100, '\x07'));
    // A table whose header promises more records than the file holds.
    writeFile("cut.txt", "A: C, 4\n\n\"abcd\"\n\"efgh\"\n");
    ASSERT_EQ(txtdbf(path("cut.txt").c_str(), path("cut.dbf").c_str(), 0, 0, 0), 0);
    Bytes cut = readBytes(path("cut.dbf"));
    cut.resize(cut.size() - 6);
    std::ofstream(path("cut.dbf"), std::ios::binary).write(reinterpret_cast<char *>(cut.data()), long(cut.size()));

    struct Case {
        const char *name;
        bool toTable;
        std::string from, to;
        int code;
        const char *text;
    };
    // The code tells which side failed, not which function ran: 40 for the text file, 41 for the
    // table. So txtdbf returns 41 when it cannot create its table, and dbftxt returns 40 when it
    // cannot create its text.
    const Case cases[] = {
        {"missing text", true, "absent.txt", "keep.dbf", 40, "未找到文本文件!"},
        {"no field lines", true, "nofields.txt", "keep.dbf", 40, "未找到文本文件!"},
        {"neither UTF-8 nor GBK", true, "badbytes.txt", "keep.dbf", 40, "未找到文本文件!"},
        {"line beyond the limit", true, "longline.txt", "keep.dbf", 40, "未找到文本文件!"},
        {"too many fields", true, "manyfields.txt", "keep.dbf", 40, "未找到文本文件!"},
        {"table folder missing", true, "cut.txt", "nodir/x.dbf", 41, "未找到数据库文件!"},
        {"missing table", false, "absent.dbf", "keep.txt", 41, "未找到数据库文件!"},
        {"not a table", false, "garbage.dbf", "keep.txt", 41, "未找到数据库文件!"},
        {"short table", false, "cut.dbf", "keep.txt", 41, "未找到数据库文件!"},
        {"text folder missing", false, "in.dbf", "nodir/x.txt", 40, "未找到文本文件!"},
    };
    writeFile("in.txt", "A: C, 4\n\n\"abcd\"\n");
    // A valid table, so that the last case can fail only because of its target folder.
    ASSERT_EQ(txtdbf(path("in.txt").c_str(), path("in.dbf").c_str(), 0, 0, 0), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int r = c.toTable ? txtdbf(path(c.from).c_str(), path(c.to).c_str(), 0, 0, 0)
                                : dbftxt(path(c.from).c_str(), path(c.to).c_str(), 0, 0, 1, 0);
        EXPECT_EQ(r, c.code);
        const std::string err = lastError();
        // rfind with position 0 matches only at the start, which makes this a prefix test. What
        // follows the last comma is left open.
        EXPECT_EQ(err.rfind(std::string("函数调用") + (c.toTable ? "txtdbf" : "dbftxt") + "," +
                                std::to_string(c.code) + "号错误,\"" + c.text + "\",",
                            0),
                  0u)
            << err;
    }
    // A converter that emptied its target before it had read the source would fail here.
    EXPECT_EQ(readText(path("keep.dbf")), "old table");
    EXPECT_EQ(readText(path("keep.txt")), "old text");
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().front(), '.') << "temporary file left: " << e.path();
}

TEST(Pdacomm32Library, ShowsOnlyItsExports)
{
    void *lib = dlopen(PDACOMM32_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name : {"wCheck", "wSend", "wSendp", "wReceive", "Rece_no", "cominit", "wRegister", "wOnlineno",
                             "txtdbf", "dbftxt", "GetDLLVersion", "wAutoTime", "wGetDateTime", "wSetDateTime",
                             "LastErrorMsg"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // Mangled names encode the parameter types. After a signature change these strings must be
    // renewed, or the lookup fails for the wrong reason and the check proves nothing.
    for (const char *hidden : {"_ZN3pdc7theLinkEv", "_ZN3pdc9sendFrameERNS_4LinkEPKhmt", "_ZN2aq4link9scaledMsEj"})
        EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
    auto version = reinterpret_cast<int (*)(int)>(dlsym(lib, "GetDLLVersion"));
    EXPECT_EQ(version(0), 24600);
    dlclose(lib);
}

TEST(Pdacomm32Library, LastErrorMsgStaysInsideTheBuffer)
{
    // Fails on purpose, to leave a known message for LastErrorMsg to return.
    txtdbf("/nonexistent/none.txt", "/nonexistent/none.dbf", 0, 0, 0);
    char buf[16];
    std::memset(buf, 'Z', sizeof buf);
    // The length does not include the terminator, so the buffer needs one byte more: with 10,
    // index 10 may be written and index 11 must stay 'Z'.
    EXPECT_EQ(LastErrorMsg(buf, 10, 0, 0), 0);
    EXPECT_EQ(buf[10], '\0');
    EXPECT_EQ(buf[11], 'Z');
    // Ten bytes of "函数调用..." end on a character boundary: three characters.
    EXPECT_STREQ(buf, "函数调");
    EXPECT_EQ(LastErrorMsg(nullptr, 10, 0, 0), 0);
}
