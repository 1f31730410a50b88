/*
 * Fills an initialised database with one small water company: settings, reports, staff, code
 * lists, then areas, books, customers and their meters. seedDemoData is the entry: it stops at
 * once when customers exist, otherwise opens one transaction, hands a Seeder to seedReports and
 * seedStaff, and writes the rest itself. Reports go before staff, because the groups' rights are
 * copied from function rows that the reports add. Customers and meters refer to the code lists by
 * literal codes. What looks random is drawn from one seeded Sequence, so the order of its calls
 * shapes the data.
 */
#include "platform/appserver/schema/DemoData.h"

#include "platform/appserver/db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace aq::server {

namespace {
namespace demo_data_cpp {

// A small fixed generator: the same demo company on every machine.
class Sequence {
public:
    explicit Sequence(quint32 seed) : m_state(seed) {}
    // One linear congruential step. The low bits of such a generator repeat in short cycles, so
    // the upper 16 are used. The argument must be 1 to 65536: zero would divide by zero, and
    // beyond that some values are never reached. The result runs from 0 to below - 1. With the
    // seed 20260301 the first state is 4273192578, its upper half 65203, and next(8) gives 3.
    int next(int below) {
        m_state = m_state * 1103515245u + 12345u;
        return int((m_state >> 16) % quint32(below));
    }

private:
    // Has to stay unsigned and 32 bits wide: the multiplication relies on wrapping at 2^32, and a
    // wider type would yield another series.
    quint32 m_state;
};

// Holds the connection and dialect so that the seeding steps pass only SQL and values. The dialect
// is kept by reference and must outlive the object. It opens no transaction itself; seedDemoData
// holds one around its calls.
class Seeder {
public:
    Seeder(QSqlDatabase db, const Dialect& dialect) : m_db(db), m_dialect(dialect) {}
    // Decodes the literal as UTF-8, since the statements carry Chinese names. The QString overload
    // serves text assembled at run time, as the rights statement in seedStaff.
    void run(const char* sql, const QVariantMap& p = {}) { run(QString::fromUtf8(sql), p); }
    void run(const QString& sql, const QVariantMap& p = {}) { runStatement(m_db, m_dialect, sql, p); }

private:
    QSqlDatabase m_db;
    const Dialect& m_dialect;
};

// Builds the map of placeholder values, keyed without the colon. A name given twice keeps its
// later value. Entries in the braces are evaluated left to right, which callers rely on where one
// entry raises a counter or draws a number before the next.
QVariantMap p(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QVariantMap m;
    for (const auto& [k, v] : values)
        m.insert(QString::fromLatin1(k), v);
    return m;
}


// The month's reports of the demo company's report centre, defined as an
// administrator defines reports there (报表中心): a statement over the
// working tables with the catalogue's parameters (at most 500 characters,
// as 执行命令 holds). Lists, not sums: the runner adds the amount columns
// exactly in its footer; a reversal's negation row takes its charge back.
struct DemoReport {
    // Written to SY_Func, RP_Reports and RP_Params alike; the parameter rows refer to their report
    // by it, so each report needs a name of its own.
    const char* name;
    int funCode;
    const char* desc;
    const char* statement;
    QList<const char*> params; // catalogue names, in order; the first is the company
};

// The end date counts as a whole day: with EndDate 2026-03-31 the comparison is against 1 April,
// so a charge made at 15:00 on the 31st is listed. The LEFT JOIN keeps a charge whose TollType has
// no TM_Toll row. In the second report AreaBook is a prefix: 01 takes all books of area 01, 01-002
// that one book.
const QList<DemoReport>& demoReports() {
    static const QList<DemoReport> reports = {
        {"收费明细表", 9916, "按收费日期列出每笔收费及其实收金额、收费方式和收费员,合计即期间实收",
         "SELECT d.ChargeID AS 流水号, d.ChargeDate AS 收费日期, d.ChargeUser AS 收费员, d.CustID AS 户号, "
         "d.CustName AS 户名, t.TollKinds AS 收费方式, d.DealTotail AS 应收金额, d.PaiedTotail AS 实收金额, "
         "d.CashTotail AS 现金, d.BankTotail AS 非现金, d.ThisAdv AS 本期预付, d.ThisMinus AS 预存冲减 "
         "FROM TM_Details d LEFT JOIN TM_Toll t ON t.TollCode = d.TollType "
         "WHERE d.CompCode = :CompCode AND d.ChargeDate >= :BeginDate AND d.ChargeDate < add_days(:EndDate, 1) "
         "ORDER BY d.ChargeDate, d.ChargeID",
         {"CompCode", "BeginDate", "EndDate"}},
        {"欠费明细表", 9917, "已签发未收的水费,按表册和户号列出,合计即当前欠费",
         "SELECT r.AreaBook AS 表册, r.CustID AS 户号, r.FullName AS 户名, r.Address AS 地址, r.Phone AS 电话, "
         "CAST(r.YearMonth AS VARCHAR(6)) AS 水费年月, r.CountTon AS 水量, r.WRLFTotail AS 滞纳金, "
         "r.SumTotail AS 欠费金额 "
         "FROM RE_DATA r "
         "WHERE r.CompCode = :CompCode AND r.Audited = 1 AND r.Charged = 0 "
         "AND (:AreaBook = '' OR r.AreaBook LIKE :AreaBook || '%') "
         "ORDER BY r.AreaBook, r.CustID, r.YearMonth",
         {"CompCode", "AreaBook"}},
    };
    return reports;
}

// Makes each report a function under menu 99, grants it to the admin group, stores its statement
// and copies its parameters from the catalogue. The function rows must exist before seedStaff
// runs, which grants 9916 and 9917 by selecting them from SY_Func.
void seedReports(Seeder& s) {
    // Comes first because the report rows below look this type up by its name.
    s.run("INSERT INTO RP_Type (parentid, TypeName, TypeDesc) VALUES (1, '营业月报', '每月收费与欠费')");
    for (const DemoReport& r : demoReports()) {
        const QVariantMap code = p({{"c", r.funCode}, {"n", QString::fromUtf8(r.name)}});
        s.run("INSERT INTO SY_Func (sfFunCode, sfFunName, sfTopFunCode, sfIsFunction, sfDesc) "
              "VALUES (:c, :n, 99, 1, '')",
              code);
        s.run("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('admin', :c)", code);
        // The database generates the type's id, so the row is inserted from a SELECT that finds
        // it. MAX makes that exactly one row, with the highest id should the name occur more than
        // once.
        s.run("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFile, rptCustomRpt, rptDesc, rptFunCode, rptTypeid, "
              "rptType, rptGraph, rptXCds, rptYCds) SELECT :n, :sql, '', 1, :d, :c, MAX(id), '', 0, '', '' "
              "FROM RP_Type WHERE TypeName = '营业月报'",
              p({{"n", QString::fromUtf8(r.name)},
                 {"sql", QString::fromUtf8(r.statement)},
                 {"d", QString::fromUtf8(r.desc)},
                 {"c", r.funCode}}));
        int seq = 0;
        // The entry with ++seq must stay ahead of the one testing seq == 1. For CompCode seq
        // becomes 1 and the parameter is mandatory; BeginDate gets 2 and is not. Swapped, the test
        // would see the previous number and mark the second parameter instead. A name absent from
        // RP_ParamList inserts no row but still uses up a number.
        for (const char* param : r.params)
            s.run("INSERT INTO RP_Params (rpReportName, rpParamSeq, rpParamsName, rpParamTitle, rpMustAValue, "
                  "rpDefaultValue) SELECT :r, :s, pParamName, pParamTitle, :m, pParamDefault FROM RP_ParamList "
                  "WHERE pParamName = :p",
                  p({{"r", QString::fromUtf8(r.name)}, {"s", ++seq}, {"p", QString::fromLatin1(param)}, {"m", seq == 1 ? 1 : 0}}));
    }
}

// The staff of the demo company: one group per kind of work, with the rights
// that work needs, and a member or more each. Members have no password: an
// administrator gives them one (权限管理) before they log in.
struct DemoGroup {
    const char* code;
    const char* name;
    // Stored as sgGroupType, which V_Recorder, V_Toller and V_Worker compare with fixed text; a
    // changed spelling would drop the members from those views.
    const char* type; // the role the pick lists select by (抄表, 收费, 工程, 领导)
    const char* desc;
    QList<int> menus;     // top-level menus, granted alone
    QList<int> functions; // granted with their operations
    // Subtracted last, so a code listed here is kept back even when the function above it is
    // granted.
    QList<int> withheld;  // operations of those functions kept from the group
    QList<std::pair<const char*, const char*>> members;
};

// Every operator may change its own password and hand the workstation over.
const QList<int> kEveryone = {1006, 1010};
// Looking a customer up: the enquiry and the file list.
const QList<int> kLookUp = {2009, 2010};
// Audits and returns of change orders, reading issue and return, deletes:
// the supervisors'.
const QList<int> kOrderAudits = {2014004, 2014005, 2015004, 2015005, 2016004, 2016005,
                                 2017004, 2017005, 2018004, 2018005};

// A seven-digit code among the functions, such as 5003001, grants that single operation; its
// function 5003 is not listed, so the other operations do not follow. The engineering group gets
// the change-order functions without kOrderAudits, while the supervisors get the same functions
// with nothing withheld, so that one group enters orders and another audits them.
const QList<DemoGroup>& demoGroups() {
    static const QList<DemoGroup> groups = {
        {"sf", "收费组", "收费", "营业厅收费员: 收费、打票、预存、结帐",
         {20, 50, 53, 99},
         kEveryone + kLookUp + QList<int>{5010, 5011, 5013, 5003001, 5003004, 5021, 5304, 5310, 5311, 9911, 9912, 9916},
         {},
         {{"sf01", "王收费"}, {"sf02", "张收费"}, {"sf03", "刘收费"}}},
        {"cb", "抄表组", "抄表", "抄表员: 抄表任务、抄表机、手工抄表、数据检查",
         {20, 30},
         kEveryone + kLookUp + QList<int>{3010, 3011, 3012, 3016, 3018, 3023, 3025},
         {3023003, 3023004, 3023005, 3023006, 3023010, 3023012, 3023013},
         {{"cb01", "李抄表"}}},
        {"gc", "工程组", "工程", "工程人员: 换表、拆表、复装、销户、过户、派工单",
         {20},
         kEveryone + kLookUp + QList<int>{2014, 2015, 2016, 2017, 2018, 2019, 2021},
         kOrderAudits,
         {{"gc01", "赵工程"}}},
        {"zg", "主管组", "领导", "营业主管: 审核工单、异常审核、签发、冲正退款、银行代扣、月结",
         {20, 30, 40, 50, 52, 53, 99},
         kEveryone + kLookUp +
             QList<int>{1015, 1016, 2008, 2014, 2015, 2016, 2017, 2018, 2019, 2020, 2021, 3010, 3011, 3012, 3014,
                        3016, 3017, 3018, 3023, 3024, 3025, 4011, 4012, 4017, 5001, 5010, 5011, 5012, 5013, 5015,
                        5016, 5018, 5020, 5021, 5210, 5211, 5212, 5214, 5215, 5301, 5302, 5303, 5304, 5310, 5311,
                        9911, 9912, 9913, 9914, 9915, 9916, 9917},
         {},
         {{"zg01", "陈主管"}}},
    };
    return groups;
}

// Joins codes for an SQL IN list: {20, 30} becomes 20,30. An empty list becomes 0, because IN ()
// is not valid in every database; this relies on no function having the code 0, so that IN matches
// nothing and NOT IN keeps everything.
QString codeList(const QList<int>& codes) {
    QStringList out;
    for (int c : codes)
        out << QString::number(c);
    return out.isEmpty() ? QStringLiteral("0") : out.join(u',');
}

// Writes each group, then its rights, then its members. Rights are chosen from SY_Func, so a code
// without a row there grants nothing. Menus match by their own code only, functions also through
// sfTopFunCode, one level down. For the engineering group, 20 gives just the menu, and 2014 gives
// itself and its operations except 2014004 and 2014005.
void seedStaff(Seeder& s) {
    for (const DemoGroup& g : demoGroups()) {
        s.run("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
              "VALUES (:c, :n, '1', :t, :d)",
              p({{"c", QString::fromLatin1(g.code)},
                 {"n", QString::fromUtf8(g.name)},
                 {"t", QString::fromUtf8(g.type)},
                 {"d", QString::fromUtf8(g.desc)}}));
        // The codes are the program's own constants, never input.
        s.run(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) SELECT :g, sfFunCode FROM SY_Func "
                             "WHERE (sfFunCode IN (%1) OR sfFunCode IN (%2) OR sfTopFunCode IN (%2)) "
                             "AND sfFunCode NOT IN (%3)")
                  .arg(codeList(g.menus), codeList(g.functions), codeList(g.withheld)),
              p({{"g", QString::fromLatin1(g.code)}}));
        // The codes sf01 and cb01 are used again in seedDemoData, as the cashier of the customers
        // and the reader of the books; renaming a member here means changing them there.
        for (const auto& [code, name] : g.members) {
            s.run("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                  "suChangePSWSelf, suCompanyLists) VALUES (:u, :n, NULL, :d, '00', 0, 1, '')",
                  p({{"u", QString::fromLatin1(code)}, {"n", QString::fromUtf8(name)}, {"d", QString::fromUtf8(g.name)}}));
            // The membership row repeats both names beside the codes, so a name changed in
            // SY_Users or SY_Groups is not changed here with it.
            s.run("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                  "VALUES (:u, :g, :un, :gn)",
                  p({{"u", QString::fromLatin1(code)},
                     {"g", QString::fromLatin1(g.code)},
                     {"un", QString::fromUtf8(name)},
                     {"gn", QString::fromUtf8(g.name)}}));
        }
    }
}

} // namespace demo_data_cpp
} // namespace

