/*
 * Posts money for a customer or a project: collecting fee rows, a deposit, a payout of the
 * advance, a write-off of the last charge or a project payment, all through one routine. Control
 * runs from argument and right checks, through locks on period, customer and fee rows in that
 * order, to the charge, its row links, the new advance and the money log. Refusals leave by
 * exception, and nothing here commits or rolls back, so rows already claimed depend on the
 * caller's rollback. The stored advance and the last charge's balance must agree before each
 * customer posting and are moved together by it. Helpers at the end turn procedure arguments into
 * exact amounts and overflows into refusals.
 */
#include "platform/appserver/procedures/Posting.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/Counter.h"
#include "platform/appserver/procedures/Periods.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/schema/Money12.h"
#include "platform/money/Money.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace aq::server {

namespace {
namespace posting_cpp {

using proc::p;
using proc::requireAnyRight;
using proc::storedMoney;
using proc::refuse;
using proc::dec;

// One kind of fee row as the posting reads, guards and links it.
struct RowKindInfo {
    // Stored as RowKind in the links; its first letter also decides in post which rows take a VAT
    // share and which id list of the charge they join.
    const char* code;        ///< W, S, O
    // Table and column names are spliced into the SQL text, so they must stay constants from
    // kKinds and never come from a request.
    const char* table;
    // A comma-separated list pasted whole into the SELECT. post counts the commas to know how many
    // result columns to add up, so an expression containing a comma of its own would shift the
    // columns after it.
    const char* due;         ///< columns whose sum is the due
    const char* lateFees;    ///< columns whose sum is the late fee ("0": none)
    const char* vat;         ///< VAT share column ("0": none)
    // Must be a single column, because post reads it at the one position right after the VAT
    // column.
    const char* vatBase;     ///< what a VAT share may reach ("0": no share set by the posting)
    // The text "0" is also compared literally in post: it drops the hold condition from the claim,
    // as there is no column to test.
    const char* banked;      ///< hold flag ("0": never held)
    bool stampsCharge;       ///< the row keeps ChargeDate / ChargeUser
};

// The order W, S, O must match the lists array in post, which pairs the two by index, and it is
// also the order in which rows are locked. HoldRef is selected from each table here, so a new
// kind's table needs that column even when its hold flag is "0".
const RowKindInfo kKinds[] = {
    {"W", "RE_DATA", "SumTotail", "WRLFTotail, PRLFTotail", "VATTotail", "WRTotail", "Banked", false},
    {"S", "CH_WSTotail", "WSTotail, WSLFTotail", "WSLFTotail", "0", "0", "Banked", true},
    {"O", "CH_Other", "Totail", "0", "VATTotail", "0", "0", true},
};

// The amounts of one claimed row as read under its lock. The due total, the charge's id lists and
// the links are all built from these, not from a second read. The kind pointer stays valid because
// kKinds is static.
struct Row {
    const RowKindInfo* kind;
    int recNo;
    Decimal due, lateFee, vat;
};

// Cuts only between numbers, so the text never ends in half an id. With 12 and 345 and a limit of
// 5, "12" fits, but ";345" would make 6 characters, so the result is "12".
QString joined(const QList<int>& v, qsizetype limit) {
    QString s;
    for (int n : v) {
        const QString piece = (s.isEmpty() ? QString() : QStringLiteral(";")) + QString::number(n);
        if (s.size() + piece.size() > limit)
            break; // the links hold the whole list; the text is for display
        // The piece carries its own separator, so the length tested above is exactly the length
        // appended.
        s += piece;
    }
    return s;
}

} // namespace posting_cpp
} // namespace

// Numbers are padded to 16 digits, so that text order equals number order: 42 becomes
// 0000000000000042.
QString Posting::nextChargeId(ProcContext& ctx) {
    using namespace posting_cpp;
    qint64 n = 0;
    if (ctx.dialect().name() == QStringLiteral("postgres")) {
        // No lock that lasts to the commit; a rolled-back posting leaves a gap.
        n = ctx.scalar(QStringLiteral("SELECT nextval('SQ_ChargeID')")).toLongLong();
    } else {
        // The writer holds the database: the number counted and read in one statement.
        n = ctx.scalar(QStringLiteral("UPDATE SY_Sequences SET SeqValue = SeqValue + 1 WHERE SeqName = :n "
                                      "RETURNING SeqValue"),
                       p({{"n", QString::fromLatin1(kChargeSequence)}}))
                .toLongLong();
    }
    // A missing sequence row gives an invalid value that converts to 0 and is caught here. The
    // upper bound is the largest number of 16 digits; one more would break the fixed width.
    if (n <= 0 || n > 9999999999999999LL)
        throw Error(err::kDb, QStringLiteral("the charge number sequence is exhausted or missing"));
    return QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0'));
}

