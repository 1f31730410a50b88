// Consignment collection (door-to-door "006", bank consignment "003"): a
// consignment bill holds one customer's unpaid rows until it is written off
// (docs/consign.md).
//
// A bill is a holder like a bank run's: the rows carry its HoldRef
// ("CS<RecNo>") with Banked = 1, so the counter, the bank runs, late fees and
// documents leave them alone. "0" holds; the write-off makes it "1" (the
// rows are collected by a charge posted through the one posting routine,
// its ChargeID allocated then) or "2" (the rows are freed); the reversal
// takes a "1" bill back to "0": its charge is returned (state 1 with its
// negation 2), its paper bills are voided and the rows are held again under
// the same bill. Every change
// is one customer in one transaction, locked in the posting's order: period
// (shared), customer, rows by RecNo, bill, company (numbering).
#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/Holds.h"
#include "platform/appserver/procedures/InvDatas.h"
#include "platform/appserver/procedures/LateFeeRules.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QDateTime>
#include <algorithm>

namespace aq::server {
namespace {
namespace consign_cpp {

using namespace proc;
using namespace holds;

namespace codes {
constexpr int kConsign = 5019;          ///< 托收管理: list, numbers, arrears
constexpr int kMake = 5019001;          ///< 托收: make bills
constexpr int kWriteOff = 5019002;      ///< 销账
constexpr int kReverse = 5019003;       ///< 反销帐
constexpr int kOtherPayee = 5011003;    ///< other payees' bills in the list
} // namespace codes

// A whole number sent as text, a number or an exact amount (the client's
// numeric arguments arrive as Decimal).
int wholeArg(const QVariantList& args, int index, const char* what) {
    const QVariant v = args.value(index);
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        const Decimal d = v.value<Decimal>();
        if (d == Decimal(d.toInt64()))
            return int(d.toInt64());
        throw Error(err::kArgs, QStringLiteral("%1[%2]不是整数").arg(QString::fromUtf8(what), d.toString()));
    }
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok)
        throw Error(err::kArgs, QStringLiteral("%1[%2]不是整数").arg(QString::fromUtf8(what), v.toString().left(20)));
    return n;
}

bool param(ProcContext& ctx, const char* name) {
    return truthy(ctx.scalar(QStringLiteral("SELECT %1 FROM SY_Params WHERE RecNo = 1").arg(QString::fromLatin1(name))));
}
int intParam(ProcContext& ctx, const char* name) {
    return ctx.scalar(QStringLiteral("SELECT %1 FROM SY_Params WHERE RecNo = 1").arg(QString::fromLatin1(name))).toInt();
}

// ---------------------------------------------------------------- dues

// CM_GetDealTotailByCustID(customer): what the customer owes now, unpaid
// unheld rows with their late fees less the advance.
QVariant dealTotal(ProcContext& ctx, const QVariantList& a) {
    const QString cust = codeArg(a, 0, 18, "用户编号");
    const auto found = rows(ctx, QStringLiteral("SELECT CompCode, Advance FROM CM_Files WHERE CustID = :c"),
                            p({{"c", cust}}));
    if (found.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust));
    ctx.requireCompany(found.first()[0].toString().trimmed());
    return dec(customerDue(ctx, cust, false).due(true) - storedMoney(found.first()[1]));
}

// ---------------------------------------------------------------- numbers

// The company's next consignment number: one above the highest used.
qint64 nextNumber(ProcContext& ctx, const QString& company) {
    const QVariant v = ctx.scalar(
        QStringLiteral("SELECT MAX(CAST(ConsignNo AS BIGINT)) FROM BK_ConsignBill WHERE CompCode = :co"),
        p({{"co", company}}));
    return (v.isNull() ? 0 : v.toLongLong()) + 1;
}

// TM_GetConsignBillNo(): the session company's next consignment number.
QVariant getConsignBillNo(ProcContext& ctx, const QVariantList&) {
    ctx.requireRight(codes::kConsign);
    return QString::number(nextNumber(ctx, ctx.sessionCompany().trimmed()));
}