// Expects the schema, the parameter row 1 and company 00 to be there already: these are updated,
// not inserted, and an UPDATE without a matching row changes nothing. Returns true only after the
// commit.
bool seedDemoData(QSqlDatabase db, const Dialect& dialect) {
    using namespace demo_data_cpp;
    {
        // The inner block destroys the counting query before the transaction begins, so no open
        // result is left on the connection.
        QSqlQuery q = runStatement(db, dialect, QStringLiteral("SELECT COUNT(*) FROM CM_Files"), {});
        if (q.next() && q.value(0).toInt() > 0)
            return false;
    }
    DbTransaction tx(db, dialect);
    Seeder s(db, dialect);
    // Numbering: area (2) + book (3) + order (3); meters: customer + 2 digits.
    s.run("UPDATE SY_Params SET CompLen = 2, AreaLen = 2, BooksLen = 3, RecSeq = 3, RecInc = 1, CustNoFmt = 1, "
          "MeterIDFmt = 2, MeterSeqLen = 2, ChangCycle = 1, pToll = 1, WSToll = 0, TM_Toller = 1 WHERE RecNo = 1");
    s.run("UPDATE SY_Company SET coCompanyName = '清源市自来水公司', coShortName = '清源水司', coAddress = '清源市人民路1号', "
          "coTel = '0571-88000000' WHERE coCompanyCode = '00'");
    // The order matters: seedStaff can grant the two report functions only once seedReports has
    // added their rows.
    seedReports(s);
    seedStaff(s);
    // Readings a utility reviews before they are billed: normal ones pass,
    // a rollover, a meter fault, a changed previous reading, a meter state
    // other than normal and a quantity far from the usual wait for a
    // supervisor's approval (异常审核).
    s.run("UPDATE SY_Params SET RE_Audit = 1, RE_Except = 1, RE_Except1 = 1, RE_Except2 = 1, RE_Except3 = 1, "
          "RE_Percent = 50 WHERE RecNo = 1");

    // Code, diameter in millimetres and MaxTon. The meters below use DN15 and DN25 and repeat
    // their limits as literals, 9999 and 99999, so a change here has to be made there too.
    const char* const calibers[][3] = {{"DN15", "15", "9999"},  {"DN20", "20", "9999"},   {"DN25", "25", "99999"},
                                       {"DN40", "40", "99999"}, {"DN50", "50", "99999"},  {"DN80", "80", "999999"},
                                       {"DN100", "100", "999999"}};
    // RecNo of CM_Caliber, CM_Suppliers and BK_Banks is not generated by the database, so it is
    // counted here, starting again at 1 for each of these tables.
    int recNo = 0;
    for (const auto& c : calibers)
        s.run("INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter, MaxTon, MinTon, PegTon, Multiple, "
              "Monitor, CaliberDesc) VALUES (:r, :c, :n, :d, :m, 0, 0, 1, 0, '')",
              p({{"r", ++recNo},
                 {"c", QString::fromLatin1(c[0])},
                 {"n", QStringLiteral("口径%1毫米").arg(QString::fromLatin1(c[1]))},
                 {"d", QString::fromLatin1(c[1]).toInt()},
                 {"m", QString::fromLatin1(c[2]).toInt()}}));
    // Meters pick a row with next(3); the bound has to follow the length of this list.
    const char* const suppliers[][2] = {{"S01", "宁波水表厂"}, {"S02", "三川智慧科技"}, {"S03", "金卡智能集团"}};
    recNo = 0;
    for (const auto& sp : suppliers)
        s.run("INSERT INTO CM_Suppliers (RecNo, SupplierCode, SuppliersName, SuppliersDesc) VALUES (:r, :c, :n, '')",
              p({{"r", ++recNo}, {"c", QString::fromLatin1(sp[0])}, {"n", QString::fromUtf8(sp[1])}}));
    // Cycle 1 covers the odd months and cycle 2 the even ones. Meters get 1 in areas 01 and 03 and
    // 2 in areas 02 and 04, so both have work.
    s.run("INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('1', '单月', '1,3,5,7,9,11', 1, '')");
    s.run("INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('2', '双月', '2,4,6,8,10,12', 2, '')");
    // "00", "01" and "12" are the states the reading rules set themselves.
    const char* const states[][2] = {{"00", "正常"}, {"01", "表坏"}, {"12", "翻表"}, {"03", "无人"}, {"04", "估抄"}};
    // One bound value fills both StateCode and HTCode; the latter is declared two characters wide,
    // so longer codes would not fit.
    for (const auto& st : states)
        s.run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES (:c, :n, '', :c, 0)",
              p({{"c", QString::fromLatin1(st[0])}, {"n", QString::fromUtf8(st[1])}}));
    // Customers below are given 001, or 002 when they pay through a bank, so these two codes must
    // remain.
    const char* const tolls[][2] = {{"001", "现金"}, {"002", "银行代扣"}, {"003", "支票"}, {"006", "走收"}};
    for (const auto& t : tolls)
        s.run("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES (:c, :n, 1)",
              p({{"c", QString::fromLatin1(t[0])}, {"n", QString::fromUtf8(t[1])}}));
    // Customers build their bank code as 0 followed by 1 + next(3), which gives 01 to 03, the
    // codes listed here.
    const char* const banks[][2] = {{"01", "工商银行清源支行"}, {"02", "建设银行清源支行"}, {"03", "农业银行清源支行"}};
    recNo = 0;
    for (const auto& b : banks)
        s.run("INSERT INTO BK_Banks (RecNo, BankCode, BankName, IsDeduct, IsConsign, OtherTotal) VALUES (:r, :c, :n, 1, 0, 0)",
              p({{"r", ++recNo}, {"c", QString::fromLatin1(b[0])}, {"n", QString::fromUtf8(b[1])}}));
    // Prices are bound as text, so 2.8 reaches the database as written and not as a binary
    // fraction. Of these kinds the meters use W01 for households and W03 for businesses.
    const char* const kinds[][3] = {{"W01", "居民生活用水", "2.8"}, {"W02", "行政事业用水", "3.5"},
                                    {"W03", "工商业用水", "4.2"},   {"W04", "特种行业用水", "8"}};
    for (const auto& k : kinds)
        s.run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', :c, :n, :pr)",
              p({{"c", QString::fromLatin1(k[0])}, {"n", QString::fromUtf8(k[1])}, {"pr", QString::fromLatin1(k[2])}}));
    // Household meters refer to P01 and business meters to P02.
    s.run("INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES ('00', 'P01', '居民污水', 0.95, 100)");
    s.run("INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES ('00', 'P02', '非居民污水', 1.4, 100)");
    s.run("INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '第一水厂', '', '00')");
    s.run("INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('02', '第二水厂', '', '00')");

    const char* const areas[][2] = {{"01", "城东"}, {"02", "城西"}, {"03", "城南"}, {"04", "城北"}};
    const char* const ordinals[] = {"一", "二", "三"};
    const char* const subAreas[][2] = {{"01", "阳光花园"}, {"02", "翠湖小区"}, {"03", "锦绣家园"}, {"04", "幸福里"}};
    for (const auto& sa : subAreas)
        s.run("INSERT INTO CM_SubArea (AreaCode, AreaName, AreaDesc, CompanyCode, CompCode) VALUES (:c, :n, '', '00', '00')",
              p({{"c", QString::fromLatin1(sa[0])}, {"n", QString::fromUtf8(sa[1])}}));
    // Split at single spaces, so a doubled space would add an empty name. Draws are bounded by the
    // list sizes: a longer list changes which entries are picked but not the other draws, as
    // next() advances once whatever its bound.
    const QStringList surnames = QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 林 高 罗").split(u' ');
    const QStringList given = QString::fromUtf8("伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀英 霞 平 刚 桂英").split(u' ');
    const QStringList streets = QString::fromUtf8("人民路 解放路 中山路 建设路 新华路 文化路 和平路 胜利路").split(u' ');
    const QStringList shops = QString::fromUtf8("便利店 餐馆 理发店 洗车行 药房 茶楼").split(u' ');
    // The sequence of draws is part of the data: a call added, removed or moved shifts what
    // follows it. Some draws are conditional, such as the shop, the bank and the number of
    // persons, so changing one outcome also moves the later ones.
    Sequence rnd(20260301);
    const QDateTime opened(QDate(2024, 1, 1), QTime(0, 0));
    // Runs on across books and areas, from 1 to 300 (4 areas, 3 books, 25 customers), and is the
    // source of phone, account and product numbers and of the opening date.
    int customers = 0;
    for (int a = 0; a < 4; ++a) {
        const QString area = QString::fromLatin1(areas[a][0]);
        s.run("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES (:c, :n, '', '00')",
              p({{"c", area}, {"n", QString::fromUtf8(areas[a][1]) + QStringLiteral("片区")}}));
        for (int b = 1; b <= 3; ++b) {
            const QString book = QStringLiteral("%1").arg(b, 3, 10, QLatin1Char('0'));
            s.run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES (:a, :b, :n, '', 'cb01')",
                  p({{"a", area},
                     {"b", book},
                     {"n", QString::fromUtf8(areas[a][1]) + QString::fromUtf8(ordinals[b - 1]) + QStringLiteral("册")}}));
            for (int n = 1; n <= 25; ++n) {
                ++customers;
                // Follows the numbering set in SY_Params, 2 + 3 + 3 digits: area 01, book 002,
                // customer 7 give 01002007. Other widths here would no longer agree with those
                // settings.
                const QString id = area + book + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
                const bool business = rnd.next(8) == 0;
                const QString person = surnames[rnd.next(int(surnames.size()))] + given[rnd.next(int(given.size()))];
                const QString name = business ? person + shops[rnd.next(int(shops.size()))] : person;
                // Gives each area two streets of its own: area index 0 draws from entries 0 and 1,
                // index 3 from 6 and 7. The remainder keeps the index inside the list if streets
                // are removed.
                const QString street = streets[(a * 2 + rnd.next(2)) % streets.size()];
                // House numbers may repeat: customer 15 of book 1 and customer 5 of book 2 both
                // get 25.
                const QString address = street + QString::number(10 * b + n) + QStringLiteral("号");
                const bool bank = rnd.next(4) == 0;
                // AreaBook is stored as area, dash and book, such as 01-002, the form V_AreaBooks
                // builds. The first customer gets the phone 0571-80600037, the mobile 13910007919
                // and the opening date 2 January 2024. The remainders keep the numbers at a fixed
                // length. Bank code, account name and account are filled only for those who pay
                // through a bank, and the same code serves as BankCode and ChargeBankCode.
                s.run("INSERT INTO CM_Files (CustID, AreaBook, BookPage, CardNo, CustName, FullName, Address, Phone, "
                      "Connecter, tMobile, EMail, Zip, PayKind, BillKind, DerateKind, BankCode, BankName, AccName, Accounts, "
                      "AccKinds, Advance, CurrPages, CurrLines, CreateDate, UpdateTime, UpdateUser, Enabled, DelFlag, "
                      "SubArea, CustDesc, VerifyCode, IsVAT, CompCode, ProtocolNo, ChargeBankCode, Toller, IDNo, IDType) "
                      "VALUES (:id, :ab, :page, :id, :name, :name, :addr, :phone, :person, :mobile, '', '310000', :pay, 0, "
                      "'', :bank, '', :acc, :accounts, :kind, 0, 0, 0, :opened, :opened, 'admin', 0, 0, :sub, '', '', 0, "
                      "'00', '', :bank, 'sf01', '', '身份证')",
                      p({{"id", id},
                         {"ab", area + u'-' + book},
                         {"page", n},
                         {"name", name},
                         {"addr", address},
                         {"phone", QStringLiteral("0571-8%1").arg(600000 + customers * 37 % 400000, 7, 10, QLatin1Char('0'))},
                         {"person", person},
                         {"mobile", QStringLiteral("139%1").arg(10000000 + customers * 7919 % 90000000)},
                         {"pay", bank ? QStringLiteral("002") : QStringLiteral("001")},
                         {"bank", bank ? QStringLiteral("0%1").arg(1 + rnd.next(3)) : QString()},
                         {"acc", bank ? name : QString()},
                         {"accounts", bank ? QStringLiteral("6222%1").arg(customers, 12, 10, QLatin1Char('0')) : QString()},
                         {"kind", business ? 0 : 1},
                         {"opened", opened.addDays(customers)},
                         {"sub", QString::fromLatin1(subAreas[rnd.next(4)][0])}}));
                // Every eighth customer has a second meter.
                const int meters = customers % 8 == 0 ? 2 : 1;
                // Customer 8, 01001008, gets meters 0100100801 and 0100100802, and only the first
                // is the default. Product numbers stay distinct because m is below 10: customer 8,
                // meter 2 is QY00000082. Previous readings are dated 1 to 20 February 2026 and lie
                // between 50 and 2049, below the smaller limit of 9999.
                for (int m = 1; m <= meters; ++m)
                    s.run("INSERT INTO CM_Meters (MeterNo, CustID, ParentNo, CaliberCode, ProductNo, Supplier, MeterName, "
                          "FixDate, FixAddr, Multiple, ReadDate, ReadQty, MinusQty, CurrState, CountKind, Cycle, WRKinds, "
                          "WRRate, WRKinds1, WRKinds2, WRKinds3, WRRate1, WRRate2, WRRate3, PRKinds, PRRate, PRKinds1, "
                          "PRKinds2, PRKinds3, PRRate1, PRRate2, PRRate3, WRToll, WRLFToll, PRToll, PRLFToll, ARToll1, "
                          "ARToll2, ARToll3, ARToll4, ARPrice5, ARPrice6, ARPrice7, ARPrice8, ARPrice9, ARPrice10, IsDefault, "
                          "ReMove, IsLoss, IsBig, LevelCode, Sources, PNumber, MaxTon, WSToll, WSPrice1, WSPrice2, WSRate) "
                          "VALUES (:no, :id, '0', :cal, :prod, :sup, :mname, :fix, :addr, 1, :read, :qty, 0, '00', 0, :cycle, "
                          ":wr, 100, '', '', '', 0, 0, 0, :pr, 100, '', '', '', 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                          "0, 0, :def, 0, 0, 0, '', '01', :persons, :max, 0, 0, 0, 0)",
                          p({{"no", id + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'))},
                             {"id", id},
                             {"cal", business ? QStringLiteral("DN25") : QStringLiteral("DN15")},
                             {"prod", QStringLiteral("QY%1").arg(customers * 10 + m, 8, 10, QLatin1Char('0'))},
                             {"sup", QString::fromLatin1(suppliers[rnd.next(3)][0])},
                             {"mname", m == 1 ? QStringLiteral("主表") : QStringLiteral("副表")},
                             {"fix", opened.addDays(customers)},
                             {"addr", address},
                             {"read", QDateTime(QDate(2026, 2, 1 + rnd.next(20)), QTime(0, 0))},
                             {"qty", 50 + rnd.next(2000)},
                             {"cycle", a % 2 == 0 ? QStringLiteral("1") : QStringLiteral("2")},
                             {"wr", business ? QStringLiteral("W03") : QStringLiteral("W01")},
                             {"pr", business ? QStringLiteral("P02") : QStringLiteral("P01")},
                             {"def", m == 1 ? 1 : 0},
                             {"persons", business ? 0 : 2 + rnd.next(4)},
                             {"max", business ? 99999 : 9999}}));
            }
        }
    }
    // Must remain the last step: the rows written since the transaction began become permanent
    // together here.
    tx.commit();
    return true;
}

} // namespace aq::server
