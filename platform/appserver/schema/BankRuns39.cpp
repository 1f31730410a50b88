#include "platform/appserver/schema/BankRuns39.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

#include <QSqlQuery>

namespace aq::server {

Migration bankRunsMigration() {
    return Migration{39, QStringLiteral("bank collection runs: history rights, simulated return right, holder and held-row indexes"), {},
                     [](MigrationContext& ctx) {
                         columns::seedAdminFunction(ctx, 5215001, u"转为失败(解锁)", 5215);
                         columns::seedAdminFunction(ctx, 5215002, u"打印票据", 5215);
                         columns::seedAdminFunction(ctx, 5215003, u"清除失败记录", 5215);
                         // Marks a run's rows as debited without a bank file: a test
                         // facility no group holds until an administrator grants it.
                         ctx.exec(QStringLiteral(
                             "INSERT INTO SY_Func (sfFunCode, sfFunName, sfTopFunCode, sfIsFunction, sfDesc) "
                             "SELECT 5211001, CAST(:n AS VARCHAR(50)), 5211, 1, '' "
                             "WHERE NOT EXISTS (SELECT 1 FROM SY_Func WHERE sfFunCode = 5211001)"),
                                  {{QStringLiteral("n"), QStringLiteral("模拟测试")}});
                         runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_BK_History_Cust ON BK_History (CustID, RecNo)"));
                         // A holder finds its rows by HoldRef (settlement, release).
                         runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_RE_DATA_HoldRef ON RE_DATA (HoldRef)"));
                         runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CH_WSTotail_HoldRef ON CH_WSTotail (HoldRef)"));
                     }};
}

} // namespace aq::server
