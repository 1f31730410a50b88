/*
 * Declares two bank file layout tables of nearly the same shape and a table of bank answer codes,
 * then adds their indexes and the rights of their editors. bankTables() supplies the definitions,
 * and seedBankFiles() needs those tables in place because it begins with indexes on them.
 */
#include "platform/appserver/schema/Bank18.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace bank18_cpp {

using namespace columns;

// Both layouts share these columns; only the description column's name differs, so the caller
// passes it as note.
QList<ColumnDef> layoutColumns(const char* note) {
    // CompCode NULL or empty: the row is shared by every company.
    return {autoinc("RecNo"),       code("BankCode", 20),   code("CompCode"),          integer("ColSeq"),
            text("ColName", 50),    text("ColDesc", 100),   text("DataType", 50),      integer("ColLength"),
            integer("Decimal", "0"), text("ColAlign", 20),  text("SpaceFill", 20),     boolean("DecimalPoint"),
            text(note, 200),        text("DateFormat", 20), text("EndStr", 2)};
}

QList<TableDef> bankTables() {
    return {table("BK_FormatOut", layoutColumns("outDesc"), k({"RecNo"})),
            table("BK_FormatIn", layoutColumns("InDesc"), k({"RecNo"})),
            table("BK_Flags",
                  {autoinc("RecNo"), code("BanksCode", 20), text("BankFlag", 50), text("bkDesc", 100),
                   boolean("IsSucceed"), code("CompCode")},
                  k({"RecNo"}))};
}

// COALESCE is needed because a unique index treats NULLs as different from one another: without
// it, two shared rows with the same bank and flag would both be accepted.
void seedBankFiles(MigrationContext& ctx) {
    // The return run indexes a bank's codes by BankFlag: within one bank and
    // one company (or the shared set) a code is there once.
    runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX UX_BK_Flags_Code ON BK_Flags "
                                    "(BanksCode, (COALESCE(CompCode, '')), BankFlag)"));
    // The column order serves a layout read: bank and company are matched first, and the entries
    // then come out in ColSeq order without a sort.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_BK_FormatOut_Bank ON BK_FormatOut (BankCode, CompCode, ColSeq)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_BK_FormatIn_Bank ON BK_FormatIn (BankCode, CompCode, ColSeq)"));
    // Under each parent the serials 1, 2 and 3 are add, change and delete, so 5204002 is the
    // change right of 5204.
    const QList<std::tuple<int, const char16_t*, int>> codes = {
        {5201001, u"增加银行", 5201},       {5201002, u"修改银行", 5201},       {5201003, u"删除银行", 5201},
        {5204001, u"增加出盘格式", 5204},   {5204002, u"修改出盘格式", 5204},   {5204003, u"删除出盘格式", 5204},
        {5205001, u"增加回盘格式", 5205},   {5205002, u"修改回盘格式", 5205},   {5205003, u"删除回盘格式", 5205},
        {5206001, u"增加银行返回码", 5206}, {5206002, u"修改银行返回码", 5206}, {5206003, u"删除银行返回码", 5206}};
    for (const auto& [c, n, top] : codes)
        seedAdminFunction(ctx, c, n, top);
}

} // namespace bank18_cpp
} // namespace

Migration bankFilesMigration() {
    using namespace bank18_cpp;
    return Migration{18, QStringLiteral("bank file layouts, answer codes and their editors' rights"), bankTables(),
                     seedBankFiles};
}

} // namespace aq::server
