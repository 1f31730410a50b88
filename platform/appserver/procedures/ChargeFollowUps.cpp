// What happens to a charge after its money was taken: the red-letter
// reversal (TM_RedBillDeduct), the return to unpaid (TM_SetUnPay), the pay
// kind change (TM_SetPayType) and the refund or blue bill (spTM_ReFound),
// with the reads of the charge history and the reversal wizard.
//
// Each change is one transaction in a fixed order: the right, the company of
// the charge, the open period of the business date (read FOR SHARE), the
// customer (FOR UPDATE), the charge (FOR UPDATE) and its state under a
// guarded update, then the writes and the money log. A refused call writes
// nothing. A negation (return record 2, reversal 4) carries every amount of
// the charge with the opposite sign, so the pair sums to 0 and the
// customer's balance moves back by what the charge had moved it.

#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/InvDatas.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QDateTime>

namespace aq::server {

namespace {
namespace charge_follow_ups_cpp {

using proc::p;

namespace codes {
constexpr int kHistory = 5011;        ///< 收费历史查询
constexpr int kViewBills = 5011001;   ///< 查看票据
constexpr int kReturn = 5011002;      ///< 转为未缴
constexpr int kPayKind = 5011004;     ///< 修改付款方式
constexpr int kRedBill = 5016;        ///< 红字冲销
constexpr int kRefunds = 5018;        ///< 补蓝票、退款处理
constexpr int kRefund = 5018001;      ///< 退款
} // namespace codes

Decimal stored(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    const auto e = Exact::parse(v.toString().trimmed());
    if (!e)
        throw Error(err::kDb, QStringLiteral("stored amount \"%1\" is not a number").arg(v.toString().left(40)));
    return money::roundDecimal(*e, Decimal::kScale);
}

using proc::chargeAnswer;
using proc::dec;
using proc::refuse;

bool paramOn(ProcContext& ctx, const char* column) {
    const QString v =
        ctx.scalar(QStringLiteral("SELECT %1 FROM SY_Params WHERE RecNo = 1").arg(QString::fromLatin1(column)))
            .toString()
            .trimmed();
    return !v.isEmpty() && v != QStringLiteral("0") && v.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

// A whole number, also as the money type the client's number arguments travel as.
int wholeArg(const QVariantList& args, int index) {
    if (index < args.size() && args[index].metaType() == QMetaType::fromType<Decimal>()) {
        const Decimal d = args[index].value<Decimal>();
        if (d != Decimal(int64_t(d.toString(0).toLongLong())))
            throw Error(err::kArgs, QStringLiteral("argument %1 is not an integer").arg(index + 1));
        return int(d.toString(0).toLongLong());
    }
    return argInt(args, index);
}

QString chargeArg(const QVariantList& args, int index) {
    const QString id = argText(args, index).trimmed();
    if (id.isEmpty() || id.size() > 20)
        throw Error(err::kArgs, QStringLiteral("收费流水号不正确"));
    return id;
}

QString dateArg(const QVariantList& args, int index, const char* what) {
    const QString text = argText(args, index).trimmed().left(10);
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        throw Error(err::kArgs, QStringLiteral("%1不是有效的日期: %2").arg(QString::fromUtf8(what), text.left(20)));
    return d.toString(Qt::ISODate);
}

// The amount columns a negation carries with the opposite sign.
const char* const kChargeAmounts[] = {"DealTotail", "PaiedTotail", "ThisAdv",   "ThisMinus", "AdvTotail",
                                      "CashTotail", "BankTotail",  "PosTotail", "FeeTotail"};

struct Charge {
    QString id, user, cust, comp, ref, tollType, name, address, lists1, lists2, desc;
    int kind = 0, payKind = 0, invCreated = 0, yearMonth = 0;
    QHash<QString, Decimal> amounts;
    Decimal amount(const char* c) const { return amounts.value(QString::fromLatin1(c)); }
};

std::optional<Charge> readCharge(ProcContext& ctx, const QString& id, bool lock) {
    QStringList cols{QStringLiteral("ChargeID"), QStringLiteral("ChargeUser"), QStringLiteral("CustID"),
                     QStringLiteral("CompCode"), QStringLiteral("RefChargeID"), QStringLiteral("TollType"),
                     QStringLiteral("CustName"), QStringLiteral("CustAddress"), QStringLiteral("RecNoLists"),
                     QStringLiteral("RecNoLists2"), QStringLiteral("sDesc"), QStringLiteral("BillKind"),
                     QStringLiteral("PayKind"), QStringLiteral("InvCreated"), QStringLiteral("YearMonth")};
    for (const char* a : kChargeAmounts)
        cols << QString::fromLatin1(a);
    const auto found = proc::rows(ctx,
        QStringLiteral("SELECT %1 FROM TM_Details WHERE ChargeID = :id").arg(cols.join(QStringLiteral(", "))) +
            (lock ? ctx.dialect().lockSql(Dialect::Lock::Update) : QString()),
        p({{"id", id}}));
    if (found.isEmpty())
        return std::nullopt;
    const QVariantList& r = found.first();
    Charge c;
    c.id = r[0].toString().trimmed();
    c.user = r[1].toString().trimmed();
    c.cust = r[2].toString().trimmed();
    c.comp = r[3].toString().trimmed();
    c.ref = r[4].toString().trimmed();
    c.tollType = r[5].toString().trimmed();
    c.name = r[6].toString();
    c.address = r[7].toString();
    c.lists1 = r[8].toString();
    c.lists2 = r[9].toString();
    c.desc = r[10].toString();
    c.kind = r[11].toInt();
    c.payKind = r[12].toInt();
    c.invCreated = r[13].toInt();
    c.yearMonth = r[14].toInt();
    int i = 15;
    for (const char* a : kChargeAmounts)
        c.amounts.insert(QString::fromLatin1(a), stored(r[i++]));
    return c;
}

// The company's period that holds the business date must be started and not
// closed; its row is locked shared so that no close runs meanwhile.
void requireOpenPeriod(ProcContext& ctx, const QString& comp) {
    const QString day = ctx.businessDate().toString(Qt::ISODate);
    const auto period = proc::rows(ctx,
        QStringLiteral("SELECT IsStart, IsCheck FROM SY_MonthCheck WHERE CompCode = :co "
                       "AND date_text(BeginDate) <= :d AND date_text(EndDate) >= :d") +
            ctx.dialect().lockSql(Dialect::Lock::Share),
        p({{"co", comp}, {"d", day}}));
    if (period.isEmpty() || period.first().value(0).toInt() != 1 || period.first().value(1).toInt() != 0)
        refuse(QStringLiteral("营业日期[%1]不在公司[%2]已开始且未月结的期间内,不能操作").arg(day, comp));
}

// Another collector's charge needs 5011003 (codes compared trimmed and
// case-insensitive).
void requireOwnOrOther(ProcContext& ctx, const Charge& c) {
    if (!proc::sameCode(c.user, ctx.operatorCode()))
        ctx.requireRight(rights::kOtherCollector);
}

// The customer's advance, locked, checked against the balance of the last
// charge (they must agree before anything moves).
Decimal lockedBalance(ProcContext& ctx, const QString& cust) {
    const auto customer = proc::rows(ctx,
        QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c") + ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"c", cust}}));
    if (customer.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust));
    const Decimal advance = stored(customer.first().value(0));
    const auto last = proc::rows(ctx,
        QStringLiteral("SELECT BalanceTotail FROM TM_Details WHERE CustID = :c ORDER BY RecNo DESC LIMIT 1"),
        p({{"c", cust}}));
    if (!last.isEmpty() && stored(last.first().value(0)) != advance)
        throw Error(err::kDb, QStringLiteral("用户[%1]的预存余额%2与最后一笔收费的结余%3不一致,请联系管理员")
                                  .arg(cust, advance.toString(), stored(last.first().value(0)).toString()));
    return advance;
}

void moveAdvance(ProcContext& ctx, const QString& cust, Decimal from, Decimal to) {
    QSqlQuery moved = ctx.exec(QStringLiteral("UPDATE CM_Files SET Advance = :new WHERE CustID = :c AND Advance = :old"),
                               p({{"new", dec(to)}, {"c", cust}, {"old", dec(from)}}));
    if (moved.numRowsAffected() != 1)
        refuse(QStringLiteral("用户[%1]的预存余额已被其他操作改变,请重新查询").arg(cust));
}

void logMoney(ProcContext& ctx, const QString& comp, const QString& cust, const QString& chargeId, const char* action,
              Decimal amount, Decimal before, Decimal after, const QString& detail) {
    ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount, "
                            "AdvanceBefore, AdvanceAfter, Detail) VALUES (:d, :u, :co, :c, :id, :a, :p, :b, :n, :t)"),
             p({{"d", QDateTime::currentDateTime()},
                {"u", ctx.operatorCode()},
                {"co", comp},
                {"c", cust},
                {"id", chargeId},
                {"a", QString::fromLatin1(action)},
                {"p", dec(amount)},
                {"b", dec(before)},
                {"n", dec(after)},
                {"t", detail.left(1000)}}));
}

// Writes the negation (state 2 or 4) of `c` as the customer's newest charge
// and moves the advance back; answers its ChargeID.
QString writeNegation(ProcContext& ctx, const Charge& c, int kind, Decimal last, const QString& reason) {
    const QString id = Posting::nextChargeId(ctx);
    const Decimal balance = last - c.amount("PaiedTotail") + c.amount("DealTotail");
    QVariantMap v = p({{"id", id},
                       {"d", QDateTime(ctx.businessDate(), QTime::currentTime())},
                       {"u", ctx.operatorCode()},
                       {"pk", c.payKind},
                       {"bk", kind},
                       {"tt", c.tollType},
                       {"c", c.cust},
                       {"cn", c.name},
                       {"ca", c.address},
                       {"last", dec(last)},
                       {"bal", dec(balance)},
                       {"desc", reason.left(400)},
                       {"l1", c.lists1},
                       {"l2", c.lists2},
                       {"co", c.comp},
                       {"ref", c.id}});
    QStringList cols, vals;
    for (const char* a : kChargeAmounts) {
        cols << QString::fromLatin1(a);
        vals << QStringLiteral(":n") + QString::fromLatin1(a);
        v.insert(QStringLiteral("n") + QString::fromLatin1(a), dec(Decimal() - c.amount(a)));
    }
    ctx.exec(QStringLiteral("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, PayKind, BillKind, TollType, "
                            "CustID, CustName, CustAddress, LastTotail, BalanceTotail, sDesc, RecNoLists, RecNoLists2, "
                            "CompCode, InvCreated, YearMonth, RefChargeID, %1) VALUES (:id, :d, :u, :pk, :bk, :tt, :c, "
                            ":cn, :ca, :last, :bal, :desc, :l1, :l2, :co, 0, 0, :ref, %2)")
                 .arg(cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", "))),
             v);
    moveAdvance(ctx, c.cust, last, balance);
    return id;
}


