// Bill procedures of the printing: a printed bill is recorded with the
// number on its paper, once, and a reprint is marked. Rules: docs/bills.md.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Printing.h"
#include "platform/common/BillKinds.h"

#include <QDateTime>
#include <optional>

namespace aq::server {
namespace {

using namespace proc;

constexpr int kPrintBills = 5003004; // 打印票据

QString operatorName(ProcContext& ctx) {
    return ctx.scalar(QStringLiteral("SELECT suUserName FROM SY_Users WHERE suUserCode = :u"),
                      p({{"u", ctx.operatorCode()}}))
        .toString();
}

// The charge of the bill holding the number in the same company, kind and
// invoice code, if another bill holds it.
std::optional<QString> holderOf(ProcContext& ctx, const QString& company, int billType, const QString& code,
                                int billNo, qint64 recNo) {
    const QList<QVariantList> r =
        rows(ctx,
             QStringLiteral("SELECT ChargeID FROM TM_BillDetail WHERE COALESCE(CompCode, '') = :c AND BillType = :t "
                            "AND COALESCE(String8, '') = :code AND BillNo = :n AND RecNo <> :r"),
             p({{"c", company}, {"t", billType}, {"code", code}, {"n", billNo}, {"r", recNo}}));
    if (r.isEmpty())
        return std::nullopt;
    return r.first().value(0).toString().trimmed();
}

QString numberTaken(int billNo, const QString& holder) {
    return QStringLiteral("票号[%1]已被流水号[%2]的票据使用,请核对票号设置!").arg(billNo).arg(holder);
}

// TM_SetPrinted(charge id, operator, number, RecNo, invoice code).
CallResult setPrinted(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kPrintBills);
    const QString chargeId = argText(args, 0).trimmed();
    const int billNo = argInt(args, 2);
    const qint64 recNo = argInt(args, 3);
    const QString code = argText(args, 4).trimmed();
    if (billNo < 0)
        throw Error(err::kArgs, QStringLiteral("票号不能为负数"));
    const QList<QVariantList> found =
        rows(ctx,
             QStringLiteral("SELECT ChargeID, BillType, BillNo, Printed, Canceled, CompCode, String8 "
                            "FROM TM_BillDetail WHERE RecNo = :r"),
             p({{"r", recNo}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("票据记录[%1]不存在!").arg(recNo));
    const QVariantList& b = found.first();
    const QString rowCharge = b[0].toString().trimmed();
    const int billType = b[1].toInt();
    const int storedNo = b[2].toInt();
    const bool printed = b[3].toInt() != 0;
    const bool canceled = b[4].toInt() != 0;
    const QString company = b[5].toString().trimmed();
    ctx.requireCompany(company);
    if (!chargeId.isEmpty() && !sameCode(chargeId, rowCharge))
        throw Error(err::kProc, QStringLiteral("票据记录[%1]不属于流水号[%2]!").arg(recNo).arg(chargeId));
    if (canceled)
        throw Error(err::kProc, QStringLiteral("票据记录[%1]已作废,不能打印!").arg(recNo));
    const QVariantMap key = p({{"r", recNo}, {"n", billNo}});

    if (printed) {
        // A reprint keeps the bill's number; it is marked, nothing else changes.
        if (billNo != storedNo)
            throw Error(err::kProc,
                        QStringLiteral("重打票据的票号[%1]与原票号[%2]不同!").arg(billNo).arg(storedNo));
        const QSqlQuery q = ctx.exec(
            QStringLiteral("UPDATE TM_BillDetail SET Added = 1 WHERE RecNo = :r AND Printed = 1 AND BillNo = :n"), key);
        if (q.numRowsAffected() != 1)
            throw Error(err::kProc, QStringLiteral("票据记录[%1]已被其他操作员修改,请刷新后重试!").arg(recNo));
        return done();
    }

    // The invoice code on the paper; a kind without one keeps the row's.
    const QString storedCode = b[6].toString().trimmed();
    const QString newCode = code.isEmpty() ? storedCode : code;
    const bool numbered = billNo > 0 && billType != bills::kVatInvoice;
    if (numbered) {
        if (const auto holder = holderOf(ctx, company, billType, newCode, billNo, recNo))
            throw Error(err::kProc, numberTaken(billNo, *holder));
    }
    QSqlQuery q;
    try {
        // Guarded: only an unprinted, valid row is marked, so of two sessions
        // printing the same bill one records it and the other is refused.
        q = ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET BillNo = :n, Printed = 1, PrintDate = :now, "
                                    "PrintUser = :u, PrintUserName = :un, String8 = :code "
                                    "WHERE RecNo = :r AND Printed = 0 AND COALESCE(Canceled, 0) = 0"),
                     p({{"n", billNo},
                        {"now", QDateTime::currentDateTime()},
                        {"u", ctx.operatorCode()},
                        {"un", operatorName(ctx)},
                        {"code", newCode},
                        {"r", recNo}}));
    } catch (const Error& e) {
        // Another cashier recorded the number between the check and the update.
        if (numbered && e.message().contains(QString::fromLatin1(kBillNumberIndex), Qt::CaseInsensitive))
            throw Error(err::kProc, QStringLiteral("票号[%1]已被其他操作员使用,请核对票号设置!").arg(billNo));
        throw;
    }
    if (q.numRowsAffected() != 1)
        throw Error(err::kProc, QStringLiteral("票据记录[%1]已被其他操作员打印!").arg(recNo));
    return done();
}

// TM_GetLastChargeID(operator): the charge of the operator's latest bill row.
QVariant lastChargeId(ProcContext& ctx, const QVariantList& args) {
    QString cashier = argText(args, 0).trimmed();
    if (cashier.isEmpty())
        cashier = ctx.operatorCode();
    // Read to the end before the company checks run their own statements.
    const QList<QVariantList> found =
        rows(ctx,
             QStringLiteral("SELECT ChargeID, CompCode FROM TM_BillDetail WHERE ChargeUser = :u ORDER BY RecNo DESC"),
             p({{"u", cashier}}));
    for (const QVariantList& r : found)
        if (ctx.companyAllowed(r.value(1).toString()))
            return r.value(0).toString().trimmed();
    return QString();
}

} // namespace

void registerBills(Registry& r) {
    r.addProcedure(QStringLiteral("TM_SetPrinted"), 5, setPrinted);
    r.addFunction(QStringLiteral("TM_GetLastChargeID"), 1, lastChargeId);
}

} // namespace aq::server