// Steps 1 to 5 only check, lock and read; writing starts with the row claims in step 6. The caller
// must therefore run it in a transaction and undo everything when it throws. Checks that need no
// database come first, so malformed requests take no locks.
PostingResult Posting::post(const PostingRequest& r) {
    using namespace posting_cpp;
    ProcContext& ctx = m_ctx;
    const Dialect& dialect = ctx.dialect();
    const QString cust = r.custId.trimmed();
    const bool hasRows = !r.waterRows.isEmpty() || !r.sanitationRows.isEmpty() || !r.otherRows.isEmpty();
    const bool payout = r.payout;
    // Without rows the sign decides: a negative amount is a write-off unless the request calls it
    // a payout, and a positive one is a deposit. A project payment never counts as a write-off,
    // because its amount must be above 0.
    const bool writeOff = !hasRows && r.paid < Decimal(0) && !payout;
    static const QStringList tolls{QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003"),
                                   QStringLiteral("004"), QStringLiteral("005"), QStringLiteral("006")};
    const bool projectPayment = r.project.has_value();
    if (projectPayment) {
        if (hasRows || !cust.isEmpty())
            throw Error(err::kArgs, QStringLiteral("工程收费不能同时收取用户的费用"));
        // The row number becomes the RecNo of the 'P' link and the target of the PR_Charging
        // update, so it has to name a real row.
        if (r.project->chargingRow <= 0)
            throw Error(err::kArgs, QStringLiteral("工程收费记录无效"));
        if (r.paid <= Decimal(0))
            throw Error(err::kArgs, QStringLiteral("本次实收金额必须大于0!"));
    } else if (cust.isEmpty() || cust.size() > 18) {
        throw Error(err::kArgs, QStringLiteral("用户编号不能为空！"));
    }
    // A payout must bring its own right. With none given, the choice in step 1 would fall through
    // to the deposit right, because writeOff is false for a payout.
    if (payout && (hasRows || projectPayment || r.paid >= Decimal(0) || r.right <= 0))
        throw Error(err::kArgs, QStringLiteral("预存款退还只能是没有收费记录的负数金额"));
    if (!tolls.contains(r.tollType))
        throw Error(err::kArgs, QStringLiteral("未知的缴费类型[%1]").arg(r.tollType.left(20)));
    // The kind decides where the non-cash part is booked: 2 goes to PosTotail, 0 and 1 to
    // BankTotail. Kind 0 also makes the whole amount cash when no cash figure is sent.
    if (r.payKind < 0 || r.payKind > 2)
        throw Error(err::kArgs, QStringLiteral("未知的支付方式[%1]").arg(r.payKind));
    if (hasRows && r.paid < Decimal(0))
        throw Error(err::kArgs, QStringLiteral("实收金额不能小于0"));
    // Paying rows from the advance ("005") takes no money in: the balance
    // pays, so the paid amount is 0 and the advance split moves the balance.
    if (hasRows && r.tollType == QStringLiteral("005") && !r.paid.isZero())
        throw Error(err::kArgs, QStringLiteral("预付款扣款的实收金额必须为0"));
    // Each share must name a water row of this request, once. The claim loop takes the last match,
    // so a duplicate would silently override the earlier amount.
    for (qsizetype i = 0; i < r.vatShares.size(); ++i) {
        if (!r.waterRows.contains(r.vatShares[i].first))
            throw Error(err::kArgs, QStringLiteral("增值税金额的收费记录[%1]不在所收记录中").arg(r.vatShares[i].first));
        for (qsizetype j = 0; j < i; ++j)
            if (r.vatShares[j].first == r.vatShares[i].first)
                throw Error(err::kArgs, QStringLiteral("收费记录[%1]的增值税金额重复").arg(r.vatShares[i].first));
    }

    // 1. The right for what is posted.
    if (r.fee < Decimal(0) || (!r.fee.isZero() && !hasRows))
        throw Error(err::kArgs, QStringLiteral("手续费[%1]无效").arg(r.fee.toString(2)));
    // A hold reference turns the row checks round: instead of refusing held rows, the posting then
    // takes only rows held under exactly this reference.
    const QString holdRef = r.holdRef.trimmed();
    if (!holdRef.isEmpty() && !hasRows)
        throw Error(err::kArgs, QStringLiteral("银行代扣销帐没有收费记录"));
    // Rows are collected by the counter, the batch wizard and hand
    // invoicing alike: the right of any of them will do.
    if (r.right > 0)
        ctx.requireRight(r.right);
    else if (projectPayment)
        ctx.requireRight(rights::kProjectCharge);
    else if (hasRows && r.tollType == QStringLiteral("005"))
        ctx.requireRight(rights::kAdvanceDeduct);
    else if (hasRows)
        requireAnyRight(ctx, {rights::kCounterPost, rights::kBatchCharge, rights::kHandInvoice});
    else
        ctx.requireRight(writeOff ? rights::kWriteOff : rights::kDeposit);
    // With rows a paid amount of 0 is legitimate, as when the advance pays, so only postings
    // without rows are stopped here.
    if (!projectPayment && !hasRows && r.paid.isZero())
        refuse(QStringLiteral("预存金额必须大于0"));

    // 2. The company of the customer (of the project).
    QString comp;
    if (projectPayment) {
        comp = r.project->company.trimmed();
    } else {
        // Read without a lock because the period lock needs the company and must come before the
        // customer's. The customer is read again, locked, in step 4.
        const QVariant company =
            ctx.scalar(QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}));
        // An invalid value means no such customer; a customer with an empty company code passes
        // here and is left to the company check below.
        if (!company.isValid())
            refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust));
        comp = company.toString().trimmed();
    }
    ctx.requireCompany(comp);

    // 3. The open period of the business date; its row is locked shared
    //    (first in the lock order) so that no close runs under the posting.
    const QDate day = ctx.businessDate();
    // Must stay ahead of the customer and row locks: taking them in another order could deadlock
    // with a posting or a close that follows the common order.
    lockOpenPeriod(ctx, comp, QStringLiteral("收费"));

    // 4. The customer, locked: one posting per customer at a time (a
    //    project's caller holds the project's lock instead).
    QString custName, custAddress;
    // Stays 0 for a project payment, which has no advance. Its due is set to the paid amount, so
    // nothing is left over for a balance.
    Decimal advance;
    if (projectPayment) {
        custName = r.project->name;
        custAddress = r.project->address;
    } else {
        // The balance, the last charge and the net paid in are all read after this lock, so no
        // other posting for the customer can change them before this one ends.
        const auto customer = proc::rows(ctx,
            QStringLiteral("SELECT FullName, Address, Advance FROM CM_Files WHERE CustID = :c") +
                dialect.lockSql(Dialect::Lock::Update),
            p({{"c", cust}}));
        if (customer.isEmpty())
            refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust));
        custName = customer.first().value(0).toString();
        custAddress = customer.first().value(1).toString();
        advance = storedMoney(customer.first().value(2));
    }

    // 5. A request id already posted answers its charge and writes nothing;
    //    one of another customer or company is refused.
    const QString requestId = r.requestId.trimmed();
    // Has to come before the row checks: on a repeat the rows are already charged by the first
    // run, and the caller would get a refusal instead of the charge number.
    if (!requestId.isEmpty()) {
        const QString known =
            repeatedCharge(ctx, requestId, cust, comp, projectPayment ? r.project->projectsNo : QString());
        if (!known.isEmpty())
            return PostingResult{known, true};
    }

    // The balance before: the last charge's, which must be the customer's.
    Decimal last = advance;
    // The highest RecNo is taken as the latest charge. A customer without charges starts from the
    // stored advance.
    const auto lastCharge = projectPayment ? QList<QVariantList>() : proc::rows(ctx,
        QStringLiteral("SELECT BalanceTotail FROM TM_Details WHERE CustID = :c ORDER BY RecNo DESC LIMIT 1"),
        p({{"c", cust}}));
    if (!lastCharge.isEmpty()) {
        last = storedMoney(lastCharge.first().value(0));
        // Each charge continues from the balance of the one before. Posting on top of a difference
        // would carry it into all later balances, so the posting stops instead.
        if (last != advance)
            throw Error(err::kDb, QStringLiteral("用户[%1]的预存余额%2与最后一笔收费的结余%3不一致,请联系管理员")
                                      .arg(cust, advance.toString(), last.toString()));
    }

    // The counter collects a sanitation row with the month row it is folded
    // into, so the due includes it; a list that is not the fold of these
    // month rows (a stale lookup, a row after the last match) is refused,
    // after the rows' own checks: rows another cashier collected meanwhile
    // are told as such.
    bool foldMismatch = false;
    // If the fold gives row 10 the sanitation rows 3 and 4, and row 11 the row 5, then collecting
    // 10 and 11 expects 3, 4, 5. Sending 5, 3, 4 matches after sorting; sending 3, 4 does not. It
    // is worked out before the claims below, which mark the rows charged.
    if (r.foldSanitation && !r.sanitationRows.isEmpty()) {
        QList<int> expected;
        for (const auto& [monthRow, share] : counterFold(ctx, cust))
            if (r.waterRows.contains(monthRow))
                expected << share.recNos;
        QList<int> sent = r.sanitationRows;
        std::sort(expected.begin(), expected.end());
        std::sort(sent.begin(), sent.end());
        foldMismatch = expected != sent;
    }

    // 6. The fee rows, by kind and ascending RecNo, locked and checked, then
    //    claimed with a guarded update.
    QList<Row> rows;
    // Same order as kKinds; the loop reads both with the same index.
    const QList<int>* lists[] = {&r.waterRows, &r.sanitationRows, &r.otherRows};
    const QString user = ctx.operatorCode();
    // The business date with the present clock time. Claimed rows and the charge share this one
    // stamp, while the money log records the system date.
    const QDateTime when(day, QTime::currentTime());
    for (int k = 0; k < 3; ++k) {
        const RowKindInfo& kind = kKinds[k];
        QList<int> ids = *lists[k];
        // Ascending order makes two postings that share rows lock them in the same sequence, so
        // neither waits on the other in a circle. The duplicate test below also relies on it,
        // since it compares neighbours only.
        std::sort(ids.begin(), ids.end());
        if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
            throw Error(err::kArgs, QStringLiteral("收费记录重复"));
        for (int id : ids) {
            // Result columns 0 to 3 are fixed and 4 is the hold flag; from 5 on come the due
            // columns, the late fee columns, VAT, VAT base and HoldRef. For W that is due at 5,
            // late fees at 6 and 7, VAT at 8, base at 9 and HoldRef at 10.
            const auto found = proc::rows(ctx,
                QStringLiteral("SELECT CustID, CompCode, Audited, Charged, %1, %2, %3, %4, %5, HoldRef FROM %6 WHERE RecNo = :r")
                        .arg(QString::fromLatin1(kind.banked), QString::fromLatin1(kind.due),
                             QString::fromLatin1(kind.lateFees), QString::fromLatin1(kind.vat),
                             QString::fromLatin1(kind.vatBase), QString::fromLatin1(kind.table)) +
                    dialect.lockSql(Dialect::Lock::Update),
                p({{"r", id}}));
            if (found.isEmpty())
                refuse(QStringLiteral("收费记录[%1]不存在").arg(id));
            const QVariantList& f = found.first();
            if (!proc::sameCode(f.value(0).toString(), cust))
                refuse(QStringLiteral("收费记录[%1]不属于用户[%2]").arg(id).arg(cust));
            // The row carries its own company, which need not be the customer's present one, so
            // the operator's access is checked for it separately.
            ctx.requireCompany(f.value(1).toString());
            // Tested before the audit and hold flags, so that a row collected by someone else is
            // reported as taken rather than with a less fitting reason.
            if (f.value(3).toInt() != 0)
                refuse(QString::fromUtf16(kRowsTakenMessage));
            if (f.value(2).toInt() != 1)
                refuse(QStringLiteral("收费记录[%1]未签发,不能收费").arg(id));
            // One more than the commas: "WRLFTotail, PRLFTotail" gives 2, and the placeholder "0"
            // gives 1, which is right because the constant also fills a result column.
            const int lfColumns = int(QString::fromLatin1(kind.lateFees).count(u',')) + 1;
            const int dueColumns = int(QString::fromLatin1(kind.due).count(u',')) + 1;
            const QString rowHold = f.value(5 + dueColumns + lfColumns + 2).toString().trimmed();
            // Other fees (O) select the constant 0 as their hold flag, so a settlement that lists
            // one is refused here.
            if (!holdRef.isEmpty()) {
                // A settlement collects exactly the rows its holder holds.
                if (f.value(4).toInt() != 1 || rowHold != holdRef)
                    refuse(QStringLiteral("收费记录[%1]不是本次银行代扣锁定的记录").arg(id));
            } else if (f.value(4).toInt() != 0) {
                refuse(QStringLiteral("收费记录[%1]已被银行或托收锁定,不能收费").arg(id));
            }
            // The amounts start at 0 and c walks the result from column 5. After both loops it
            // stands on the VAT column, with the VAT base right behind it.
            Row row{&kind, id, {}, {}, {}};
            int c = 5;
            for (int i = 0; i < dueColumns; ++i)
                row.due += storedMoney(f.value(c++));
            for (int i = 0; i < lfColumns; ++i)
                row.lateFee += storedMoney(f.value(c++));
            row.vat = storedMoney(f.value(c));
            // The VAT share sent with the posting, written with the claim.
            std::optional<Decimal> share;
            // Stays empty when no share was sent for the row; the claim then leaves the stored
            // VATTotail alone and the link records that stored value.
            if (kind.code[0] == 'W')
                for (const auto& [recNo, requested] : r.vatShares)
                    if (recNo == id)
                        share = money::vatShare(requested, storedMoney(f.value(c + 1)));
            // Repeats the hold check inside the UPDATE, so a hold placed after the read makes the
            // claim miss instead of being overrun.
            QString guard = QString::fromLatin1(kind.banked) == QStringLiteral("0")
                                ? QString()
                                : QStringLiteral(" AND %1 = 0").arg(QString::fromLatin1(kind.banked));
            QVariantMap values = kind.stampsCharge ? p({{"r", id}, {"d", when}, {"u", user}}) : p({{"r", id}});
            QString release;
            // Collecting a held row also clears its hold flag in the same statement. HoldRef
            // itself is kept, so the row still shows which settlement took it.
            if (!holdRef.isEmpty()) {
                guard = QStringLiteral(" AND Banked = 1 AND HoldRef = :h");
                release = QStringLiteral(", Banked = 0");
                values.insert(QStringLiteral("h"), holdRef);
            }
            if (share) {
                values.insert(QStringLiteral("vat"), dec(*share));
                // The link written in step 10 must show the share now stored in the row, not the
                // value read before it.
                row.vat = *share;
            }
            // The claim succeeds only if the row is still uncharged and audited, whatever was read
            // above. In the text %5, the hold release, stands in the SET part before %4, the extra
            // condition. ChargeID is not set yet, as the number is drawn later.
            QSqlQuery claimed = ctx.exec(
                QStringLiteral("UPDATE %1 SET Charged = 1%2%3%5 WHERE RecNo = :r AND Charged = 0 AND Audited = 1%4")
                    .arg(QString::fromLatin1(kind.table),
                         kind.stampsCharge ? QStringLiteral(", ChargeDate = :d, ChargeUser = :u") : QString(),
                         share ? QStringLiteral(", VATTotail = :vat") : QString(), guard, release),
                values);
            // Anything other than one changed row means the row moved on between read and update,
            // so the whole posting is refused rather than collected in part.
            if (claimed.numRowsAffected() != 1)
                refuse(QString::fromUtf16(kRowsTakenMessage));
            rows << row;
        }
    }

    if (foldMismatch)
        refuse(QString::fromUtf16(kFoldMismatchMessage));

    // 7. The due, from the stored rows only.
    Decimal due = projectPayment ? r.paid : Decimal();
    // The late fee is not added on top: for sanitation rows WSLFTotail is already one of the due
    // columns, and lateFee only records that portion for the link.
    for (const Row& row : rows)
        due += row.due;
    due += r.fee;
    // The comparison is exact and includes the handling fee, so a client must send the total it
    // showed with the fee in it.
    if (r.expectedDue && *r.expectedDue != due)
        refuse(QStringLiteral("应收金额已变为%1(查询时为%2),请重新查询").arg(due.toString(2), r.expectedDue->toString(2)));

    // 8. What the amounts allow.
    QString refCharge;
    if (hasRows) {
        if (r.tollType == QStringLiteral("005")) {
            const auto params = proc::rows(ctx, QStringLiteral("SELECT Adv_Condition, Adv_ConTotail, Adv_ConRatio "
                                                               "FROM SY_Params WHERE RecNo = 1"));
            // Without a parameter row the condition and both limits are 0.
            const int condition = params.isEmpty() ? 0 : params.first().value(0).toInt();
            const Decimal conTotail = params.isEmpty() ? Decimal() : storedMoney(params.first().value(1));
            const Decimal conRatio = params.isEmpty() ? Decimal() : storedMoney(params.first().value(2));
            if (!money::shortfallTolerated(due, r.paid, last, condition, conTotail, conRatio))
                refuse(QStringLiteral("预付款余额[%1]加实收金额[%2]不足应收金额[%3],超出允许的欠款范围")
                           .arg(last.toString(2), r.paid.toString(2), due.toString(2)));
        } else if (r.paid < money::counterLeast(due, last)) {
            refuse(QString::fromUtf16(kCounterShortMessage));
        }
    } else if (payout) {
        // Paying the advance back: what the account holds, never more, and
        // never money that was paid back already.
        if (Decimal(0) - r.paid > last)
            refuse(QStringLiteral("退还金额[%1]超过用户[%2]的预存余额[%3]")
                       .arg((Decimal(0) - r.paid).toString(2), cust, last.toString(2)));
        // Two limits apply to a payout. Paying back 50 needs a balance of at least 50 and also at
        // least 50 of net money paid in, so a balance that did not come from payments cannot be
        // drawn as cash.
        requireNetPaidIn(ctx, cust, Decimal(0) - r.paid);
    } else if (writeOff) {
        // A write-off takes back the customer's last charge, as the history
        // window offered it: the checks the window made are made again here,
        // under the customer's lock, in the window's order.
        const auto target = proc::rows(ctx,
            QStringLiteral("SELECT t.ChargeID, t.ChargeUser, t.PaiedTotail, t.DealTotail, t.BillKind, t.TollType, "
                           "t.RefChargeID, (SELECT COUNT(*) FROM TM_Details w WHERE w.RefChargeID = t.ChargeID), "
                           "(SELECT COUNT(*) FROM TM_ChargeRows l WHERE l.ChargeID = t.ChargeID) "
                           "FROM TM_Details t WHERE t.CustID = :c ORDER BY t.RecNo DESC LIMIT 1"),
            p({{"c", cust}}));
        if (target.isEmpty())
            refuse(QStringLiteral("用户[%1]没有可冲减的收费记录").arg(cust));
        const QVariantList& t = target.first();
        // Stored as RefChargeID of the new charge. The count in the query above finds it there,
        // which is how a second write-off of the same charge is recognised.
        refCharge = t.value(0).toString().trimmed();
        const Decimal targetPaid = storedMoney(t.value(2));
        const Decimal targetDue = storedMoney(t.value(3));
        // A charge with no due and no linked rows only moved the advance. The links are counted
        // too, because a charge of rows may have a due of 0.
        const bool deposit = targetDue.isZero() && t.value(8).toInt() == 0;
        // A returned or reversed charge, or a record of such, is not a state-0 charge.
        if (t.value(4).toInt() != 0)
            refuse(QStringLiteral("流水号[%1]的收费不是正常收费,不能冲减!").arg(refCharge));
        // A filled RefChargeID means the last charge is itself a write-off; a count above 0 means
        // another charge already takes it back.
        if (!t.value(6).toString().trimmed().isEmpty() || t.value(7).toInt() != 0)
            refuse(QString::fromUtf16(kWrittenOffMessage));
        if (!proc::sameCode(t.value(1).toString(), user))
            refuse(QString::fromUtf16(kWriteOffCollectorMessage));
        // A deposit has a due of 0 and is exempt. A charge that paid more or less than its due
        // also moved the advance, so it is not taken back this way.
        if (!deposit && targetPaid != targetDue)
            refuse(QString::fromUtf16(kWriteOffNotDueMessage));
        if (targetPaid <= Decimal(0))
            refuse(QString::fromUtf16(kWriteOffNotPositiveMessage));
        // The charge the client meant is no longer the last (a charge came
        // in meanwhile) when the toll type or the amount differ.
        if (t.value(5).toString().trimmed() != r.tollType || -r.paid != targetPaid)
            refuse(QString::fromUtf16(kWriteOffNotLastMessage));
        // Reached only when the request names the same toll type, since a differing one was
        // refused just above.
        if (t.value(5).toString().trimmed() == QStringLiteral("001"))
            refuse(QStringLiteral("营业厅收费记录不能冲减!"));
        // A deposit refunded meanwhile is not written off on top.
        requireNetPaidIn(ctx, cust, Decimal(0) - r.paid);
    }

    // 9. The charge.
    const money::AdvanceSplit split = money::advanceSplit(last, due, r.paid);
    // An explicit cash figure wins. Otherwise payment kind 0 counts as all cash and the other
    // kinds as none.
    const Decimal cash = r.cash.value_or(r.payKind == 0 ? r.paid : Decimal());
    // The bounds work for both signs: with 100 paid the cash may be 0 to 100, with -50 paid it may
    // be -50 to 0.
    if (cash < std::min(Decimal(0), r.paid) || cash > std::max(Decimal(0), r.paid))
        throw Error(err::kArgs, QStringLiteral("现金金额[%1]超出实收金额[%2]").arg(cash.toString(2), r.paid.toString(2)));
    // With 100 paid, of which 30 in cash, the remaining 70 go to PosTotail for kind 2 and to
    // BankTotail otherwise, so cash, bank and POS add up to the paid amount.
    const Decimal rest = r.paid - cash;
    // Drawn only after the checks above, so a request they refuse uses up no number.
    const QString chargeId = nextChargeId(ctx);
    QList<int> waterIds, sanitationIds;
    // Only water and sanitation ids have a display list in the charge; other fees are found
    // through the links alone.
    for (const Row& row : rows) {
        if (row.kind->code[0] == 'W')
            waterIds << row.recNo;
        else if (row.kind->code[0] == 'S')
            sanitationIds << row.recNo;
    }
    try {
        // Names, description and id lists are cut to a fixed length before storing. A missing
        // reference or request id is stored as NULL rather than as empty text, so postings without
        // a request id do not count as repeats of each other.
        ctx.exec(QStringLiteral(
                     "INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, PayKind, BillKind, TollType, CustID, "
                     "CustName, CustAddress, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, BalanceTotail, "
                     "AdvTotail, CashTotail, BankTotail, PosTotail, sDesc, RecNoLists, RecNoLists2, CompCode, "
                     "InvCreated, YearMonth, FeeTotail, RefChargeID, RequestID) VALUES (:id, :d, :u, :pk, 0, :tt, :c, "
                     ":cn, :ca, :last, :due, :paid, :adv, :minus, :bal, 0, :cash, :bank, :pos, :desc, :l1, :l2, :co, "
                     "0, 0, :fee, :ref, :req)"),
                 p({{"id", chargeId},
                    {"d", when},
                    {"u", user},
                    {"pk", r.payKind},
                    {"tt", r.tollType},
                    {"c", cust},
                    {"cn", custName.left(100)},
                    {"ca", custAddress.left(100)},
                    {"last", dec(last)},
                    {"due", dec(due)},
                    {"paid", dec(r.paid)},
                    {"adv", dec(split.thisAdv)},
                    {"minus", dec(split.thisMinus)},
                    {"bal", dec(split.balance)},
                    {"cash", dec(cash)},
                    {"bank", dec(r.payKind == 2 ? Decimal() : rest)},
                    {"pos", dec(r.payKind == 2 ? rest : Decimal())},
                    {"desc", r.desc.left(400)},
                    {"l1", joined(waterIds, 1000)},
                    {"l2", joined(sanitationIds, 1000)},
                    {"co", comp},
                    {"fee", dec(r.fee)},
                    {"ref", refCharge.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(refCharge)},
                    {"req", requestId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(requestId)}}));
    } catch (const DbKeyViolation& e) {
        // Another session posted the same request id (under another
        // customer's lock): run again, which answers its charge.
        if (!requestId.isEmpty())
            throw DbConflict(err::kDb, e.message());
        // Without a request id the violation cannot be a repeated request, so running again would
        // not help and the error goes up unchanged.
        throw;
    }

    // 10. The links and the rows' charge.
    for (const Row& row : rows) {
        // Amount is the row's full due; LFAmount and VATAmount are recorded beside it and are not
        // to be added to it. A key violation here means the row already has a link, and it is
        // reported like any row taken by another posting.
        try {
            ctx.exec(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, LFAmount, VATAmount, "
                                    "Active) VALUES (:id, :k, :r, :a, :lf, :vat, 1)"),
                     p({{"id", chargeId},
                        {"k", QString::fromLatin1(row.kind->code)},
                        {"r", row.recNo},
                        {"a", dec(row.due)},
                        {"lf", dec(row.lateFee)},
                        {"vat", dec(row.vat)}}));
        } catch (const DbKeyViolation&) {
            refuse(QString::fromUtf16(kRowsTakenMessage));
        }
        // Completes the claim of step 6, which could not name the charge because its number did
        // not exist yet.
        ctx.exec(QStringLiteral("UPDATE %1 SET ChargeID = :id WHERE RecNo = :r").arg(QString::fromLatin1(row.kind->table)),
                 p({{"id", chargeId}, {"r", row.recNo}}));
    }

    if (projectPayment) {
        // The 'P' link is what makes a project payment unique: a second posting of the same
        // charging row fails on the key and is refused.
        try {
            ctx.exec(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, LFAmount, VATAmount, "
                                    "Active) VALUES (:id, 'P', :r, :a, 0, 0, 1)"),
                     p({{"id", chargeId}, {"r", r.project->chargingRow}, {"a", dec(r.paid)}}));
        } catch (const DbKeyViolation&) {
            refuse(QStringLiteral("这笔工程收费已经入帐,不能重复收费"));
        }
        ctx.exec(QStringLiteral("UPDATE PR_Charging SET ChargeID = :id WHERE RecNo = :r"),
                 p({{"id", chargeId}, {"r", r.project->chargingRow}}));
    }

    // 11. The advance, only where it is still what was read.
    if (!projectPayment) {
        // Sets the advance to the same balance as the charge just written, which the next posting
        // compares. The old value in the condition makes the update miss if anything changed the
        // advance without going through the customer's lock.
        QSqlQuery moved =
            ctx.exec(QStringLiteral("UPDATE CM_Files SET Advance = :new WHERE CustID = :c AND Advance = :old"),
                     p({{"new", dec(split.balance)}, {"c", cust}, {"old", dec(advance)}}));
        if (moved.numRowsAffected() != 1)
            refuse(QStringLiteral("用户[%1]的预存余额已被其他操作改变,请重新查询").arg(cust));
    }

    // 12. The money log.
    const QString action = projectPayment ? QStringLiteral("project")
                           : hasRows      ? QStringLiteral("collect")
                           : payout       ? QStringLiteral("payout")
                                          : (writeOff ? QStringLiteral("writeoff") : QStringLiteral("deposit"));
    // Written in the caller's transaction like the rest, so a posting that is rolled back leaves
    // no log entry.
    ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount, "
                            "AdvanceBefore, AdvanceAfter, Detail) VALUES (:d, :u, :co, :c, :id, :a, :p, :b, :n, :t)"),
             p({{"d", QDateTime::currentDateTime()},
                {"u", user},
                {"co", comp},
                {"c", cust},
                {"id", chargeId},
                {"a", action},
                {"p", dec(r.paid)},
                {"b", dec(last)},
                {"n", dec(split.balance)},
                {"t", projectPayment ? QStringLiteral("project %1 payment %2 due %3")
                                           .arg(r.project->projectsNo.left(20))
                                           .arg(r.project->chargingRow)
                                           .arg(due.toString())
                                     : QStringLiteral("toll %1 due %2 rows W%3 S%4 O%5%6%7")
                          .arg(r.tollType, due.toString())
                          .arg(r.waterRows.size())
                          .arg(r.sanitationRows.size())
                          .arg(r.otherRows.size())
                          .arg(refCharge.isEmpty() ? QString() : QStringLiteral(" ref ") + refCharge,
                               requestId.isEmpty() ? QString() : QStringLiteral(" request ") + requestId.left(64))}}));
    // False marks a new charge; the early return for a known request id gives true.
    return PostingResult{chargeId, false};
}