// The charge to reverse or return, company checked, period open, customer
// and charge locked in that order; answers it with the balance before.
std::pair<Charge, Decimal> lockCharge(ProcContext& ctx, const QString& id) {
    const auto first = readCharge(ctx, id, false);
    if (!first)
        refuse(QStringLiteral("收费记录[%1]不存在或已转为历史数据").arg(id));
    ctx.requireCompany(first->comp);
    if (first->cust.isEmpty())
        refuse(QStringLiteral("收费记录[%1]不是用户的收费,不能在此处理").arg(id));
    requireOpenPeriod(ctx, first->comp);
    const Decimal last = lockedBalance(ctx, first->cust);
    auto c = readCharge(ctx, id, true);
    if (!c)
        refuse(QStringLiteral("收费记录[%1]不存在或已转为历史数据").arg(id));
    return {*c, last};
}

// A charge a write-off refers to keeps its state: the debt would be
// counted twice.
void refuseWrittenOff(ProcContext& ctx, const Charge& c) {
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE RefChargeID = :id AND BillKind = 0"),
                   p({{"id", c.id}}))
            .toInt() > 0)
        refuse(QStringLiteral("收费记录[%1]已被冲减,不能再处理").arg(c.id));
}

// A negation pays the charge's money back; money the customer got back
// already (a refund) is not paid back a second time.
void refuseRefunded(ProcContext& ctx, const Charge& c) {
    const Decimal paid = c.amount("PaiedTotail");
    if (paid > Decimal() && paid > Posting::netPaidIn(ctx, c.cust))
        refuse(QStringLiteral("用户[%1]已退款,收费记录[%2]的实收金额[%3]不能再退还,不能处理!")
                   .arg(c.cust, c.id, paid.toString(2)));
}

