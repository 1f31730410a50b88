// Bill procedures of the printing: a bill's number is reserved on its row
// before the paper prints, a printed bill is recorded with the number on its
// paper, once, and a reprint is marked. Rules: docs/bills.md.

#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Printing.h"
#include "platform/common/BillKinds.h"

#include <QDateTime>
#include <optional>

namespace aq::server {
namespace {
namespace bills_cpp {

using namespace proc;

constexpr int kPrintBills = 5003004; // 打印票据

QString operatorName(ProcContext& ctx) {
    return ctx.scalar(QStringLiteral("SELECT suUserName FROM SY_Users WHERE suUserCode = :u"),
                      p({{"u", ctx.operatorCode()}}))
        .toString();
}

// The charge of the bill holding the number in the same company, kind and
// invoice code, if another bill holds it; a bill carried forward into
// history holds its number for good.
std::optional<QString> holderOf(ProcContext& ctx, const QString& company, int billType, const QString& code,
                                int billNo, qint64 recNo) {
    const QList<QVariantList> r =
        rows(ctx,
             QStringLiteral("SELECT ChargeID FROM V_TM_BillDetailAll WHERE COALESCE(CompCode, '') = :c AND BillType = :t "
                            "AND COALESCE(String8, '') = :code AND BillNo = :n AND RecNo <> :r"),
             p({{"c", company},
                {"t", billType},
                {"code", code.isNull() ? QStringLiteral("") : code}, // no code is the empty one, not a null
                {"n", billNo},
                {"r", recNo}}));
    if (r.isEmpty())
        return std::nullopt;
    return r.first().value(0).toString().trimmed();
}

QString numberTaken(int billNo, const QString& holder) {
    return QStringLiteral("票号[%1]已被流水号[%2]的票据使用,请核对票号设置!").arg(billNo).arg(holder);
}

QString numberRaced(int billNo) {
    return QStringLiteral("票号[%1]已被其他操作员使用,请核对票号设置!").arg(billNo);
}

bool isNumberClash(const Error& e) {
    return e.message().contains(QString::fromLatin1(kBillNumberIndex), Qt::CaseInsensitive);
}

// A bill row as the procedures check it.
struct BillRow {
    qint64 recNo = 0;
    QString charge;
    int billType = 0;
    int billNo = 0;
    bool printed = false;
    bool canceled = false;
    QString company;
    QString code; ///< String8: the invoice code
    QString holder; ///< PrintUser of an unprinted row: who reserved its number
};

constexpr int kOtherCashiers = 5011003; // acting on other cashiers' bills
constexpr int kOthersPrinted = 5001009; // bills another operator printed

// A number another operator reserved is that operator's to print or give
// back, unless the session may act for other cashiers.
void requireOwnReservation(ProcContext& ctx, const BillRow& row) {
    if (row.printed || row.billNo == 0 || row.holder.isEmpty() || sameCode(row.holder, ctx.operatorCode()))
        return;
    if (!ctx.hasRight(ctx.operatorCode(), kOtherCashiers))
        throw Error(err::kAuth, QStringLiteral("票号[%1]是操作员[%2]预留的,当前操作员不能处理!")
                                    .arg(row.billNo)
                                    .arg(row.holder));
}

// The row of RecNo, of a company the session works in and of the charge
// (when one is given); refused when it is missing, and when it is cancelled
// unless the caller only gives something back.
BillRow billRow(ProcContext& ctx, qint64 recNo, const QString& chargeId, bool canceledToo = false) {
    const QList<QVariantList> found =
        rows(ctx,
             QStringLiteral("SELECT ChargeID, BillType, BillNo, Printed, Canceled, CompCode, String8, PrintUser "
                            "FROM TM_BillDetail WHERE RecNo = :r"),
             p({{"r", recNo}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("票据记录[%1]不存在!").arg(recNo));
    const QVariantList& b = found.first();
    BillRow row;
    row.recNo = recNo;
    row.charge = b[0].toString().trimmed();
    row.billType = b[1].toInt();
    row.billNo = b[2].toInt();
    row.printed = b[3].toInt() != 0;
    row.canceled = b[4].toInt() != 0;
    row.company = b[5].toString().trimmed();
    row.code = b[6].toString().trimmed();
    row.holder = b[7].toString().trimmed();
    ctx.requireCompany(row.company);
    if (!chargeId.isEmpty() && !sameCode(chargeId, row.charge))
        throw Error(err::kProc, QStringLiteral("票据记录[%1]不属于流水号[%2]!").arg(recNo).arg(chargeId));
    if (row.canceled && !canceledToo)
        throw Error(err::kProc, QStringLiteral("票据记录[%1]已作废,不能打印!").arg(recNo));
    return row;
}

// Bill-number management (SY_Params' TM_InvMng): on, the cashiers' ranges
// give the numbers; off, the system numbers the bills itself.
bool numbersManaged(ProcContext& ctx) {
    return proc::flagOn(ctx.scalar(QStringLiteral("SELECT TM_InvMng FROM SY_Params WHERE RecNo = 1")));
}

// The next number of the company, kind and invoice code: one above the
// highest any bill holds, those carried forward to history too. The parameters' row is locked first, so sessions
// numbering bills this way take turns and never choose the same number.
int nextFreeNumber(ProcContext& ctx, const QString& company, int billType, const QString& code) {
    rows(ctx, QStringLiteral("SELECT RecNo FROM SY_Params WHERE RecNo = 1") +
                  ctx.dialect().lockSql(Dialect::Lock::Update));
    return ctx
               .scalar(QStringLiteral("SELECT COALESCE(MAX(BillNo), 0) FROM V_TM_BillDetailAll WHERE "
                                      "COALESCE(CompCode, '') = :c AND BillType = :t AND COALESCE(String8, '') = :code"),
                       p({{"c", company},
                          {"t", billType},
                          {"code", code.isNull() ? QStringLiteral("") : code}}))
               .toInt() +
           1;
}

// TM_ReserveBillNo(charge id, operator, number, RecNo, invoice code): the
// number goes onto the unprinted, unnumbered bill row before its paper
// prints. The unique bill number index decides between two sessions asking
// for the same number at once; the guarded update (BillNo still 0) between
// two sessions asking for the same row. Number 0, only while bill numbers
// are not managed: the next free number of the company, kind and invoice
// code (a session that lost it to another runs again and takes the next).
// The answer is the number reserved (BillNo).
CallResult reserveBillNo(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kPrintBills);
    const QString chargeId = argText(args, 0).trimmed();
    int billNo = argInt(args, 2);
    const qint64 recNo = argInt(args, 3);
    const QString code = argText(args, 4).trimmed();
    const bool automatic = billNo == 0;
    if (billNo < 0 || (automatic && numbersManaged(ctx)))
        throw Error(err::kArgs, QStringLiteral("预留的票号必须大于0"));
    const BillRow row = billRow(ctx, recNo, chargeId);
    if (row.billType == bills::kVatInvoice || row.billType == bills::kAdvanceReceipt)
        throw Error(err::kArgs, QStringLiteral("票据记录[%1]的票据类型不使用票号!").arg(recNo));
    if (row.printed)
        throw Error(err::kProc, QStringLiteral("票据记录[%1]已被其他操作员打印!").arg(recNo));
    if (row.billNo != 0)
        throw Error(err::kProc, QStringLiteral("票据记录[%1]已有票号[%2],可能正被其他操作员打印!")
                                    .arg(recNo)
                                    .arg(row.billNo));
    // The invoice code on the paper; a kind without one keeps the row's.
    const QString newCode = code.isEmpty() ? row.code : code;
    if (automatic)
        billNo = nextFreeNumber(ctx, row.company, row.billType, newCode);
    if (const auto holder = holderOf(ctx, row.company, row.billType, newCode, billNo, recNo))
        throw Error(err::kProc, numberTaken(billNo, *holder));
    QSqlQuery q;
    try {
        // Until the paper prints, PrintUser names who reserved the number.
        q = ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET BillNo = :n, String8 = :code, PrintUser = :u "
                                    "WHERE RecNo = :r AND Printed = 0 AND COALESCE(Canceled, 0) = 0 "
                                    "AND COALESCE(BillNo, 0) = 0"),
                     p({{"n", billNo}, {"code", newCode}, {"u", ctx.operatorCode()}, {"r", recNo}}));
    } catch (const Error& e) {
        // Another cashier reserved the number between the check and the
        // update; a number the system chose is chosen again.
        if (isNumberClash(e) && automatic)
            throw DbConflict(err::kDb, numberRaced(billNo));
        if (isNumberClash(e))
            throw Error(err::kProc, numberRaced(billNo));
        throw;
    }
    if (q.numRowsAffected() != 1)
        throw Error(err::kProc, QStringLiteral("票据记录[%1]已被其他操作员打印或预留票号!").arg(recNo));
    CallResult out;
    out.returnValue = billNo;
    DataPacket packet;
    packet.fields << FieldDef{QStringLiteral("BillNo"), FieldType::Integer, 0, false, false, false};
    packet.rows << Row{billNo};
    out.data = packet;
    return out;
}

// TM_ReleaseBillNo(RecNo, number): a reservation whose paper did not print
// gives its number back; the row is unnumbered again.
CallResult releaseBillNo(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kPrintBills);
    const qint64 recNo = argInt(args, 0);
    const int billNo = argInt(args, 1);
    if (billNo <= 0)
        throw Error(err::kArgs, QStringLiteral("票号必须大于0"));
    const BillRow row = billRow(ctx, recNo, QString(), true);
    requireOwnReservation(ctx, row);
    const QSqlQuery q = ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET BillNo = 0, PrintUser = NULL WHERE RecNo = :r "
                                                "AND Printed = 0 AND BillNo = :n"),
                                 p({{"r", recNo}, {"n", billNo}}));
    if (q.numRowsAffected() != 1)
        throw Error(err::kProc, row.printed ? QStringLiteral("票据记录[%1]已打印,票号不能退回!").arg(recNo)
                                            : QStringLiteral("票据记录[%1]没有预留票号[%2]!").arg(recNo).arg(billNo));
    return done();
}