// ---------------------------------------------------------------- TM_SetConsignBill

// TM_SetConsignBill(customer, late fees, recalculate, end date, number, kind,
// payment method, bank, operator, payee, reprint, consignment date): holds
// the customer's unpaid rows under a new bill "0" and answers its number.
// The number sent is used when it is above every number of the company,
// else the company's next one: numbers never repeat, whoever makes bills.
CallResult setConsignBill(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kMake);
    const QString cust = codeArg(a, 0, 18, "用户编号");
    const bool withLateFees = truthy(a.value(1));
    const bool recalc = truthy(a.value(2));
    const QDate end = isoDateArg(a, 3, "滞纳金截止");
    const QString numberSent = codeArg(a, 4, 10, "托收单号");
    const QString kind = codeArg(a, 5, 3, "托收类型");
    const int method = wholeArg(a, 6, "付款方式");
    const QString bank = codeArg(a, 7, 20, "银行代码");
    const QString payee = codeArg(a, 9, 20, "收款人");
    const QDate outDate = isoDateArg(a, 11, "托收日期");
    if (cust.isEmpty())
        throw Error(err::kArgs, QStringLiteral("用户编号不能为空！"));
    if (kind != QStringLiteral("006") && kind != QStringLiteral("003"))
        throw Error(err::kArgs, QStringLiteral("托收类型[%1]只能为006或003").arg(kind));
    if (method < 0 || method > 2)
        throw Error(err::kArgs, QStringLiteral("付款方式[%1]只能为0、1或2").arg(method));
    bool numeric = false;
    const qint64 sent = numberSent.isEmpty() ? 0 : numberSent.toLongLong(&numeric);
    if (!numberSent.isEmpty() && (!numeric || sent <= 0))
        throw Error(err::kArgs, QStringLiteral("请输入托收单号,请输入纯数字!"));
    if (kind == QStringLiteral("003")) {
        if (bank.isEmpty())
            refuse(QStringLiteral("请选择银行代码!"));
        if (!ctx.scalar(QStringLiteral("SELECT BankCode FROM BK_Banks WHERE BankCode = :b"), p({{"b", bank}})).isValid())
            refuse(QStringLiteral("银行代码[%1]不存在").arg(bank));
    }

    const auto customer = rows(ctx,
        QStringLiteral("SELECT CompCode, AreaBook, CustName, FullName, Address, Phone, Connecter, tMobile, BankCode, "
                       "BankName, AccName, Accounts, AccKinds, IsVAT FROM CM_Files WHERE CustID = :c"),
        p({{"c", cust}}));
    if (customer.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust));
    const QVariantList& c = customer.first();
    const QString comp = c[0].toString().trimmed();
    ctx.requireCompany(comp);
    lockPeriodAndCustomer(ctx, comp, cust, "托收");

    const QVariant open = ctx.scalar(
        QStringLiteral("SELECT ConsignNo FROM BK_ConsignBill WHERE CustID = :c AND Succeed = '0'"), p({{"c", cust}}));
    if (open.isValid())
        refuse(QStringLiteral("用户[%1]已有未销帐的托收单[%2],不能重复托收").arg(cust, open.toString().trimmed()));
    if (withLateFees && recalc)
        recomputeLateFees(ctx, cust, end);
    const Due due = customerDue(ctx, cust, true);
    if (due.held)
        refuse(QStringLiteral("用户[%1]的部分欠费已被银行或托收锁定,不能托收").arg(cust));
    const Decimal advance =
        storedMoney(ctx.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c"), p({{"c", cust}})));
    const Decimal owed = due.due(withLateFees);
    const Decimal arrears = owed - advance;
    // A customer in credit or square is not billed: a negative bill would
    // pay money out without a refund document.
    if (due.isEmpty() || arrears <= Decimal(0))
        refuse(QStringLiteral("用户[%1]的欠费为%2,不需要托收").arg(cust, arrears.toString(2)));

    // Without late fees the rows give theirs up now, before they are held.
    if (!withLateFees)
        waiveLateFees(ctx, due, comp, cust,
                      QStringLiteral("consignment without late fees: %1 waived").arg(due.lateFees.toString()));

    // The number, under the company's lock: one numbering at a time.
    rows(ctx, QStringLiteral("SELECT coCompanyCode FROM SY_Company WHERE coCompanyCode = :co") +
                  ctx.dialect().lockSql(Dialect::Lock::Update),
         p({{"co", comp}}));
    const qint64 number = std::max(sent, nextNumber(ctx, comp));
    const QString consignNo = QString::number(number);
    const QString temp = QStringLiteral("CS-new-") + cust;
    ctx.exec(QStringLiteral("INSERT INTO BK_ConsignBill (ConsignNo, CustID, AreaBook, CustName, FullName, Address, "
                            "Phone, Connecter, tMobile, OutDate, TollType, ConsignBankCode, BankCode, bankname, "
                            "AccName, Accounts, AccKinds, LastAdv, DealTotail, OtherTotail, SumTotail, PaiedTotail, "
                            "RecNoList, RecNoList2, Succeed, ChargeUser, UserCode, CompCode, IsVAT, Checked, HoldRef) "
                            "VALUES (:no, :c, :ab, :cn, :fn, :ad, :ph, :cr, :mo, :od, :k, :cb, :b, :bn, :an, :ac, :ak, "
                            ":adv, :owed, 0, :sum, 0, :l1, :l2, '0', :py, :u, :co, :vat, 0, :tmp)"),
             p({{"no", consignNo},
                {"c", cust},
                {"ab", c[1].toString().left(10)},
                {"cn", c[2]},
                {"fn", c[3]},
                {"ad", c[4]},
                {"ph", c[5]},
                {"cr", c[6]},
                {"mo", c[7]},
                {"od", outDate.startOfDay()},
                {"k", kind},
                {"cb", bank},
                {"b", c[8].toString().left(50)},
                {"bn", c[9].toString().left(50)},
                {"an", c[10]},
                {"ac", c[11].toString().left(50)},
                {"ak", c[12].toInt()},
                {"adv", dec(advance)},
                {"owed", dec(owed)},
                {"sum", dec(arrears)},
                {"l1", joined(due.water)},
                {"l2", joined(due.sanitation)},
                {"py", payee.isEmpty() ? ctx.operatorCode() : payee},
                {"u", ctx.operatorCode()},
                {"co", comp},
                {"vat", c[13].toInt() != 0 ? 1 : 0},
                {"tmp", temp}}));
    QString holdRef;
    const int recNo = assignHoldRef(ctx, "BK_ConsignBill", temp, "CS", holdRef);
    holdRows(ctx, due, holdRef);
    logMoney(ctx, {comp, cust, {}, {}, QStringLiteral("consign"), arrears, {}, {},
                   QStringLiteral("consignment %1 (%2) holds %3 / %4")
                       .arg(consignNo, holdRef, joined(due.water), joined(due.sanitation))});
    CallResult r;
    DataPacket out;
    out.fields = {FieldDef{QStringLiteral("ConsignNo"), FieldType::String, 20, false, true, false},
                  FieldDef{QStringLiteral("RecNo"), FieldType::Integer, 0, false, true, false}};
    out.rows << Row{consignNo, recNo};
    r.data = out;
    r.returnValue = recNo;
    return r;
}