void setState(ProcContext& ctx, const Charge& c, int to) {
    // Not checked out meanwhile either (a checkout closes charges by a
    // guarded update of its own).
    QSqlQuery q = ctx.exec(QStringLiteral("UPDATE TM_Details SET BillKind = :k WHERE ChargeID = :id AND BillKind = 0 "
                                          "AND InvCreated = 0"),
                           p({{"k", to}, {"id", c.id}}));
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral(" 非正常收费记录不能转为未缴！  "));
}

BillMode modeParam(ProcContext& ctx, const char* column) {
    const int m = ctx.scalar(QStringLiteral("SELECT %1 FROM SY_Params WHERE RecNo = 1").arg(QString::fromLatin1(column)))
                      .toInt();
    return m == 1 ? BillMode::PerMeter : m == 2 ? BillMode::PerCustomer : BillMode::PerRow;
}

// The reversal's bills: the kinds the original was billed in (the water
// kind when it has none), made by the one bill-row builder, which negates
// the original's rows; unprinted and unnumbered, so the print takes the next
// number of each kind.
int writeNegativeBills(ProcContext& ctx, const Charge& original, const QString& reversal) {
    QList<int> types;
    bool vat = false;
    for (const QVariantList& r : proc::rows(ctx,
             QStringLiteral("SELECT DISTINCT BillType FROM TM_BillDetail WHERE ChargeID = :id AND Canceled = 0"),
             p({{"id", original.id}}))) {
        const int t = r[0].toInt();
        if (t == 2)
            vat = true;
        else if (t == 0 || t == 1 || t == 3 || t == 4 || t == 5)
            types << t;
    }
    // A water kind carries the VAT invoices and the advance.
    const bool hasWater = types.contains(0) || types.contains(1) || types.contains(3);
    if (!hasWater && (vat || types.isEmpty()))
        types.prepend(0);
    int n = 0;
    for (int t : types) {
        InvDatasRequest r;
        r.chargeId = reversal;
        r.billType = t;
        r.mode = modeParam(ctx, t == 4 || t == 5 ? "TM_PCount" : "TM_WCount");
        r.isVat = vat && (t == 0 || t == 1 || t == 3);
        n += int(setInvDatas(ctx, r).recNos.size());
    }
    return n;
}

// TM_RedBillDeduct(charge, operator, date, reason): the original becomes 3
// (被红冲), a state-4 charge negates it; its rows stay collected and its
// bills valid; the reversal gets negative bills of the same kinds. The
// advance moves back by what the charge had moved it and may go below 0.
CallResult redBillDeduct(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(codes::kRedBill);
    const QString id = chargeArg(args, 0);
    const QString reason = argText(args, 3);
    auto [c, last] = lockCharge(ctx, id);
    requireOwnOrOther(ctx, c);
    if (c.kind != 0)
        refuse(QStringLiteral("收费记录[%1]不是正常收费,不能红字冲销").arg(id));
    refuseWrittenOff(ctx, c);
    refuseRefunded(ctx, c);
    QSqlQuery q = ctx.exec(QStringLiteral("UPDATE TM_Details SET BillKind = 3 WHERE ChargeID = :id AND BillKind = 0"),
                           p({{"id", c.id}}));
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("收费记录[%1]不是正常收费,不能红字冲销").arg(id));
    const QString reversal = writeNegation(ctx, c, 4, last, reason);
    const int bills = writeNegativeBills(ctx, c, reversal);
    const Decimal after = last - c.amount("PaiedTotail") + c.amount("DealTotail");
    logMoney(ctx, c.comp, c.cust, reversal, "reverse", Decimal() - c.amount("PaiedTotail"), last, after,
             QStringLiteral("reverses %1 due %2 bills %3%4")
                 .arg(c.id, c.amount("DealTotail").toString())
                 .arg(bills)
                 .arg(after < Decimal() ? QStringLiteral(" advance below 0") : QString()));
    return chargeAnswer(reversal);
}

