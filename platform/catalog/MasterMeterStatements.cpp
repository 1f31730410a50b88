// Statements of the master meters: master customers, their sub meters and
// own meters, and the period's reading rows of a master, its sub meters or
// a reader. The apportionment and a master's removal are the procedures of
// platform/appserver/procedures/MasterMeters.cpp; links go through
// CM_Meters.linkSub / CM_Meters.unlinkSub (CoreStatements.cpp).

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kMasters = 3005;    // 总分表管理
constexpr int kMasterData = 3015; // 总分表计算

} // namespace

void defineMasterMeters(Catalogue& c) {
    // The master customers; the number is fixed once saved, removal is the
    // server's (it frees the sub meters too).
    select(c, "CM_MasterMeter", "SELECT * FROM CM_MasterMeter")
        .right(kMasters)
        .order("CustID")
        .companyScope("CompanyCode")
        .writes("CM_MasterMeter", "RecNo",
                "CustID;FullName;Address;Phone;Connecter;CompanyCode;CalcType;ApportionType;PartA;PartB;PartDesc",
                kMasters * 1000 + 1, kMasters * 1000 + 4, kNobody, "CompanyCode")
        .ownedThrough("CustID", "CM_Files", "CustID", "CompCode")
        .columnRight("CustID", kNobody);
    // The masters as the data window and the batch run read them.
    select(c, "CM_MasterMeter.list",
           "SELECT RecNo, CustID, FullName, Address, Phone, Connecter, CompanyCode, CalcType, ApportionType, "
           "PartA, PartB FROM CM_MasterMeter")
        .rights({3005, 3012, 3015})
        .order("CustID")
        .companyScope("CompanyCode");
    // The session company's masters with their customers' books (the batch
    // run calculates those of the ticked books).
    select(c, "CM_MasterMeter.withBooks",
           "SELECT MM.CustID, MM.FullName, MM.Address, MM.Phone, MM.Connecter, MM.CompanyCode, MM.CalcType, "
           "MM.ApportionType, MM.PartA, MM.PartB, F.AreaBook FROM CM_MasterMeter MM "
           "JOIN CM_Files F ON F.CustID = MM.CustID WHERE MM.CompanyCode = :company")
        .rights({3005, 3012, 3015})
        .params("company:company")
        .order("CustID");
    // A master's sub meters (ticked for removal) and its own meters.
    select(c, "CM_Meters.subsOfMaster",
           "SELECT M.MeterNo, M.MeterName, F.Address, M.FixDate, M.CaliberCode, M.ProductNo, "
           "M.CustID, F.FullName, F.CompCode FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID "
           "WHERE M.ParentNo = :master")
        .rights({3005})
        .params("master")
        .order("MeterNo")
        .companyScope("CompCode");
    select(c, "CM_Meters.ofMaster",
           "SELECT M.MeterNo, M.MeterName, F.Address, M.FixDate, M.CaliberCode, M.ProductNo, M.CustID, F.CompCode "
           "FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID WHERE M.CustID = :master")
        .rights({3005})
        .params("master")
        .order("MeterNo")
        .companyScope("CompCode");
    // The period's rows of a master, of its sub meters, of a reader.
    select(c, "RE_DATA.ofMaster", "SELECT * FROM RE_DATA WHERE YearMonth = :ym AND CustID = :master")
        .params("ym:int master")
        .right(kMasterData)
        .order("RecNo")
        .companyScope("CompCode");
    select(c, "RE_DATA.ofSubMeters",
           "SELECT * FROM RE_DATA WHERE YearMonth = :ym AND CustID <> :master AND MeterNo IN "
           "(SELECT MeterNo FROM CM_Meters WHERE ParentNo = :master)")
        .params("ym:int master")
        .right(kMasterData)
        .order("RecNo")
        .companyScope("CompCode");
    select(c, "RE_DATA.ofReader", "SELECT * FROM RE_DATA WHERE YearMonth = :ym AND Recorder = :reader")
        .params("ym:int reader")
        .right(kMasterData)
        .order("MeterNo")
        .companyScope("CompCode");
}

} // namespace aq::statements
