// dBASE tables to the handheld's table format and back.
#include "links/hclink/OldInternal.h"
#include "tests/links/hclink/TestFiles.h"

#include <shapefil.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace aq::hclink;
using hctest::readAll;
using hctest::writeAll;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own and a builder for a table with all the field types under
// test. The tests send a PC table through old::dbfToHcTable(), which writes the handheld table
// and, where that table cannot express the fields, an image of the PC header. They then bring it
// back through old::hcTableToDbf(), with or without the image. Results are compared as raw bytes
// or read through shapelib.
class TableConv : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test processes that run at the same time out of each other's
        // folder. The trailing slash lets tests append file names directly.
        dir = ::testing::TempDir() + "tableconv-" + std::to_string(::getpid()) + "/";
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A table with every field type the handheld knows how to carry.
    std::string everyType(const char *name)
    {
        // Writes three records and returns the path. A record takes 1 + 12 + 8 + 9 + 8 + 1 + 5 =
        // 44 bytes, the first being the deletion mark. Closing the handle completes the file, so
        // callers can read it as bytes at once.
        std::string path = dir + name;
        DBFHandle h = DBFCreate(path.c_str());
        EXPECT_NE(h, nullptr);
        DBFAddNativeFieldType(h, "NAME", 'C', 12, 0);
        DBFAddNativeFieldType(h, "READING", 'N', 8, 2);
        DBFAddNativeFieldType(h, "RATE", 'F', 9, 3);
        DBFAddNativeFieldType(h, "READDATE", 'D', 8, 0);
        DBFAddNativeFieldType(h, "PAID", 'L', 1, 0);
        DBFAddNativeFieldType(h, "COUNT", 'N', 5, 0);
        const char *names[] = {"\xd5\xc5\xc8\xfd", "Smith & Co", ""};  // GBK bytes pass through
        const double readings[] = {1234.5, -12.25, 0};
        for (int i = 0; i < 3; ++i) {
            DBFWriteStringAttribute(h, i, 0, names[i]);
            DBFWriteDoubleAttribute(h, i, 1, readings[i]);
            DBFWriteDoubleAttribute(h, i, 2, 0.125 * i);
            DBFWriteStringAttribute(h, i, 3, "20130704");
            DBFWriteLogicalAttribute(h, i, 4, i % 2 ? 'T' : 'F');
            DBFWriteIntegerAttribute(h, i, 5, -42 + i);
        }
        DBFClose(h);
        return path;
    }

    std::string dir;
};

} // namespace

// Two characters share a byte. Digits stand for themselves, A is the point, B the minus sign and D
// a blank.
TEST(NumberPacking, CodesAndThePadHalf)
{
    uint8_t packed[3];
    // Five characters leave one half over, and it goes in front as D: D B, 1 2, A 5. Three bytes
    // are therefore enough.
    old::packNumber(reinterpret_cast<const uint8_t *>("-12.5"), 5, packed);
    EXPECT_EQ(packed[0], 0xDB);
    EXPECT_EQ(packed[1], 0x12);
    EXPECT_EQ(packed[2], 0xA5);
    // An even count needs no pad, so both D halves here are the real leading blanks.
    old::packNumber(reinterpret_cast<const uint8_t *>("  42"), 4, packed);
    EXPECT_EQ(packed[0], 0xDD);
    EXPECT_EQ(packed[1], 0x42);
    uint8_t text[5] = {};
    // Four characters take two bytes; the third still holds 0xA5 from the first number and must
    // not be read.
    old::unpackNumber(packed, 4, text);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text), 4), "  42");
    // The remaining codes on the way back: E and F both become an asterisk, and C becomes a plus
    // sign.
    const uint8_t odd[2] = {0xEF, 0xC1};
    old::unpackNumber(odd, 4, text);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text), 4), "**+1");
}