// One kind of fee row a charge links.
struct LinkedKind {
    const char* code;
    const char* table;
    bool stamps; ///< the row keeps ChargeDate / ChargeUser
    const char* archive; ///< where archived rows go ("": not archived by month end)
};
const LinkedKind kLinked[] = {{"W", "RE_DATA", false, "RE_DATA_BAK"},
                              {"S", "CH_WSTotail", true, "CH_WSTotail_His"},
                              {"O", "CH_Other", true, ""}};

const QString kRowsNotReturnable = QStringLiteral(" 水费数据未收费或已转为历史数据，不能转为未缴！  ");

// Whether every active row of the charge is still collected by it in the
// working tables (not archived, not settled otherwise).
bool rowsReturnable(ProcContext& ctx, const QString& chargeId, bool lock) {
    const auto links = proc::rows(ctx, QStringLiteral("SELECT RowKind, RecNo FROM TM_ChargeRows WHERE ChargeID = :id "
                                                      "AND Active = 1 ORDER BY RowKind DESC, RecNo"),
                                  p({{"id", chargeId}}));
    // Links that are all inactive: the rows went back already.
    if (links.isEmpty() &&
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_ChargeRows WHERE ChargeID = :id"), p({{"id", chargeId}})).toInt() > 0)
        return false;
    for (const QVariantList& l : links) {
        const QString kind = l[0].toString().trimmed();
        const LinkedKind* k = nullptr;
        for (const LinkedKind& x : kLinked)
            if (kind == QString::fromLatin1(x.code))
                k = &x;
        if (!k)
            return false; // a project payment and the like: not a customer's fee row
        const auto row = proc::rows(ctx,
            QStringLiteral("SELECT Charged, ChargeID, SettleKind FROM %1 WHERE RecNo = :r").arg(QString::fromLatin1(k->table)) +
                (lock ? ctx.dialect().lockSql(Dialect::Lock::Update) : QString()),
            p({{"r", l[1].toInt()}}));
        if (row.isEmpty() || row.first()[0].toInt() != 1 || row.first()[1].toString().trimmed() != chargeId ||
            row.first()[2].toInt() != 0)
            return false;
    }
    return true;
}

bool anyBillChecked(ProcContext& ctx, const QString& chargeId) {
    return ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE ChargeID = :id AND Canceled = 0 "
                                     "AND Checked = 1"),
                      p({{"id", chargeId}}))
               .toInt() > 0;
}

// TM_SetUnPay(charge, operator, date, reason): the original becomes 1
// (被转未缴) and a state-2 charge negates it; its links go inactive, its rows
// are unpaid again, its bills are voided and the advance moves back.
CallResult setUnPay(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(codes::kReturn);
    const QString id = chargeArg(args, 0);
    const QString reason = argText(args, 3);
    if (reason.trimmed().isEmpty())
        refuse(QStringLiteral(" 请输入转为未缴的原因！  "));
    auto [c, last] = lockCharge(ctx, id);
    if (!proc::sameCode(c.user, ctx.operatorCode()) && !ctx.hasRight(ctx.operatorCode(), rights::kOtherCollector))
        refuse(QStringLiteral(" 收费员与操作员不是同一人，且您无权限管理他人收费记录，不能进行此功能！  "));
    if (c.kind != 0)
        refuse(QStringLiteral(" 非正常收费记录不能转为未缴！  "));
    if (c.invCreated != 0 || c.yearMonth != 0)
        refuse(QStringLiteral("收费记录[%1]已经结账,不能转为未缴,请使用红字冲销!").arg(id));
    if (anyBillChecked(ctx, c.id))
        refuse(QStringLiteral(" 此收费记录产生的发票已结账，不能转为未缴！  "));
    refuseWrittenOff(ctx, c);
    refuseRefunded(ctx, c);
    // Bank and consignment settlements are undone by their own windows.
    if (ctx.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM BK_History WHERE ChargeID = :id) + "
                                  "(SELECT COUNT(*) FROM BK_ConsignBill WHERE ChargeID = :id)"),
                   p({{"id", c.id}}))
            .toInt() > 0)
        refuse(QStringLiteral("收费记录[%1]是银行或托收的销帐记录,请在银行业务中处理").arg(id));
    if (!rowsReturnable(ctx, c.id, true))
        refuse(kRowsNotReturnable);

    setState(ctx, c, 1);
    // The rows: unpaid again, by kind and ascending RecNo (the lock order).
    const auto links = proc::rows(ctx, QStringLiteral("SELECT RowKind, RecNo FROM TM_ChargeRows WHERE ChargeID = :id "
                                                      "AND Active = 1 ORDER BY RowKind DESC, RecNo"),
                                  p({{"id", c.id}}));
    for (const QVariantList& l : links) {
        const QString kind = l[0].toString().trimmed();
        for (const LinkedKind& k : kLinked) {
            if (kind != QString::fromLatin1(k.code))
                continue;
            QSqlQuery q = ctx.exec(
                QStringLiteral("UPDATE %1 SET Charged = 0, ChargeID = NULL%2 WHERE RecNo = :r AND Charged = 1 "
                               "AND ChargeID = :id")
                    .arg(QString::fromLatin1(k.table),
                         k.stamps ? QStringLiteral(", ChargeDate = NULL, ChargeUser = NULL") : QString()),
                p({{"r", l[1].toInt()}, {"id", c.id}}));
            if (q.numRowsAffected() != 1)
                refuse(kRowsNotReturnable);
        }
    }
    ctx.exec(QStringLiteral("UPDATE TM_ChargeRows SET Active = 0 WHERE ChargeID = :id AND Active = 1"), p({{"id", c.id}}));
    const QString negation = writeNegation(ctx, c, 2, last, reason);
    // Every bill of the charge is void, numbered or not.
    QSqlQuery voided = ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET Canceled = 1, CancelDate = :d, CancelUser = :u "
                                               "WHERE ChargeID = :id AND Canceled = 0 AND Checked = 0"),
                                p({{"d", QDateTime::currentDateTime()}, {"u", ctx.operatorCode()}, {"id", c.id}}));
    const Decimal after = last - c.amount("PaiedTotail") + c.amount("DealTotail");
    logMoney(ctx, c.comp, c.cust, negation, "return", Decimal() - c.amount("PaiedTotail"), last, after,
             QStringLiteral("returns %1 due %2 rows %3 bills voided %4")
                 .arg(c.id, c.amount("DealTotail").toString())
                 .arg(links.size())
                 .arg(voided.numRowsAffected()));
    return chargeAnswer(negation);
}