// ---------------------------------------------------------------- bills

struct Bill : HolderKey {
    QString noChargeId, kind;
    Decimal owed, sum;
    bool vat = false, checked = false;
};

std::optional<Bill> readBill(ProcContext& ctx, int recNo, bool lock) {
    const auto found =
        holderRow(ctx, "BK_ConsignBill", recNo, "NoChargeid, TollType, DealTotail, SumTotail, IsVAT, Checked", lock);
    if (found.isEmpty())
        return std::nullopt;
    const QVariantList& r = found.first();
    Bill b;
    readKey(r, b);
    b.noChargeId = r[6].toString().trimmed();
    b.kind = r[7].toString().trimmed();
    b.owed = storedMoney(r[8]);
    b.sum = storedMoney(r[9]);
    b.vat = r[10].toInt() != 0;
    b.checked = r[11].toInt() != 0;
    return b;
}

// The bill kinds the company makes for a consignment's charge, as the
// wizard's settings name them: water, administrative, public utility.
void makeBills(ProcContext& ctx, const QString& chargeId, bool vat) {
    if (param(ctx, "TM_InvWR"))
        setInvDatas(ctx, InvDatasRequest{chargeId, BillMode(std::clamp(intParam(ctx, "TM_WCount"), 0, 2)),
                                         intParam(ctx, "TM_BalancesBillType"), false, vat});
    if (param(ctx, "TM_InvPR"))
        setInvDatas(ctx, InvDatasRequest{chargeId, BillMode(std::clamp(intParam(ctx, "TM_PCount"), 0, 2)), 4, false, false});
    if (param(ctx, "TM_InvWS"))
        setInvDatas(ctx, InvDatasRequest{chargeId, BillMode(std::clamp(intParam(ctx, "TM_PCount"), 0, 2)), 5, false, false});
}