// Answers an empty text for an id not used yet and the charge number for a true repeat; an id used
// by another customer, company or project is refused. Without that check the caller would take
// someone else's charge for its own.
QString Posting::repeatedCharge(ProcContext& ctx, const QString& requestId, const QString& custId,
                                const QString& company, const QString& projectsNo) {
    using namespace posting_cpp;
    const auto found = proc::rows(
        ctx, QStringLiteral("SELECT ChargeID, CustID, CompCode FROM TM_Details WHERE RequestID = :q"),
        p({{"q", requestId}}));
    if (found.isEmpty())
        return QString();
    const QVariantList& f = found.first();
    const QString chargeId = f.value(0).toString().trimmed();
    bool own = proc::sameCode(f.value(1).toString(), custId) && proc::sameCode(f.value(2).toString(), company);
    // Project payments carry no customer, so customer and company alone would match any project of
    // the company. The 'P' link is followed to the project's number to tell them apart.
    if (own && !projectsNo.isEmpty())
        own = ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_ChargeRows l JOIN PR_Charging c ON c.RecNo = l.RecNo "
                                        "WHERE l.ChargeID = :id AND l.RowKind = 'P' AND c.ProjectsNo = :p"),
                         p({{"id", chargeId}, {"p", projectsNo}}))
                  .toInt() > 0;
    if (!own)
        proc::refuse(QStringLiteral("请求编号[%1]已用于其他用户的收费,不能重复使用!").arg(requestId.left(64)));
    return chargeId;
}