// TM_SetPayType(charge, pay kind[, cash part]): how the paid amount was
// tendered; refused once checked out, for anything but a normal charge and
// for a cash part outside [min(0, P), max(0, P)].
CallResult setPayType(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(codes::kPayKind);
    const QString id = chargeArg(args, 0);
    const int kind = wholeArg(args, 1);
    if (kind < 0 || kind > 2)
        throw Error(err::kArgs, QStringLiteral("未知的付款方式[%1]").arg(kind));
    const std::optional<Decimal> cashArg = optionalMoneyArgument(args, 2, "现金金额");
    const auto first = readCharge(ctx, id, false);
    if (!first)
        refuse(QStringLiteral("收费记录[%1]不存在或已转为历史数据").arg(id));
    ctx.requireCompany(first->comp);
    requireOpenPeriod(ctx, first->comp);
    auto c = readCharge(ctx, id, true);
    if (!c)
        refuse(QStringLiteral("收费记录[%1]不存在或已转为历史数据").arg(id));
    if (!proc::sameCode(c->user, ctx.operatorCode()) && !ctx.hasRight(ctx.operatorCode(), rights::kOtherCollector))
        refuse(QStringLiteral("收费员与当前操作员不同,不能操作!"));
    if (c->invCreated != 0 || c->yearMonth != 0)
        refuse(QStringLiteral("已经结账,不能再改付款方式!"));
    if (c->kind != 0)
        refuse(QStringLiteral("收费记录[%1]不是正常收费,不能修改付款方式").arg(id));
    const Decimal paid = c->amount("PaiedTotail");
    const Decimal cash = cashArg.value_or(kind == 0 ? paid : Decimal());
    if (cash < std::min(Decimal(), paid) || cash > std::max(Decimal(), paid))
        refuse(QStringLiteral("现金金额[%1]必须在0与实收金额[%2]之间").arg(cash.toString(2), paid.toString(2)));
    const Decimal rest = paid - cash;
    QSqlQuery q = ctx.exec(QStringLiteral("UPDATE TM_Details SET PayKind = :k, CashTotail = :cash, BankTotail = :bank, "
                                          "PosTotail = :pos WHERE ChargeID = :id AND BillKind = 0 AND InvCreated = 0"),
                           p({{"k", kind},
                              {"cash", dec(cash)},
                              {"bank", dec(kind == 2 ? Decimal() : rest)},
                              {"pos", dec(kind == 2 ? rest : Decimal())},
                              {"id", c->id}}));
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("已经结账,不能再改付款方式!"));
    logMoney(ctx, c->comp, c->cust, c->id, "paykind", Decimal(), Decimal(), Decimal(),
             QStringLiteral("pay kind %1 -> %2, cash %3 -> %4")
                 .arg(c->payKind)
                 .arg(kind)
                 .arg(c->amount("CashTotail").toString(), cash.toString()));
    return proc::done();
}