// TM_SetConsignFlag(bill, write-off operator, date, payment method, result,
// reason): writes an open bill off. Result "0" (success): the bill's amount
// is received whatever happened at the counter since the bill; it pays the
// held rows (toll = the bill's kind) and the advance takes the difference,
// and the bill's paper bills are made; where the advance can no longer carry
// what the bill left to it, the rows are freed, the money becomes a deposit
// and the bill is "2" with it, noted for a person to check. "1" (failure)
// frees the rows and voids the unchecked bills of an earlier, returned
// charge. A bill already written off answers as before and writes nothing.
CallResult setConsignFlag(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kWriteOff);
    const int recNo = wholeArg(a, 0, "托收单");
    const QString inUser = codeArg(a, 1, 20, "销账人");
    const QDate inDate = isoDateArg(a, 2, "销帐日期");
    const int method = wholeArg(a, 3, "付款方式");
    const QString result = codeArg(a, 4, 1, "托收结果");
    const QString reason = argText(a, 5).trimmed().left(200);
    if (method < 0 || method > 2)
        throw Error(err::kArgs, QStringLiteral("付款方式[%1]只能为0、1或2").arg(method));
    if (result != QStringLiteral("0") && result != QStringLiteral("1"))
        throw Error(err::kArgs, QStringLiteral("托收结果[%1]只能为0(成功)或1(失败)").arg(result));
    const bool failed = result == QStringLiteral("1");
    if (failed && reason.isEmpty())
        refuse(QStringLiteral("销帐结果为失败时，请输入失败的原因！"));
    if (inUser.isEmpty())
        refuse(QStringLiteral("请选择销账人！"));
    std::optional<Bill> b = readBill(ctx, recNo, false);
    if (!b)
        refuse(QStringLiteral("托收单[%1]不存在,请重新查询").arg(recNo));
    ctx.requireCompany(b->company);
    CallResult done_ = done();
    if (b->succeed != QStringLiteral("0"))
        return done_;
    const auto user = rows(ctx, QStringLiteral("SELECT suComanyCode FROM SY_Users WHERE suUserCode = :u"),
                           p({{"u", inUser}}));
    if (user.isEmpty() || !sameCode(user.first()[0].toString(), b->company))
        refuse(QStringLiteral("销账人[%1]不是公司[%2]的操作员").arg(inUser, b->company));
    if (ctx.scalar(QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = :co AND IsCheck = 1 "
                                  "AND date_text(BeginDate) <= :d AND date_text(EndDate) >= :d"),
                   p({{"co", b->company}, {"d", inDate.toString(Qt::ISODate)}}))
            .isValid())
        refuse(QStringLiteral("销帐日期[%1]已月结").arg(inDate.toString(Qt::ISODate)));
    lockPeriodAndCustomer(ctx, b->company, b->cust, "托收销帐");
    b = readBill(ctx, recNo, true);
    if (!b || b->succeed != QStringLiteral("0"))
        return done_;

    if (failed) {
        freeRows(ctx, b->holdRef);
        if (!b->noChargeId.isEmpty())
            ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET Canceled = 1, CancelDate = :d, CancelUser = :u "
                                    "WHERE ChargeID = :id AND Canceled = 0 AND Checked = 0 AND ChargeID IN "
                                    "(SELECT ChargeID FROM TM_Details WHERE BillKind = 1)"),
                     p({{"d", QDateTime::currentDateTime()}, {"u", ctx.operatorCode()}, {"id", b->noChargeId}}));
        if (ctx.exec(QStringLiteral("UPDATE BK_ConsignBill SET Succeed = '2', InDate = :d, InUserCode = :u, "
                                    "BankDesc = :t, PaiedTotail = 0 WHERE RecNo = :r AND Succeed = '0'"),
                     p({{"d", inDate.startOfDay()}, {"u", inUser}, {"t", reason}, {"r", recNo}}))
                .numRowsAffected() != 1)
            throw DbConflict(err::kDb, QStringLiteral("consignment bill %1 changed meanwhile").arg(recNo));
        logMoney(ctx, {b->company, b->cust, {}, {}, QStringLiteral("consignfail"), {}, {}, {},
                       QStringLiteral("consignment bill %1 failed: %2").arg(recNo).arg(reason)});
        return done_;
    }

    Collection collect;
    collect.cust = b->cust;
    collect.holdRef = b->holdRef;
    collect.paid = b->sum;
    collect.payKind = method;
    collect.tollType = b->kind;
    collect.owed = b->owed;
    collect.right = codes::kWriteOff;
    collect.desc = QStringLiteral("托收销帐(托收单%1)").arg(recNo);
    collect.depositDesc = QStringLiteral("托收款转预存(托收单%1)").arg(recNo);
    collect.noRowsMessage = QStringLiteral("托收单[%1]没有锁定的欠费记录,请核对").arg(recNo);
    const Collected c = collectHeld(ctx, collect);
    if (!c.rowsPaid) {
        const QString note = QStringLiteral("收款加预存款不足以支付欠费(应收%1,预存%2),已收%3元转为预存款,流水号%4,请核对")
                                 .arg(c.due.toString(2), c.advance.toString(2), b->sum.toString(2), c.chargeId);
        if (ctx.exec(QStringLiteral("UPDATE BK_ConsignBill SET Succeed = '2', ChargeID = :id, PaiedTotail = SumTotail, "
                                    "InDate = :d, InUserCode = :u, BankDesc = :t WHERE RecNo = :r AND Succeed = '0'"),
                     p({{"id", c.chargeId}, {"d", inDate.startOfDay()}, {"u", inUser}, {"t", note.left(200)}, {"r", recNo}}))
                .numRowsAffected() != 1)
            throw DbConflict(err::kDb, QStringLiteral("consignment bill %1 changed meanwhile").arg(recNo));
        return done_;
    }
    const QString chargeId = c.chargeId;
    if (ctx.exec(QStringLiteral("UPDATE BK_ConsignBill SET Succeed = '1', ChargeID = :id, NoChargeid = :id, "
                                "PaiedTotail = SumTotail, InDate = :d, InUserCode = :u, BankDesc = :t "
                                "WHERE RecNo = :r AND Succeed = '0'"),
                 p({{"id", chargeId}, {"d", inDate.startOfDay()}, {"u", inUser}, {"t", reason}, {"r", recNo}}))
            .numRowsAffected() != 1)
        throw DbConflict(err::kDb, QStringLiteral("consignment bill %1 changed meanwhile").arg(recNo));
    makeBills(ctx, chargeId, b->vat);
    return done_;
}

