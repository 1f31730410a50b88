// The batch-charge listing: TM_BatQueryDATA(0, toll type, bank code, book,
// charge date, late fees, recalculate, end date, charge-date rule, day) lists
// the rows of one reading book that a batch run may collect for a toll type:
// issued (Audited 1), not collected, not held by a bank run or consignment
// bill, of the session's companies, sorted by customer, meter and period (the
// wizard groups consecutive rows of one customer into one posting).
//
// The listing never writes: late fees are the stored ones (the late-fee run
// computes them), and a posting always collects what a row owes as stored.
// Filters by toll type: "003" (bank) with a bank code lists the customers of
// that bank; "005" (paid from the advance) lists customers with a positive
// advance only. The posting itself (TM_RemitDATA, the one posting routine)
// re-checks every row under its locks and refuses rows collected meanwhile.

#include "platform/appserver/procedures/ProcHelpers.h"

namespace aq::server {

namespace {
namespace batch_charge_cpp {

using proc::p;

constexpr int kBatchCharge = 5012;  // 批量收费
constexpr int kAdvanceDeduct = 5303; // 批量扣款

CallResult batQueryData(ProcContext& ctx, const QVariantList& a) {
    const QString toll = argText(a, 1).trimmed();
    const QString bank = argText(a, 2).trimmed();
    const QString book = argText(a, 3).trimmed();
    if (toll.isEmpty())
        throw Error(err::kArgs, QStringLiteral("请选择缴费类型!"));
    if (toll.size() > 20 || bank.size() > 20 || book.size() > 21)
        throw Error(err::kArgs, QStringLiteral("查询条件过长"));
    ctx.requireRight(toll == QStringLiteral("005") ? kAdvanceDeduct : kBatchCharge);

    QString filter;
    QVariantMap params = p({{"b", book}});
    if (toll == QStringLiteral("003") && !bank.isEmpty()) {
        filter = QStringLiteral(" AND f.BankCode = :bank");
        params.insert(QStringLiteral("bank"), bank);
    } else if (toll == QStringLiteral("005")) {
        filter = QStringLiteral(" AND f.Advance > 0");
    }
    DataPacket packet = ctx.select(
        QStringLiteral("SELECT d.* FROM RE_DATA d JOIN CM_Files f ON f.CustID = d.CustID WHERE d.AreaBook = :b "
                       "AND d.Audited = 1 AND d.Charged = 0 AND d.Banked = 0%1 "
                       "ORDER BY d.CustID, d.MeterNo, d.YearMonth, d.RecNo")
            .arg(filter),
        params);
    int company = -1;
    for (qsizetype i = 0; i < packet.fields.size(); ++i)
        if (packet.fields[i].name.compare(QStringLiteral("CompCode"), Qt::CaseInsensitive) == 0)
            company = int(i);
    QList<Row> kept;
    for (const Row& row : std::as_const(packet.rows))
        if (company >= 0 && ctx.companyAllowed(row.value(company).toString().trimmed()))
            kept << row;
    packet.rows = kept;
    CallResult out;
    out.data = packet;
    out.returnValue = 0;
    return out;
}

} // namespace batch_charge_cpp
} // namespace

void registerBatchCharge(Registry& registry) {
    using namespace batch_charge_cpp;
    registry.addReadProcedure(QStringLiteral("TM_BatQueryDATA"), 10, batQueryData);
}

} // namespace aq::server
