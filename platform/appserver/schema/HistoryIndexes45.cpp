#include "platform/appserver/schema/HistoryIndexes45.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {

Migration historyIndexesMigration() {
    return Migration{
        45, QStringLiteral("history look-ups: indexes of readings, charges, bills and bank rows by what they are searched with"),
        {}, [](MigrationContext& ctx) {
            // Name, table, columns; an expression in parentheses (both
            // backends index it, and a search with the same expression uses it).
            static const char* const kIndexes[][3] = {
                // Readings: a meter's periods, a customer's, a charge's.
                {"IX_RE_DATA_BAK_Meter", "RE_DATA_BAK", "MeterNo, YearMonth"},
                {"IX_RE_DATA_BAK_Cust", "RE_DATA_BAK", "CustID, RecNo"},
                {"IX_RE_DATA_BAK_Charge", "RE_DATA_BAK", "ChargeID"},
                {"IX_RE_DATA_Charge", "RE_DATA", "ChargeID"},
                {"IX_CH_WSTotail_Charge", "CH_WSTotail", "ChargeID"},
                {"IX_CH_WSTotail_His_Meter", "CH_WSTotail_His", "MeterNo, YearMonth"},
                {"IX_CH_WSTotail_His_Cust", "CH_WSTotail_His", "CustID, RecNo"},
                {"IX_CH_WSTotail_His_Charge", "CH_WSTotail_His", "ChargeID"},
                // Charges: a customer's, a company's of some days, any of some days.
                {"IX_TM_Details_CompDate", "TM_Details", "CompCode, ChargeDate"},
                {"IX_TM_Details_Date", "TM_Details", "ChargeDate"},
                {"IX_TM_Details_His_Cust", "TM_Details_His", "CustID, RecNo"},
                {"IX_TM_Details_His_CompDate", "TM_Details_His", "CompCode, ChargeDate"},
                {"IX_TM_Details_His_Ref", "TM_Details_His", "RefChargeID"},
                // Bills: a customer's, a cashier's, a book's, a company's of some days, a charge's.
                {"IX_TM_BillDetail_Cust", "TM_BillDetail", "CustID, RecNo"},
                {"IX_TM_BillDetail_User", "TM_BillDetail", "ChargeUser, RecNo"},
                {"IX_TM_BillDetail_Book", "TM_BillDetail", "AreaBook"},
                {"IX_TM_BillDetail_CompDate", "TM_BillDetail", "CompCode, (COALESCE(ChargeDate, CancelDate))"},
                {"IX_TM_BillDetail_His_Charge", "TM_BillDetail_His", "ChargeID"},
                {"IX_TM_BillDetail_His_Cust", "TM_BillDetail_His", "CustID, RecNo"},
                // Bank rows: a run's (company, bank, day), a charge's, a customer's.
                {"IX_BK_History_Run", "BK_History", "CompCode, BankCode, OutDate"},
                {"IX_BK_History_Charge", "BK_History", "ChargeID"},
                {"IX_BK_History_His_Run", "BK_History_His", "CompCode, BankCode, OutDate"},
                {"IX_BK_History_His_Cust", "BK_History_His", "CustID, RecNo"},
                {"IX_BK_History_His_Charge", "BK_History_His", "ChargeID"},
            };
            for (const auto& [name, table, columns] : kIndexes)
                runSql(ctx.db(), QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                     .arg(QLatin1String(name), QLatin1String(table), QLatin1String(columns)));
        }};
}

} // namespace aq::server