// TM_SetConsignCancel(bill): takes a written-off bill back to "0". Its charge
// is returned (state 1, with a negating record 2), its links end, the rows
// are held again under the same bill and the advance is what it was; the
// returned charge's paper bills are voided, as the counter's return voids
// them, and stay listed with the bill (NoChargeid) until its next
// write-off makes new ones. Refused once the charge is checked out, closed
// into a month or written off against.
CallResult setConsignCancel(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kReverse);
    const int recNo = wholeArg(a, 0, "托收单");
    std::optional<Bill> b = readBill(ctx, recNo, false);
    if (!b)
        refuse(QStringLiteral("托收单[%1]不存在,请重新查询").arg(recNo));
    ctx.requireCompany(b->company);
    lockPeriodAndCustomer(ctx, b->company, b->cust, "托收反销帐");
    b = readBill(ctx, recNo, true);
    if (!b || b->succeed != QStringLiteral("1"))
        refuse(QStringLiteral("只有已销帐的托收单才能反销帐"));
    const auto charge = rows(ctx,
        QStringLiteral("SELECT BillKind, InvCreated, YearMonth, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, "
                       "CashTotail, BankTotail, PosTotail, FeeTotail, PayKind, TollType, CustName, CustAddress "
                       "FROM TM_Details WHERE ChargeID = :id") + ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"id", b->chargeId}}));
    if (charge.isEmpty())
        refuse(QStringLiteral("托收单[%1]的收费记录[%2]不存在").arg(recNo).arg(b->chargeId));
    const QVariantList& t = charge.first();
    if (b->checked || t[1].toInt() != 0 ||
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE ChargeID = :id AND Checked = 1"),
                   p({{"id", b->chargeId}})).toInt() > 0)
        refuse(QStringLiteral("托收单[%1]的收费已结帐,不能反销帐").arg(recNo));
    if (t[2].toInt() != 0)
        refuse(QStringLiteral("托收单[%1]的收费已月结,不能反销帐").arg(recNo));
    if (t[0].toInt() != 0 ||
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE RefChargeID = :id"), p({{"id", b->chargeId}}))
                .toInt() > 0)
        refuse(QStringLiteral("托收单[%1]的收费已退票、冲红或冲减,不能反销帐").arg(recNo));
    // Money refunded meanwhile is not paid back a second time by the return.
    Posting::requireNetPaidIn(ctx, b->cust, storedMoney(t[5]));

    const Decimal advance =
        storedMoney(ctx.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c"), p({{"c", b->cust}})));
    const Decimal deal = storedMoney(t[4]), paid = storedMoney(t[5]), adv = storedMoney(t[6]),
                  minus = storedMoney(t[7]);
    const Decimal balance = advance - paid + deal;
    if (ctx.exec(QStringLiteral("UPDATE TM_Details SET BillKind = 1 WHERE ChargeID = :id AND BillKind = 0 "
                                "AND InvCreated = 0"),
                 p({{"id", b->chargeId}}))
            .numRowsAffected() != 1)
        throw DbConflict(err::kDb, QStringLiteral("charge %1 changed meanwhile").arg(b->chargeId));
    const QString back = Posting::nextChargeId(ctx);
    const QString comp = b->company;
    ctx.exec(QStringLiteral("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, PayKind, BillKind, TollType, "
                            "CustID, CustName, CustAddress, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, "
                            "BalanceTotail, AdvTotail, CashTotail, BankTotail, PosTotail, sDesc, CompCode, InvCreated, "
                            "YearMonth, FeeTotail, RefChargeID) VALUES (:id, :d, :u, :pk, 2, :tt, :c, :cn, :ca, :last, "
                            ":deal, :paid, :adv, :minus, :bal, 0, :cash, :bank, :pos, :desc, :co, 0, 0, :fee, :ref)"),
             p({{"id", back},
                {"d", QDateTime(ctx.businessDate(), QTime::currentTime())},
                {"u", ctx.operatorCode()},
                {"pk", t[12].toInt()},
                {"tt", t[13]},
                {"c", b->cust},
                {"cn", t[14]},
                {"ca", t[15]},
                {"last", dec(advance)},
                {"deal", dec(Decimal() - deal)},
                {"paid", dec(Decimal() - paid)},
                {"adv", dec(Decimal() - adv)},
                {"minus", dec(Decimal() - minus)},
                {"bal", dec(balance)},
                {"cash", dec(Decimal() - storedMoney(t[8]))},
                {"bank", dec(Decimal() - storedMoney(t[9]))},
                {"pos", dec(Decimal() - storedMoney(t[10]))},
                {"desc", QStringLiteral("托收反销帐(托收单%1)").arg(recNo)},
                {"co", comp},
                {"fee", dec(Decimal() - storedMoney(t[11]))},
                {"ref", b->chargeId}}));
    // The rows come back unpaid and held by the bill again.
    for (const QVariantList& l : rows(ctx, QStringLiteral("SELECT RowKind, RecNo FROM TM_ChargeRows WHERE ChargeID = :id "
                                                          "AND Active = 1 ORDER BY RowKind, RecNo"),
                                      p({{"id", b->chargeId}}))) {
        const QString k = l[0].toString().trimmed();
        const char* table = k == QStringLiteral("W") ? "RE_DATA" : k == QStringLiteral("S") ? "CH_WSTotail" : nullptr;
        if (!table)
            refuse(QStringLiteral("托收单[%1]的收费含其他费用,不能反销帐").arg(recNo));
        ctx.exec(QStringLiteral("UPDATE %1 SET Charged = 0, ChargeID = NULL, Banked = 1, HoldRef = :h WHERE RecNo = :r "
                                "AND Charged = 1").arg(QString::fromLatin1(table)),
                 p({{"h", b->holdRef}, {"r", l[1]}}));
    }
    ctx.exec(QStringLiteral("UPDATE TM_ChargeRows SET Active = 0 WHERE ChargeID = :id AND Active = 1"),
             p({{"id", b->chargeId}}));
    const int voided =
        ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET Canceled = 1, CancelDate = :d, CancelUser = :u "
                                "WHERE ChargeID = :id AND Canceled = 0 AND Checked = 0"),
                 p({{"d", QDateTime::currentDateTime()}, {"u", ctx.operatorCode()}, {"id", b->chargeId}}))
            .numRowsAffected();
    if (ctx.exec(QStringLiteral("UPDATE CM_Files SET Advance = :new WHERE CustID = :c AND Advance = :old"),
                 p({{"new", dec(balance)}, {"c", b->cust}, {"old", dec(advance)}}))
            .numRowsAffected() != 1)
        refuse(QStringLiteral("用户[%1]的预存余额已被其他操作改变,请重新查询").arg(b->cust));
    logMoney(ctx, {comp, b->cust, back, {}, QStringLiteral("return"), Decimal() - paid, advance, balance,
                   QStringLiteral("consignment bill %1 reversed: charge %2 returned, bills voided %3")
                       .arg(recNo)
                       .arg(b->chargeId)
                       .arg(voided)});
    if (ctx.exec(QStringLiteral("UPDATE BK_ConsignBill SET Succeed = '0', ChargeID = NULL, PaiedTotail = 0, "
                                "InDate = NULL, InUserCode = NULL WHERE RecNo = :r AND Succeed = '1'"),
                 p({{"r", recNo}}))
            .numRowsAffected() != 1)
        throw DbConflict(err::kDb, QStringLiteral("consignment bill %1 changed meanwhile").arg(recNo));
    return done();
}