TEST_F(TableConv, EveryFieldTypeRoundTripsWithItsHeaderImage)
{
    const std::string source = everyType("plan.dbf");
    const std::vector<uint8_t> original = readAll(source);
    const std::string hc = dir + "plan.dbc", image = dir + "plan.dbi";
    std::string why;
    ASSERT_EQ(old::dbfToHcTable(source, hc, image, &why), 0u) << why;
    ASSERT_TRUE(fs::exists(image)) << "a date field needs the header image";
    // The image stops before the byte that ends the field list. With six fields that is 32 + 6 *
    // 32 = 224 bytes.
    EXPECT_EQ(fs::file_size(image), size_t(original[8] | original[9] << 8) - 1);

    const std::vector<uint8_t> t = readAll(hc);
    // A 16-byte head and six 16-byte field entries have to be there before the checks below index
    // into them.
    ASSERT_GE(t.size(), 16u * 7);
    EXPECT_EQ(std::memcmp(t.data(), original.data() + 1, 3), 0) << "the date bytes";
    EXPECT_EQ(std::string(t.begin() + 3, t.begin() + 11), "        ");
    // The record count is little-endian in bytes 11 and 12, the record length in 13 and 14, and
    // the field count in byte 15.
    EXPECT_EQ(t[11] | t[12] << 8, 3);
    EXPECT_EQ(t[15], 6);
    struct Field {
        const char *name;
        char type;
        int width, length, decimals, offset;
    };
    // Number fields are packed two characters to a byte: 8 characters take 4 bytes, 9 take 5 and 5
    // take 3. Offsets add up the widths before a field, so RATE starts at 12 + 4 = 16. F turns
    // into N, and D and L turn into C, which is what the image is needed for on the way back.
    const Field fields[] = {{"NAME", 'C', 12, 12, 0, 0},   {"READING", 'N', 4, 8, 2, 12}, {"RATE", 'N', 5, 9, 3, 16},
                            {"READDATE", 'C', 8, 8, 0, 21}, {"PAID", 'C', 1, 1, 0, 29},   {"COUNT", 'N', 3, 5, 0, 30}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(fields[i].name);
        const uint8_t *d = t.data() + 16 * (i + 1);
        EXPECT_STREQ(reinterpret_cast<const char *>(d), fields[i].name);
        EXPECT_EQ(d[10], fields[i].type);
        EXPECT_EQ(d[11], fields[i].width);
        EXPECT_EQ(d[12], fields[i].length);
        EXPECT_EQ(d[13], fields[i].decimals);
        EXPECT_EQ(d[14] | d[15] << 8, fields[i].offset);
    }
    // The widths add up to 12 + 4 + 5 + 8 + 1 + 3 = 33, which leaves no room for the deletion mark
    // of the PC record.
    EXPECT_EQ(t[13] | t[14] << 8, 33);
    EXPECT_EQ(t.size(), 16u * 7 + 3 * 33);

    // Back, with the image: the table as it was, byte for byte.
    const std::string back = dir + "BACK.DBF";
    ASSERT_EQ(old::hcTableToDbf(hc, back, image, &why), 0u) << why;
    EXPECT_EQ(readAll(back), original);

    // Without the image the date comes back as text of 8 characters.
    ASSERT_EQ(old::hcTableToDbf(hc, back, dir + "NONE.DBI", &why), 0u) << why;
    DBFHandle h = DBFOpen(back.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetNativeFieldType(h, 3), 'C');
    EXPECT_EQ(DBFGetNativeFieldType(h, 1), 'N');
    EXPECT_STREQ(DBFReadStringAttribute(h, 1, 1), "-12.25");
    EXPECT_EQ(DBFReadIntegerAttribute(h, 0, 5), -42);
    EXPECT_STREQ(DBFReadStringAttribute(h, 0, 0), "\xd5\xc5\xc8\xfd");
    DBFClose(h);
}

TEST_F(TableConv, PlainTableNeedsNoImageAndDropsAStaleOne)
{
    std::string path = dir + "read.dbf";
    DBFHandle h = DBFCreate(path.c_str());
    DBFAddNativeFieldType(h, "CODE", 'C', 6, 0);
    DBFAddNativeFieldType(h, "VALUE", 'N', 7, 1);
    DBFWriteStringAttribute(h, 0, 0, "A001");
    DBFWriteDoubleAttribute(h, 0, 1, 99.5);
    DBFClose(h);
    // An image left over from another table. Were it kept, the way back could apply its fields to
    // this one.
    writeAll(dir + "READ.DBI", {3, 1, 2});
    std::string why;
    ASSERT_EQ(old::dbfToHcTable(path, dir + "READ.DBC", dir + "READ.DBI", &why), 0u) << why;
    EXPECT_FALSE(fs::exists(dir + "READ.DBI"));
    // The same image path is passed although the file is gone by now, and the conversion still has
    // to succeed.
    ASSERT_EQ(old::hcTableToDbf(dir + "READ.DBC", dir + "OUT.DBF", dir + "READ.DBI", &why), 0u) << why;
    h = DBFOpen((dir + "OUT.DBF").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 1);
    EXPECT_STREQ(DBFReadStringAttribute(h, 0, 0), "A001");
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 0, 1), 99.5);
    DBFClose(h);
}

