/*
 * Adds to reading charges what sits on top of tables that already exist: two lists of rights, the
 * abnormality kinds and two indexes. The migration's own table list is empty, so RE_Novels,
 * RE_DATA and RE_DATA_BAK must have been created before this seed step runs.
 */
#include "platform/appserver/schema/ReadingCharges25.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {

Migration readingChargesMigration() {
    return Migration{
        25,
        QStringLiteral("reading charges: grid and management commands, abnormality kinds, book indexes"),
        {},
        [](MigrationContext& ctx) {
            // The entry grid's column rights.
            const std::pair<int, const char16_t*> grid[] = {
                {3012001, u"修改上期行度"}, {3012002, u"修改上期抄表日期"}, {3012003, u"修改本期抄表日期"},
                {3012004, u"显示逆向行度"}, {3012005, u"追补水量"},         {3012006, u"分流水量"},
                {3012007, u"罚款水量"}};
            for (const auto& [code, name] : grid)
                columns::seedAdminFunction(ctx, code, name, 3012);
            // The data management list's actions.
            const std::pair<int, const char16_t*> mng[] = {
                {3023001, u"自动估算"}, {3023002, u"抄表"},     {3023003, u"删除"},     {3023004, u"审核"},
                {3023005, u"全部弃审"}, {3023006, u"签发"},     {3023009, u"其它收费项目"},
                {3023010, u"退回"},     {3023012, u"转存数据"}, {3023013, u"还原数据"}};
            // The running numbers have gaps (3023007, 3023008 and 3023011 are not in the list),
            // which is why each code is written out in full instead of being counted up.
            for (const auto& [code, name] : mng)
                columns::seedAdminFunction(ctx, code, name, 3023);
            // The abnormality kinds RE_DatasCheck records in TrackNo.
            const std::pair<const char*, const char16_t*> kinds[] = {{"01", u"水量偏大"},
                                                                     {"02", u"水量偏小"},
                                                                     {"03", u"本期小于上期"},
                                                                     {"04", u"水表状态异常"},
                                                                     {"06", u"校验码错误"}};
            // The insert selects its own parameters and adds a row only when the code is not there
            // yet. If "03" already exists, that kind keeps its present name and the other kinds
            // still go in.
            for (const auto& [code, name] : kinds)
                ctx.exec(QStringLiteral("INSERT INTO RE_Novels (NovelCode, NovelName) SELECT CAST(:c AS VARCHAR(20)), "
                                        "CAST(:n AS VARCHAR(50)) WHERE NOT EXISTS (SELECT 1 FROM RE_Novels WHERE "
                                        "NovelCode = :c)"),
                         {{QStringLiteral("c"), QString::fromLatin1(code)},
                          {QStringLiteral("n"), QString::fromUtf16(name)}});
            // The book comes first in the index, so it serves a search by book alone or by book
            // and month, but not one by month alone.
            runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_RE_DATA_Book ON RE_DATA (AreaBook, YearMonth)"));
            runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_RE_DATA_BAK_Book ON RE_DATA_BAK (AreaBook, YearMonth)"));
        }};
}

} // namespace aq::server
