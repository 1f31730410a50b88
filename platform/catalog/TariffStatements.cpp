// Statements of the tariff windows: each company's water-use kinds, sewage
// kinds and tiered price levels, and the late-fee types every company
// shares with their waived days. An operator of a branch company lists and
// changes only the rows of the session's companies; the server checks the
// company of every written row. Codes are drawn, and kinds copied, moved or
// cleared between companies, by procedures (Tariffs.cpp).

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kWRKinds = 4001, kPRKinds = 4002, kLateFees = 4003, kLevels = 4004;

// A kind still named by meters of its company is not deleted.
constexpr const char* kWRUsed =
    "SELECT COUNT(*) FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID WHERE F.CompCode = :CompCode "
    "AND "
    "(M.WRKinds = :WRCode OR M.WRKinds1 = :WRCode OR M.WRKinds2 = :WRCode OR M.WRKinds3 = :WRCode)";
constexpr const char* kPRUsed =
    "SELECT COUNT(*) FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID WHERE F.CompCode = :CompCode "
    "AND "
    "(M.PRKinds = :PRCode OR M.PRKinds1 = :PRCode OR M.PRKinds2 = :PRCode OR M.PRKinds3 = :PRCode)";

void kinds(Catalogue& c) {
    select(c, "Tariffs.WRKinds", "SELECT * FROM CH_WRKinds")
        .right(kWRKinds)
        .order("CompCode;WRCode")
        .companyScope("CompCode")
        .writes("CH_WRKinds", "RecNo",
                "CompCode;WRCode;WRName;WRPrice;WRLFCode;WRDesc;ARPrice1;ARPrice2;ARPrice3;ARPrice4;WRCode1;"
                "WRCode2;"
                "WRCode3;WRPrice1;WRPrice2;WRPrice3;WRRatio1;WRRatio2;WRRatio3",
                kWRKinds * 1000 + 1, kWRKinds * 1000 + 2, kWRKinds * 1000 + 3, "CompCode")
        .deleteGuard("CM_Meters", kWRUsed, "此用水性质有%1个水表正在使用，不能删除！");
    select(c, "Tariffs.PRKinds", "SELECT * FROM CH_PRKinds")
        .right(kPRKinds)
        .order("CompCode;PRCode")
        .companyScope("CompCode")
        .writes("CH_PRKinds", "RecNo", "CompCode;PRCode;PRName;PRPrice1;PRRatio1;PRLFCode1;PRDesc",
                kPRKinds * 1000 + 1, kPRKinds * 1000 + 2, kPRKinds * 1000 + 3, "CompCode")
        .deleteGuard("CM_Meters", kPRUsed, "此污水性质有%1个水表正在使用，不能删除！");
}

void levels(Catalogue& c) {
    // A level bills at most three tiers: the fourth threshold and price are
    // not writable, so a level that sets them is refused whole.
    select(c, "Tariffs.WRLevels", "SELECT * FROM CH_WRLevels")
        .right(kLevels)
        .order("CompCode;LevelsCode")
        .companyScope("CompCode")
        .writes("CH_WRLevels", "RecNo",
                "LevelsCode;LevelName;Qty1;Qty2;Qty3;Price1;Price2;Price3;LevelsDedc;LeveType;BaseType;"
                "BaseNumber;"
                "BaseRatio;QtyScale;PriceScale;CompCode",
                kLevels * 1000 + 1, kLevels * 1000 + 2, kLevels * 1000 + 3, "CompCode")
        .insertValue("RecNo", "(SELECT COALESCE(MAX(RecNo), 0) + 1 FROM CH_WRLevels)")
        .deleteGuard("CM_Meters",
                     "SELECT COUNT(*) FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID "
                     "WHERE F.CompCode = :CompCode AND M.LevelCode = :LevelsCode",
                     "此阶梯水价有%1个水表正在使用，不能删除！");
}

void lateFees(Catalogue& c) {
    // The type with its waived days, saved together.
    select(c, "Tariffs.LateFees", "SELECT * FROM CH_LateFees")
        .right(kLateFees)
        .order("LFCode")
        .writes("CH_LateFees", "RecNo", "", kLateFees * 1000 + 1, kLateFees * 1000 + 2, kLateFees * 1000 + 3)
        .deleteGuard("CH_WRKinds",
                     "SELECT (SELECT COUNT(*) FROM CH_WRKinds WHERE WRLFCode = :LFCode) + "
                     "(SELECT COUNT(*) FROM CH_PRKinds WHERE PRLFCode1 = :LFCode)",
                     "此滞纳金类型有%1个用水或污水性质正在使用，不能删除！")
        .writes("CH_LateFrees", "RecNo", "LFCode;YearMonth;FreeDay", kLateFees * 1000 + 1,
                kLateFees * 1000 + 2, kLateFees * 1000 + 2);
    select(c, "Tariffs.LateFrees", "SELECT * FROM CH_LateFrees WHERE LFCode = :code")
        .params("code")
        .right(kLateFees)
        .order("YearMonth");
    // The kind dialogs offer the types by name.
    select(c, "Tariffs.LateFeeList", "SELECT LFCode, LFName FROM CH_LateFees").order("LFCode");
}

} // namespace

void defineTariffs(Catalogue& c) {
    kinds(c);
    levels(c);
    lateFees(c);
}

} // namespace aq::statements