// ---------------------------------------------------------------- query

QString likeText(const QString& s) {
    QString out;
    for (QChar ch : s) {
        if (ch == u'\\' || ch == u'%' || ch == u'_')
            out += u'\\';
        out += ch;
    }
    return out;
}

// BK_ConsignQuery(company, from, to, kind, bank, payee, customer, name): the
// company's consignment bills of the dates. Without the right to see other
// payees' bills the list is the operator's own, whatever payee is sent.
CallResult consignQuery(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kConsign);
    const QString company = codeArg(a, 0, 10, "公司编号");
    const QDate from = isoDateArg(a, 1, "开始日期");
    const QDate to = isoDateArg(a, 2, "结束日期");
    const QString kind = codeArg(a, 3, 3, "托收方式");
    const QString bank = codeArg(a, 4, 20, "银行代码");
    QString payee = codeArg(a, 5, 20, "收款人");
    const QString cust = codeArg(a, 6, 18, "用户编号");
    const QString name = codeArg(a, 7, 100, "用户名称");
    ctx.requireCompany(company);
    if (!ctx.hasRight(ctx.operatorCode(), codes::kOtherPayee))
        payee = ctx.operatorCode();
    QString where = QStringLiteral("b.CompCode = :co AND date_text(b.OutDate) >= :f AND date_text(b.OutDate) <= :t");
    if (!kind.isEmpty())
        where += QStringLiteral(" AND b.TollType = :k");
    if (!bank.isEmpty())
        where += QStringLiteral(" AND b.ConsignBankCode = :b");
    if (!payee.isEmpty())
        where += QStringLiteral(" AND b.ChargeUser = :py");
    if (!cust.isEmpty())
        where += QStringLiteral(" AND b.CustID LIKE :c ESCAPE '\\'");
    if (!name.isEmpty())
        where += QStringLiteral(" AND b.CustName LIKE :n ESCAPE '\\'");
    CallResult r;
    r.data = ctx.select(
        QStringLiteral("SELECT b.RecNo, b.ConsignNo, b.ChargeID, b.NoChargeid, b.CustID, b.AreaBook, b.CustName, "
                       "b.FullName, b.Address, b.Phone, b.Connecter, b.tMobile, b.OutDate, b.TollType, "
                       "b.ConsignBankCode, b.BankCode, b.bankname, b.AccName, b.Accounts, b.AccKinds, b.LastAdv, "
                       "b.DealTotail, b.OtherTotail, b.SumTotail, b.PaiedTotail, b.RecNoList, b.RecNoList2, b.Succeed, "
                       "b.InDate, b.InUserCode, b.BankFlag, b.BankDesc, b.ChargeUser, b.UserCode, b.CompCode, b.IsVAT, b.HoldRef, "
                       "CASE WHEN t.InvCreated = 1 THEN 1 ELSE 0 END AS Checked FROM BK_ConsignBill b "
                       "LEFT JOIN TM_Details t ON t.ChargeID = b.ChargeID WHERE %1 ORDER BY b.OutDate, b.RecNo")
            .arg(where),
        p({{"co", company},
           {"f", from.toString(Qt::ISODate)},
           {"t", to.toString(Qt::ISODate)},
           {"k", kind},
           {"b", bank},
           {"py", payee},
           {"c", likeText(cust) + u'%'},
           {"n", u'%' + likeText(name) + u'%'}}));
    r.returnValue = 0;
    return r;
}

} // namespace consign_cpp
} // namespace

void registerConsign(Registry& r) {
    using namespace consign_cpp;
    r.addFunction(QStringLiteral("TM_GetConsignBillNo"), 0, getConsignBillNo);
    r.addReadFunction(QStringLiteral("CM_GetDealTotailByCustID"), 1, proc::needsRight({5019}, dealTotal));
    r.addProcedure(QStringLiteral("TM_SetConsignBill"), 12, setConsignBill);
    r.addProcedure(QStringLiteral("TM_SetConsignFlag"), 6, setConsignFlag);
    r.addProcedure(QStringLiteral("TM_SetConsignCancel"), 1, setConsignCancel);
    r.addReadProcedure(QStringLiteral("BK_ConsignQuery"), 8, consignQuery);
}

} // namespace aq::server