constexpr int kVatNumbers = 5017; // 补增值税票号

// A VAT invoice is written by hand; its number is recorded here. The
// company's VAT counter row is locked first, so two sessions recording VAT
// numbers of one company take turns (a company without the row gets an
// unset one). A number another customer's valid VAT bill of the company
// holds is refused; one paper invoice may cover several bills of the same
// customer. With `currentAsRead` (the company's current VAT number as the
// client read it) the counter moves to number + 1 by compare-and-set in the
// same transaction, so a recorded number and the counter never part.
void takeVatNumber(ProcContext& ctx, const BillRow& row, int billNo, std::optional<int> currentAsRead) {
    const QString lock = QStringLiteral("SELECT bZZInvNo, eZZInvNo, cZZInvNo FROM TM_VATNO WHERE CompCode = :c") +
                         ctx.dialect().lockSql(Dialect::Lock::Update);
    QList<QVariantList> counter = rows(ctx, lock, p({{"c", row.company}}));
    if (counter.isEmpty()) {
        try {
            ctx.exec(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) "
                                    "VALUES (:c, 0, 0, 0, 0)"),
                     p({{"c", row.company}}));
        } catch (const DbKeyViolation& e) {
            throw DbConflict(err::kDb, e.message()); // created a moment before: run again
        }
        counter = rows(ctx, lock, p({{"c", row.company}}));
    }
    const QString customer =
        ctx.scalar(QStringLiteral("SELECT CustID FROM TM_BillDetail WHERE RecNo = :r"), p({{"r", row.recNo}}))
            .toString()
            .trimmed();
    for (const QVariantList& other :
         rows(ctx,
              QStringLiteral("SELECT ChargeID, CustID FROM TM_BillDetail WHERE COALESCE(CompCode, '') = :c "
                             "AND BillType = :t AND BillNo = :n AND Printed = 1 AND COALESCE(Canceled, 0) = 0 "
                             "AND RecNo <> :r"),
              p({{"c", row.company}, {"t", bills::kVatInvoice}, {"n", billNo}, {"r", row.recNo}})))
        if (other.value(1).toString().trimmed() != customer)
            throw Error(err::kProc, QStringLiteral("增值税发票号[%1]已被流水号[%2]使用,请核对发票号码!")
                                        .arg(billNo)
                                        .arg(other.value(0).toString().trimmed()));
    if (!currentAsRead || counter.isEmpty())
        return;
    const int first = counter.first().value(0).toInt(), last = counter.first().value(1).toInt();
    if (first == 0 && last == 0)
        return; // no range registered: nothing to move
    if (billNo < first || billNo > last)
        throw Error(err::kProc, QStringLiteral("增值税发票号[%1]不在公司登记的号码范围(%2-%3)内!")
                                    .arg(billNo)
                                    .arg(first)
                                    .arg(last));
    const QSqlQuery q = ctx.exec(QStringLiteral("UPDATE TM_VATNO SET cZZInvNo = :n, iZZCount = :i "
                                                "WHERE CompCode = :c AND cZZInvNo = :old"),
                                 p({{"n", billNo + 1}, {"i", last - billNo}, {"c", row.company}, {"old", *currentAsRead}}));
    if (q.numRowsAffected() != 1)
        throw Error(err::kProc, QStringLiteral("增值税发票号码已被其他操作员修改,请重新读取后再设置!"));
}