// spTM_ReFound(meter, customer, name, address, phone, company, book, 15
// amounts, total, creator, date, collector, pay kind, reason, water invoice
// code, administrative invoice code): a refund record and its charge (5 for
// S > 0, 6 for S < 0, D = P = S) with its bills.
CallResult refund(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(codes::kRefund);
    const QString meter = argText(args, 0).trimmed();
    const QString custSent = argText(args, 1).trimmed();
    if (meter.isEmpty() || meter.size() > 18)
        throw Error(err::kArgs, QStringLiteral("请输入水表编号!"));
    static const char* const kItems[] = {"WRTotail", "WRLFTotail", "PRTotail", "PRLFTotail", "WSTotail"};
    QList<std::pair<QString, Decimal>> items;
    for (int i = 0; i < 5; ++i)
        items.append({QString::fromLatin1(kItems[i]), moneyArgument(args, 7 + i, kItems[i])});
    for (int i = 1; i <= 10; ++i)
        items.append({QStringLiteral("ARTotail%1").arg(i), moneyArgument(args, 11 + i, "附加费")});
    const Decimal sentTotal = moneyArgument(args, 22, "合计金额");
    const int payKind = wholeArg(args, 26);
    const QString reason = argText(args, 27);
    // 28, 29: the operator's invoice codes; a bill takes its code when its
    // number is reserved for printing.
    if (payKind < 0 || payKind > 1)
        throw Error(err::kArgs, QStringLiteral("未知的付款方式[%1]").arg(payKind));
    Decimal s;
    for (const auto& [name, amount] : items)
        s += amount;
    if (s != sentTotal)
        refuse(QStringLiteral("合计金额[%1]与各项金额之和[%2]不符,请核对!").arg(sentTotal.toString(2), s.toString(2)));
    if (s.isZero())
        refuse(QStringLiteral("退款金额不能等于0!"));
    if (reason.trimmed().isEmpty())
        refuse(QStringLiteral("原因不能为空,请输入退款原因!"));

    // The meter's customer and company are the database's, not the client's.
    const auto found = proc::rows(ctx,
        QStringLiteral("SELECT C.CustID, C.FullName, C.Address, C.Phone, C.CompCode, C.AreaBook FROM CM_Files C "
                       "INNER JOIN CM_Meters M ON C.CustID = M.CustID WHERE C.DelFlag = 0 AND M.ReMove = 0 "
                       "AND M.MeterNo = :m"),
        p({{"m", meter}}));
    if (found.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(meter));
    const QVariantList& m = found.first();
    const QString cust = m[0].toString().trimmed();
    const QString comp = m[4].toString().trimmed();
    if (!custSent.isEmpty() && !proc::sameCode(custSent, cust))
        refuse(QStringLiteral("水表编号为：%1的用户不是%2,请核对后重新输入!").arg(meter, custSent));
    if (!ctx.companyAllowed(comp))
        refuse(QStringLiteral("水表编号为：%1的用户不是本公司的，您没有权限编辑,请核对后重新输入!").arg(meter));
    if (!paramOn(ctx, "TM_ReFoundCanMinus"))
        for (const auto& [name, amount] : items)
            if (amount < Decimal())
                refuse(QStringLiteral("系统不允许在退款处理中输入负数，请核对后重新输入!"));
    requireOpenPeriod(ctx, comp);
    const Decimal last = lockedBalance(ctx, cust);

    // A refund never pays out more than the customer paid in, net of
    // everything returned, reversed and refunded before.
    if (s < Decimal()) {
        const Decimal net = Posting::netPaidIn(ctx, cust);
        if (Decimal() - s > net)
            refuse(QStringLiteral("退款金额[%1]超过用户[%2]的实收金额合计[%3],不能退款!")
                       .arg((Decimal() - s).toString(2), cust, net.toString(2)));
    }

    const QString id = Posting::nextChargeId(ctx);
    const QDateTime when(ctx.businessDate(), QTime::currentTime());
    const QString user = ctx.operatorCode();
    ctx.exec(QStringLiteral("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, PayKind, BillKind, TollType, "
                            "CustID, CustName, CustAddress, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, "
                            "BalanceTotail, AdvTotail, CashTotail, BankTotail, PosTotail, sDesc, CompCode, InvCreated, "
                            "YearMonth, FeeTotail) VALUES (:id, :d, :u, :pk, :bk, '001', :c, :cn, :ca, :last, :s, :s, "
                            "0, 0, :last, 0, :cash, :bank, 0, :desc, :co, 0, 0, 0)"),
             p({{"id", id},
                {"d", when},
                {"u", user},
                {"pk", payKind},
                {"bk", s > Decimal() ? 5 : 6},
                {"c", cust},
                {"cn", m[1].toString().left(100)},
                {"ca", m[2].toString().left(100)},
                {"last", dec(last)},
                {"s", dec(s)},
                {"cash", dec(payKind == 0 ? s : Decimal())},
                {"bank", dec(payKind == 0 ? Decimal() : s)},
                {"desc", reason.left(400)},
                {"co", comp}}));

    QStringList cols{QStringLiteral("MeterNo"),  QStringLiteral("CustID"),   QStringLiteral("CustName"),
                     QStringLiteral("CustAddress"), QStringLiteral("Phone"), QStringLiteral("CompCode"),
                     QStringLiteral("AreaBook")};
    QVariantMap v = p({{"MeterNo", meter},
                       {"CustID", cust},
                       {"CustName", m[1].toString().left(100)},
                       {"CustAddress", m[2].toString().left(100)},
                       {"Phone", m[3].toString().left(50)},
                       {"CompCode", comp},
                       {"AreaBook", m[5].toString().left(10)}});
    for (const auto& [name, amount] : items) {
        cols << name;
        v.insert(name, dec(amount));
    }
    cols << QStringLiteral("SumTotail") << QStringLiteral("CreateUser") << QStringLiteral("CreateDate")
         << QStringLiteral("ChargeDate") << QStringLiteral("ChargeUser") << QStringLiteral("PayKind")
         << QStringLiteral("ReFoundDesc") << QStringLiteral("ChargeID") << QStringLiteral("Audited");
    v.insert(QStringLiteral("SumTotail"), dec(s));
    v.insert(QStringLiteral("CreateUser"), user);
    v.insert(QStringLiteral("CreateDate"), QDateTime::currentDateTime());
    v.insert(QStringLiteral("ChargeDate"), when);
    v.insert(QStringLiteral("ChargeUser"), user);
    v.insert(QStringLiteral("PayKind"), payKind);
    v.insert(QStringLiteral("ReFoundDesc"), reason.left(400));
    v.insert(QStringLiteral("ChargeID"), id);
    v.insert(QStringLiteral("Audited"), 0);
    QStringList binds;
    for (const QString& col : cols)
        binds << QStringLiteral(":") + col;
    ctx.exec(QStringLiteral("INSERT INTO TM_ReFound (%1) VALUES (%2)")
                 .arg(cols.join(QStringLiteral(", ")), binds.join(QStringLiteral(", "))),
             v);

    // The refund's bill: one water-kind bill of its total, made by the one
    // bill-row builder (a charge without fee rows).
    InvDatasRequest billRequest;
    billRequest.chargeId = id;
    billRequest.billType = 0;
    billRequest.mode = BillMode::PerCustomer;
    setInvDatas(ctx, billRequest);

    logMoney(ctx, comp, cust, id, s > Decimal() ? "bluebill" : "refund", s, last, last,
             QStringLiteral("meter %1 refund total %2").arg(meter, s.toString()));
    return chargeAnswer(id);
}

