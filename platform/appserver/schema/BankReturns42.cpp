/*
 * Extends two existing tables and fills the new columns from data already stored. TM_MoneyLog gets
 * a holder reference, an index on it and one line for each stored bank answer; TM_Balances gets
 * two amounts recomputed by CheckoutTotals. In both halves the columns must be added before the
 * statements that write them.
 */
#include "platform/appserver/schema/BankReturns42.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/money/CheckoutTotals.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace aq::server {
namespace {
namespace bank_returns42_cpp {

// The DEFAULT clause is added only when the column defines one. WROutTotail thus ends in DEFAULT
// 0, which also gives existing rows 0, while HoldRef gets no clause here.
void addColumn(MigrationContext& ctx, const char* table, const ColumnDef& column) {
    runSql(ctx.db(), QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3%4")
                         .arg(QString::fromLatin1(table), column.name, ctx.dialect().columnSql(column),
                              column.defaultSql.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + column.defaultSql));
}

// Reads the whole result into memory, so the query is finished before the caller starts its
// updates. Values are found by position in the SELECT list; column names are not kept.
QList<QVariantList> select(MigrationContext& ctx, const QString& sql, const QVariantMap& params = {}) {
    QSqlQuery q = runStatement(ctx.db(), ctx.dialect(), sql, params);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << q.value(i);
        out << r;
    }
    return out;
}

void migrate42(MigrationContext& ctx) {
    // Every answer a bank gave for a holder is logged under the holder's
    // reference; answers stored before are logged once now, as they stand.
    addColumn(ctx, "TM_MoneyLog", columns::code("HoldRef", 30));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_TM_MoneyLog_HoldRef ON TM_MoneyLog (HoldRef)"));
    // The answer's own InDate becomes the log date, so rows without it or without a HoldRef are
    // left out. RecNo 17 gives the detail "answer of holder 17 as stored". Nothing checks for
    // lines already there, so this must run only once.
    ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, Action, Amount, HoldRef, "
                            "Detail) SELECT InDate, UserCode, CompCode, CustID, 'bankanswer', PaiedTotail, HoldRef, "
                            "'answer of holder ' || CAST(RecNo AS VARCHAR(20)) || ' as stored' FROM V_BK_HistoryAll "
                            "WHERE InDate IS NOT NULL AND HoldRef IS NOT NULL"));

    // The checkout's lines: advance used and paid out (refunds, write-offs,
    // pay-outs), and other charges, project payments and bank fees; the
    // records made before get them from the charges they closed.
    const ColumnDef out = columns::col("WROutTotail", ColKind::Money, 0, 19, 4, false, "0");
    const ColumnDef other = columns::col("OtherTotail", ColKind::Money, 0, 19, 4, false, "0");
    addColumn(ctx, "TM_Balances", out);
    addColumn(ctx, "TM_Balances", other);
    // The lambda lets CheckoutTotals read through this migration's connection and dialect. The
    // condition limits the work to charges that already belong to a checkout.
    const auto totals = CheckoutTotals::load(
        [&ctx](const QString& sql, const QVariantMap& params) { return select(ctx, sql, params); },
        QStringLiteral("t.CheckRecNo IS NOT NULL"), {});
    // Each key is used as the RecNo of a TM_Balances row. Balances with no entry in the totals
    // keep the 0 given by the column default.
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        ctx.exec(QStringLiteral("UPDATE TM_Balances SET WROutTotail = :o, OtherTotail = :t WHERE RecNo = :k"),
                 {{QStringLiteral("o"), QVariant::fromValue(it->value(QStringLiteral("WROutTotail")))},
                  {QStringLiteral("t"), QVariant::fromValue(it->value(QStringLiteral("OtherTotail")))},
                  {QStringLiteral("k"), it.key()}});
}

} // namespace bank_returns42_cpp
} // namespace

Migration bankReturnsMigration() {
    using namespace bank_returns42_cpp;
    // The table list is empty because migrate42 alters existing tables itself.
    return Migration{42, QStringLiteral("bank answers in the money log by holder; checkout lines for advance paid out "
                                        "and other collections"),
                     {}, migrate42};
}

} // namespace aq::server