// TM_SetPrinted(charge id, operator, number, RecNo, invoice code[, the
// company's current VAT number as read]).
CallResult setPrinted(ProcContext& ctx, const QVariantList& args) {
    const QString chargeId = argText(args, 0).trimmed();
    const int billNo = argInt(args, 2);
    const qint64 recNo = argInt(args, 3);
    const QString code = argText(args, 4).trimmed();
    if (billNo < 0)
        throw Error(err::kArgs, QStringLiteral("票号不能为负数"));
    std::optional<int> currentAsRead;
    if (args.size() > 5 && !args[5].isNull() && !args[5].toString().trimmed().isEmpty() && argInt(args, 5) >= 0)
        currentAsRead = argInt(args, 5);
    const BillRow row = billRow(ctx, recNo, chargeId);
    // Recording a hand-written VAT invoice's number is the VAT list's right too.
    if (row.billType != bills::kVatInvoice || !ctx.hasRight(ctx.operatorCode(), kVatNumbers))
        ctx.requireRight(kPrintBills);
    requireOwnReservation(ctx, row);
    if (currentAsRead && row.billType != bills::kVatInvoice)
        throw Error(err::kArgs, QStringLiteral("票据记录[%1]不是增值税发票!").arg(recNo));
    if (currentAsRead && billNo <= 0)
        throw Error(err::kArgs, QStringLiteral("  新票号不能为\"0\",请输入正确认的发票号码！！"));
    if (row.billType == bills::kVatInvoice && billNo > 0)
        takeVatNumber(ctx, row, billNo, currentAsRead);
    const QVariantMap key = p({{"r", recNo}, {"n", billNo}});

    if (row.printed) {
        // A printed bill is its printer's: another operator reprints it only
        // with the right to act on others' printed bills (a bill without a
        // printer counts as another's).
        if (!sameCode(row.holder, ctx.operatorCode()) && !ctx.hasRight(ctx.operatorCode(), kOthersPrinted))
            throw Error(err::kAuth, QStringLiteral(" 您无权操作他人的票据，不能进行此操作！  "));
        // A reprint keeps the bill's number; it is marked, nothing else changes.
        if (billNo != row.billNo)
            throw Error(err::kProc,
                        QStringLiteral("重打票据的票号[%1]与原票号[%2]不同!").arg(billNo).arg(row.billNo));
        const QSqlQuery q = ctx.exec(
            QStringLiteral("UPDATE TM_BillDetail SET Added = 1 WHERE RecNo = :r AND Printed = 1 AND BillNo = :n"), key);
        if (q.numRowsAffected() != 1)
            throw Error(err::kProc, QStringLiteral("票据记录[%1]已被其他操作员修改,请刷新后重试!").arg(recNo));
        return done();
    }

    // A row that holds a number (reserved, or given before) is recorded with
    // that number only: it is the one on its paper.
    const bool numbered = billNo > 0 && row.billType != bills::kVatInvoice;
    if (row.billNo != 0 && row.billNo != billNo && row.billType != bills::kVatInvoice)
        throw Error(err::kProc, QStringLiteral("票据记录[%1]的票号是[%2],不能记为[%3]!")
                                    .arg(recNo)
                                    .arg(row.billNo)
                                    .arg(billNo));
    // The invoice code on the paper; a kind without one keeps the row's.
    const QString newCode = code.isEmpty() ? row.code : code;
    if (numbered) {
        if (const auto holder = holderOf(ctx, row.company, row.billType, newCode, billNo, recNo))
            throw Error(err::kProc, numberTaken(billNo, *holder));
    }
    QSqlQuery q;
    try {
        // Guarded: only an unprinted, valid row still holding no number or
        // this one is marked, so of two sessions printing the same bill one
        // records it and the other is refused.
        q = ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET BillNo = :n, Printed = 1, PrintDate = :now, "
                                    "PrintUser = :u, PrintUserName = :un, String8 = :code "
                                    "WHERE RecNo = :r AND Printed = 0 AND COALESCE(Canceled, 0) = 0 "
                                    "AND (COALESCE(BillNo, 0) = 0 OR BillNo = :n OR BillType = :vat)"),
                     p({{"n", billNo},
                        {"now", QDateTime::currentDateTime()},
                        {"u", ctx.operatorCode()},
                        {"un", operatorName(ctx)},
                        {"code", newCode},
                        {"r", recNo},
                        {"vat", bills::kVatInvoice}}));
    } catch (const Error& e) {
        // Another cashier recorded the number between the check and the update.
        if (numbered && isNumberClash(e))
            throw Error(err::kProc, numberRaced(billNo));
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
    // Another cashier's charges are read only with the right to act for
    // other cashiers.
    if (!sameCode(cashier, ctx.operatorCode()))
        ctx.requireRight(kOtherCashiers);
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

} // namespace bills_cpp
} // namespace

void registerBills(Registry& r) {
    using namespace bills_cpp;
    r.addProcedure(QStringLiteral("TM_ReserveBillNo"), 5, reserveBillNo);
    r.addProcedure(QStringLiteral("TM_ReleaseBillNo"), 2, releaseBillNo);
    for (int n : {5, 6})
        r.addProcedure(QStringLiteral("TM_SetPrinted"), n, setPrinted);
    // The bill template action (票据样式设计) opens the operator's last charge.
    r.addReadFunction(QStringLiteral("TM_GetLastChargeID"), 1, proc::needsRight({5004}, lastChargeId));
}

} // namespace aq::server