// ---- reads ----

QString trimmedArg(const QVariantList& args, int index, int maxLength) {
    const QString v = argText(args, index).trimmed();
    if (v.size() > maxLength)
        throw Error(err::kArgs, QStringLiteral("参数%1过长").arg(index + 1));
    return v;
}

// Only the operator's own charges unless 5011003 is held; an empty
// collector stands for every collector the operator may see.
QString collectorFilter(ProcContext& ctx, const QString& collector, QVariantMap& v) {
    const bool other = ctx.hasRight(ctx.operatorCode(), rights::kOtherCollector);
    if (!collector.isEmpty() && !proc::sameCode(collector, ctx.operatorCode()) && !other)
        throw Error(err::kAuth, QStringLiteral(" 收费员与操作员不是同一人，且您无权限管理他人收费记录，不能进行此功能！  "));
    const QString who = collector.isEmpty() ? (other ? QString() : ctx.operatorCode()) : collector;
    if (who.isEmpty())
        return QString();
    v.insert(QStringLiteral("who"), who.toLower());
    return QStringLiteral(" AND LOWER(TRIM(ChargeUser)) = :who");
}

DataPacket companyRows(ProcContext& ctx, DataPacket packet) {
    int company = -1;
    for (qsizetype i = 0; i < packet.fields.size(); ++i)
        if (packet.fields[i].name.compare(QStringLiteral("CompCode"), Qt::CaseInsensitive) == 0)
            company = int(i);
    if (company < 0)
        return packet;
    QList<Row> kept;
    for (const Row& r : packet.rows)
        if (ctx.companyAllowed(r.value(company).toString().trimmed()))
            kept << r;
    packet.rows = kept;
    return packet;
}

// TM_RedBillQuery(from, to, toll type, collector, customer): the normal
// charges that may be reversed.
CallResult redBillQuery(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(codes::kRedBill);
    QVariantMap v = p({{"f", dateArg(args, 0, "起始日期")}, {"t", proc::dayAfter(dateArg(args, 1, "结束日期"))}});
    const QString toll = trimmedArg(args, 2, 20);
    const QString who = trimmedArg(args, 3, 20);
    const QString cust = trimmedArg(args, 4, 18);
    QString where = QStringLiteral("BillKind = 0 AND COALESCE(CustID, '') <> '' AND ChargeDate >= :f "
                                   "AND ChargeDate < :t AND NOT EXISTS (SELECT 1 FROM TM_Details w "
                                   "WHERE w.RefChargeID = TM_Details.ChargeID)");
    if (!toll.isEmpty()) {
        where += QStringLiteral(" AND TollType = :tt");
        v.insert(QStringLiteral("tt"), toll);
    }
    if (!cust.isEmpty()) {
        where += QStringLiteral(" AND CustID = :c");
        v.insert(QStringLiteral("c"), cust);
    }
    where += collectorFilter(ctx, who, v);
    return CallResult{companyRows(ctx, ctx.select(
        QStringLiteral("SELECT RecNo, ChargeID, ChargeDate, ChargeUser, TollType, CustID, CustName, CustAddress, "
                       "DealTotail, PaiedTotail, sDesc, CompCode FROM TM_Details WHERE %1 ORDER BY RecNo").arg(where),
        v)), 0, {}};
}

// TM_HistoryDetails(company, from, to, collector, customer): the charges of
// the history window.
CallResult historyDetails(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(codes::kHistory);
    const QString comp = trimmedArg(args, 0, 20);
    ctx.requireCompany(comp);
    QVariantMap v = p({{"co", comp}, {"f", dateArg(args, 1, "起始日期")}, {"t", proc::dayAfter(dateArg(args, 2, "结束日期"))}});
    const QString who = trimmedArg(args, 3, 20);
    const QString cust = trimmedArg(args, 4, 18);
    QString where = QStringLiteral("CompCode = :co AND ChargeDate >= :f AND ChargeDate < :t");
    if (!cust.isEmpty()) {
        where += QStringLiteral(" AND CustID = :c");
        v.insert(QStringLiteral("c"), cust);
    }
    where += collectorFilter(ctx, who, v);
    return CallResult{ctx.select(
        QStringLiteral("SELECT RecNo, ChargeID, ChargeDate, ChargeUser, TollType, PayKind, BillKind, InvCreated, CustID, "
                       "CustName, CustAddress, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, BalanceTotail, "
                       "CashTotail, BankTotail, PosTotail, sDesc, CompCode FROM TM_Details WHERE %1 ORDER BY RecNo")
            .arg(where),
        v), 0, {}};
}

