// The meter files manager's server procedures on both backends: the
// recycle bin (delete, book and area delete stopping at the first customer
// with unpaid charges, restore, empty with and without unpaid charges or
// paid history), moving customers, the batch edits and cashiers, the
// branch operator's reach, the reading history and the customer counts.

#include "CustBatchFixture.h"

using namespace aq;
using test::CustBatch;

namespace {

int fieldIndex(const DataPacket& d, const char* name) {
    for (int i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QString kUnpaid2 = QStringLiteral(" 此用户存在2笔历史数据,不允许删除此用户。 ");

} // namespace

TEST_F(CustBatch, DeleteToRecycleBinRefusesUnpaidChargesAndRestores) {
    storeReading(QStringLiteral("M3"), 202601, 1, 0);
    storeReading(QStringLiteral("M3"), 202602, 1, 0);
    storeReading(QStringLiteral("M4"), 202601, 1, 1); // paid: no obstacle
    storeReading(QStringLiteral("M4"), 202602, 0, 0); // not issued: no obstacle

    EXPECT_EQ(call("CM_DelCustFile", {QStringLiteral("C1")}).returnValue.toInt(), 1);
    EXPECT_EQ(refusal("CM_DelCustFile", {QStringLiteral("C3")}), kUnpaid2);
    EXPECT_EQ(call("CM_DelCustFile", {QStringLiteral("C4")}).returnValue.toInt(), 1);
    EXPECT_EQ(inBin(), (QStringList{QStringLiteral("C1"), QStringLiteral("C4")}));
    EXPECT_EQ(dm->GetCustUnpaidCount(QStringLiteral("C3")), 2);

    // The book walks in reading order and stops at C3: C2 joins the bin.
    const CallResult r = call("CM_DelCustFiles", {QStringLiteral("03-001"), 2});
    EXPECT_EQ(r.returnValue.toInt(), 1);
    ASSERT_EQ(r.outputs.size(), 3);
    EXPECT_EQ(r.outputs[0].toString(), QStringLiteral("C3"));
    EXPECT_EQ(r.outputs[2].toString(), kUnpaid2);
    EXPECT_EQ(inBin(), (QStringList{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C4")}));
    // The client's operation shows the refusal and reports failure.
    msg.clear();
    EXPECT_FALSE(DelCustFiles(*dm, QStringLiteral("03"), 1));
    EXPECT_TRUE(msg.sawText(kUnpaid2));

    // Once paid, the area delete runs to the end.
    db.query(QStringLiteral("UPDATE RE_DATA SET Charged = 1, SettleKind = 1 WHERE MeterNo = 'M3'"));
    EXPECT_EQ(call("CM_DelCustFiles", {QStringLiteral("03"), 1}).returnValue.toInt(), 2);
    EXPECT_EQ(inBin().size(), 5);
    EXPECT_EQ(delFlag(QStringLiteral("B1")), 0);

    // Restore one, then the rest of the area (a book code restores only its book).
    EXPECT_EQ(call("CM_ResumeFile", {QStringLiteral("C2")}).returnValue.toInt(), 1);
    EXPECT_EQ(call("CM_ResumeFile", {QStringLiteral("C2")}).returnValue.toInt(), 0);
    EXPECT_EQ(call("CM_ResumeFiles", {QStringLiteral("03-002")}).returnValue.toInt(), 0);
    EXPECT_EQ(call("CM_ResumeFiles", {QStringLiteral("03")}).returnValue.toInt(), 4);
    EXPECT_TRUE(inBin().isEmpty());

    EXPECT_EQ(refusal("CM_DelCustFiles", {QStringLiteral("09"), 1}), QStringLiteral("片区[09]不存在!"));
    EXPECT_EQ(refusal("CM_DelCustFile", {QStringLiteral("X9")}), QStringLiteral("用户[X9]不存在!"));
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(CustBatch, EmptyingTheRecycleBinKeepsUnpaidCustomersAndAllMoneyRows) {
    storeReading(QStringLiteral("M1"), 202601, 1, 1); // paid
    storeReading(QStringLiteral("M1"), 202602, 0, 0); // never issued
    storeReading(QStringLiteral("M2"), 202601, 0, 0);
    storeReading(QStringLiteral("M3"), 202601, 1, 0); // unpaid
    db.query(QStringLiteral("UPDATE CM_Files SET DelFlag = 1 WHERE CustID IN ('C1', 'C2', 'C3')"));

    EXPECT_EQ(refusal("CM_ClearFile", {QStringLiteral("C4"), 0}), QStringLiteral("用户[C4]不在回收站中,不能清除!"));
    EXPECT_EQ(refusal("CM_ClearFile", {QStringLiteral("C3"), 1}), QStringLiteral("用户[C3]存在1笔未缴费用,不能清除!"));
    // Option 1: the file, its meter and the row that never became money;
    // the paid row stays.
    EXPECT_EQ(call("CM_ClearFile", {QStringLiteral("C1"), 1}).returnValue.toInt(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C1'"), 1);
    EXPECT_EQ(count("SELECT Charged FROM RE_DATA WHERE CustID = 'C1'"), 1);
    // Option 0: the file, its meter and its reading that was never issued
    // (it could otherwise still be issued to a customer no longer on file).
    EXPECT_EQ(call("CM_ClearFile", {QStringLiteral("C2"), 0}).returnValue.toInt(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C2'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files WHERE CustID IN ('C1', 'C2')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters WHERE CustID IN ('C1', 'C2')"), 0);
    EXPECT_EQ(inBin(), QStringList{QStringLiteral("C3")});
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(CustBatch, ADeletedCustomersReadingIsNeverIssued) {
    // C2's reading of the current month, read and approved, and a returned one.
    const int period = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    storeReading(QStringLiteral("M2"), period, 0, 0);
    const int read = count("SELECT MAX(RecNo) FROM RE_DATA");
    storeReading(QStringLiteral("M2"), 202001, 2, 0);
    db.query(QStringLiteral("UPDATE RE_DATA SET Recorded = 1, Novel = 1 WHERE MeterNo = 'M2'"));
    EXPECT_EQ(call("CM_DelCustFile", {QStringLiteral("C2")}).returnValue.toInt(), 1);
    // The data management's issue refuses it while the customer is in the recycle bin.
    msg.clear();
    EXPECT_FALSE(dm->DatasAudit(read, 1));
    EXPECT_TRUE(msg.sawText(QStringLiteral("用户[C2]已删除到回收站，不能签发入帐！"))) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C2' AND Audited = 1"), 0);
    // Emptying the recycle bin takes the readings that never became money with the customer.
    EXPECT_EQ(call("CM_ClearFile", {QStringLiteral("C2"), 0}).returnValue.toInt(), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C2' OR MeterNo = 'M2'"), 0);
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(CustBatch, MoveKeepsTheTargetBooksReadingOrderAndTheCompany) {
    storeCustomer(QStringLiteral("D1"), QStringLiteral("03-002"), 7, QStringLiteral("00"));
    storeReading(QStringLiteral("M1"), 202601, 1, 1);
    storeReading(QStringLiteral("M2"), 202601, 1, 1);
    EXPECT_EQ(call("CM_MoveFiles", {QStringLiteral("C1"), QStringLiteral("03-002"), 0}).returnValue.toInt(), 1);
    EXPECT_EQ(call("CM_MoveFiles", {QStringLiteral("C2"), QStringLiteral("03-002"), 1}).returnValue.toInt(), 2);
    // Already there: nothing changes.
    EXPECT_EQ(call("CM_MoveFiles", {QStringLiteral("C2"), QStringLiteral("03-002"), 1}).returnValue.toInt(), 0);
    const auto rows = db.query(QStringLiteral("SELECT CustID, BookPage FROM CM_Files WHERE AreaBook = '03-002' ORDER BY BookPage"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1][0].toString().trimmed(), QStringLiteral("C1"));
    EXPECT_EQ(rows[1][1].toInt(), 8);
    EXPECT_EQ(rows[2][1].toInt(), 9);
    // Option 0 leaves the history in its book, option 1 takes it along.
    EXPECT_EQ(scalar(QStringLiteral("SELECT AreaBook FROM RE_DATA WHERE CustID = 'C2'")).toString().trimmed(),
              QStringLiteral("03-002"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT AreaBook FROM RE_DATA WHERE CustID = 'C1'")).toString().trimmed(),
              QStringLiteral("03-001"));
    EXPECT_EQ(refusal("CM_MoveFiles", {QStringLiteral("C3"), QStringLiteral("03-009"), 0}),
              QStringLiteral("区册[03-009]不存在!"));
    // Another company's book: refused (the head company may reach it, the customer may not go there).
    EXPECT_EQ(refusal("CM_MoveFiles", {QStringLiteral("C3"), QStringLiteral("01-01"), 0}),
              QStringLiteral("不能将用户[C3]移动到其他公司的区册[01-01]!"));
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(CustBatch, BatchEditsChangeEveryMeterOfTheBookOnly) {
    storeMeter(QStringLiteral("M1b"), QStringLiteral("C1"));
    struct Case {
        int kind;
        const char* oldValue;
        const char* newValue;
        int changed;
        const char* refusal;
    };
    const Case cases[] = {
        {0, "", "2", 6, nullptr},
        {0, "", "9", 0, "抄表周期[9]不存在!"},
        {1, "", "DN50", 6, nullptr},
        {1, "", "DN99", 0, "水表口径[DN99]不存在!"},
        {2, "", "L9", 0, "阶梯类型[L9]不存在!"},
        {3, "li", "zhang", 5, nullptr},
        {3, "li", "zhang", 0, nullptr},
        {3, "", "", 5, nullptr},
        {3, "", "nobody", 0, "收费员[nobody]不存在!"},
        {4, "", "", 0, "修改类型只能是0到3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QVariantList args{QStringLiteral("03-001"), QString::fromLatin1(c.oldValue),
                                QString::fromLatin1(c.newValue), QString::number(c.kind)};
        if (c.refusal)
            EXPECT_EQ(refusal("CM_BatEditFiles", args), QString::fromUtf8(c.refusal));
        else
            EXPECT_EQ(call("CM_BatEditFiles", args).returnValue.toInt(), c.changed);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters WHERE Cycle = '2' AND CaliberCode = 'DN50' AND MaxTon = 99999 "
                    "AND Multiple = 10"),
              6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters WHERE CaliberCode = 'DN15'"), 1); // B1's
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files WHERE Toller = '' OR Toller IS NULL"), 5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Toller FROM CM_Files WHERE CustID = 'B1'")).toString(), QStringLiteral("li"));

    EXPECT_EQ(call("CM_EditFiles_Toller", {QStringLiteral("C1"), QStringLiteral("zhang")}).returnValue.toInt(), 1);
    EXPECT_TRUE(dm->EditFilesToller(QStringLiteral("C2"), QString()));
    EXPECT_EQ(refusal("CM_EditFiles_Toller", {QStringLiteral("C2"), QStringLiteral("nobody")}),
              QStringLiteral("收费员[nobody]不存在!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Toller FROM CM_Files WHERE CustID = 'C1'")).toString(), QStringLiteral("zhang"));
}

TEST_F(CustBatch, ABranchOperatorReachesNeitherAnotherCompanysCustomersNorItsBatchProcedures) {
    CommonVar zv;
    zv.AppPath = vars.AppPath;
    ScriptedMessageSeam zm;
    auto zhang = loginZhang(zv, zm, {2008}); // the customer count's window too
    ASSERT_TRUE(zhang);
    // Without the rights: refused on its own company too.
    EXPECT_FALSE(refusal("CM_BatEditFiles", {QStringLiteral("01-01"), QString(), QStringLiteral("2"), QStringLiteral("0")},
                         zhang.get())
                     .isEmpty());
    EXPECT_FALSE(refusal("CM_DelCustFiles", {QStringLiteral("01"), 1}, zhang.get()).isEmpty());
    db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) SELECT 'rd', sfFunCode FROM SY_Func "
                            "WHERE sfFunCode BETWEEN 2010003 AND 2010033 AND sfFunCode NOT IN (2010020, 2010021)"));
    const QString c1 = QStringLiteral("C1");
    const QList<std::pair<const char*, QVariantList>> foreign = {
        {"CM_DelCustFile", {c1}},
        {"CM_DelCustFiles", {QStringLiteral("03-001"), 2}},
        {"CM_DelCustFiles", {QStringLiteral("03"), 1}},
        {"CM_ResumeFile", {c1}},
        {"CM_ResumeFiles", {QStringLiteral("03")}},
        {"CM_ClearFile", {c1, 0}},
        {"CM_MoveFiles", {c1, QStringLiteral("01-01"), 0}},
        {"CM_MoveFiles", {QStringLiteral("B1"), QStringLiteral("03-001"), 0}},
        {"CM_BatEditFiles", {QStringLiteral("03-001"), QString(), QStringLiteral("2"), QStringLiteral("0")}},
        {"CM_EditFiles_Toller", {c1, QString()}},
        {"RE_DatasHistory", {QStringLiteral("M1"), 2026}},
        {"CM_CustCount", {QString(), 0}},
        {"CM_CustCount", {QStringLiteral("00"), 1}},
    };
    for (const auto& [name, args] : foreign) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(refusal(name, args, zhang.get()).startsWith(QStringLiteral("当前操作员不能管理公司")))
            << refusal(name, args, zhang.get()).toStdString();
    }
    EXPECT_EQ(inBin(), QStringList());
    EXPECT_EQ(scalar(QStringLiteral("SELECT AreaBook FROM CM_Files WHERE CustID = 'B1'")).toString(), QStringLiteral("01-01"));
    // Its own company's customers it reaches.
    EXPECT_EQ(call("CM_BatEditFiles", {QStringLiteral("01-01"), QString(), QStringLiteral("2"), QStringLiteral("0")},
                   zhang.get())
                  .returnValue.toInt(),
              1);
    EXPECT_EQ(call("CM_DelCustFile", {QStringLiteral("B1")}, zhang.get()).returnValue.toInt(), 1);
    const DataPacket counts = call("CM_CustCount", {QStringLiteral("01"), 1}, zhang.get()).data;
    EXPECT_EQ(counts.rows.size(), 0); // its one customer is in the recycle bin
}

TEST_F(CustBatch, HistoryGivesTheMetersRowsOfOneYearCurrentAndMovedToHistory) {
    storeReading(QStringLiteral("M1"), 202511, 1, 1, 12);
    storeReading(QStringLiteral("M1"), 202512, 1, 1, 15);
    storeReading(QStringLiteral("M1"), 202601, 1, 0, 9);
    storeReading(QStringLiteral("M1"), 202503, 1, 1, 20, "RE_DATA_BAK");
    storeReading(QStringLiteral("M2"), 202512, 1, 1, 99);
    const DataPacket y2025 = call("RE_DatasHistory", {QStringLiteral("M1"), 2025}).data;
    ASSERT_EQ(y2025.rows.size(), 3);
    const int ym = fieldIndex(y2025, "YearMonth");
    const int ct = fieldIndex(y2025, "ThisTon");
    const int wr = fieldIndex(y2025, "WRName");
    ASSERT_GE(ym, 0);
    ASSERT_GE(ct, 0);
    EXPECT_EQ(y2025.rows[0][ym].toInt(), 202503);
    EXPECT_EQ(y2025.rows[2][ct].toInt(), 15);
    EXPECT_EQ(y2025.rows[2][wr].toString(), QStringLiteral("居民"));
    EXPECT_EQ(call("RE_DatasHistory", {QStringLiteral("M1"), 2026}).data.rows.size(), 1);
    EXPECT_EQ(call("RE_DatasHistory", {QStringLiteral("M1"), 2024}).data.rows.size(), 0);
    EXPECT_GE(call("RE_DatasHistory", {QStringLiteral("M1"), 2024}).data.fields.size(), 70);
    // A meter no longer filed: the session company's rows only.
    storeReading(QStringLiteral("MX"), 202601, 1, 1, 5);
    EXPECT_EQ(call("RE_DatasHistory", {QStringLiteral("MX"), 2026}).data.rows.size(), 1);
    db.query(QStringLiteral("UPDATE RE_DATA SET CompCode = '01' WHERE MeterNo = 'MX'"));
    EXPECT_EQ(call("RE_DatasHistory", {QStringLiteral("MX"), 2026}).data.rows.size(), 0);
}

TEST_F(CustBatch, CustomerCountsMatchAHandCountedFixture) {
    // Company 00: C1..C5 in 03-001, D1 in 03-002 (in the recycle bin: not
    // counted), D2 in 03-002 with two meters of DN50 and DN15; C1's meter
    // removed. Company 01: B1.
    storeCustomer(QStringLiteral("D1"), QStringLiteral("03-002"), 1, QStringLiteral("00"));
    storeCustomer(QStringLiteral("D2"), QStringLiteral("03-002"), 2, QStringLiteral("00"));
    storeMeter(QStringLiteral("MD2b"), QStringLiteral("D2"));
    db.query(QStringLiteral("UPDATE CM_Meters SET CaliberCode = 'DN50' WHERE MeterNo = 'MD2b'"));
    db.query(QStringLiteral("UPDATE CM_Meters SET ReMove = 1 WHERE MeterNo = 'M1'"));
    db.query(QStringLiteral("UPDATE CM_Files SET DelFlag = 1 WHERE CustID = 'D1'"));
    auto counted = [&](const QString& company, int grouping) {
        QMap<QString, int> out;
        const DataPacket d = call("CM_CustCount", {company, grouping}).data;
        for (const Row& r : d.rows)
            out.insert(r[fieldIndex(d, "sItem")].toString().trimmed(),
                       r[fieldIndex(d, "iCount")].toInt());
        return out;
    };
    using M = QMap<QString, int>;
    const M byCompany = counted(QString(), 0);
    EXPECT_EQ(byCompany.value(QStringLiteral("城东分公司")), 1);
    EXPECT_EQ(byCompany.size(), 2);
    EXPECT_EQ(counted(QStringLiteral("00"), 1), (M{{QStringLiteral("中区一册"), 5}, {QStringLiteral("中区二册"), 1}}));
    // By caliber: a customer counts once per caliber of its meters in use.
    EXPECT_EQ(counted(QStringLiteral("00"), 2), (M{{QStringLiteral("15mm"), 5}, {QStringLiteral("50mm"), 1}}));
    EXPECT_EQ(counted(QStringLiteral("00"), 4), (M{{QStringLiteral("现金"), 6}}));
    EXPECT_EQ(counted(QStringLiteral("00"), 7), (M{{QStringLiteral("宁波水表"), 5}}));
    EXPECT_EQ(refusal("CM_CustCount", {QStringLiteral("00"), 10}), QStringLiteral("统计类型只能是0到9"));
}