TEST_F(TableConv, Version30NullFlagsFieldIsLeftOutAndRestored)
{
    // NAME C4, READ N5 (may be null), _NullFlags (system field, 1 byte).
    const size_t headerLength = 32 + 3 * 32 + 1 + 263;
    const size_t recordLength = 1 + 4 + 5 + 1;
    std::vector<uint8_t> t(headerLength, 0);
    t[0] = 0x30;
    t[1] = 126;
    t[2] = 5;
    t[3] = 17;
    t[4] = 2;
    t[8] = uint8_t(headerLength);
    t[9] = uint8_t(headerLength >> 8);
    t[10] = uint8_t(recordLength);
    // Fills one 32-byte field entry in place. Bytes it does not set stay zero, and the round trip
    // must bring them back that way.
    auto field = [&](int i, const char *name, char type, int length, int flags) {
        uint8_t *d = t.data() + 32 + 32 * i;
        std::memcpy(d, name, std::strlen(name));
        d[11] = uint8_t(type);
        d[16] = uint8_t(length);
        d[18] = uint8_t(flags);
    };
    field(0, "NAME", 'C', 4, 0);
    field(1, "READ", 'N', 5, 0x02);
    field(2, "_NullFlags", '0', 1, 0x05);
    t[32 + 96] = 0x0D;
    // Each string holds the deletion mark, 4 characters of NAME and 5 of READ. The zero pushed
    // after it is the null-flags byte, which makes 11.
    for (const char *rec : {" ABCD  1.5", " WXYZ-12.5"}) {
        t.insert(t.end(), rec, rec + 10);
        t.push_back(0);
    }
    t.push_back(0x1A);
    const std::string source = dir + "NULLS.DBF";
    writeAll(source, t);

    std::string why;
    ASSERT_EQ(old::dbfToHcTable(source, dir + "NULLS.DBC", dir + "NULLS.DBI", &why), 0u) << why;
    std::vector<uint8_t> hc = readAll(dir + "NULLS.DBC");
    EXPECT_EQ(hc[15], 2) << "the null-flags field stays on the PC";
    // 392 - 264 = 128: the image holds the head and all three field entries, the system field
    // included, but neither the end mark nor the area behind it.
    EXPECT_EQ(fs::file_size(dir + "NULLS.DBI"), headerLength - 264);
    ASSERT_EQ(old::hcTableToDbf(dir + "NULLS.DBC", dir + "BACK.DBF", dir + "NULLS.DBI", &why), 0u) << why;
    // The handheld table has no null-flags bytes, so the way back has to write them itself. They
    // were zero in the source, and zero is what this comparison accepts.
    EXPECT_EQ(readAll(dir + "BACK.DBF"), t);
}

TEST_F(TableConv, ForeignOrDamagedTablesAreRefusedClearly)
{
    const std::string good = everyType("good.dbf");
    std::vector<uint8_t> bytes = readAll(good);

    std::vector<uint8_t> cut = bytes;
    // 40 bytes less cut into the last record, which is 44 bytes long.
    cut.resize(cut.size() - 40);
    std::vector<uint8_t> wide = bytes;
    wide[8] = uint8_t(5000 & 0xFF);
    wide[9] = uint8_t(5000 >> 8);
    std::vector<uint8_t> badLength = bytes;
    badLength[10] += 3;
    const std::string text = "NAME,READING\r\nSmith,12\r\n";
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        const char *reason;
    };
    // Two of these tables are also shorter than their changed heads claim. The reasons expected
    // here mean that the header width and the sum of the field lengths are checked before the file
    // size: 47 against 1 + 43 is reported as a mismatch, not as a short file.
    const Case cases[] = {
        {"text file", std::vector<uint8_t>(text.begin(), text.end()), "not a dBASE table"},
        {"records missing", cut, "cut short"},
        {"header wider than the handheld takes", wide, "more fields"},
        {"record length of other fields", badLength, "do not match"},
        {"empty file", {}, "not a dBASE table"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(dir + "BAD.DBF", c.file);
        std::string why;
        EXPECT_EQ(old::dbfToHcTable(dir + "BAD.DBF", dir + "BAD.DBC", dir + "BAD.DBI", &why), 1u);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }

    // Received tables that do not hold together leave the PC file as it was.
    std::string why;
    ASSERT_EQ(old::dbfToHcTable(good, dir + "GOOD.DBC", dir + "GOOD.DBI", &why), 0u);
    const std::vector<uint8_t> hc = readAll(dir + "GOOD.DBC");
    writeAll(dir + "KEEP.DBF", {'k', 'e', 'e', 'p'});
    std::vector<uint8_t> zeroLength = hc;
    zeroLength[13] = zeroLength[14] = 0;
    std::vector<uint8_t> badWidth = hc;
    badWidth[16 + 11] = 200;
    std::vector<uint8_t> noFields = hc;
    noFields[15] = 0;
    // In turn: a record length of 0, a first field 200 bytes wide instead of 12, a field count of
    // 0, and a file that ends 4 bytes into its first field entry.
    for (const auto &damaged : {zeroLength, badWidth, noFields, std::vector<uint8_t>(hc.begin(), hc.begin() + 20)}) {
        writeAll(dir + "IN.DBC", damaged);
        EXPECT_NE(old::hcTableToDbf(dir + "IN.DBC", dir + "KEEP.DBF", dir + "NONE.DBI", &why), 0u);
        EXPECT_EQ(readAll(dir + "KEEP.DBF"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    }
    // A partial last record is dropped; the whole ones are kept.
    std::vector<uint8_t> partial = hc;
    // Of 3 * 33 = 99 record bytes 89 remain, which is two records and 23 bytes. The head still
    // says three, so the count has to come from the data.
    partial.resize(partial.size() - 10);
    writeAll(dir + "IN.DBC", partial);
    ASSERT_EQ(old::hcTableToDbf(dir + "IN.DBC", dir + "OUT.DBF", dir + "GOOD.DBI", &why), 0u) << why;
    DBFHandle h = DBFOpen((dir + "OUT.DBF").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 2);
    DBFClose(h);
}