// The charge a detail read is about, company checked; another collector's
// charge needs 5011003.
void requireReadableCharge(ProcContext& ctx, const QString& id) {
    const auto c = readCharge(ctx, id, false);
    if (!c)
        return; // nothing to show
    ctx.requireCompany(c->comp);
    requireOwnOrOther(ctx, *c);
}

// TM_DatasQuery(0, company, 4, charge): the water rows the charge collected
// (also those of a returned charge, and those archived).
CallResult datasQuery(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(codes::kHistory);
    if (argInt(args, 2) != 4)
        throw Error(err::kArgs, QStringLiteral("TM_DatasQuery: only the rows of a charge (4) are served"));
    const QString comp = trimmedArg(args, 1, 20);
    ctx.requireCompany(comp);
    const QString id = chargeArg(args, 3);
    requireReadableCharge(ctx, id);
    return CallResult{companyRows(ctx, ctx.select(
        QStringLiteral("SELECT r.* FROM RE_DATA r WHERE r.RecNo IN (SELECT l.RecNo FROM TM_ChargeRows l WHERE "
                       "l.ChargeID = :id AND l.RowKind = 'W') UNION ALL SELECT b.* FROM RE_DATA_BAK b WHERE b.RecNo IN "
                       "(SELECT l.RecNo FROM TM_ChargeRows l WHERE l.ChargeID = :id AND l.RowKind = 'W') ORDER BY 1"),
        p({{"id", id}}))), 0, {}};
}

// TM_WsQueryDATA2(charge): the sanitation rows the charge collected.
CallResult wsQueryData2(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(codes::kHistory);
    const QString id = chargeArg(args, 0);
    requireReadableCharge(ctx, id);
    return CallResult{companyRows(ctx, ctx.select(
        QStringLiteral("SELECT RecNo, CustID, MeterNo, YearMonth, WSTon1, WSPrice1, WSTotail1, WSTon2, WSPrice2, "
                       "WSTotail2, WSTotail, WSLFTotail, WSDesc, CompCode FROM CH_WSTotail WHERE RecNo IN (SELECT "
                       "l.RecNo FROM TM_ChargeRows l WHERE l.ChargeID = :id AND l.RowKind = 'S') ORDER BY RecNo"),
        p({{"id", id}}))), 0, {}};
}

// TM_QueryBillDetails2(charge): the charge's bills.
CallResult queryBillDetails2(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(codes::kHistory);
    const QString id = chargeArg(args, 0);
    requireReadableCharge(ctx, id);
    return CallResult{companyRows(ctx, ctx.select(
        QStringLiteral("SELECT Printed, Canceled, Added, Checked, BillType, BillNo, SumTotail, PrintDate, PrintUser, "
                       "CheckedDate, CheckedUser, BillDesc, RecNo, CompCode FROM TM_BillDetail WHERE ChargeID = :id "
                       "ORDER BY RecNo"),
        p({{"id", id}}))), 0, {}};
}

// TM_GetBillIsCheck(charge): a bill of the charge is checked out (then it
// cannot be returned).
QVariant billIsCheck(ProcContext& ctx, const QVariantList& args) {
    const QString id = chargeArg(args, 0);
    requireReadableCharge(ctx, id);
    return anyBillChecked(ctx, id) ? 1 : 0;
}

// TM_GetDATAIsReturn(charge): the charge's rows are no longer collected by
// it in the working tables (unpaid, archived): it cannot be returned.
QVariant dataIsReturn(ProcContext& ctx, const QVariantList& args) {
    const QString id = chargeArg(args, 0);
    requireReadableCharge(ctx, id);
    return rowsReturnable(ctx, id, false) ? 0 : 1;
}

} // namespace charge_follow_ups_cpp
} // namespace

void registerChargeFollowUps(Registry& r) {
    using namespace charge_follow_ups_cpp;
    r.addProcedure(QStringLiteral("TM_RedBillDeduct"), 4, moneyGuarded(redBillDeduct));
    r.addProcedure(QStringLiteral("TM_SetUnPay"), 4, moneyGuarded(setUnPay));
    for (int n : {2, 3})
        r.addProcedure(QStringLiteral("TM_SetPayType"), n, moneyGuarded(setPayType));
    for (int n : {28, 30})
        r.addProcedure(QStringLiteral("spTM_ReFound"), n, moneyGuarded(refund));
    r.addReadProcedure(QStringLiteral("TM_RedBillQuery"), 5, redBillQuery);
    r.addReadProcedure(QStringLiteral("TM_HistoryDetails"), 5, historyDetails);
    r.addReadProcedure(QStringLiteral("TM_DatasQuery"), 4, datasQuery);
    r.addReadProcedure(QStringLiteral("TM_WsQueryDATA2"), 1, wsQueryData2);
    r.addReadProcedure(QStringLiteral("TM_QueryBillDetails2"), 1, queryBillDetails2);
    r.addReadFunction(QStringLiteral("TM_GetBillIsCheck"), 1, proc::needsRight({5011}, billIsCheck));
    r.addReadFunction(QStringLiteral("TM_GetDATAIsReturn"), 1, proc::needsRight({5011}, dataIsReturn));
}

} // namespace aq::server