// Opening balance plus the paid amounts of all charges; refunds and write-offs are negative and
// lower it. An opening of 20 with charges of 100 and -30 gives 90. UNION ALL matters: a plain
// UNION would merge two equal payments into one.
Decimal Posting::netPaidIn(ProcContext& ctx, const QString& custId) {
    using namespace posting_cpp;
    // Working and carried-forward charges together.
    const auto charges = proc::rows(
        ctx, QStringLiteral("SELECT PaiedTotail FROM TM_Details WHERE CustID = :c UNION ALL "
                            "SELECT PaiedTotail FROM TM_Details_His WHERE CustID = :c"),
        p({{"c", custId}}));
    // The lowest RecNo over both tables is the customer's first charge, and its LastTotail is the
    // balance before it. Looking at the working table alone would miss a first charge already
    // carried forward.
    const auto first = proc::rows(
        ctx, QStringLiteral("SELECT LastTotail FROM (SELECT RecNo, LastTotail FROM TM_Details WHERE CustID = :c "
                            "UNION ALL SELECT RecNo, LastTotail FROM TM_Details_His WHERE CustID = :c) a "
                            "ORDER BY RecNo LIMIT 1"),
        p({{"c", custId}}));
    // The balance the customer had before its first charge (an opening
    // taken over from before), or, without charges, the balance itself.
    const Decimal opening =
        first.isEmpty()
            ? storedMoney(ctx.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c"), p({{"c", custId}})))
            : storedMoney(first.first().value(0));
    // A negative opening was owed, not paid in, so it counts as 0 instead of reducing later
    // payments.
    Decimal net = std::max(opening, Decimal(0));
    for (const QVariantList& c : charges)
        net += storedMoney(c.value(0));
    return net;
}

// The amount is passed as positive, so callers flip the sign of a negative paid amount. Call it
// under the customer's lock, as post does; otherwise another posting could change the sum after
// the check.
void Posting::requireNetPaidIn(ProcContext& ctx, const QString& custId, Decimal out) {
    // Nothing leaves the account, so the charges need not be read.
    if (out <= Decimal(0))
        return;
    const Decimal net = netPaidIn(ctx, custId);
    if (out > net)
        proc::refuse(QStringLiteral("用户[%1]的实收金额合计[%2](已扣除退款和冲销)不足退还[%3],不能处理!")
                   .arg(custId, net.toString(2), out.toString(2)));
}

namespace {
namespace posting_cpp {

// Floating-point and boolean types are left out on purpose of the check: money given as a double
// may already be inexact, and the caller refuses whatever type is not recognised.
bool wholeNumberType(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// The value for a refusal's text (a Decimal has no text conversion).
QString shownValue(const QVariant& v) {
    // Without this branch a refused Decimal would show as empty text. Other values are cut to 40
    // characters to keep the message short.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    return v.toString().left(40);
}

} // namespace posting_cpp
} // namespace

// Gives no value when the argument is absent, null or blank text, and throws when something was
// sent that is not an exact amount in range. Callers can thus tell "not given" from "wrong".
std::optional<Decimal> optionalMoneyArgument(const QVariantList& args, int index, const char* what) {
    using namespace posting_cpp;
    if (index < 0 || index >= args.size())
        return std::nullopt;
    const QVariant& v = args[index];
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    // Stays empty for unsupported types and unreadable text, which then share the refusal below.
    std::optional<Exact> e;
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        e = Exact(v.value<Decimal>());
    } else if (wholeNumberType(v)) {
        // Unsigned 64-bit values take their own path: one above 9223372036854775807 would turn
        // negative if read as signed and could pass as a different amount.
        e = Exact::parse(v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong
                             ? QString::number(v.toULongLong())
                             : QString::number(v.toLongLong()));
    } else if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return std::nullopt;
        e = Exact::parse(t);
    }
    // Too many decimal places are refused, never rounded, so the amount booked is the amount sent.
    if (!e || e->places() > Decimal::kScale)
        throw Error(err::kArgs, QStringLiteral("%1不是有效的金额: %2").arg(QString::fromUtf8(what), shownValue(v)));
    // The largest amount a Decimal can hold, in its smallest units. Comparing the absolute value
    // keeps the range symmetric, so each accepted amount can also be negated, as payouts and
    // write-offs need.
    static const Exact kLargest(Decimal::fromUnits(std::numeric_limits<int64_t>::max()));
    if (e->abs() > kLargest)
        throw Error(err::kArgs, QStringLiteral("%1[%2]%3").arg(QString::fromUtf8(what), shownValue(v),
                                                               QString::fromUtf16(kAmountRangeMessage)));
    // Scale and range were checked above, so the conversion loses nothing.
    return e->toDecimal();
}

Decimal moneyArgument(const QVariantList& args, int index, const char* what) {
    const auto amount = optionalMoneyArgument(args, index, what);
    if (!amount)
        throw Error(err::kArgs, QStringLiteral("%1不是有效的金额: %2")
                                    .arg(QString::fromUtf8(what), posting_cpp::shownValue(args.value(index))));
    return *amount;
}

// Wraps a procedure so that arithmetic overflow inside it reaches the user as an ordinary refusal
// about the amount. Other exceptions pass through untouched, among them the conflicts that make a
// caller run again.
Procedure moneyGuarded(Procedure body) {
    return [body = std::move(body)](ProcContext& ctx, const QVariantList& args) {
        try {
            return body(ctx, args);
        } catch (const std::overflow_error&) {
            proc::refuse(QString::fromUtf16(kAmountRangeMessage));
        } catch (const MoneyError&) {
            proc::refuse(QString::fromUtf16(kAmountRangeMessage));
        }
    };
}

} // namespace aq::server
